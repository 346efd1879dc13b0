// From launch to the main window's first paint, idle with no pedal and no web
// server: the editor against a bare Qt Widgets window of the same size with
// one label, started the same way, five times each, taking turns; the medians
// are compared.
#include "bench/start-peer/StartBench.h"

#include <QCoreApplication>
#include <cstdio>

using namespace StartBench;

namespace {

double timeOnce(const QString& program, const Environment& environment)
{
    Launched run(program, environment);
    if (!run.started()) return -1;
    return run.msToFirstPaint(60000);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString editor = Beside(QStringLiteral("zelvo-editor-first-paint")), peer = Beside(QStringLiteral("bare-window"));
    Environment environment;
    if (!environment.ok()) return 1;
    // One run each beforehand, so that both start from a warm file cache.
    timeOnce(peer, environment);
    timeOnce(editor, environment);
    QList<double> editorMs, peerMs;
    for (int i = 0; i < 5; ++i) {
        peerMs << timeOnce(peer, environment);
        editorMs << timeOnce(editor, environment);
        if (peerMs.last() < 0 || editorMs.last() < 0) {
            std::printf("a program did not report its first paint (platform %s)\n",
                        qPrintable(environment.platform()));
            return 1;
        }
    }
    const auto list = [](const QList<double>& v) {
        QStringList s;
        for (double x : v) s << QString::number(x, 'f', 1);
        return s.join(QStringLiteral(" "));
    };
    const double e = Median(editorMs), p = Median(peerMs);
    std::printf("platform: %s\n", qPrintable(environment.platform()));
    std::printf("editor, launch to first paint: median %.1f ms (%s)\n", e, qPrintable(list(editorMs)));
    std::printf("peer: bare window, launch to first paint: median %.1f ms (%s)\n", p, qPrintable(list(peerMs)));
    std::printf("target: ratio at most 2.0\n");
    std::printf("ratio: %.2f\n", p > 0 ? e / p : 0.0);
    return 0;
}
