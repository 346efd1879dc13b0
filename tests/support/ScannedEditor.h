// An editor whose sleeps pass in real time, its window shown, and "Scan and
// Link" chosen with the pty pedal emulator on its terminal as the one bridge,
// through the tty backend as the program runs it.
#pragma once

#include "editor/main.h"
#include "link/ftd2xx/Backend.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <memory>

struct ScannedEditor {
    std::unique_ptr<EditorFixture> fx;
    explicit ScannedEditor(const PtyPedal& pedal)
    {
        EditorFixture::Options options;
        options.realSleep = true;
        fx = std::make_unique<EditorFixture>(options);
        formMain->show();
        scan(pedal);
    }
    ~ScannedEditor()
    {
        fx.reset();
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        ftd2xx::InstallBackend(nullptr);
    }
    ScannedEditor(const ScannedEditor&) = delete;
    ScannedEditor& operator=(const ScannedEditor&) = delete;

    static void scan(const PtyPedal& pedal)
    {
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr);
        formMain->menuScan->trigger();
    }
    // Nothing but what the test expects may have been shown: any box of the
    // library ("FT_...") or conversion error would be among the messages.
    QStringList shown() const { return fx->dialogs.messages(); }
};

// The same, once the state request that follows the link has been answered;
// what the pedal heard and what was shown so far forgotten.
struct SettledEditor : ScannedEditor {
    explicit SettledEditor(PtyPedal& pedal) : ScannedEditor(pedal)
    {
        QTRY_VERIFY_WITH_TIMEOUT(formMain->lblLive->isEnabled(), 10000);
        formMain->TimerAutoRequest->stop();
        pedal.heard();
        fx->dialogs.clear();
    }
};
