#pragma once
// The 1 ms poll of what the pedal sends on its own.
#include <QByteArray>
#include <cstdint>

class QObject;

namespace RealTimeFunctions {

extern bool UpdatingFromDevice;

void ProcessPedalMessages();
void SelectBankButton(std::int32_t bank);
void SelectEffectFromPedal(std::uint16_t id);
void ApplyParameterReport(const QByteArray& report);
bool IsSwitch(const QObject* o);
bool IsButton(const QObject* o);
bool IsTrackBar(const QObject* o);

void ResetUnitState();

} // namespace RealTimeFunctions
