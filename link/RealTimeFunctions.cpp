#include "link/RealTimeFunctions.h"

#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <exception>

namespace RealTimeFunctions {

bool UpdatingFromDevice = false;

namespace {

constexpr std::uint8_t ParameterReportByte = 0xAA;
constexpr std::uint8_t EepromDumpByte = 0xAB;
constexpr int EepromSize = 16384;
constexpr int ParameterReportSize = 5;
// After a box of the poll is closed, the next waits at least this long.
constexpr qint64 PollMessageQuietMs = 5000;

// Logs every settings-memory dump that starts at `bytes` (the answers to both
// reads of "Erase Settings" arrive in one read) and reports the memory erased
// only when every dump is whole and all FF.
void HandleEepromDumps(const QByteArray& bytes)
{
    bool allErased = true;
    qsizetype at = 0;
    while (at < bytes.size() && static_cast<std::uint8_t>(bytes[at]) == EepromDumpByte) {
        // Bytes past the read do not belong to the dump.
        const qsizetype length = qMin<qsizetype>(EepromSize, bytes.size() - at - 1);
        const char* dump = bytes.constData() + at + 1;
        QStringList lines;
        lines.reserve(length);
        static const char digits[] = "0123456789ABCDEF";
        for (qsizetype k = 0; k < length; ++k) {
            const auto b = static_cast<std::uint8_t>(dump[k]);
            const char hex[2] = {digits[b >> 4], digits[b & 15]};
            lines.append(QString::number(k) + QLatin1String(": ") + QLatin1String(hex, 2));
            if (b != 0xFF) allErased = false;
        }
        if (length < EepromSize) allErased = false;
        PrintConsole::PrintLinesToConsole(lines);
        at += 1 + length;
    }
    // The pedal's own message: shown whatever the poll showed before it.
    if (allErased) Dialogs::ShowMessage(QStringLiteral("Memory Erased"));
}

// Option of a selector for a value of 0 to 1024: each option spans 1024 div p.
void MoveSelector(std::uint32_t i, int v)
{
    using namespace FXParameters;
    QComboBox* selector = MultiSwitchControls[i];
    const int p = MultiSwitchPositions[i];
    if (!selector || p <= 0 || 1024 / p == 0) return;
    const int option = qMin(v / (1024 / p), p - 1);
    selector->setCurrentIndex(option);
}

const QLatin1String UploadAnswers[] = {QLatin1String("Upload complete"), QLatin1String("Upload Failed")};

// A modal box from the poll is open: the poll goes on ticking under it.
bool PollMessageOpen = false;
// When the last box of the poll was closed.
QElapsedTimer PollMessageClosed;

// A bank or effect selection starts with the digit 0 or 1; what follows is a
// number, and one that cannot be read throws when it is applied.
bool IsSelectionReport(const QByteArray& bytes)
{
    return bytes.startsWith('0') || bytes.startsWith('1');
}

void ApplySelectionReport(const QByteArray& bytes)
{
    const QString t = QString::fromLatin1(bytes);
    if (t.startsWith(QLatin1Char('0'))) SelectBankButton(Rtl::StrToInt(t.mid(1)));
    else if (t.startsWith(QLatin1Char('1')))
        SelectEffectFromPedal(static_cast<std::uint16_t>(Rtl::StrToInt(QLatin1Char('$') + t.mid(1))));
}

// A control report or settings-memory dumps in `bytes`.
void ApplyBinaryReport(const QByteArray& bytes)
{
    if (bytes.isEmpty()) return;
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first == ParameterReportByte) ApplyParameterReport(bytes);
    if (first == EepromDumpByte) HandleEepromDumps(bytes);
}

} // namespace

void ResetUnitState()
{
    UpdatingFromDevice = false;
    PollMessageOpen = false;
    PollMessageClosed.invalidate();
}

