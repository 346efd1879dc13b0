// Entering and leaving firmware upgrade mode from the main window. The
// bootloader conversation itself lives in maintenance/FirmwareUpgrade.
#include "editor/main.h"

#include "editor/FXParameters.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PollTimer.h"
#include "link/PrintConsole.h"
#include "maintenance/FirmwareUpgrade.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

using namespace MainUnit;

namespace {

// The firmware window goes directly under the main window, at its left edge
// (above it when the screen has no room below).
void PlaceFirmwareWindow()
{
    WindowPlacement::PlaceBelow(formFirmwareUpgrade, formMain);
}

} // namespace

void TformMain::menuFirmwareUpgradeModeClick()
{
    // A click while the bootloader's answer is awaited would put a second
    // conversation on the line.
    const Conversation::Turn turn(QStringLiteral("Upgrade Mode"), Conversation::Party::Bootloader);
    if (!turn) return;
    Timer_USB_read->stop();
    D2XXUnit::ErrorReportEnabled = false;
    if (menuFirmwareUpgradeMode->isChecked()) {
        menuFirmwareUpgradeMode->setChecked(false);
        FirmwareUpgradeMode = false;
    } else {
        menuFirmwareUpgradeMode->setChecked(true);
        FirmwareUpgradeMode = true;
    }
    EnableEditorObjects();
    if (!Linked) {
        // Disarmed: a failed bootloader link left the bootloader's line
        // settings recorded, and the next link must speak to the application.
        if (!FirmwareUpgradeMode) {
            Communication::SetSerialParams(Communication::NormalLineSettings);
            D2XXUnit::SetFTDataCharacteristics();
        }
        return;
    }
    formFXParameters->bypass(true);
    const AlgorithmOnPedal noted = NoteAlgorithmOnPedal();
    const Dialogs::Answer answer = Dialogs::Confirm(
        QStringLiteral("To enter Firmware Upgrade Mode keep B2(SAVE) button on the pedal pressed while clicking YES."));
    // The poll was stopped while the question was open: what the pedal said
    // meanwhile (the player chose another effect on it) is taken now, before
    // anything is sent, and is not taken for the bootloader's answer. A
    // request it scheduled would go to the bootloader.
    if (answer != Dialogs::Answer::No && !Communication::LinkEnded()) {
        Timer_USB_readTimer();
        Timer_USB_read->stop();
        TimerAutoRequest->stop();
    }
    // The user agreed to restart the pedal that held the algorithm asked
    // about; one that changed meanwhile is left running, as after a No.
    const bool declined = answer == Dialogs::Answer::No ||
                          !StillOnPedal(noted, QStringLiteral("the pedal was not restarted into its bootloader"));
    if (declined) {
        // Nothing was sent toward the bootloader this time, and a failed
        // entry before is over once the pedal leaves the bypass below.
        bootloaderSyncSent_.invalidate();
        FirmwareUpgradeMode = false;
        menuFirmwareUpgradeMode->setChecked(false);
        EnableEditorObjects();
        if (Communication::LinkEnded()) return;
        // Declining is the way back to normal mode, also after a failed
        // entry: the application's line settings, the pedal out of the bypass
        // the command put it in, the poll and the error boxes as they were
        // before "Upgrade Mode".
        Communication::SetSerialParams(Communication::NormalLineSettings);
        D2XXUnit::SetFTDataCharacteristics();
        formFXParameters->bypass(false);
        D2XXUnit::ErrorReportEnabled = true;
        Timer_USB_read->start();
        // A report read above schedules the request it brings again.
        if (!EffectOnPedalName.isEmpty() && noted.name != EffectOnPedalName) StartIfStopped(TimerAutoRequest);
        return;
    }
    const QString entry = QStringLiteral("05") + QStringLiteral("A75EC319B26DF0");
    const int n = Rtl::HexToBin(entry, D2XXUnit::OutputBuffer, static_cast<int>(sizeof D2XXUnit::OutputBuffer));
    D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(n));
    Platform::Sleep(100);
    FirmwareUpgradeMode = true;
    Communication::SetSerialParams(Communication::BootloaderLineSettings);
    D2XXUnit::SetFTDataCharacteristics();
    D2XXUnit::OutputBuffer[0] = 0x7F;
    D2XXUnit::WriteFTDevice(1);
    // Until the bootloader's answer is seen, the pedal may be in its
    // bootloader or still in its application, bypassed: a close settles it
    // (SettleBootloaderEntry).
    bootloaderSyncSent_.start();
    const QByteArray t = FirmwareUpgrade::ReceiveBootloaderAnswer(FirmwareUpgrade::AckTimeoutMs);
    // A pedal that went away is told of once, as the conversation ends; a
    // close settles where the pedal is.
    if (Communication::LinkEnded()) return;
    PrintConsole::AppendDirect(QStringLiteral("received Byte: ") + QString::fromLatin1(t));
    if (QString::fromLatin1(t) != Communication::BootloaderAckText) {
        Dialogs::ShowMessage(QStringLiteral("Connection to bootloader failed"));
        return;
    }
    bootloaderSyncSent_.invalidate();
    Dialogs::ShowMessage(QStringLiteral("Connection to bootloader succeeded. Release B2(SAVE) button and click OK."));
    menuStartFirmwareUpgrade->setVisible(true);
    StartFirmwareUpgrade();
}

void TformMain::SettleBootloaderEntry()
{
    // A bootloader answers the synchronisation byte within milliseconds; a
    // pedal that did not enter its bootloader (B2 not held) never does. What
    // has come by a short while after the byte tells where the pedal is, and
    // it is left as a No leaves it: a bootloader, whose flash is untouched,
    // gets Go and starts the firmware; the application leaves the bypass that
    // Upgrade Mode put it in, and live mode as every close does.
    const qint64 since = bootloaderSyncSent_.elapsed();
    bootloaderSyncSent_.invalidate();
    const Conversation::Turn turn(QStringLiteral("leaving Upgrade Mode"), Conversation::Party::Bootloader);
    if (!turn) return;
    const QByteArray t =
        FirmwareUpgrade::ReceiveBootloaderAnswer(int(qMax<qint64>(0, FirmwareUpgrade::SyncAnswerOnCloseMs - since)));
    if (Communication::LinkEnded()) return;
    PrintConsole::AppendDirect(QStringLiteral("received Byte: ") + QString::fromLatin1(t));
    const bool inBootloader = QString::fromLatin1(t) == Communication::BootloaderAckText;
    if (inBootloader) FirmwareUpgrade::StartFirmware();
    FirmwareUpgradeMode = false;
    menuFirmwareUpgradeMode->setChecked(false);
    Communication::SetSerialParams(Communication::NormalLineSettings);
    D2XXUnit::SetFTDataCharacteristics();
    if (inBootloader) return;
    formFXParameters->bypass(false);
    SetLive(false);
}

void TformMain::menuStartFirmwareUpgradeClick()
{
    PlaceFirmwareWindow();
    formFirmwareUpgrade->show();
}

void TformMain::chkFirmwareUpgradeModeChange()
{
    FirmwareUpgradeMode = chkFirmwareUpgradeMode->isChecked();
    EnableEditorObjects();
}

void TformMain::StartFirmwareUpgrade()
{
    Timer_USB_read->stop();
    D2XXUnit::ErrorReportEnabled = false;
    PlaceFirmwareWindow();
    formFirmwareUpgrade->show();
    EnableEditorObjects();
}
