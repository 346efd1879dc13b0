/*
 * Starts a benchmarked program in an isolated environment, times its first paint, and sums the
 * memory of its process tree from /proc. Environment starts from the system environment, removes
 * three ZELVO variables, points HOME and the XDG folders into a temporary directory, and sets the
 * offscreen platform when there is no display. Launched starts the program with that environment,
 * notes a CLOCK_MONOTONIC time just before the start, and later compares it with the time the
 * program prints in its first-paint line. MeasureTree and the destructor find descendants by
 * scanning the parent id of every /proc entry.
 */
#include "bench/start-peer/StartBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace StartBench {

qint64 MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Same nanosecond encoding as the first-paint line, so the two values subtract directly: 2 s
    // and 5 ns give 2000000005.
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

QString Beside(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// Takes the list by value, so sorting leaves the caller's list alone. For example, {3,1,2} gives 2
// and {4,1,3,2} gives (2+3)/2 = 2.5; an empty list gives 0.
double Median(QList<double> values)
{
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Environment::Environment() : env(QProcessEnvironment::systemEnvironment())
{
    for (const char* name : {"ZELVO_SERVER_URL", "ZELVO_EXTRA_CA_FILE", "ZELVO_EMULATED_BRIDGES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    // An explicit QT_QPA_PLATFORM is kept; offscreen is forced only when neither DISPLAY nor
    // WAYLAND_DISPLAY is set.
    const bool display = !env.value(QStringLiteral("DISPLAY")).isEmpty() ||
                         !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() && !display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

bool Environment::ok() const
{
    if (!home.isValid()) std::printf("could not make a home folder for the runs\n");
    return home.isValid();
}

QString Environment::platform() const
{
    const QString p = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    return p.isEmpty() ? QStringLiteral("default (display %1)").arg(env.value(QStringLiteral("DISPLAY"))) : p;
}

Launched::Launched(const QString& program, const Environment& environment)
{
    process.setProcessEnvironment(environment.env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    // Taken before start(), so the measured time includes creating the process.
    launchNs = MonotonicNs();
    process.start(program, {});
    // If the program has not started within 10 s, running stays false and the destructor does
    // nothing.
    running = process.waitForStarted(10000);
}

double Launched::msToFirstPaint(int timeoutMs)
{
    const qint64 deadline = MonotonicNs() + qint64(timeoutMs) * 1000000;
    QByteArray out;
    while (MonotonicNs() < deadline) {
        // Waits in 100 ms steps until the deadline and gives up early with -1 if the program exits
        // without printing the line; other output lines are skipped.
        if (!process.canReadLine() && !process.waitForReadyRead(100)) {
            if (process.state() == QProcess::NotRunning) return -1;
            continue;
        }
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("first paint: ")) {
                const qint64 paintNs = line.mid(int(qstrlen("first paint: "))).toLongLong();
                // Launch at 1000000000 ns and paint at 1250000000 ns give 250 ms.
                return (paintNs - launchNs) / 1e6;
            }
        }
    }
    return -1;
}

namespace {

QMap<qint64, QList<qint64>> childrenByParent()
{
    QMap<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // The name in parentheses may hold blanks; the parent follows the state after the last ')'.
        const QByteArray text = stat.readAll();
        // For "123 (a b) S 45 …", the text two past the last ')' starts at "S", so rest[1] is the
        // parent id 45. Entries that vanish before they are opened are skipped.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1) children[rest[1].toLongLong()].append(pid);
    }
    return children;
}

qint64 fieldKiB(const QString& path, const QByteArray& field)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith(field)) continue;
        // "VmRSS:   12345 kB" yields 12345. A missing file or field adds 0 rather than failing.
        return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

QList<qint64> treeOf(qint64 root)
{
    const QMap<qint64, QList<qint64>> children = childrenByParent();
    QList<qint64> tree{root};
    // The list grows while it is walked, so each pid's children are appended after it, breadth
    // first, with the root always first.
    for (qsizetype i = 0; i < tree.size(); ++i) tree += children.value(tree[i]);
    return tree;
}

} // namespace

TreeMemory MeasureTree(qint64 root)
{
    TreeMemory m;
    for (qint64 pid : treeOf(root)) {
        const QString dir = QStringLiteral("/proc/%1/").arg(pid);
        m.rssKiB += fieldKiB(dir + QStringLiteral("status"), "VmRSS:");
        m.pssKiB += fieldKiB(dir + QStringLiteral("smaps_rollup"), "Pss:");
        QFile comm(dir + QStringLiteral("comm"));
        if (comm.open(QIODevice::ReadOnly)) m.names << QString::fromUtf8(comm.readAll().trimmed());
        // Counted even when its files could not be read, contributing 0 KiB.
        ++m.processes;
    }
    return m;
}

Launched::~Launched()
{
    if (!running) return;
    // The browser engine's helpers end when their parent's pipe closes; the
    // ones left after a grace period are ended by their ids.
    const QList<qint64> tree = treeOf(process.processId());
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // Checks the descendants (the root is skipped by mid(1)) every 100 ms for up to 3 s, then
    // sends SIGKILL to any still present.
    for (int waited = 0; waited < 30; ++waited) {
        bool alive = false;
        for (qint64 pid : tree.mid(1)) alive = alive || QFile::exists(QStringLiteral("/proc/%1").arg(pid));
        if (!alive) return;
        QThread::msleep(100);
    }
    for (qint64 pid : tree.mid(1))
        if (QFile::exists(QStringLiteral("/proc/%1").arg(pid))) ::kill(pid_t(pid), SIGKILL);
}

} // namespace StartBench