Arrival SplitArrival(const QByteArray& bytes)
{
    qsizetype at = -1;
    QLatin1String found;
    for (const QLatin1String answer : UploadAnswers) {
        const qsizetype i = bytes.indexOf(QByteArrayView(answer.data(), answer.size()));
        if (i >= 0 && (at < 0 || i < at)) {
            at = i;
            found = answer;
        }
    }
    if (at < 0) return {bytes, QString(), QByteArray()};
    // Only a report may follow the answer in its read: the answer followed by
    // anything else (a line end) is no answer the pedal gives.
    const QByteArray after = bytes.mid(at + found.size());
    if (!after.isEmpty() && !IsSelectionReport(after) && static_cast<std::uint8_t>(after[0]) != ParameterReportByte &&
        static_cast<std::uint8_t>(after[0]) != EepromDumpByte)
        return {bytes, QString(), QByteArray()};
    return {bytes.left(at), QString(found), after};
}

void ShowPollMessage(const QString& text)
{
    // A box runs an event loop of its own, in which the poll keeps ticking; a
    // pedal that floods the line with unreadable reports would stack one box
    // per read over the window, and bring the next one as soon as one is
    // closed. One is enough to tell: the rest, while it is open and for a
    // while after, are logged, so that the window can be reached (Unlink,
    // closing it) between them.
    if (PollMessageOpen) {
        PrintConsole::PrintToConsole(QStringLiteral("Not shown while another message is open: ") + text);
        return;
    }
    if (PollMessageClosed.isValid() && !PollMessageClosed.hasExpired(PollMessageQuietMs)) {
        PrintConsole::PrintToConsole(QStringLiteral("Not shown so soon after the last message: ") + text);
        return;
    }
    PollMessageOpen = true;
    struct Closed {
        ~Closed()
        {
            PollMessageOpen = false;
            PollMessageClosed.start();
        }
    } closed;
    Dialogs::ShowMessage(text);
}

void ProcessPedalMessages()
{
    D2XXUnit::ErrorReportEnabled = false;
    if (D2XXUnit::GetFTQueueStatus() != 0) {
        D2XXUnit::ErrorReportEnabled = true;
        return;
    }
    // An empty queue needs no read: the poll runs every millisecond.
    const std::uint32_t n = D2XXUnit::RxQueueBytes == 0 ? 0 : D2XXUnit::ReadFTDevice();
    if (n == 0) {
        D2XXUnit::ErrorReportEnabled = true;
        return;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(D2XXUnit::InputBuffer),
                           qMin<qsizetype>(n, sizeof D2XXUnit::InputBuffer));
    HandleArrival(bytes);
    D2XXUnit::ErrorReportEnabled = true;
}

bool IsReadableSelectionReport(const QByteArray& bytes)
{
    if (bytes.size() < 2 || (bytes[0] != '0' && bytes[0] != '1')) return false;
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool digit = c >= '0' && c <= '9';
        const bool hex = digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (bytes[0] == '0' ? !digit : !hex) return false;
    }
    return true;
}

void HandleArrival(const QByteArray& bytes)
{
    PrintConsole::PrintToConsole(QStringLiteral("Data(ASCII): ") + QString::fromLatin1(bytes));

    // A report the player made around an upload comes in the same read as
    // the upload's answer, before it or after it: each is taken in its turn.
    const Arrival arrival = SplitArrival(bytes);
    // A report that cannot be read is told once the editor is given back:
    // an upload's answer in the same read still ends the upload's wait.
    std::exception_ptr unreadable;
    auto guarded = [&unreadable](const auto& step) {
        try {
            step();
        } catch (...) {
            if (!unreadable) unreadable = std::current_exception();
        }
    };
    const bool recognised = IsSelectionReport(arrival.report);
    if (Platform::Closing()) {
        // The close waits only for the pedal's answer to an upload (or the
        // upload's bound). Nothing else is applied: a report would move the
        // panel, whose switches send back.
        if (!arrival.uploadAnswer.isEmpty()) formMain->EndUploadWait();
        return;
    }
    guarded([&] { ApplySelectionReport(arrival.report); });

    if (!arrival.uploadAnswer.isEmpty()) {
        // What came before the answer spoke of what the pedal held before it.
        if (!unreadable) ApplyBinaryReport(arrival.report);
        // An answer ends an upload's wait, whatever it says.
        formMain->EndUploadWait();
        formMain->lblStatus->setText(arrival.uploadAnswer);
        MainUnit::StartIfStopped(formMain->TimerAutoRequest);
        // Once the upload is complete the pedal holds its algorithm, whatever
        // it reported before; a failed one leaves the pedal as it was.
        if (arrival.uploadAnswer == UploadAnswers[0]) guarded([] { formMain->TakeUploadedEffect(); });
        else formMain->ForgetUpload();
        if (!unreadable) guarded([&] { ApplySelectionReport(arrival.after); });
    } else if (!recognised) {
        formMain->EndUploadWait();
        formMain->lblStatus->setText(QStringLiteral("Upload Status Unknown"));
        MainUnit::StartIfStopped(formMain->TimerAutoRequest);
    }
    formMain->EnableEditorObjects();
    if (unreadable) std::rethrow_exception(unreadable);

    ApplyBinaryReport(arrival.uploadAnswer.isEmpty() ? arrival.report : arrival.after);
}

