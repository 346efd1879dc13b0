#include "link/D2XXUnit.h"

// Stand-in until the bridge library is wired in: no bridge is ever listed and
// every device call reports an invalid handle.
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
std::uint8_t InputBuffer[65536];
std::uint8_t OutputBuffer[65536];

void ResetUnitState()
{
    FTDeviceHandle = nullptr;
    BaudRate = 0;
    WordLength = StopBits = Parity = 0;
    RxQueueBytes = 0;
    ErrorReportEnabled = true;
    DeviceCount = 0;
    FT_Device_String.clear();
}

FT_STATUS GetFTDeviceCount() { DeviceCount = 0; return 0; }
FT_STATUS GetFTDeviceSerialNo(std::uint32_t) { return 2; }
FT_STATUS GetFTDeviceDescription(std::uint32_t) { return 2; }
FT_STATUS Open_USB_Device_By_Serial_Number(const QString&) { return 2; }
FT_STATUS CloseFTDevice() { return 1; }
std::uint32_t ReadFTDevice() { return 0; }
std::uint32_t WriteFTDevice(std::uint32_t) { return 0; }
FT_STATUS SetFTBaudRate() { return 1; }
FT_STATUS SetFTDataCharacteristics() { return 1; }
FT_STATUS PurgeFTReceive() { return 1; }
FT_STATUS PurgeFTTransmit() { return 1; }
FT_STATUS GetFTQueueStatus() { return 1; }
void ReportFTError(const QString&, FT_STATUS) {}

} // namespace D2XXUnit
