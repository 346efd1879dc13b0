#include "link/D2XXUnit.h"

#include "link/PrintConsole.h"
#include "link/ftd2xx/ftd2xx.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

namespace D2XXUnit {

void* FTDeviceHandle = nullptr;
std::uint32_t BaudRate = 0;
std::uint8_t WordLength = 0;
std::uint8_t StopBits = 0;
std::uint8_t Parity = 0;
std::uint32_t RxQueueBytes = 0;
bool ErrorReportEnabled = true;
std::uint32_t DeviceCount = 0;
QByteArray FT_Device_String;
char SerialNumberBuffer[64];
char DescriptionBuffer[64];
char OpenSerialNumber[50];
bool DeviceOpen = false;
std::uint8_t InputBuffer[65536];
std::uint8_t OutputBuffer[65536];

namespace {

constexpr std::uint32_t BufferSize = sizeof InputBuffer;

QByteArray textOf(const char* buffer, std::size_t size)
{
    const void* zero = std::memchr(buffer, 0, size);
    std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer) : size;
    return QByteArray(buffer, static_cast<qsizetype>(n));
}

PVOID indexArgument(std::uint32_t index)
{
    return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(index));
}

// Set from the bridge's reader thread the moment the device goes away, so
// that a conversation in progress stops reporting each failing call before
// the GUI thread hears of it; a new open starts afresh.
std::shared_ptr<std::atomic<bool>> g_lost;

// Every call that names the handle goes through here: a handle that is not open
// never reaches the library, and the caller gets what the library would say.
template <typename Call>
FT_STATUS onOpenDevice(Call&& call)
{
    if (!DeviceOpen)
        return FT_INVALID_HANDLE;
    return call(static_cast<FT_HANDLE>(FTDeviceHandle));
}

} // namespace

void ResetUnitState()
{
    FTDeviceHandle = nullptr;
    BaudRate = 0;
    WordLength = StopBits = Parity = 0;
    RxQueueBytes = 0;
    ErrorReportEnabled = true;
    DeviceCount = 0;
    FT_Device_String.clear();
    std::memset(SerialNumberBuffer, 0, sizeof SerialNumberBuffer);
    std::memset(DescriptionBuffer, 0, sizeof DescriptionBuffer);
    std::memset(OpenSerialNumber, 0, sizeof OpenSerialNumber);
    DeviceOpen = false;
    ForgetOpenDevice();
    g_lost.reset();
    std::memset(InputBuffer, 0, sizeof InputBuffer);
    std::memset(OutputBuffer, 0, sizeof OutputBuffer);
}

bool DeviceLost()
{
    return g_lost && g_lost->load();
}

namespace {

// The label followed by the status's text, as the failure boxes show it.
QString FailureText(const QString& label, FT_STATUS status)
{
    static const char* const texts[] = {
        nullptr,
        " - Invalid handle...",
        " - Device not found...",
        " - Device not opened...",
        " - General IO error...",
        " - Insufficient resources...",
        " - Invalid parameter...",
        " - Invalid baud rate...",
        " Device not opened for erase...",
        " Device not opened for write...",
        " - Failed to write...",
        " - EEPROM read failed...",
        " - EEPROM write failed...",
        " - EEPROM erase failed...",
        " - EEPROM not present...",
        " - EEPROM not programmed...",
        " - Invalid arguments...",
        " - Other error ...",
    };
    return label + (status < std::size(texts)
                        ? QString::fromLatin1(texts[status])
                        : QStringLiteral(" - Unknown error (status %1)...").arg(status));
}

// A failed open is shown whether the reports are on or not: at the first link
// after start-up they are off, and the user would see nothing happen at all.
void ReportOpenFailure(FT_STATUS status)
{
    QString text = FailureText(QStringLiteral("Open_USB_Device_By_Serial_Number"), status);
    const ftd2xx::OpenFailure why = ftd2xx::LastOpenFailure();
    if (!why.node.empty()) {
        const QString node = QString::fromLocal8Bit(why.node);
        PrintConsole::PrintToConsole(QStringLiteral("cannot open ") + node + QStringLiteral(": ") +
                                     QString::fromLocal8Bit(std::strerror(why.error)));
        const QString cause = OpenFailureCause(node, why.error);
        if (!cause.isEmpty())
            text += QLatin1Char('\n') + cause;
    }
    Dialogs::ShowMessage(text);
}

} // namespace

