// The editor linked to the pty pedal emulator with the poll running and
// nothing arriving, for 10 seconds: the CPU time the editor's process uses as a
// share of one core (the emulator runs in its own process and is not counted),
// against a bare 1 ms Qt timer measured in the same run. An idle editor that
// polled every millisecond would cost at least as much as that timer.
#include "tests/support/PtyEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <sys/resource.h>

namespace {
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// CPU share of the event loop with a bare 1 ms timer and nothing else: the
// floor that any 1 ms poll stands on.
double bareTimerShare(int ms)
{
    QTimer timer;
    timer.setInterval(1);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [] {});
    timer.start();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qputenv("ZELVO_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    const double floor = bareTimerShare(5000);
    PtyEditor ed({});
    if (!ed.linked) {
        std::printf("could not link the pty emulator\n");
        return 1;
    }
    formMain->show();
    // Let start-up settle before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);

    int ticks = 0;
    QObject::connect(formMain->Timer_USB_read, &PollTimer::timeout, [&] { ++ticks; });
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(10000, Qt::PreciseTimer, &app, &QCoreApplication::quit);
    app.exec();
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    const double share = cpu / wallSeconds;
    std::printf("idle, linked, poll running: %.2f s wall, %.4f s CPU (%.4f of a core), %d poll ticks (%.1f per second)\n",
                wallSeconds, cpu, share, ticks, ticks / wallSeconds);
    std::printf("peer: a bare 1 ms Qt timer in the same event loop uses %.4f of a core\n", floor);
    std::printf("target: ratio at most 0.10\n");
    std::printf("ratio: %.4f\n", floor > 0 ? share / floor : 0.0);
    return 0;
}
