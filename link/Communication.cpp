#include "link/Communication.h"
#include "link/D2XXUnit.h"

#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Conversation.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "link/ftd2xx/ftd2xx.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace Communication {

QString DeviceSerialNumber;
const QString BootloaderAckText = QStringLiteral("79");
QVector<std::uint8_t> ReceivedValues;
std::uint32_t ReceiveTimeoutMs = DefaultReceiveTimeoutMs;

bool LinkEnded()
{
    return !D2XXUnit::DeviceOpen || D2XXUnit::DeviceLost() || Conversation::EndRequested();
}

QString OpenDeviceNode()
{
    const std::string node =
        D2XXUnit::DeviceOpen ? ftd2xx::DeviceNode(static_cast<FT_HANDLE>(D2XXUnit::FTDeviceHandle)) : std::string();
    return node.empty() ? DeviceSerialNumber : QString::fromLocal8Bit(node.c_str());
}

void ResetUnitState()
{
    DeviceSerialNumber.clear();
    ReceivedValues.clear();
    ReceiveTimeoutMs = DefaultReceiveTimeoutMs;
}

namespace {

// The description under which the pedal's bridge comes, and the name shown for it.
const QByteArray PedalBridgeDescription = QByteArrayLiteral("FT230X Basic UART");
const QString ProductName = QStringLiteral("Zelvo");

} // namespace

void ListDevicesAtStartup()
{
    D2XXUnit::GetFTDeviceCount();
    const std::uint32_t count = D2XXUnit::DeviceCount;
    for (std::uint32_t i = 0; i < count; ++i) {
        D2XXUnit::GetFTDeviceSerialNo(i);
        // Several serial numbers run together: the caption has no separator.
        formMain->menuSerialNumber->setText(formMain->menuSerialNumber->text() +
                                            QString::fromLocal8Bit(D2XXUnit::FT_Device_String));
        DeviceSerialNumber = QString::fromLocal8Bit(D2XXUnit::FT_Device_String);
        D2XXUnit::GetFTDeviceDescription(i);
        formMain->lblDeviceName->setText(D2XXUnit::FT_Device_String == PedalBridgeDescription
                                             ? ProductName
                                             : QString::fromLocal8Bit(D2XXUnit::FT_Device_String));
    }
}

void ScanDevices()
{
    formMain->lblDeviceName->setText(QStringLiteral("Device Name"));
    D2XXUnit::GetFTDeviceCount();
    const std::uint32_t count = D2XXUnit::DeviceCount;
    PrintConsole::PrintToConsole(QStringLiteral("FT device count: ") + QString::number(count));
    if (count == 0) {
        Dialogs::ShowMessage(QStringLiteral("No device found"));
        formMain->lblDeviceName->setText(QStringLiteral("No device found"));
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        D2XXUnit::GetFTDeviceSerialNo(i);
        const QString serial = QString::fromLocal8Bit(D2XXUnit::FT_Device_String);
        PrintConsole::PrintToConsole(QStringLiteral("FT_Device_String: ") + serial);
        DeviceSerialNumber = serial;
        D2XXUnit::GetFTDeviceDescription(i);
        formMain->lblDeviceName->setText(QString::fromLocal8Bit(D2XXUnit::FT_Device_String));
        formMain->Link();
        // The window is closing: no other bridge is opened.
        if (Conversation::EndRequested()) return;
    }
}

void SetSerialParams(std::int32_t mode)
{
    D2XXUnit::BaudRate = 115200;
    D2XXUnit::WordLength = 8;
    D2XXUnit::StopBits = 0;
    if (mode == BootloaderLineSettings) D2XXUnit::Parity = 2;
    if (mode == NormalLineSettings) D2XXUnit::Parity = 0;
}

