#include "maintenance/FirmwareUpgrade.h"

#include "editor/main.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"
#include "platform/TextFit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QStandardItemModel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <cstring>

TformFirmwareUpgrade* formFirmwareUpgrade = nullptr;

namespace FirmwareUpgrade {

QString FirmwareResourceName;
std::int32_t SelectedFirmwareNumber = 0;
std::int32_t FirmwareSize = 0;
QString FirmwareHex;
std::int32_t ChunkCount = 0;
std::int32_t LastChunkSize = 0;
std::array<QString, MaxChunks> ChunkTexts;
std::uint8_t ChunkBytes[MaxChunks][ChunkSize];
std::uint32_t FlashAddress = 0;

// stm32flash, an independent host of the same protocol, allows 35 s for a
// mass erase; the other answers come within a millisecond or two.
int EraseAckTimeoutMs = 40000;
int AckTimeoutMs = 3000;
int SyncAnswerOnCloseMs = 1000;
bool FlashIncomplete = false;

void ResetUnitState()
{
    FirmwareResourceName.clear();
    SelectedFirmwareNumber = 0;
    FirmwareSize = 0;
    FirmwareHex.clear();
    ChunkCount = 0;
    LastChunkSize = 0;
    for (QString& t : ChunkTexts) t.clear();
    std::memset(ChunkBytes, 0, sizeof ChunkBytes);
    FlashAddress = 0;
    EraseAckTimeoutMs = 40000;
    AckTimeoutMs = 3000;
    SyncAnswerOnCloseMs = 1000;
    FlashIncomplete = false;
}

namespace {

using PrintConsole::AppendDirect;
using PrintConsole::PrintToConsole;

// A step that the bootloader did not acknowledge: the bootloader drops a
// command it refuses, so the rest of the conversation cannot go on as if it
// had been accepted.
struct StepFailure {
    QString step;
    QByteArray answer; // empty: no answer in time
};

void writeBytes(std::initializer_list<std::uint8_t> bytes)
{
    std::uint32_t n = 0;
    for (std::uint8_t b : bytes) D2XXUnit::OutputBuffer[n++] = b;
    D2XXUnit::WriteFTDevice(n);
}

// One write of one byte each, as the bootloader conversation sends them.
void writeEach(std::initializer_list<std::uint8_t> bytes)
{
    for (std::uint8_t b : bytes) writeBytes({b});
}

void expectAck(const QString& step, int timeoutMs = AckTimeoutMs)
{
    const QByteArray t = WaitBootloaderAck(timeoutMs);
    if (t != Communication::BootloaderAckText.toLatin1()) throw StepFailure{step, t};
}

// A close that came during a command ends the upgrade before the next one
// (see Conversation::WholeStep): the bootloader is left waiting for a command,
// where the next run's synchronisation finds it.
void StopBetweenCommands(const QString& next)
{
    if (Conversation::EndRequested()) throw StepFailure{QStringLiteral("stopped before ") + next, {}};
}

QString hex8(std::uint32_t v)
{
    return Rtl::IntToHex(v, 8);
}

QString hex2(std::uint32_t v)
{
    return Rtl::IntToHex(v, 2);
}

QString describe(const StepFailure& f, const QString& what = QStringLiteral("Firmware upgrade"))
{
    QString answer;
    if (f.answer.isEmpty())
        answer = QStringLiteral("no answer came from the bootloader");
    else if (f.answer == "1F")
        answer = QStringLiteral("the bootloader answered 1F (NOT ACK)");
    else
        answer = QStringLiteral("the bootloader answered %1").arg(QString::fromLatin1(f.answer));
    return QStringLiteral("%1 failed at %2: %3.").arg(what, f.step, answer);
}

// The pedal's application speaks 8N1.
void backToNormalLine()
{
    Communication::SetSerialParams(Communication::NormalLineSettings);
    D2XXUnit::SetFTDataCharacteristics();
}

// The window closed and the main window out of firmware upgrade mode; what
// becomes of the link is the caller's.
void CloseWindowAndLeaveMode(TformFirmwareUpgrade* window)
{
    window->btnUpgradeFirmware->setEnabled(true);
    window->ProgressBar1->setValue(0);
    window->hide();
    formMain->menuFirmwareUpgradeMode->setChecked(false);
    MainUnit::FirmwareUpgradeMode = false;
    formMain->EnableEditorObjects();
}

} // namespace

void AbandonBootloaderMode(TformFirmwareUpgrade* window)
{
    Communication::SetSerialParams(Communication::NormalLineSettings);
    D2XXUnit::ErrorReportEnabled = true;
    CloseWindowAndLeaveMode(window);
}

QString IncompleteFirmwareCloseQuestion()
{
    return QStringLiteral("The pedal's firmware is incomplete: the pedal will not work until it is upgraded again. "
                          "Close this window anyway?");
}

QString LeftInBootloaderMessage()
{
    return QStringLiteral("The pedal stays in its bootloader: its firmware is incomplete, and the pedal will not work "
                          "until it is upgraded again. To upgrade it, leave the pedal connected and switched on, start "
                          "the editor again, choose Firmware Upgrade > Upgrade Mode, then Connection > Scan and Link, and "
                          "click \"Upgrade Firmware\" in the window that opens.");
}

QByteArray ReceiveBootloaderAnswer(int timeoutMs)
{
    return Communication::ReceiveText(static_cast<std::uint32_t>(timeoutMs));
}

void LoadFirmwareImage()
{
    const QByteArray image = Resources::Load(FirmwareResourceName);
    FirmwareSize = static_cast<std::int32_t>(image.size());
    PrintToConsole(QStringLiteral("Firmware num of bytes: ") + QString::number(FirmwareSize));
    // The chunk tables hold 512 chunks of 256 bytes; anything outside that
    // is not an image for this flash, and nothing may reach the bootloader.
    if (FirmwareSize < 1 || FirmwareSize > MaxFirmwareSize)
        throw Rtl::Exception(QStringLiteral("Firmware image %1 has %2 bytes; an image must hold 1 to %3 bytes. "
                                            "Nothing was sent to the pedal.")
                                 .arg(FirmwareResourceName)
                                 .arg(FirmwareSize)
                                 .arg(MaxFirmwareSize));
    FirmwareHex = QString::fromLatin1(image.toHex().toUpper());
}

void SplitFirmwareIntoChunks()
{
    ChunkCount = FirmwareSize / ChunkSize;
    LastChunkSize = FirmwareSize % ChunkSize;
    PrintToConsole(QStringLiteral("num of chunks: ") + QString::number(ChunkCount));
    PrintToConsole(QStringLiteral("num of bytes last chunk: ") + QString::number(LastChunkSize));
    if (LastChunkSize != 0) ++ChunkCount;
    for (int i = 0; i < ChunkCount; ++i) {
        const bool last = i == ChunkCount - 1;
        ChunkTexts[i] = last ? FirmwareHex.mid(2 * ChunkSize * i) : FirmwareHex.mid(2 * ChunkSize * i, 2 * ChunkSize);
        Rtl::HexToBin(ChunkTexts[i], ChunkBytes[i], ChunkSize);
        if (last) PrintToConsole(QStringLiteral("num of bytes last chunk: ") + QString::number(LastChunkSize));
        AppendDirect(QStringLiteral("chunk from string ") + QString::number(i) + QStringLiteral(": "));
        AppendDirect(ChunkTexts[i]);
        PrintToConsole(QStringLiteral("chunk ") + QString::number(i) + QStringLiteral(" size: ") +
                       QString::number(ChunkTexts[i].size() / 2));
        AppendDirect(QString());
        AppendDirect(QString());
    }
}

void EraseFlash()
{
    AppendDirect(QStringLiteral("Start Erase Command"));
    // From the erase command on, the bootloader may be erasing the flash, or
    // waiting to hear what to erase (it would take a Go for that): neither
    // the firmware nor a Go can be counted on. Only a refused step leaves the
    // flash, and the bootloader, as they were.
    const bool before = FlashIncomplete;
    FlashIncomplete = true;
    QByteArray t;
    {
        // The command and what to erase are one command to the bootloader;
        // the erase itself, which can take long, is not waited out by a close:
        // the bootloader ends it on its own and waits for the next command.
        const Conversation::WholeStep whole;
        writeBytes({EraseCommand[0], EraseCommand[1]});
        t = WaitBootloaderAck();
        if (t == Communication::BootloaderAckText.toLatin1()) writeBytes({GlobalEraseCode[0], GlobalEraseCode[1]});
    }
    QString step = QStringLiteral("the erase command (43 BC)");
    if (t == Communication::BootloaderAckText.toLatin1()) {
        t = WaitBootloaderAck(EraseAckTimeoutMs);
        step = QStringLiteral("the mass erase (FF 00)");
    }
    if (t == "1F") FlashIncomplete = before;
    if (t != Communication::BootloaderAckText.toLatin1()) throw StepFailure{step, t};
}

void SendWriteCommandAndAddress()
{
    PrintToConsole(QStringLiteral("SEND WRITE COMMAND"));
    writeEach({WriteMemoryCommand[0], WriteMemoryCommand[1]});
    expectAck(QStringLiteral("the write command (31 CE) for address ") + hex8(FlashAddress));
    PrintToConsole(QStringLiteral("SEND ADDRESS + CHECKSUM"));
    const std::uint8_t cs = CalcAddressChecksum(FlashAddress);
    PrintToConsole(QStringLiteral("Address: ") + hex8(FlashAddress));
    PrintToConsole(QStringLiteral("address checksum: ") + hex2(cs));
    writeBytes({static_cast<std::uint8_t>(FlashAddress >> 24), static_cast<std::uint8_t>(FlashAddress >> 16),
                static_cast<std::uint8_t>(FlashAddress >> 8), static_cast<std::uint8_t>(FlashAddress), cs});
    expectAck(QStringLiteral("the write address ") + hex8(FlashAddress));
}

void WriteFirmwareChunks()
{
    AppendDirect(QStringLiteral("Start Write Command"));
    AppendDirect(QString());
    FlashAddress = FlashStartAddress;
    if (formFirmwareUpgrade) formFirmwareUpgrade->ProgressBar1->setMaximum(ChunkCount);
    for (int i = 0; i < ChunkCount; ++i) {
        if (formFirmwareUpgrade) formFirmwareUpgrade->ProgressBar1->setValue(i);
        StopBetweenCommands(QStringLiteral("chunk %1 of %2").arg(i + 1).arg(ChunkCount));
        const Conversation::WholeStep whole;
        SendWriteCommandAndAddress();
        PrintToConsole(QStringLiteral("SEND N BYTE + DATA + CHECKSUM"));
        const int n = static_cast<int>(ChunkTexts[i].size() / 2);
        const auto countByte = static_cast<std::uint8_t>(n - 1);
        PrintToConsole(QStringLiteral("N_byte: ") + hex2(countByte));
        writeBytes({countByte});
        PrintToConsole(QStringLiteral("chunk size: ") + QString::number(n));
        std::memcpy(D2XXUnit::OutputBuffer, ChunkBytes[i], static_cast<std::size_t>(n));
        D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(n));
        const std::uint8_t c = CalcChunkChecksum(i, countByte);
        PrintToConsole(QStringLiteral("data checksum: ") + hex2(c));
        writeBytes({c});
        expectAck(QStringLiteral("the data of chunk %1 of %2 (%3 bytes at %4)")
                      .arg(i + 1)
                      .arg(ChunkCount)
                      .arg(n)
                      .arg(hex8(FlashAddress)));
        FlashAddress += static_cast<std::uint32_t>(n);
        PrintToConsole(QString());
    }
}

