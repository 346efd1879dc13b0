// How long the 1 ms poll takes to handle one settings-memory dump (16,384 log
// lines and the erased check), against the time the dump takes on the line
// (16,385 bytes at 115200 baud 8N1). The console is shown and scrolls along.
#include "editor/main.h"
#include "link/Communication.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "platform/LogView.h"
#include "tests/support/EditorFixture.h"
#include "tools/pedal-emulator/InProcessBridge.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    constexpr int Runs = 7;
    const double lineSeconds = 16385.0 * 10 / 115200;

    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        EditorFixture::Options o;
        o.pedalAttached = true;
        EditorFixture fx(o);
        auto bridge = fx.bridge;
        Communication::DeviceSerialNumber = QStringLiteral("ZLV00001");
        Communication::ConnectDevice();
        formPrint->show();
        // A console that already holds a long session.
        for (int i = 0; i < 20000; ++i) PrintConsole::PrintToConsole(QStringLiteral("earlier line %1").arg(i));
        app.processEvents();
        auto& memory = bridge->pedal().app().settingsMemory[0];
        std::fill(memory.begin(), memory.end(), 0xFF);
        bridge->pedal().sendSettingsDump(0);

        QElapsedTimer t;
        t.start();
        RealTimeFunctions::ProcessPedalMessages();
        times.push_back(t.nsecsElapsed() / 1e9);
        app.processEvents(); // the console repaints once

        if (fx.dialogs.messages() != QStringList{QStringLiteral("Memory Erased")} ||
            formPrint->Memo1->lines().last() != QStringLiteral("16383: FF")) {
            std::printf("the dump was not handled as expected\n");
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("settings-memory dump: 16385 bytes, 16384 log lines\n");
    std::printf("poll time, median of %d: %.4f s (fastest %.4f s, slowest %.4f s)\n", Runs, median, times.front(), times.back());
    std::printf("time on the line at 115200 baud 8N1: %.4f s\n", lineSeconds);
    std::printf("target: ratio at most 0.15\n");
    std::printf("ratio: %.4f\n", median / lineSeconds);
    return 0;
}