namespace {

// 7F, and the bootloader's answer. A bootloader that a run before this one
// synchronised with (an upgrade the editor was closed in, which the user was
// told to take up again this way) is waiting for a command: it takes 7F as
// one and answers nothing; a second 7F, no valid complement, draws its NOT
// ACK, after which it takes the next command. A pedal in its application
// answers neither.
bool SynchroniseBootloader(bool opened)
{
    const auto sync = [opened] {
        D2XXUnit::OutputBuffer[0] = 0x7F;
        D2XXUnit::WriteFTDevice(1);
        const QByteArray answer = ReceiveText();
        // A link that ended meanwhile is told of by whoever ended it.
        if (!(opened && LinkEnded())) PrintConsole::AppendDirect(QStringLiteral("received Byte: ") + QString::fromLatin1(answer));
        return answer;
    };
    // What an earlier run left unread (an answer it stopped waiting for)
    // would be taken for the answer to 7F.
    if (opened) D2XXUnit::PurgeFTReceive();
    const QByteArray first = sync();
    if (first == BootloaderAckText.toLatin1()) return true;
    if (!first.isEmpty() || !opened || LinkEnded()) return false;
    return sync() == "1F";
}

} // namespace

bool ConnectDevice()
{
    PrintConsole::PrintToConsole(QStringLiteral("serial number: ") + DeviceSerialNumber);
    const bool opened = D2XXUnit::Open_USB_Device_By_Serial_Number(DeviceSerialNumber) == 0;
    if (opened) {
        formMain->lblDeviceName->setText(formMain->lblDeviceName->text() + QStringLiteral(" linked"));
        D2XXUnit::SetFTBaudRate();
        D2XXUnit::SetFTDataCharacteristics();
        PrintConsole::PrintToConsole(
            QStringLiteral("FT_HANDLE: 0x") +
            QStringLiteral("%1").arg(reinterpret_cast<quintptr>(D2XXUnit::FTDeviceHandle), 16, 16, QLatin1Char('0')).toUpper());
        PrintConsole::AppendDirect(QStringLiteral("baud rate = ") + QString::number(D2XXUnit::BaudRate));
        formMain->EnableEditorObjects();
    }
    if (MainUnit::FirmwareUpgradeMode) {
        SetSerialParams(BootloaderLineSettings);
        D2XXUnit::SetFTDataCharacteristics();
        const bool ready = SynchroniseBootloader(opened);
        // Unlinked or gone meanwhile: whoever ended the link has told. (A
        // bridge that never opened gets the failure box, as the check failed.)
        if (opened && LinkEnded()) return opened;
        if (ready) {
            Dialogs::ShowMessage(QStringLiteral("Connection to bootloader succeeded, ready for firmware upgrade"));
            // The box waits for the user, and a pedal lost meanwhile has been told.
            if (LinkEnded()) return opened;
            formMain->menuStartFirmwareUpgrade->setVisible(true);
            formMain->StartFirmwareUpgrade();
        } else {
            Dialogs::ShowMessage(QStringLiteral("Connection to bootloader failed"));
        }
    }
    return opened;
}
namespace {

void StartTimer1()
{
    if (formMain) formMain->Timer1->start();
}

// Waits until the first byte of the answer is queued. False when the queue
// query failed or nothing came within the time-out; both end the read alike.
// The events handled meanwhile may unlink, or hear that the pedal is gone:
// then the wait ends at once and asks nothing more of the bridge.
bool WaitForFirstByte(std::uint32_t timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        Platform::ProcessMessages();
        if (LinkEnded() || D2XXUnit::GetFTQueueStatus() != 0) break;
        if (D2XXUnit::RxQueueBytes != 0) return true;
        if (clock.elapsed() >= qint64(timeoutMs)) break;
    }
    StartTimer1();
    return false;
}

// Appends what the last read left in InputBuffer.
void TakeInput(QByteArray& into, std::uint32_t count)
{
    into.append(reinterpret_cast<const char*>(D2XXUnit::InputBuffer),
                qsizetype(std::min<std::uint32_t>(count, sizeof(D2XXUnit::InputBuffer))));
}

// A pedal that never stops sending must not keep a read collecting forever.
bool CollectingTooLong(const QElapsedTimer& clock, std::uint32_t timeoutMs)
{
    return clock.elapsed() >= qint64(timeoutMs);
}