void ReportFTError(const QString& label, FT_STATUS status)
{
    // A device that went away is told once, by whoever hears of it, not by
    // every call that fails after it.
    if (!ErrorReportEnabled || status == FT_OK || DeviceLost())
        return;
    Dialogs::ShowMessage(FailureText(label, status));
}

QString OpenFailureCause(const QString& node, int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("No permission to open %1: install the editor's udev rule \"70-zelvo-pedal.rules\" "
                              "and plug the pedal in again, or join the \"dialout\" group and log in again.")
            .arg(node);
    case EBUSY:
    case EAGAIN:
        return QStringLiteral("%1 is in use by another program: close it and link again.").arg(node);
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("%1 is gone: plug the pedal in again and scan again.").arg(node);
    case 0:
        return {};
    default:
        return node + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    }
}

FT_STATUS GetFTDeviceCount()
{
    DWORD count = 0;
    FT_STATUS status = FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    if (status == FT_OK)
        DeviceCount = count;
    ReportFTError(QStringLiteral("GetFTDeviceCount"), status);
    return status;
}

FT_STATUS GetFTDeviceSerialNo(std::uint32_t index)
{
    FT_STATUS status = FT_ListDevices(indexArgument(index), SerialNumberBuffer, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
    if (status == FT_OK)
        FT_Device_String = textOf(SerialNumberBuffer, sizeof SerialNumberBuffer);
    ReportFTError(QStringLiteral("GetFTDeviceSerialNo"), status);
    return status;
}

FT_STATUS GetFTDeviceDescription(std::uint32_t index)
{
    FT_STATUS status = FT_ListDevices(indexArgument(index), DescriptionBuffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
    if (status == FT_OK)
        FT_Device_String = textOf(DescriptionBuffer, sizeof DescriptionBuffer);
    ReportFTError(QStringLiteral("GetFTDeviceDescription"), status);
    return status;
}

FT_STATUS Open_USB_Device_By_Serial_Number(const QString& serial)
{
    QByteArray eightBit = serial.toLocal8Bit().left(sizeof OpenSerialNumber - 1);
    std::memset(OpenSerialNumber, 0, sizeof OpenSerialNumber);
    std::memcpy(OpenSerialNumber, eightBit.constData(), static_cast<std::size_t>(eightBit.size()));
    FT_HANDLE handle = nullptr;
    g_lost.reset();
    FT_STATUS status = FT_OpenEx(OpenSerialNumber, FT_OPEN_BY_SERIAL_NUMBER, &handle);
    if (status == FT_OK) {
        // A bridge opened again replaces the one before; the earlier handle
        // would otherwise stay open with nothing to close it.
        if (DeviceOpen && FTDeviceHandle != handle)
            FT_Close(static_cast<FT_HANDLE>(FTDeviceHandle));
        FTDeviceHandle = handle;
        DeviceOpen = true;
        WatchOpenDevice();
    } else {
        ReportOpenFailure(status);
    }
    return status;
}

FT_STATUS CloseFTDevice()
{
    FT_STATUS status = onOpenDevice([](FT_HANDLE h) { return FT_Close(h); });
    if (status == FT_OK) {
        DeviceOpen = false;
        ForgetOpenDevice();
    }
    ReportFTError(QStringLiteral("FT_Close"), status);
    return status;
}

std::uint32_t ReadFTDevice()
{
    DWORD queued = 0;
    DWORD read = 0;
    FT_STATUS status = onOpenDevice([&](FT_HANDLE h) {
        FT_STATUS s = FT_GetQueueStatus(h, &queued);
        if (s != FT_OK)
            return s;
        return FT_Read(h, InputBuffer, std::min<DWORD>(queued, BufferSize), &read);
    });
    ReportFTError(QStringLiteral("FT_Read"), status);
    return status == FT_OK ? read : 0;
}

std::uint32_t WriteFTDevice(std::uint32_t count)
{
    DWORD written = 0;
    FT_STATUS status = onOpenDevice([&](FT_HANDLE h) {
        return FT_Write(h, OutputBuffer, std::min<DWORD>(count, BufferSize), &written);
    });
    ReportFTError(QStringLiteral("FT_Write"), status);
    return written;
}

FT_STATUS SetFTBaudRate()
{
    FT_STATUS status = onOpenDevice([](FT_HANDLE h) { return FT_SetBaudRate(h, BaudRate); });
    ReportFTError(QStringLiteral("FT_SetBaudRate"), status);
    return status;
}

FT_STATUS SetFTDataCharacteristics()
{
    FT_STATUS status = onOpenDevice([](FT_HANDLE h) { return FT_SetDataCharacteristics(h, WordLength, StopBits, Parity); });
    ReportFTError(QStringLiteral("FT_SetDataCharacteristics"), status);
    return status;
}

FT_STATUS PurgeFTReceive()
{
    FT_STATUS status = onOpenDevice([](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX); });
    ReportFTError(QStringLiteral("FT_Purge RX"), status);
    return status;
}

FT_STATUS PurgeFTTransmit()
{
    FT_STATUS status = onOpenDevice([](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_TX); });
    ReportFTError(QStringLiteral("FT_Purge TX"), status);
    return status;
}

