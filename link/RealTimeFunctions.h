#pragma once
// The 1 ms poll of what the pedal sends on its own.
#include <QByteArray>
#include <QString>
#include <cstdint>

class QObject;

namespace RealTimeFunctions {

extern bool UpdatingFromDevice;

// What one read of the poll holds: the pedal's upload answer when the read
// ends with one, whatever came before it, and the rest as a report.
struct Arrival {
    QByteArray report;
    QString uploadAnswer;
};
Arrival SplitArrival(const QByteArray& bytes);

void ProcessPedalMessages();
// A message box from the poll; while one is open, the others are logged.
void ShowPollMessage(const QString& text);
void SelectBankButton(std::int32_t bank);
void SelectEffectFromPedal(std::uint16_t id);
void ApplyParameterReport(const QByteArray& report);
bool IsSwitch(const QObject* o);
bool IsButton(const QObject* o);
bool IsTrackBar(const QObject* o);

void ResetUnitState();

} // namespace RealTimeFunctions
