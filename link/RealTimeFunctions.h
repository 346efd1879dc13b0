#pragma once
// The 1 ms poll of what the pedal sends on its own.
#include <QByteArray>
#include <QString>
#include <cstdint>

class QObject;

namespace RealTimeFunctions {

extern bool UpdatingFromDevice;

// What one read of the poll holds: the pedal's upload answer wherever it
// stands in the read, what came before it (or the whole read, when it holds
// no answer) and what came after it, each taken as the report it is.
struct Arrival {
    QByteArray report;
    QString uploadAnswer;
    QByteArray after;
};
Arrival SplitArrival(const QByteArray& bytes);

void ProcessPedalMessages();
// What one read of the poll brought, dispatched as the poll dispatches it:
// also what came while a request waited for its answer and was kept aside.
void HandleArrival(const QByteArray& bytes);
// A bank or an effect report, whole and readable: "0" and a decimal number,
// or "1" and a hexadecimal one, and nothing else.
bool IsReadableSelectionReport(const QByteArray& bytes);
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