FT_STATUS GetFTQueueStatus()
{
    DWORD queued = 0;
    FT_STATUS status = onOpenDevice([&](FT_HANDLE h) { return FT_GetQueueStatus(h, &queued); });
    if (status == FT_OK)
        RxQueueBytes = queued;
    ReportFTError(QStringLiteral("FT_GetQueueStatus"), status);
    return status;
}

BridgeEvents* Events()
{
    // Lives as long as the program: a reader may still post to it while the
    // windows are torn down.
    static BridgeEvents* events = new BridgeEvents;
    return events;
}

void WatchOpenDevice()
{
    BridgeEvents* events = Events();
    const auto handle = static_cast<FT_HANDLE>(FTDeviceHandle);
    // One arrival notice at a time is on its way; the poll reads everything
    // queued when it gets there.
    auto noticePending = std::make_shared<std::atomic<bool>>(false);
    auto lost = g_lost = std::make_shared<std::atomic<bool>>(false);
    auto deliver = [events, handle, noticePending](DWORD what) {
        if (what & FT_EVENT_RXCHAR) noticePending->store(false);
        if (!DeviceOpen || FTDeviceHandle != handle) return;
        if (what & FT_EVENT_RX_OVERFLOW)
            PrintConsole::PrintToConsole(
                QStringLiteral("USB receive buffer full: bytes sent by the pedal were lost"));
        if (what & FT_EVENT_RXCHAR) emit events->received();
        if (what & FT_EVENT_DEVICE_GONE) emit events->gone();
    };
    const FT_STATUS status = FT_SetEventCallback(
        handle, FT_EVENT_RXCHAR | FT_EVENT_DEVICE_GONE | FT_EVENT_RX_OVERFLOW,
        [events, noticePending, lost, deliver](DWORD what) {
            // The bridge's reader thread: hand over to the GUI thread, nothing more.
            if (what & FT_EVENT_DEVICE_GONE) lost->store(true);
            if ((what & FT_EVENT_RXCHAR) && noticePending->exchange(true)) what &= ~FT_EVENT_RXCHAR;
            if (what == 0) return;
            QMetaObject::invokeMethod(events, [deliver, what] { deliver(what); }, Qt::QueuedConnection);
        });
    events->notifying_ = status == FT_OK;
    emit events->openChanged();
}

void ForgetOpenDevice()
{
    BridgeEvents* events = Events();
    events->notifying_ = false;
    emit events->openChanged();
}

} // namespace D2XXUnit
