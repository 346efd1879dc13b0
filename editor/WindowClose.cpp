// Closing the main window: whatever talks to the pedal ends first (a firmware
// upgrade only once the user agrees), the pedal is left in its application
// or as safe as it can be left and the user told, the port is released and
// the program ends.
#include "editor/main.h"

#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PollTimer.h"
#include "link/PrintConsole.h"
#include "maintenance/FirmwareUpgrade.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

using namespace MainUnit;

void TformMain::closeEvent(QCloseEvent* event)
{
    // A failure on the road does not keep the program running.
    bool closes = true;
    Guard::Run([&] { closes = FormClose(); });
    if (closes) event->accept();
    else event->ignore();
}

// Every close of the main window comes here, whoever asks for it (the window
// manager, a test). From the first request on nothing new goes to the pedal
// but what leaves it safe: whatever talks to the pedal ends at its next step,
// the pedal is left in its application, the port is released, an update's
// download ends with its folder removed, and the program ends.
bool TformMain::FormClose()
{
    // Over half an image (an upgrade that runs, or one that failed after the
    // erase) the pedal cannot be left working: the user is asked first, as
    // the firmware window asks, and told where the pedal stays.
    const bool inBootloader = formFirmwareUpgrade && formFirmwareUpgrade->isVisible();
    const bool halfImage = inBootloader && (formFirmwareUpgrade->Flashing() ||
                                            (FirmwareUpgrade::FlashIncomplete && !Conversation::Running()));
    if (halfImage && !Platform::Closing()) {
        if (Dialogs::Confirm(FirmwareUpgrade::IncompleteFirmwareCloseQuestion()) == Dialogs::Answer::No) return false;
        // An upgrade stopped before its erase leaves the firmware whole.
        if (FirmwareUpgrade::FlashIncomplete) Dialogs::ShowMessage(FirmwareUpgrade::LeftInBootloaderMessage());
    }
    if (Conversation::Running()) {
        // Inside a conversation's wait: the conversation ends at its next
        // turn of the wait, and the close follows once it has
        // (ConversationEnded). Nothing asks the user anything meanwhile.
        if (!Platform::Closing())
            PrintConsole::PrintToConsole(QStringLiteral("Closing: the command that talks to the pedal ends first"));
        Platform::SetClosing(true);
        Conversation::RequestEnd();
        return false;
    }
    if (uploadWaiting_) {
        // The pedal is taking a program: the port stays open, and nothing
        // else is sent, until it has answered or the upload's bound has
        // passed (EndUploadWait).
        if (!Platform::Closing())
            PrintConsole::PrintToConsole(QStringLiteral("Closing once the pedal has answered the upload"));
        Platform::SetClosing(true);
        return false;
    }
    Platform::SetClosing(true);
    NewVersionMsg::EndUpdate();
    Timer_USB_read->stop();
    TimerAutoRequest->stop();
    if (inBootloader) {
        // The bootloader takes no application message. Go starts the
        // firmware in flash, as closing the firmware window does, unless the
        // flash holds half an image: Go would start that, and the pedal
        // would be in neither its firmware nor its bootloader, where the
        // next upgrade can reach it.
        if (FirmwareUpgrade::FlashIncomplete) {
            PrintConsole::PrintToConsole(QStringLiteral("The pedal stays in its bootloader: its firmware is incomplete"));
            FirmwareUpgrade::AbandonBootloaderMode(formFirmwareUpgrade);
        } else {
            FirmwareUpgrade::LeaveBootloaderMode(formFirmwareUpgrade);
        }
    } else if (D2XXUnit::DeviceOpen && !D2XXUnit::DeviceLost()) {
        // Upgrade Mode's entry not seen through is settled as a No; armed,
        // or after a link in upgrade mode, the line leads to a bootloader
        // that the editor did not send there: nothing is sent then.
        if (BootloaderEntryUnsettled()) SettleBootloaderEntry();
        else if (!FirmwareUpgradeMode) SetLive(false);
    }
    Timer_USB_read->stop();
    if (D2XXUnit::DeviceOpen) D2XXUnit::CloseFTDevice();
    // Asked directly: the quit that follows the last window's close is a
    // posted event, which a window shown before it is handled would cancel.
    QCoreApplication::quit();
    return true;
}

void TformMain::ConversationEnded()
{
    // A pedal lost while its bootloader was being talked to was left to that
    // conversation; once it is over the loss is handled as any other.
    if (D2XXUnit::DeviceOpen && D2XXUnit::DeviceLost())
        QTimer::singleShot(0, this, [this] { Guard::Run([this] { PedalGone(); }); });
    if (Platform::Closing()) QTimer::singleShot(0, this, [this] { close(); });
}
