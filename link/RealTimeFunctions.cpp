#include "link/RealTimeFunctions.h"

namespace RealTimeFunctions {

bool UpdatingFromDevice = false;

void ResetUnitState() { UpdatingFromDevice = false; }

void ProcessPedalMessages() {}
void SelectBankButton(std::int32_t) {}
void SelectEffectFromPedal(std::uint16_t) {}
void ApplyParameterReport(const QByteArray&) {}
bool IsSwitch(const QObject*) { return false; }
bool IsButton(const QObject*) { return false; }
bool IsTrackBar(const QObject*) { return false; }

} // namespace RealTimeFunctions