bool IsDecimal(const QByteArray& text)
{
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Puts a message composed as hex text into OutputBuffer; returns its length in bytes.
std::uint32_t HexToOutputBuffer(const QString& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    std::copy(bytes.begin(), bytes.end(), D2XXUnit::OutputBuffer);
    return std::uint32_t(bytes.size());
}

} // namespace

bool ReceiveStateValues()
{
    const Platform::BusyCursor busy;
    if (!WaitForFirstByte(ReceiveTimeoutMs)) return false;
    D2XXUnit::PurgeFTTransmit();
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        Platform::ProcessMessages();
        if (LinkEnded()) return false;
        const std::uint32_t count = D2XXUnit::ReadFTDevice();
        TakeInput(answer, count);
        if (!MainUnit::FirmwareUpgradeMode) Platform::Sleep(10);
        if (count == 0 || CollectingTooLong(clock, ReceiveTimeoutMs)) break;
    }
    const bool answered = ParseStateValues(answer);
    if (!LinkEnded()) D2XXUnit::PurgeFTReceive();
    return answered;
}

bool ParseStateValues(const QByteArray& answer)
{
    QVector<std::uint8_t> values;
    qsizetype start = 0;
    for (qsizetype k = 0; k < answer.size(); ++k) {
        const char c = answer[k];
        if (c == '\n') {
            start = k + 1;
        } else if (c == '\r') {
            const QByteArray text = answer.mid(start, k - start);
            // A text the pedal could not have meant as a value (empty, too
            // long, not decimal) repeats the value before it, so the later
            // values keep their positions.
            std::uint8_t value = values.isEmpty() ? 0 : values.last();
            if (!text.isEmpty() && text.size() <= 3 && IsDecimal(text))
                value = std::uint8_t(text.toUInt() & 0xFF);
            values.append(value);
            start = k + 1;
        }
    }
    if (!values.isEmpty()) ReceivedValues = values;
    PrintConsole::PrintToConsole(QStringLiteral("num of bytes received: ") + QString::number(values.size()));
    PrintConsole::PrintToConsole(QStringLiteral("receive array size: ") + QString::number(ReceivedValues.size()));
    for (qsizetype k = 0; k < ReceivedValues.size(); ++k)
        PrintConsole::PrintToConsole(QString::number(k) + QStringLiteral(": ") +
                                     QStringLiteral("%1").arg(ReceivedValues[k], 2, 16, QLatin1Char('0')).toUpper());
    return !values.isEmpty();
}

QByteArray ReceiveText()
{
    return ReceiveText(ReceiveTimeoutMs);
}

QByteArray ReceiveText(std::uint32_t timeoutMs)
{
    const Platform::BusyCursor busy;
    if (!WaitForFirstByte(timeoutMs)) return {};
    QString text;
    std::uint32_t received = 0;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        Platform::ProcessMessages();
        if (LinkEnded()) return {};
        const std::uint32_t count = D2XXUnit::ReadFTDevice();
        if (!MainUnit::FirmwareUpgradeMode) Platform::Sleep(100);
        if (count != 0) {
            QByteArray bytes;
            TakeInput(bytes, count);
            if (MainUnit::FirmwareUpgradeMode) text += QString::fromLatin1(bytes.toHex().toUpper());
            else text += QString::fromUtf8(bytes);
            received += count;
        }
        if (count == 0 || CollectingTooLong(clock, timeoutMs)) break;
    }
    PrintConsole::PrintToConsole(QStringLiteral("num of bytes received: ") + QString::number(received));
    PrintConsole::PrintToConsole(QStringLiteral("stringa_totale: ") + text);
    if (!LinkEnded()) D2XXUnit::PurgeFTReceive();
    if (MainUnit::FirmwareUpgradeMode) text = text.left(2);
    return text.toUtf8();
}

