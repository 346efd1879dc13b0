#pragma once
// The only place where the editor calls the USB bridge library.
#include <QString>
#include <QByteArray>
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

void ResetUnitState();

} // namespace D2XXUnit
