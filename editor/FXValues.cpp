// The panel's values on the wire: what a control sends when it moves, what
// the pedal's state report sets, and the assignment boxes and reverse flags.
// Nothing here builds or places a control.
#include "editor/FXParameters.h"

#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "platform/Platform.h"
#include "platform/ToggleSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <optional>

namespace FXParameters {

namespace {

// Gives the low byte as two uppercase hex digits: 5 becomes "05", and 0x1FF becomes "FF".
QString Hex2(unsigned value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Converts a message composed as hex text into OutputBuffer and writes it.
// With no bridge open the panel's changes stay in the editor: a configuration
// loaded after Unlink has no pedal to tell.
void WriteHexMessage(const QString& text)
{
    // Returns before OutputBuffer is touched, so a write without a link leaves the buffer as it
    // was.
    if (Communication::LinkEnded()) return;
    // Each pair of hex characters makes one byte, so "0D01" becomes two bytes.
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // The bytes are put into the shared output buffer, and the write is told how many of them to
    // send.
    std::copy(bytes.begin(), bytes.end(), D2XXUnit::OutputBuffer);
    D2XXUnit::WriteFTDevice(std::uint32_t(bytes.size()));
}

// "01", the parameter's address, the value shifted left by 13 bits.
QString LiveParameterText(std::uint32_t i, std::int32_t value)
{
    // Worked example: value 512 (0x200) shifted gives 0x00400000, so the message is "01", the
    // 4-character address, then "00400000", which makes 7 bytes. Full scale 1024 gives "00800000".
    const std::uint32_t shifted = std::uint32_t(value) << 13;
    return QStringLiteral("01") + ParamAddresses[i] +
           QStringLiteral("%1").arg(shifted, 8, 16, QLatin1Char('0')).toUpper();
}

// The selector's value step; a selector without options has none.
std::int32_t SelectorStep(std::uint32_t i)
{
    // With 3 options the step is 1024 / 3 = 341, so the options send 0, 341 and 682. With no
    // options the step is 0 and every choice sends 0.
    const std::int32_t p = MultiSwitchPositions[i];
    return p > 0 ? 1024 / p : 0;
}

// Element n of the pedal's value list; positions past its end are absent.
std::optional<std::uint8_t> Received(std::uint32_t n)
{
    const auto& values = Communication::ReceivedValues;
    // Callers get nullopt for a short report and skip that slot instead of reading past its end.
    if (n >= std::uint32_t(values.size())) return std::nullopt;
    return values[qsizetype(n)];
}

// A choice outside the box's list leaves it without a choice.
void Choose(QComboBox* box, int position)
{
    if (!box) return;
    // Position -1 clears the choice: a 13-item box given position 13 ends up with no choice.
    box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
}

} // namespace

void SendPotValue(std::uint32_t i)
{
    // Stops on an index past the tables or on a slider that was destroyed when the panel closed.
    if (i >= 16 || !PotControls[i]) return;
    const QString text = LiveParameterText(i, PotControls[i]->value());
    PrintConsole::PrintToConsole(QStringLiteral("data sent pot ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
    // Only pot messages are followed by this pause.
    Platform::Sleep(1);
}

void SendSwitchValue(std::uint32_t i)
{
    if (i >= 16 || !SwitchControls[i]) return;
    // A switch sends one of two values: full scale 1024 when on, 0 when off.
    const QString text = LiveParameterText(i, SwitchControls[i]->isOn() ? 1024 : 0);
    PrintConsole::AppendDirect(QStringLiteral("data sent switch ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
}

void SendButtonValue(std::uint32_t i)
{
    if (i >= 16) return;
    // Each click flips the state kept in ButtonStates, so the button works as a toggle whose state
    // is not held by the control itself.
    ButtonStates[i] = ButtonStates[i] == 0 ? 1 : 0;
    const QString text = LiveParameterText(i, ButtonStates[i] ? 1024 : 0);
    PrintConsole::AppendDirect(QStringLiteral("data sent button ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
}

void SendMultiSwitchValue(std::uint32_t i)
{
    if (i >= 16 || !MultiSwitchControls[i]) return;
    // A selector with no choice (-1) is sent as its first option.
    const std::int32_t k = std::max(MultiSwitchControls[i]->currentIndex(), 0);
    const QString text = LiveParameterText(i, SelectorStep(i) * k);
    PrintConsole::PrintToConsole(QStringLiteral("data sent multiswitch ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
}

void UpdateSwitchStateLabel(std::uint32_t i)
{
    if (i >= 16 || !SwitchControls[i] || !StateLabels[i]) return;
    // The on and off texts come from the layout's switch line, cut by CutSwitchLine.
    StateLabels[i]->setText(SwitchControls[i]->isOn() ? OnTexts[i] : OffTexts[i]);
}

void AssignParameterControl(std::uint32_t i)
{
    if (i >= 16 || !AssignmentBoxes[i]) return;
    QCheckBox* reverse = ReverseCheckBoxes[i];
    const int position = AssignmentBoxes[i]->currentIndex();
    // The reverse box is usable while its parameter is assigned, and while
    // the box beside it is (see EnableFXComponents).
    if (position == 12) {
        // Position 12 is "--" in AssignmentTargets; it is stored as 255, the pedal's code for
        // unassigned.
        Assignment[i] = 255;
        if (reverse) {
            reverse->setEnabled(false);
            // Unticking runs the reverse handler, which tells the pedal.
            if (reverse->isChecked()) reverse->setChecked(false);
        }
    } else {
        // For any other position the code is the position itself, so KI is 0 and EXP is 11.
        Assignment[i] = position;
        if (reverse) reverse->setEnabled(AssignmentBoxes[i]->isEnabled());
    }
}

void AssignBypassOrPreset(int which)
{
    // 8 selects the bypass box and 9 the preset box; any other value does nothing.
    QComboBox* box = which == 8 ? BypassBox.data() : which == 9 ? PresetBox.data() : nullptr;
    if (!box) return;
    const int position = box->currentIndex();
    // FS, FL and RMT (positions 0 to 2) become codes 8 to 10, the same codes they have in
    // AssignmentTargets. "--" (position 3) becomes 255, and a box with no choice (-1) gives 7.
    const std::uint8_t code = position == 3 ? 255 : std::uint8_t(position + 8);
    if (which == 8) {
        BypassAssignment = code;
        PrintConsole::PrintToConsole(QStringLiteral("BypassAssignment: ") + Hex2(code));
    } else {
        PresetAssignment = code;
        PrintConsole::PrintToConsole(QStringLiteral("PresetAssignment: ") + Hex2(code));
    }
}

void AssignReadbackLED(std::uint32_t j)
{
    if (j >= 4 || !ReadbackBoxes[j]) return;
    const int position = ReadbackBoxes[j]->currentIndex();
    // A box with no choice stores 255; otherwise the box position is stored as it is.
    ReadbackLEDAssignment[j] = position < 0 ? 255 : position;
}

bool AssignmentBoxesShown()
{
    // After a close all of these pointers are null, so a closed panel reports false.
    if (!BypassBox || !PresetBox) return false;
    // Each loop is also bounded by the table size, so a count above the table cannot index past
    // it.
    for (std::uint32_t i = 0; i < NumParams && i < AssignmentBoxes.size(); ++i)
        if (!AssignmentBoxes[i]) return false;
    for (std::uint32_t l = 0; l < NumReadbackLEDs && l < ReadbackBoxes.size(); ++l)
        if (!ReadbackBoxes[l]) return false;
    return true;
}

void EnableFXComponents(bool enable)
{
    if (!formFXParameters) return;
    // Only direct children are changed, the same set that OnClose deletes.
    for (QWidget* w : formFXParameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setEnabled(enable);
    // Disabling needs no further rule; only enabling has exceptions.
    if (!enable) return;
    // Within a usable panel, a reverse box only for an assigned parameter,
    // and in bank mode the bypass and preset boxes stay on FS and FL.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(NumParams, MaxParams); ++i)
        if (ReverseCheckBoxes[i])
            ReverseCheckBoxes[i]->setEnabled(AssignmentBoxes[i] && AssignmentBoxes[i]->currentIndex() >= 0 &&
                                             AssignmentBoxes[i]->currentIndex() != 12);
    // This follows the general enable, so in bank mode these two boxes stay disabled.
    if (MainUnit::BankMode) {
        if (BypassBox) BypassBox->setEnabled(false);
        if (PresetBox) PresetBox->setEnabled(false);
    }
}

} // namespace FXParameters

using namespace FXParameters;

namespace {

// The index of a control in its table within [from, to); -1 when it is not there.
template <typename Table>
int IndexIn(const Table& table, const QObject* control, std::uint32_t from, std::uint32_t to)
{
    if (!control) return -1;
    // The index returned is the control's place in the whole table. With 3 pots, the first switch
    // is found at 3, not at 0.
    for (std::uint32_t i = from; i < std::min<std::uint32_t>(to, std::uint32_t(table.size())); ++i)
        if (table[i] == control) return int(i);
    return -1;
}

} // namespace

namespace {

// A panel built for another algorithm than the pedal holds sends nothing:
// its addresses are not the pedal's.
bool SendsToThePedal()
{
    return MainUnit::EffectMatchesPedal && !MainUnit::RequestInProgress;
}

} // namespace

void TformFXParameters::PotParameterChange(QObject* sender)
{
    // Pots also stay silent while values come from the device, so a slider set from the report
    // does not send that value back.
    if (!SendsToThePedal() || RealTimeFunctions::UpdatingFromDevice) return;
    const int i = IndexIn(PotControls, sender, 0, NumPots);
    if (i >= 0) SendPotValue(std::uint32_t(i));
}

void TformFXParameters::SwitchParameterOnSwitch(QObject* sender)
{
    if (!SendsToThePedal()) return;
    // Switches and buttons share the slots from NumPots up to NumPots + NumSwitches; ButtonSlots
    // tells which kind each slot is.
    const int i = IndexIn(SwitchControls, sender, NumPots, NumPots + NumSwitches);
    if (i < 0) return;
    SendSwitchValue(std::uint32_t(i));
    UpdateSwitchStateLabel(std::uint32_t(i));
}

void TformFXParameters::ButtonParameterClick(QObject* sender)
{
    if (!SendsToThePedal()) return;
    const int i = IndexIn(ButtonControls, sender, NumPots, NumPots + NumSwitches);
    if (i < 0) return;
    SendButtonValue(std::uint32_t(i));
    // Drops the focus the click gave the button.
    if (ButtonControls[i]) ButtonControls[i]->clearFocus();
}

void TformFXParameters::MultiSwitchOnChange(QObject* sender)
{
    if (!SendsToThePedal()) return;
    const int i = IndexIn(MultiSwitchControls, sender, NumPots + NumSwitches, NumParams);
    if (i >= 0) SendMultiSwitchValue(std::uint32_t(i));
}

void TformFXParameters::boxAssignOnChange(QObject* sender)
{
    // Assignment changes only update the tables and send no message, so they are taken whatever
    // the pedal holds.
    const int i = IndexIn(AssignmentBoxes, sender, 0, NumParams);
    if (i >= 0) AssignParameterControl(std::uint32_t(i));
}

void TformFXParameters::boxAssignRdbcksOnChange(QObject* sender)
{
    const int j = IndexIn(ReadbackBoxes, sender, 0, NumReadbackLEDs);
    if (j >= 0) AssignReadbackLED(std::uint32_t(j));
}

void TformFXParameters::boxAssignBypassOnChange(QObject*)
{
    AssignBypassOrPreset(8);
}

void TformFXParameters::boxAssignPresetOnChange(QObject*)
{
    AssignBypassOrPreset(9);
}

void TformFXParameters::ReverseCheckBoxOnClick(QObject* sender)
{
    if (!SendsToThePedal()) return;
    const int i = IndexIn(ReverseCheckBoxes, sender, 0, NumParams);
    if (i < 0) return;
    QString text;
    if (ReverseCheckBoxes[i]->isChecked()) {
        // Message "08", then "01" for ticked or "FF" for unticked, then the parameter index:
        // ticking parameter 5 sends "080105".
        text = QStringLiteral("0801") + Hex2(unsigned(i));
        ReverseFlags[i] = 1;
    } else {
        text = QStringLiteral("08FF") + Hex2(unsigned(i));
        ReverseFlags[i] = 0;
    }
    PrintConsole::PrintToConsole(text);
    WriteHexMessage(text);
}

void TformFXParameters::EnableDisableControls(bool enable)
{
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enable);
}

void TformFXParameters::bypass(bool on)
{
    // Bypass messages depend only on the link, not on SendsToThePedal.
    WriteHexMessage(on ? QStringLiteral("0D01") : QStringLiteral("0D00"));
}

void TformFXParameters::update_FXParameters()
{
    // Resizing keeps the values of slots that the report below does not cover.
    ParamValues.resize(qsizetype(NumParams));
    PrintConsole::PrintToConsole(QString::number(Communication::ReceivedValues.size()));
    for (std::uint32_t i = 0; i < NumParams; ++i) {
        // Each parameter takes four big-endian bytes starting at 4*i; if any of the four is
        // missing, the old value stays.
        const auto b0 = Received(4 * i), b1 = Received(4 * i + 1), b2 = Received(4 * i + 2), b3 = Received(4 * i + 3);
        if (!b0 || !b1 || !b2 || !b3) continue;
        const std::uint32_t number = std::uint32_t(*b0) << 24 | std::uint32_t(*b1) << 16 | std::uint32_t(*b2) << 8 | *b3;
        // Reverses LiveParameterText: bytes 00 40 00 00 make 0x00400000, and shifting right by 13
        // gives 512.
        ParamValues[qsizetype(i)] = std::int32_t(number >> 13);
    }
    setItems();
}

void TformFXParameters::receive_assignments_from_device()
{
    const std::uint32_t n = NumParams;
    // The report is laid out after the 4*n value bytes. With n = 3, the assignments start at 12,
    // bypass is at 28, preset at 29, the LEDs at 30 to 33, the reverse flags at 34 to 49, the mode
    // at 50 and the number at 51.
    const auto previous = Assignment;
    // Slots past the parameter count read as unassigned (255).
    Assignment.fill(255);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 16); ++i) {
        const auto a = Received(4 * n + i);
        if (!a) {
            Assignment[i] = previous[i];
            continue;
        }
        // The box's handler runs first; the raw code then stands, also when
        // the box has no choice for it.
        Choose(AssignmentBoxes[i], *a == 255 ? 12 : *a);
        Assignment[i] = *a;
    }
    // 255 selects "--" (position 3) and codes 8 to 10 select positions 0 to 2; any other code
    // falls outside the list, and Choose clears the box.
    if (const auto b = Received(4 * n + 16)) Choose(BypassBox, *b == 255 ? 3 : int(*b) - 8);
    if (const auto p = Received(4 * n + 17)) Choose(PresetBox, *p == 255 ? 3 : int(*p) - 8);
    const auto previousLEDs = ReadbackLEDAssignment;
    ReadbackLEDAssignment.fill(255);
    for (std::uint32_t j = 0; j < std::min<std::uint32_t>(NumReadbackLEDs, 4); ++j) {
        const auto e = Received(4 * n + 18 + j);
        if (!e) {
            ReadbackLEDAssignment[j] = previousLEDs[j];
            continue;
        }
        // 255 selects the "--" entry at position 4.
        Choose(ReadbackBoxes[j], *e == 255 ? 4 : *e);
        ReadbackLEDAssignment[j] = *e;
    }
}

void TformFXParameters::setItems()
{
    // A slot with no received value counts as 0.
    const auto value = [](std::uint32_t i) { return i < std::uint32_t(ParamValues.size()) ? ParamValues[qsizetype(i)] : 0; };
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(NumPots, 16); ++i)
        if (PotControls[i]) PotControls[i]->setValue(value(i));
    for (std::uint32_t i = NumPots; i < std::min<std::uint32_t>(NumPots + NumSwitches, 16); ++i) {
        // Button slots are skipped; their state lives in ButtonStates, not in the report.
        if (ButtonSlots[i] || !SwitchControls[i]) continue;
        SwitchControls[i]->setOn(value(i) > 0);
        UpdateSwitchStateLabel(i);
    }
    for (std::uint32_t i = NumPots + NumSwitches; i < std::min<std::uint32_t>(NumParams, 16); ++i) {
        QComboBox* selector = MultiSwitchControls[i];
        const std::int32_t p = MultiSwitchPositions[i];
        if (!selector || p <= 0) continue;
        const std::int32_t step = SelectorStep(i);
        // With 3 options the step is 341, so value 700 picks option 2. Value 1024 gives 3, which
        // the clamp brings back to 2.
        std::int32_t option = step > 0 ? value(i) / step : value(i);
        option = std::clamp(option, 0, p - 1);
        Choose(selector, option);
    }
}

void TformFXParameters::receive_reverse_data_from_device()
{
    const std::uint32_t n = NumParams;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 16); ++i) {
        const auto r = Received(4 * n + 22 + i);
        // Only 1 (on) and 255 (off) are taken; any other byte leaves the box and the flag as they
        // were.
        if (!r || (*r != 1 && *r != 255)) continue;
        const bool on = *r == 1;
        if (ReverseCheckBoxes[i]) ReverseCheckBoxes[i]->setChecked(on);
        ReverseFlags[i] = on ? 1 : 0;
    }
}

void TformFXParameters::EnableRevCheckBoxes()
{
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(NumParams, 16); ++i) {
        QCheckBox* reverse = ReverseCheckBoxes[i];
        if (!reverse || !AssignmentBoxes[i]) continue;
        // A reverse box is enabled only when its assignment box is enabled and not on "--".
        reverse->setEnabled(AssignmentBoxes[i]->isEnabled() && AssignmentBoxes[i]->currentIndex() != 12);
        PrintConsole::PrintToConsole(reverse->isEnabled() ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

void TformFXParameters::DisableBypassAndPresetAssignInBankMode()
{
    if (!MainUnit::BankMode) return;
    if (BypassBox) {
        // In bank mode bypass is forced to FS (position 0) and preset change to FL (position 1).
        BypassBox->setCurrentIndex(0);
        BypassBox->setEnabled(false);
    }
    if (PresetBox) {
        PresetBox->setCurrentIndex(1);
        PresetBox->setEnabled(false);
    }
}

void TformFXParameters::receive_mode()
{
    const std::uint32_t n = NumParams;
    // The mode byte is read at 4n+38: 1 means bank, 0 means preset, and any other value changes
    // nothing. The number is read at 4n+39.
    const auto m = Received(4 * n + 38);
    const auto number = Received(4 * n + 39);
    if (!m) return;
    if (*m == 1) {
        PrintConsole::PrintToConsole(QStringLiteral("Mode: Bank"));
        if (formMain) formMain->SetBankMode();
        if (number) {
            // In bank mode the number selects the bank button; in preset mode it is only logged.
            RealTimeFunctions::SelectBankButton(*number);
            PrintConsole::PrintToConsole(QStringLiteral("Bank Num: ") + QString::number(*number));
        }
    } else if (*m == 0) {
        PrintConsole::PrintToConsole(QStringLiteral("Mode: Preset"));
        if (formMain) formMain->SetPresetMode();
        if (number) PrintConsole::PrintToConsole(QStringLiteral("Preset Num: ") + QString::number(*number));
    }
}

void TformFXParameters::setParameterAssignments()
{
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(NumParams, 16); ++i)
        Choose(AssignmentBoxes[i], Assignment[i] == 255 ? 12 : Assignment[i]);
}

void TformFXParameters::setReverseParameters()
{
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(NumParams, 16); ++i)
        if (ReverseCheckBoxes[i]) ReverseCheckBoxes[i]->setChecked(ReverseFlags[i] != 0);
}

void TformFXParameters::setReadbackLEDs()
{
    for (std::uint32_t j = 0; j < std::min<std::uint32_t>(NumReadbackLEDs, 4); ++j)
        Choose(ReadbackBoxes[j], ReadbackLEDAssignment[j] == 255 ? 4 : ReadbackLEDAssignment[j]);
}
