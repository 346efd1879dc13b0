#include "link/Communication.h"
#include "link/D2XXUnit.h"

namespace Communication {

QString DeviceSerialNumber;
const QString BootloaderAckText = QStringLiteral("79");
QVector<std::uint8_t> ReceivedValues;

void ResetUnitState()
{
    DeviceSerialNumber.clear();
    ReceivedValues.clear();
}

void ListDevicesAtStartup() {}
void ScanDevices() {}

void SetSerialParams(std::int32_t mode)
{
    D2XXUnit::BaudRate = 115200;
    D2XXUnit::WordLength = 8;
    D2XXUnit::StopBits = 0;
    if (mode == BootloaderLineSettings) D2XXUnit::Parity = 2;
    if (mode == NormalLineSettings) D2XXUnit::Parity = 0;
}

bool ConnectDevice() { return false; }
void ReceiveStateValues() {}
void ParseStateValues(const QByteArray&) {}
QByteArray ReceiveText() { return {}; }
void RequestPedalState() {}
void ShowMIDIChannel() {}

} // namespace Communication
