#pragma once
// Launching a program for the start-up benchmarks and measuring it: the time
// to its first paint and the memory of its whole process tree, read from /proc.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace StartBench {

// The environment both programs start in: a fresh home of their own (the
// editor creates its settings folders there), no pedal, no web server, and the
// platform of the benchmark's caller, or offscreen when there is no display.
class Environment {
public:
    Environment();
    // Says so when the home folder could not be made.
    bool ok() const;
    QString platform() const;
    QProcessEnvironment env;

private:
    QTemporaryDir home;
};

class Launched {
public:
    Launched(const QString& program, const Environment& environment);
    ~Launched();
    bool started() const { return running; }
    qint64 pid() const { return process.processId(); }
    // Milliseconds from the launch to the first paint the probe reports, or a
    // negative number when none came within the time-out.
    double msToFirstPaint(int timeoutMs);

private:
    QProcess process;
    qint64 launchNs = 0;
    bool running = false;
};

struct TreeMemory {
    qint64 rssKiB = 0; // VmRSS summed over the tree: shared pages count once per process
    qint64 pssKiB = 0; // Pss summed: shared pages split between the processes mapping them
    int processes = 0;
    QStringList names;
};

TreeMemory MeasureTree(qint64 root);

// A program beside the benchmark.
QString Beside(const QString& name);
qint64 MonotonicNs();
double Median(QList<double> values);

} // namespace StartBench