void WriteVersionRecord(std::int32_t number)
{
    FlashAddress = VersionRecordAddress;
    StopBetweenCommands(QStringLiteral("the firmware version record"));
    const Conversation::WholeStep whole;
    SendWriteCommandAndAddress();
    const auto v = static_cast<std::uint8_t>(number);
    writeEach({0x07, 0, 0, 0, 0, 0, 0, 0, v, static_cast<std::uint8_t>(0x07 ^ v)});
    expectAck(QStringLiteral("the firmware version record"));
}

void SendGoCommand()
{
    PrintToConsole(QString());
    PrintToConsole(QStringLiteral("SEND GO COMMAND"));
    FlashAddress = FlashStartAddress;
    const Conversation::WholeStep whole;
    writeEach({GoCommand[0], GoCommand[1]});
    expectAck(QStringLiteral("the go command (21 DE)"));
    PrintToConsole(QStringLiteral("SEND ADDRESS + CHECKSUM"));
    PrintToConsole(QStringLiteral("Address: ") + hex8(FlashStartAddress));
    PrintToConsole(QStringLiteral("address checksum: ") + hex2(CalcAddressChecksum(FlashStartAddress)));
    writeEach({0x08, 0x00, 0x00, 0x00, 0x08});
    expectAck(QStringLiteral("the go address ") + hex8(FlashStartAddress));
}