void SelectBankButton(std::int32_t bank)
{
    switch (bank) {
    case 0: formMain->rdbtnBank1->setChecked(true); break;
    case 1: formMain->rdbtnBank2->setChecked(true); break;
    case 2: formMain->rdbtnBank3->setChecked(true); break;
    default: break;
    }
}

void SelectEffectFromPedal(std::uint16_t id)
{
    using namespace MainUnit;
    formMain->read_file_from_stream(QStringLiteral("effect_list"));
    const QString line = Rtl::ListItem(EffectList, id);
    const QString name = DisplayNameOf(line);

    formMain->RecordEffectOnPedal(id, name);
    PrintConsole::PrintToConsole(QStringLiteral("effect from list: ") + name);
    SelectedEffectName = name;
    EffectMatchesPedal = true;
    formMain->EnableEditorObjects();
    formMain->GiveFocus(formMain->btnRequest);

    TformFXParameters* panel = formFXParameters;
    if (panel->isVisible()) panel->close();
    PlacePanelBesideMain();
    // The report does not say the version: it follows once the pedal has
    // (TformMain::LearnEffectVersion).
    panel->setWindowTitle(name);
    // A layout that cannot be built ends the selection here, as any failure does.
    panel->ShowPanel();
    panel->setFixedSize(panel->width(), PanelHeight()); // its width stays
    // The panel's controls wait for the automatic request to read the
    // pedal's settings (the record's settings are pending).
    formMain->EnableEditorObjects();

    if (formMain->ListCategoryOfEffectOnPedal()) StartIfStopped(formMain->TimerAutoRequest);
}

void ApplyParameterReport(const QByteArray& report)
{
    using namespace FXParameters;
    // A shorter report is only the start of one: nothing of it is applied.
    if (report.size() < ParameterReportSize) return;
    const int kind = static_cast<std::uint8_t>(report[1]);
    const std::uint32_t i = static_cast<std::uint8_t>(report[2]);
    const int v = static_cast<std::uint8_t>(report[3]) * 256 + static_cast<std::uint8_t>(report[4]);
    if (i >= NumParams || i >= 16) return;

    UpdatingFromDevice = true;
    struct Clear {
        ~Clear() { UpdatingFromDevice = false; }
    } clear;

    const bool continuous = (kind >= 0 && kind <= 4) || kind == 11;
    if (continuous) {
        if (i < NumPots + NumSwitches) {
            if (IsTrackBar(PotControls[i])) {
                PotControls[i]->setValue(v);
                if (kind != 11) PrintConsole::PrintToConsole(Rtl::IntToHex(static_cast<quint64>(v), 8));
            }
        } else {
            MoveSelector(i, v);
        }
    } else if (kind >= 5 && kind <= 10) {
        // A push button keeps its look: the panel's buttons do not stay pressed.
        if (IsSwitch(SwitchControls[i])) SwitchControls[i]->setOn(v != 0);
    }
}

bool IsSwitch(const QObject* o) { return qobject_cast<const ToggleSwitch*>(o) != nullptr; }
bool IsButton(const QObject* o) { return qobject_cast<const QPushButton*>(o) != nullptr; }
bool IsTrackBar(const QObject* o) { return qobject_cast<const QSlider*>(o) != nullptr; }

} // namespace RealTimeFunctions