EffectInformation ReceiveEffectInformation(std::uint32_t timeoutMs)
{
    const Platform::BusyCursor busy;
    EffectInformation got;
    QElapsedTimer clock;
    clock.start();
    // The answer is four lines, each ended by CR LF; the pedal sends it in one
    // burst, which comes in one read. A report that comes alone before it (the
    // player chose an effect or a bank, or turned a knob) is kept aside.
    constexpr int AnswerLines = 4;
    while (got.answer.count('\n') < AnswerLines) {
        Platform::ProcessMessages();
        if (LinkEnded() || D2XXUnit::GetFTQueueStatus() != 0) return {};
        if (D2XXUnit::RxQueueBytes == 0) {
            if (CollectingTooLong(clock, timeoutMs)) break;
            continue;
        }
        QByteArray chunk;
        TakeInput(chunk, D2XXUnit::ReadFTDevice());
        const bool report = RealTimeFunctions::IsReadableSelectionReport(chunk) ||
                            (chunk.size() >= 5 && static_cast<std::uint8_t>(chunk[0]) == 0xAA);
        if (got.answer.isEmpty() && report) got.before << chunk;
        else got.answer += chunk;
    }
    // What followed the answer's last line end in its read is the pedal's own.
    qsizetype end = 0;
    for (int line = 0; line < AnswerLines && end >= 0; ++line) {
        end = got.answer.indexOf('\n', end);
        if (end >= 0) ++end;
    }
    if (end > 0 && end < got.answer.size()) {
        got.after = got.answer.mid(end);
        got.answer.truncate(end);
    }
    PrintConsole::PrintToConsole(QStringLiteral("num of bytes received: ") + QString::number(got.answer.size()));
    PrintConsole::PrintToConsole(QStringLiteral("stringa_totale: ") + QString::fromUtf8(got.answer));
    return got;
}

bool RequestPedalState()
{
    // With no bridge open there is no one to ask (Save Configuration after
    // Unlink, a timer that outlived the link). The commands that ask hold the
    // conversation (Conversation::Turn): no second request starts inside this one.
    if (!formMain || !formFXParameters || LinkEnded()) return false;

    const bool wasPolling = formMain->Timer_USB_read->isActive();
    formMain->Timer_USB_read->stop();
    const QString request = QStringLiteral("02%1").arg(FXParameters::NumParams & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    const std::uint32_t length = HexToOutputBuffer(request);
    D2XXUnit::PurgeFTTransmit();
    D2XXUnit::WriteFTDevice(length);
    Platform::Sleep(200);
    if (!ReceiveStateValues()) {
        // The values of an earlier answer are not news: the panel and the
        // buttons stay as they were, and the log says why nothing changed.
        // A link that ended meanwhile has been told, and left as it should be.
        if (LinkEnded()) return false;
        PrintConsole::PrintToConsole(QStringLiteral("The pedal did not answer the state request"));
        if (wasPolling && D2XXUnit::DeviceOpen) formMain->Timer_USB_read->start();
        return false;
    }
    formFXParameters->update_FXParameters();
    formFXParameters->receive_assignments_from_device();
    formFXParameters->receive_reverse_data_from_device();
    formFXParameters->receive_mode();
    ShowMIDIChannel();
    // The panel holds the pedal's settings: its controls, Assign, Store,
    // Live and the configuration files follow the record.
    formMain->StateRequestAnswered();
    formFXParameters->EnableRevCheckBoxes();
    formMain->Timer_USB_read->start();
    formFXParameters->DisableBypassAndPresetAssignInBankMode();
    return true;
}

void ShowMIDIChannel()
{
    const qsizetype position = qsizetype(FXParameters::NumParams) * 4 + 40;
    // A value list too short to hold the channel says nothing about it.
    if (position >= ReceivedValues.size()) return;
    const std::uint8_t c = ReceivedValues[position];
    for (QAction* item : MainUnit::MIDIItems)
        if (item) item->setChecked(false);
    QAction* ticked = nullptr;
    if (c == 0 || c == 255) ticked = MainUnit::MIDIItems[0];
    else if (c <= 16) ticked = MainUnit::MIDIItems[c];
    if (ticked) ticked->setChecked(true);
    PrintConsole::PrintToConsole(QStringLiteral("MIDI channel: ") + QString::number(c));
}


} // namespace Communication
