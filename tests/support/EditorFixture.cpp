/*
 * Builds and takes down what a GUI test runs in. The constructor resets unit state, points the
 * platform's hooks at the fixture, installs the in-process bridge and only then creates the
 * windows. The destructor destroys the windows before it clears each hook it set and removes the
 * backend.
 */
#include "tests/support/EditorFixture.h"

#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/LogView.h"
#include "platform/Platform.h"
#include "platform/Resources.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QWidget>

EditorFixture::EditorFixture() : EditorFixture(Options{}) {}

EditorFixture::EditorFixture(const Options& options)
{
    ResetAllUnits();
    Resources::ClearOverrides();
    Platform::SetDocumentsPath(m_docs.path());
    // Copied out so the hooks hold a value: `options` is a reference that need not outlive the
    // constructor.
    const bool real = options.realSleep;
    Platform::SetSleepHook([this, real](unsigned ms) {
        sleeps << ms;
        if (real) QThread::msleep(ms);
    });
    // A pause is recorded with the sleeps; it lasts its length only in real time.
    Platform::SetPauseHook([this, real](unsigned ms) {
        sleeps << ms;
        return real ? ms : 0u;
    });
    const QString version = options.appVersion;
    Platform::SetAppVersionHook([version] { return version; });
    Platform::SetOpenUrlHook([](const QUrl&) { return true; });
    bridge = pedal::InProcessBridge::Install(options.pedal);
    // Set before CreateForms, so the windows are made against the device state the options ask
    // for.
    bridge->devices()[0].attached = options.pedalAttached;
    if (options.createForms) CreateForms();
}

EditorFixture::~EditorFixture()
{
    // Windows go first, while the hooks they were made with are still in place.
    DestroyForms();
    Platform::SetSleepHook({});
    Platform::SetPauseHook({});
    Platform::SetAppVersionHook({});
    Platform::SetOpenUrlHook({});
    Platform::SetDocumentsPath({});
    Resources::ClearOverrides();
    ftd2xx::InstallBackend(nullptr);
}

QStringList EditorFixture::log() const
{
    // Empty when the service console window does not exist, as with createForms false.
    return formPrint ? formPrint->Memo1->lines() : QStringList{};
}

void EditorFixture::screenshot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !w) return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void EditorFixture::showPanel(const QString& name, const QByteArray& layout)
{
    // For example, i = 0 adds "A000" and i = 15 adds "A00F", so the program is
    // "000100A000A001…A00F" followed by 200 zeros.
    QByteArray program = "000100";
    for (int i = 0; i < 16; ++i) program += QByteArray::number(0xA000 + i, 16).toUpper();
    const QString stem = formMain->format_resource_name(name);
    Resources::SetOverride(stem + "_ctrls", layout);
    Resources::SetOverride(stem, program + QByteArray(200, '0'));
    MainUnit::SelectedEffectName = MainUnit::EffectOnPedalName = name;
    MainUnit::EffectMatchesPedal = true;
    if (formFXParameters->isVisible()) formFXParameters->close();
    formFXParameters->ShowPanel();
    formMain->EnableEditorObjects();
}