QByteArray WaitBootloaderAck(int timeoutMs)
{
    const QByteArray t = ReceiveBootloaderAnswer(timeoutMs);
    AppendDirect(QStringLiteral("received: ") + QString::fromLatin1(t));
    if (t == "79") AppendDirect(QStringLiteral("ACK"));
    else if (t == "1F") AppendDirect(QStringLiteral("NOT ACK"));
    return t;
}

std::uint8_t CalcAddressChecksum(std::uint32_t address)
{
    return static_cast<std::uint8_t>((address >> 24) ^ (address >> 16) ^ (address >> 8) ^ address);
}

std::uint8_t CalcChunkChecksum(std::int32_t chunk, std::uint8_t countByte)
{
    std::uint8_t c = countByte;
    for (int k = 0; k <= countByte; ++k) c ^= ChunkBytes[chunk][k];
    return c;
}

QString StartFirmware()
{
    const Platform::BusyCursor busy;
    try {
        SendGoCommand();
    } catch (const StepFailure& f) {
        const QString text = describe(f, QStringLiteral("Leaving the bootloader"));
        PrintToConsole(text);
        return text;
    }
    return {};
}

void LeaveBootloaderMode(TformFirmwareUpgrade* window)
{
    {
        // Its callers only leave while no conversation runs.
        Conversation::Turn turn(QStringLiteral("leaving the bootloader"), Conversation::Party::Bootloader);
        const QString failure = StartFirmware();
        // The user asked to leave: the editor goes back to normal mode all
        // the same, and says that the pedal may still sit in its bootloader
        // (unless it went away: that is told once, when the leaving is over).
        if (!failure.isEmpty() && !D2XXUnit::DeviceLost())
            Dialogs::ShowMessage(failure + QStringLiteral(" The pedal may still be in its bootloader: switch it off and on."));
    }
    D2XXUnit::ErrorReportEnabled = true;
    backToNormalLine();
    formMain->Timer_USB_read->start();
    CloseWindowAndLeaveMode(window);
}

} // namespace FirmwareUpgrade

