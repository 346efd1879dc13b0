#pragma once
// Everything a GUI test needs around the real windows: fresh unit state, a
// temporary Documents folder, scripted dialogs, a recording sleep, and the
// seven windows created in their order.
#include "platform/ScriptedDialogs.h"
#include "tools/pedal-emulator/InProcessBridge.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class EditorFixture {
public:
    struct Options {
        bool createForms = true;
        bool realSleep = false; // sleeps and pauses are recorded; with this set they also pass
        QString appVersion = QStringLiteral("1.0.0.0");
        // The in-process pedal's bridge is listed from the start (before the
        // windows are created); otherwise no bridge is attached until a test
        // sets bridge->devices()[0].attached.
        bool pedalAttached = false;
        pedal::Options pedal;
    };
    EditorFixture();
    explicit EditorFixture(const Options& options);
    ~EditorFixture();

    EditorFixture(const EditorFixture&) = delete;
    EditorFixture& operator=(const EditorFixture&) = delete;

    QString documents() const { return m_docs.path(); }
    // Lines of the service console.
    QStringList log() const;
    // Saves a PNG of the widget when ZELVO_SCREENSHOT_DIR is set.
    static void screenshot(QWidget* w, const QString& name);
    // Selects an algorithm `name` of this control layout, whose program gives
    // parameter i the address A000 + i, as the one on the pedal, and builds
    // the parameter panel for it the way its openers do: close, then show.
    static void showPanel(const QString& name, const QByteArray& layout);

    ScriptedDialogs dialogs;
    // The bridge library's backend for the whole test: one emulated pedal
    // behind "ZLV00001" ("FT230X Basic UART"); every call is recorded.
    std::shared_ptr<pedal::InProcessBridge> bridge;
    pedal::PedalModel& pedal() { return bridge->pedal(); }
    QList<unsigned> sleeps;

private:
    QTemporaryDir m_docs;
};
