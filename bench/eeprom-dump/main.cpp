// A settings-memory dump read as the service console reads it, on the line:
// the editor linked through the tty backend to the pty pedal emulator paced at
// 115200 baud. Measured is the time from the end of the read's four-second
// pause to the 16,384th line of the dump in the console (the poll's read, the
// log lines and the erased check), against the 1.42 s that the dump takes on
// the line. The console is shown, holds a session that fills it to its
// capacity, and scrolls along.
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/LogView.h"
#include "tests/support/PtyEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qputenv("ZELVO_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    constexpr int Runs = 5;
    const double lineSeconds = 16385.0 * 10 / 115200;

    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        PtyEditor ed({"--pace"});
        if (!ed.linked) {
            std::printf("could not link the pty emulator\n");
            return 1;
        }
        formPrint->show();
        // A session long enough to fill the console: each line of the dump
        // then drops an older one.
        const QString filler(80, QLatin1Char('.'));
        for (int i = 0; formPrint->Memo1->keptSize() + 200 < PrintConsole::LogCapacity; ++i)
            PrintConsole::PrintToConsole(QStringLiteral("earlier line %1 ").arg(i) + filler);
        app.processEvents();

        formPrint->ReadEEPROM(QStringLiteral("50")); // writes the request, then pauses 4 s
        QElapsedTimer t;
        t.start();
        while (formPrint->Memo1->lines().last() != QLatin1String("16383: 00") && t.elapsed() < 10000)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        times.push_back(t.nsecsElapsed() / 1e9);
        if (formPrint->Memo1->lines().last() != QLatin1String("16383: 00")) {
            std::printf("the dump did not arrive whole (last line: %s)\n", qPrintable(formPrint->Memo1->lines().last()));
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("settings-memory dump through the tty backend: 16385 bytes, 16384 log lines\n");
    std::printf("end of the read's pause to the last line, median of %d: %.4f s (fastest %.4f s, slowest %.4f s)\n",
                Runs, median, times.front(), times.back());
    std::printf("time on the line at 115200 baud 8N1: %.4f s\n", lineSeconds);
    std::printf("target: ratio at most 0.15\n");
    std::printf("ratio: %.4f\n", median / lineSeconds);
    return 0;
}