using namespace FirmwareUpgrade;

TformFirmwareUpgrade::TformFirmwareUpgrade(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formFirmwareUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    setFixedSize(160, 144);
    move(31, 487);

    cmbFirmwareChoose = new QComboBox(this);
    cmbFirmwareChoose->setObjectName(QStringLiteral("cmbFirmwareChoose"));
    cmbFirmwareChoose->setGeometry(8, 8, 142, 32);
    for (int i = 1; i <= 5; ++i) cmbFirmwareChoose->addItem(QStringLiteral("Firmware_%1").arg(i));
    // The first three images stay in the list but cannot be chosen: hidden
    // from the pop-up, and not enabled, so that keys, the wheel and typing
    // pass over them as well.
    if (auto* view = qobject_cast<QListView*>(cmbFirmwareChoose->view()))
        for (int i = 0; i < 3; ++i) view->setRowHidden(i, true);
    if (auto* items = qobject_cast<QStandardItemModel*>(cmbFirmwareChoose->model()))
        for (int i = 0; i < 3; ++i) items->item(i)->setFlags(items->item(i)->flags() & ~Qt::ItemIsEnabled);
    cmbFirmwareChoose->setCurrentIndex(-1);

    btnUpgradeFirmware = new QPushButton(QStringLiteral("Upgrade Firmware"), this);
    btnUpgradeFirmware->setObjectName(QStringLiteral("btnUpgradeFirmware"));
    btnUpgradeFirmware->setGeometry(8, 48, 142, 33);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 94, 142, 35);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // "Upgrade Firmware" takes the desktop's font, in which it can need more
    // than the designed width: the window and its three controls widen alike.
    const int extra = TextFit::Shortfall(btnUpgradeFirmware).width();
    for (QWidget* w : {static_cast<QWidget*>(cmbFirmwareChoose), static_cast<QWidget*>(btnUpgradeFirmware),
                       static_cast<QWidget*>(ProgressBar1)})
        w->resize(w->width() + extra, w->height());
    setFixedSize(width() + extra, height());

    Guard::Connect(cmbFirmwareChoose, &QComboBox::currentIndexChanged, this, [this] { FirmwareSelect(); });
    Guard::Connect(btnUpgradeFirmware, &QPushButton::clicked, this, [this] { btnUpgradeFirmwareClick(); });
}

