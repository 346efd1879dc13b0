// Resident memory 3 s after start, idle with no pedal and no web server: the
// editor and every process it started (the browser engine's helpers among
// them) against a bare Qt Widgets window of the same size with one label,
// started the same way, three times each; the medians are compared. The ratio
// is on VmRSS summed over the process tree; the summed Pss, which counts a
// page shared between the processes once, is printed beside it.
#include "bench/start-peer/StartBench.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

using namespace StartBench;

namespace {

TreeMemory measureOnce(const QString& program, const Environment& environment)
{
    Launched run(program, environment);
    if (!run.started()) return {};
    QThread::msleep(3000);
    return MeasureTree(run.pid());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString editor = Beside(QStringLiteral("zelvo-editor")), peer = Beside(QStringLiteral("bare-window"));
    Environment environment;
    if (!environment.ok()) return 1;
    QList<double> editorRss, editorPss, peerRss, peerPss;
    TreeMemory lastEditor, lastPeer;
    for (int i = 0; i < 3; ++i) {
        lastPeer = measureOnce(peer, environment);
        lastEditor = measureOnce(editor, environment);
        if (lastPeer.processes == 0 || lastEditor.processes == 0) {
            std::printf("a program did not start (platform %s)\n", qPrintable(environment.platform()));
            return 1;
        }
        peerRss << lastPeer.rssKiB / 1024.0;
        peerPss << lastPeer.pssKiB / 1024.0;
        editorRss << lastEditor.rssKiB / 1024.0;
        editorPss << lastEditor.pssKiB / 1024.0;
    }
    const double e = Median(editorRss), p = Median(peerRss);
    std::printf("platform: %s\n", qPrintable(environment.platform()));
    std::printf("editor, 3 s after start: %.1f MiB VmRSS, %.1f MiB Pss, %d process(es): %s\n", e,
                Median(editorPss), lastEditor.processes, qPrintable(lastEditor.names.join(QStringLiteral(", "))));
    std::printf("peer: bare window, 3 s after start: %.1f MiB VmRSS, %.1f MiB Pss, %d process(es)\n", p,
                Median(peerPss), lastPeer.processes);
    std::printf("target: ratio at most 3.0 (VmRSS)\n");
    std::printf("ratio: %.2f\n", p > 0 ? e / p : 0.0);
    return 0;
}
