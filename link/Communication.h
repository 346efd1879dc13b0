#pragma once
// Finding and opening the pedal's bridge, and the waiting reads that collect
// the pedal's answers.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

namespace Communication {

extern QString DeviceSerialNumber;
constexpr std::int32_t NormalLineSettings = 0;
constexpr std::int32_t BootloaderLineSettings = 2;
extern const QString BootloaderAckText;

// Bytes of the pedal's last value list.
extern QVector<std::uint8_t> ReceivedValues;

void ListDevicesAtStartup();
void ScanDevices();
void SetSerialParams(std::int32_t mode);
bool ConnectDevice();

void ReceiveStateValues();
void ParseStateValues(const QByteArray& answer);
QByteArray ReceiveText();

// The pedal state request.
void RequestPedalState();
void ShowMIDIChannel();

void ResetUnitState();

} // namespace Communication
