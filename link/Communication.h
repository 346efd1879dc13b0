#pragma once
// Finding and opening the pedal's bridge, and the waiting reads that collect
// the pedal's answers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>

namespace Communication {

extern QString DeviceSerialNumber;
constexpr std::int32_t NormalLineSettings = 0;
constexpr std::int32_t BootloaderLineSettings = 2;
extern const QString BootloaderAckText;

// Whether the link is over: no bridge is open (Unlink, or the loss already
// handled), the open one reported its device gone, or the main window asked
// the running conversation to end. A conversation that finds it so ends
// quietly: whoever ended the link has told the user.
bool LinkEnded();
// How the open bridge is named to the user: its device node, else its serial number.
QString OpenDeviceNode();

// Bytes of the pedal's last value list.
extern QVector<std::uint8_t> ReceivedValues;

void ListDevicesAtStartup();
void ScanDevices();
void SetSerialParams(std::int32_t mode);
bool ConnectDevice();

// How long a waiting read waits for the first byte of an answer before it
// gives up as a failing queue query does. The application answers within a
// few hundred milliseconds.
constexpr std::uint32_t DefaultReceiveTimeoutMs = 3000;
extern std::uint32_t ReceiveTimeoutMs;

// False when the pedal did not answer (nothing came before the time-out, or
// nothing that holds a value); ReceivedValues then keeps the earlier answer.
bool ReceiveStateValues();
bool ParseStateValues(const QByteArray& answer);
QByteArray ReceiveText();
// The same with a wait of its own, for answers that take longer (the
// bootloader's erase) or must come sooner.
QByteArray ReceiveText(std::uint32_t timeoutMs);

// The answer to the effect information request that asks for the version
// of the pedal's algorithm, and what the pedal sent on its own meanwhile: the
// reports that came alone before the answer, and what followed the answer in
// its read. Nothing is purged: what came is kept for the caller to handle.
struct EffectInformation {
    QByteArray answer; // the four fields with their line ends; short or empty when none came in time
    QList<QByteArray> before;
    QByteArray after;
};
EffectInformation ReceiveEffectInformation(std::uint32_t timeoutMs);

// The pedal state request; false when the pedal did not answer, and then
// nothing is applied.
bool RequestPedalState();
void ShowMIDIChannel();

void ResetUnitState();

} // namespace Communication
