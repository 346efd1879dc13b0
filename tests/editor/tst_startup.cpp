// Start-up, the main window's states, its keyboard command and the guard that
// keeps a failing handler from ending the program.
#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/ImpulseResponse.h"
#include "editor/main.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "maintenance/FirmwareUpgrade.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Guard.h"
#include "platform/LogView.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedPedal.h"

#include <QAction>
#include <QCheckBox>
#include <QMap>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace MainUnit;

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void notLinkedStateAfterStartup();
    void windowsExistAndSecondaryOnesAreHidden();
    void versionItem_data();
    void versionItem();
    void ctrlShiftPShowsConsole_data();
    void ctrlShiftPShowsConsole();
    void enableEditorObjectsShowsTheRecord();
    void autoRequestDoesNotNest();
    void guardShowsTheFailureAndGoesOn();
};

// After start-up with no pedal, Scan is usable and Disconnect is not, every pedal command and menu
// is off, Timer1 and the web-version check run while the USB read and auto-request timers do not,
// and the serial settings hold 115200 baud, 8 bits and parity 0.
void TestStartup::notLinkedStateAfterStartup()
{
    EditorFixture fx;
    TformMain* m = formMain;
    QVERIFY(m->menuScan->isEnabled());
    QVERIFY(!m->menuDisconnect->isEnabled());
    QVERIFY(!m->menuConnect->isVisible());
    for (QPushButton* b : {m->btnUpload, m->btnOpenEffect, m->btnRequest, m->btnAssign,
                           m->btnStoreSettingsOnPedal, m->btnGetFXInfo})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    for (QAction* a : {m->menuLoadConfiguration, m->menuSaveConfiguration, m->menuLoadIR,
                       m->menuMIDI->menuAction(), m->menuMode->menuAction()})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!m->lblLive->isEnabled());
    QVERIFY(!m->swLive->isChecked());
    QVERIFY(!m->Timer_USB_read->isActive());
    QVERIFY(m->Timer1->isActive());
    QVERIFY(m->TimerCheckWebVersion->isActive());
    QVERIFY(!m->TimerAutoRequest->isActive());
    QVERIFY(!Linked);
    QVERIFY(!FirmwareUpgradeMode);
    QVERIFY(!EffectMatchesPedal);
    QVERIFY(!D2XXUnit::ErrorReportEnabled);
    QCOMPARE(D2XXUnit::BaudRate, 115200u);
    QCOMPARE(D2XXUnit::WordLength, 8);
    QCOMPARE(D2XXUnit::Parity, 0);
    QCOMPARE(RequiredFirmwareVersion, 5u);
    // Each caption ends in ": " with nothing after it.
    QCOMPARE(m->lblDeviceName->text(), QStringLiteral("Device Name: "));
    QCOMPARE(m->menuSerialNumber->text(), QStringLiteral("Device Serial: "));
    QCOMPARE(m->lblStatus->text(), QStringLiteral("Status: "));
    QVERIFY(!m->btnUploadFile->isVisible());
    // The start command is both hidden and disabled, while the mode item beside it is usable but
    // unchecked.
    QVERIFY(m->menuStartFirmwareUpgrade->isVisible() == false && !m->menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(m->menuFirmwareUpgradeMode->isEnabled() && !m->menuFirmwareUpgradeMode->isChecked());
    QCOMPARE(m->lstEffects->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(m->windowTitle(), QStringLiteral("Zelvo Editor"));
    QCOMPARE(m->size(), QSize(400, 392));
    QCOMPARE(m->pos(), QPoint(37, 31));
    QVERIFY(fx.dialogs.entries.isEmpty());
    EditorFixture::screenshot(m, QStringLiteral("startup-main"));
}

void TestStartup::windowsExistAndSecondaryOnesAreHidden()
{
    EditorFixture fx;
    // Each of the six secondary windows is created at start-up and none is shown.
    const QList<QWidget*> secondary = {formFirmwareUpgrade, formPrint, formFXParameters,
                                       formFXInfo, formImpulseResponse, formNewVersionMsg};
    QVERIFY(formMain);
    for (QWidget* w : secondary) {
        QVERIFY(w);
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    }
    QCOMPARE(formPrint->windowTitle(), QStringLiteral("Debug Console"));
    QCOMPARE(formFirmwareUpgrade->windowTitle(), QStringLiteral("Firmware Upgrade"));
    QCOMPARE(formNewVersionMsg->windowTitle(), QStringLiteral("New Version"));
    QCOMPARE(formImpulseResponse->windowTitle(), QStringLiteral("IR"));
    // The main window's start-up runs before the console exists and logs nothing.
    QCOMPARE(formPrint->Memo1->lineCount(), 0);
}

void TestStartup::versionItem_data()
{
    QTest::addColumn<QString>("platformVersion");
    QTest::addColumn<QString>("caption");
    // Both captions have two blanks after the colon; an empty version from the platform gives the
    // fallback text.
    QTest::newRow("declared") << "1.0.0.0" << "Editor Version:  1.0.0.0";
    QTest::newRow("none") << "" << "Editor Version:  Version info not available";
}

void TestStartup::versionItem()
{
    QFETCH(QString, platformVersion);
    QFETCH(QString, caption);
    EditorFixture::Options o;
    o.appVersion = platformVersion;
    EditorFixture fx(o);
    QCOMPARE(formMain->menuAppVersion->text(), caption);
    // The item is disabled: it only shows the version.
    QVERIFY(!formMain->menuAppVersion->isEnabled());
}

void TestStartup::ctrlShiftPShowsConsole_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("shows");
    // Ctrl and Shift must both be held and any further modifier is ignored, so Ctrl+Shift+Alt
    // shows the console, while Ctrl alone, Shift alone or Meta+Shift does not.
    QTest::newRow("ctrl+shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("ctrl+shift+alt") << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) << true;
    QTest::newRow("ctrl") << int(Qt::ControlModifier) << false;
    QTest::newRow("shift") << int(Qt::ShiftModifier) << false;
    QTest::newRow("meta+shift") << int(Qt::MetaModifier | Qt::ShiftModifier) << false;
}

void TestStartup::ctrlShiftPShowsConsole()
{
    QFETCH(int, modifiers);
    QFETCH(bool, shows);
    EditorFixture fx;
    // Logged before the key press, to check that the console keeps what was printed while it was
    // hidden and shows it as its last line.
    PrintConsole::PrintToConsole(QStringLiteral("logged while hidden"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::KeyboardModifiers(modifiers));
    formMain->FormKeyDown(&press);
    QCOMPARE(formPrint->isVisible(), shows);
    // The event is accepted only when it opened the console, so an unhandled combination stays
    // unaccepted.
    QCOMPARE(press.isAccepted(), shows);
    if (shows) QCOMPARE(formPrint->Memo1->lines().last(), QStringLiteral("logged while hidden"));
}

namespace {

// The controls that EnableEditorObjects sets, each with whether it is usable.
QMap<QString, bool> editorControls()
{
    // The keys are object names and QMap keeps them sorted, so the lists built from it come out in
    // alphabetical order; that is why the expected lists in enableEditorObjectsShowsTheRecord are
    // alphabetical.
    TformMain* m = formMain;
    QMap<QString, bool> on;
    const QList<QWidget*> widgets = {m->btnUpload,   m->lblStatus,   m->btnOpenEffect, m->btnRequest,
                                     m->btnAssign,   m->btnStoreSettingsOnPedal, m->lblLive, m->swLive,
                                     m->lblBankNum,  m->rdbtnBank2,  m->lstCategory,   m->lstEffects,
                                     m->btnGetFXInfo, m->chkFirmwareUpgradeMode};
    for (QWidget* w : widgets)
        on[w->objectName()] = w->isEnabled();
    // Menus are checked through their menuAction, the action whose enabled state governs the
    // menu's entry in the menu bar.
    for (QAction* a : {m->menuScan, m->menuDisconnect, m->menuLoadConfiguration,
                       m->menuSaveConfiguration, m->menuLoadIR, m->menuMIDI->menuAction(), m->menuMode->menuAction(),
                       m->menuFirmwareUpgradeMode, m->menuStartFirmwareUpgrade, m->menuEraseSettings})
        on[a->objectName()] = a->isEnabled();
    // The panel counts only once its first pot control exists; before that there is no "panel" key
    // at all.
    if (FXParameters::PotControls[0]) on[QStringLiteral("panel")] = FXParameters::PotControls[0]->isEnabled();
    return on;
}

QStringList usableControls()
{
    // Collects the names of the enabled entries, in the map's sorted order.
    QStringList names;
    const QMap<QString, bool> on = editorControls();
    for (auto it = on.cbegin(); it != on.cend(); ++it)
        if (it.value()) names << it.key();
    return names;
}

} // namespace

// The window shows the record in every state: at start-up only the link and
// the catalogue; linked with the pedal's settings read, everything that works
// on the pedal; while a command talks to the pedal, nothing but Unlink and the
// description (nor the service console's commands), and all of it again once
// it is over. The controls outside the record keep their own state, and the
// timers run on.
void TestStartup::enableEditorObjectsShowsTheRecord()
{
    EditorFixture fx;
    TformMain* m = formMain;
    // After start-up five controls are usable: the scan command, the two catalogue lists and the
    // two firmware-upgrade-mode switches.
    QCOMPARE(usableControls(),
             (QStringList{"chkFirmwareUpgradeMode", "lstCategory", "lstEffects", "menuFirmwareUpgradeMode", "menuScan"}));

    // With Linked set by hand, getEffectFromPedal reads the pedal's settings: 19 controls become
    // usable, Scan and the firmware-mode check box drop out, and the bank controls and the
    // start-upgrade item stay off.
    LinkedPedal pedal(fx, 0x12, 2);
    Linked = true;
    m->getEffectFromPedal();
    const QStringList working = {"btnAssign", "btnGetFXInfo", "btnOpenEffect", "btnRequest",
                                 "btnStoreSettingsOnPedal", "btnUpload", "lblLive", "lblStatus",
                                 "lstCategory", "lstEffects", "menuDisconnect", "menuEraseSettings",
                                 "menuFirmwareUpgradeMode", "menuLoadConfiguration", "menuMIDI", "menuMode",
                                 "menuSaveConfiguration", "panel", "swLive"};
    QCOMPARE(usableControls(), working);
    {
        // While the Turn object lives, only the description button and Unlink stay usable and the
        // read timer keeps running; leaving the block ends it, and the same 19 controls come back.
        const Conversation::Turn turn;
        QCOMPARE(usableControls(), (QStringList{"btnGetFXInfo", "menuDisconnect"}));
        // The service console's commands wait as well.
        QVERIFY(!formPrint->btnReadEEPROM->isEnabled());
        QVERIFY(!formPrint->btnEraseEeprom->isEnabled());
        QVERIFY(m->Timer_USB_read->isActive());
    }
    QCOMPARE(usableControls(), working);
    QVERIFY(formPrint->btnReadEEPROM->isEnabled());
    // Controls outside the record keep their state: the version item stays disabled, the support
    // and look menus stay usable, and Timer1 still runs.
    QVERIFY(!m->menuAppVersion->isEnabled());
    QVERIFY(m->menuSupport->isEnabled());
    QVERIFY(m->menuLook->menuAction()->isEnabled());
    QVERIFY(m->Timer1->isActive());
}

void TestStartup::autoRequestDoesNotNest()
{
    EditorFixture fx;
    RequestInProgress = true; // a request is waiting for its answer
    formMain->TimerAutoRequest->start();
    // Finding a request still unanswered, the tick stops the timer and leaves the flag set without
    // starting a second request; saving a configuration stays off.
    formMain->TimerAutoRequestTimer();
    QVERIFY(!formMain->TimerAutoRequest->isActive());
    QVERIFY(RequestInProgress);
    QVERIFY(!formMain->menuSaveConfiguration->isEnabled());
    RequestInProgress = false;
    {
        // Only an answered request offers the configuration menus.
        LinkedPedal pedal(fx, 0x12, 2);
        Linked = true;
        EffectOnPedalName = SelectedEffectName = QStringLiteral("Vintage Fuzz");
        EffectMatchesPedal = true; // the panel is the pedal's algorithm's
        // ShowPanel with an effect that matches the pedal builds the panel, yet Save stays off
        // until a request has been answered.
        formFXParameters->ShowPanel();
        QVERIFY(!formMain->menuSaveConfiguration->isEnabled());
        formMain->doAutomaticRequest();
        QVERIFY(!RequestInProgress);
        QVERIFY(formMain->menuLoadConfiguration->isEnabled());
        QVERIFY(formMain->menuSaveConfiguration->isEnabled());
    }
    // Starting it while it runs does not restart it.
    formMain->TimerAutoRequest->start();
    // The remaining time is read, 30 ms pass, and StartIfStopped is then called on the running
    // timer; the remaining time is now lower, where a restart would have set it back to the full
    // interval.
    const int remaining = formMain->TimerAutoRequest->remainingTime();
    QTest::qWait(30);
    StartIfStopped(formMain->TimerAutoRequest);
    QVERIFY(formMain->TimerAutoRequest->remainingTime() < remaining);
}

void TestStartup::guardShowsTheFailureAndGoesOn()
{
    EditorFixture fx;
    QPushButton button;
    int after = 0;
    // The first handler fails inside Rtl::StrToInt on "12x"; the guard shows the failure's text as
    // a dialog, and the second handler on the same signal still runs, so after reaches 1.
    Guard::Connect(&button, &QPushButton::clicked, &button, [] { Rtl::StrToInt(QStringLiteral("12x")); });
    Guard::Connect(&button, &QPushButton::clicked, &button, [&after] { ++after; });
    button.click();
    QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("'12x' is not a valid integer value")});
    QCOMPARE(after, 1);
    // A second click shows the failure again: each failure gets its own message.
    button.click();
    QCOMPARE(fx.dialogs.messages().size(), 2);
    QCOMPARE(after, 2);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