void TformFirmwareUpgrade::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Guard::Run([this] { FormShow(); });
}

void TformFirmwareUpgrade::closeEvent(QCloseEvent* event)
{
    // While the bootloader's answer is awaited, a close would start a second
    // conversation inside the first.
    if (Conversation::Running()) {
        event->ignore();
        return;
    }
    bool stay = false;
    Guard::Run([&] {
        stay = FlashIncomplete && Dialogs::Confirm(IncompleteFirmwareCloseQuestion()) == Dialogs::Answer::No;
    });
    if (stay) {
        event->ignore();
        return;
    }
    Guard::Run([this] { FormClose(); });
    event->accept();
}

void TformFirmwareUpgrade::FormShow()
{
    cmbFirmwareChoose->setCurrentIndex(cmbFirmwareChoose->count() - 1);
}

void TformFirmwareUpgrade::FormClose()
{
    if (Conversation::Running()) return;
    LeaveBootloaderMode(this);
}

void TformFirmwareUpgrade::FirmwareSelect()
{
    const int index = cmbFirmwareChoose->currentIndex();
    if (index < 0) return;
    FirmwareResourceName = cmbFirmwareChoose->itemText(index);
    SelectedFirmwareNumber = Rtl::StrToInt(FirmwareResourceName.right(1));
    PrintConsole::PrintToConsole(QStringLiteral("Firmware Version: ") + QString::number(SelectedFirmwareNumber));
    PrintConsole::PrintToConsole(FirmwareResourceName);
}

void TformFirmwareUpgrade::btnUpgradeFirmwareClick()
{
    Conversation::Turn turn(QStringLiteral("Upgrade Firmware"), Conversation::Party::Bootloader);
    if (!turn) return;
    flashing_ = true;
    const struct Over {
        bool& flag;
        ~Over() { flag = false; }
    } over{flashing_};
    const Platform::BusyCursor busy;
    PrintConsole::PrintToConsole(QStringLiteral("********************FIRMWARE UPGRADE********************"));
    D2XXUnit::ErrorReportEnabled = false;
    LoadFirmwareImage();
    SplitFirmwareIntoChunks();
    try {
        EraseFlash();
        WriteFirmwareChunks();
        WriteVersionRecord(SelectedFirmwareNumber);
        FlashIncomplete = false;
        Platform::Sleep(10);
        // Only a Go that the bootloader accepted completes the upgrade.
        SendGoCommand();
        Dialogs::ShowMessage(QStringLiteral("Firmware Upgrade Complete, device will now restart"));
    } catch (const StepFailure& f) {
        if (Conversation::EndRequested()) {
            // The user closed the editor, and was told where the pedal is left.
            PrintConsole::PrintToConsole(QStringLiteral("Firmware upgrade stopped: the editor closes"));
            return;
        }
        if (D2XXUnit::DeviceLost()) {
            // A retry or a Go would go to a handle whose device is gone: the
            // editor unlinks, and the way back is a new link.
            PrintConsole::PrintToConsole(describe(f));
            CloseWindowAndLeaveMode(this);
            turn.end(); // the conversation is over; the loss is told below, once
            formMain->PedalGone(false);
            Dialogs::ShowMessage(describe(f) + QStringLiteral(" The pedal was disconnected: connect it again, "
                                                              "choose Scan and Link and start the upgrade again."));
            return;
        }
        // The window stays open in firmware upgrade mode: "Upgrade Firmware"
        // tries again from the erase, closing the window sends Go. Once the
        // flash has been erased, Go would start half an image.
        const QString text =
            describe(f) +
            (FlashIncomplete
                 ? QStringLiteral(" The pedal's firmware is now incomplete and the pedal will not work until an "
                                  "upgrade completes: click \"Upgrade Firmware\" to write it again.")
                 : QStringLiteral(" Click \"Upgrade Firmware\" to try again, or close this window to "
                                  "restart the pedal with the firmware it holds."));
        PrintConsole::PrintToConsole(describe(f));
        ProgressBar1->setValue(0);
        Dialogs::ShowMessage(text);
        return;
    }
    backToNormalLine();
    CloseWindowAndLeaveMode(this);
    formMain->Timer_USB_read->start();
    formMain->menuStartFirmwareUpgrade->setVisible(false);
    // The pedal now runs the firmware the editor requires.
    formMain->SetFirmwareTooOld(false);
}
