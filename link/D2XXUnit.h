#pragma once
// The only place where the editor calls the USB bridge library.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

namespace D2XXUnit {

using FT_STATUS = std::uint32_t;

extern void* FTDeviceHandle;
extern std::uint32_t BaudRate;
extern std::uint8_t WordLength;
extern std::uint8_t StopBits;
extern std::uint8_t Parity;
extern std::uint32_t RxQueueBytes;
extern bool ErrorReportEnabled;
extern std::uint32_t DeviceCount;
extern QByteArray FT_Device_String;
// Filled by the library with zero-terminated 8-bit text.
extern char SerialNumberBuffer[64];
extern char DescriptionBuffer[64];
// The serial number handed to the open: at most 49 characters and a zero.
extern char OpenSerialNumber[50];
// Whether FTDeviceHandle names a bridge that is open now (the close leaves the
// handle's value in place, so the value alone cannot tell).
extern bool DeviceOpen;
extern std::uint8_t InputBuffer[65536];
extern std::uint8_t OutputBuffer[65536];

FT_STATUS GetFTDeviceCount();
FT_STATUS GetFTDeviceSerialNo(std::uint32_t index);
FT_STATUS GetFTDeviceDescription(std::uint32_t index);
FT_STATUS Open_USB_Device_By_Serial_Number(const QString& serial);
FT_STATUS CloseFTDevice();
std::uint32_t ReadFTDevice();
std::uint32_t WriteFTDevice(std::uint32_t count);
FT_STATUS SetFTBaudRate();
FT_STATUS SetFTDataCharacteristics();
FT_STATUS PurgeFTReceive();
FT_STATUS PurgeFTTransmit();
FT_STATUS GetFTQueueStatus();
void ReportFTError(const QString& label, FT_STATUS status);
// The line that tells the user why opening `node` failed with the system's
// errno `error` (empty for 0).
QString OpenFailureCause(const QString& node, int error);
// Whether the bridge opened last reported that its device went away (pulled
// out, hung up). Until the next open no failing call is reported: the one who
// hears of the loss says so once.
bool DeviceLost();

void ResetUnitState();

// What the open bridge's reader reports, delivered on the GUI thread. Events
// of a bridge that has been closed since are dropped on the way.
class BridgeEvents : public QObject {
    Q_OBJECT
public:
    // Whether the open bridge tells when bytes arrive; otherwise whoever
    // waits for them has to keep asking.
    bool notifying() const { return notifying_; }

signals:
    void received();
    void gone();
    // A bridge was opened or closed.
    void openChanged();

private:
    friend void WatchOpenDevice();
    friend void ForgetOpenDevice();
    bool notifying_ = false;
};
BridgeEvents* Events();
void WatchOpenDevice();
void ForgetOpenDevice();

} // namespace D2XXUnit
