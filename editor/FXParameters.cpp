#include "editor/FXParameters.h"

#include "platform/Guard.h"
#include "platform/ToggleSwitch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

TformFXParameters* formFXParameters = nullptr;

namespace FXParameters {

std::uint32_t NumPots = 0;
std::uint32_t NumSwitches = 0;
std::uint32_t NumMultiSwitches = 0;
std::uint32_t NumReadbackLEDs = 0;
std::uint32_t NumParams = 0;
std::array<QString, 16> ParamNames;
std::array<QString, 4> ReadbackNames;
std::array<QString, 16> OffTexts;
std::array<QString, 16> OnTexts;
std::array<QString, 16> ParamAddresses;
QVector<std::int32_t> ParamValues;
std::array<std::int32_t, 16> Assignment{};
std::array<std::int32_t, 5> ReadbackLEDAssignment{};
std::array<std::uint8_t, 16> ReverseFlags{};
std::uint8_t BypassAssignment = 0;
std::uint8_t PresetAssignment = 0;
std::array<std::int32_t, 16> MultiSwitchPositions{};
std::array<bool, 16> ButtonSlots{};
std::array<std::uint8_t, 16> ButtonStates{};
std::array<QPointer<QSlider>, 16> PotControls;
std::array<QPointer<ToggleSwitch>, 16> SwitchControls;
std::array<QPointer<QPushButton>, 16> ButtonControls;
std::array<QPointer<QComboBox>, 16> MultiSwitchControls;
std::array<QPointer<QLabel>, 16> ParamLabels;
std::array<QPointer<QLabel>, 16> StateLabels;
std::array<QPointer<QComboBox>, 16> AssignmentBoxes;
std::array<QPointer<QCheckBox>, 16> ReverseCheckBoxes;
std::array<QPointer<QLabel>, 4> ReadbackLabels;
std::array<QPointer<QComboBox>, 4> ReadbackBoxes;
QPointer<QComboBox> BypassBox;
QPointer<QComboBox> PresetBox;
QPointer<QLabel> BypassLabel;
QPointer<QLabel> PresetLabel;
QPointer<QFrame> SeparatorLine;
std::uint32_t ControlIndex = 0;

const QStringList AssignmentTargets = {
    QStringLiteral("KI"), QStringLiteral("KII"), QStringLiteral("KIII"), QStringLiteral("KIV"),
    QStringLiteral("KV"), QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3"),
    QStringLiteral("FS"), QStringLiteral("FL"), QStringLiteral("RMT"), QStringLiteral("EXP"),
    QStringLiteral("--")};
const QStringList ReadbackTargets = {
    QStringLiteral("SX"), QStringLiteral("DX"), QStringLiteral("RED"), QStringLiteral("GREEN"),
    QStringLiteral("--")};
const QStringList BypassTargets = {
    QStringLiteral("FS"), QStringLiteral("FL"), QStringLiteral("RMT"), QStringLiteral("--")};

void ResetUnitState()
{
    NumPots = NumSwitches = NumMultiSwitches = NumReadbackLEDs = NumParams = 0;
    ParamNames = {};
    ReadbackNames = {};
    OffTexts = {};
    OnTexts = {};
    ParamAddresses = {};
    ParamValues.clear();
    Assignment = {};
    ReadbackLEDAssignment = {};
    ReverseFlags = {};
    BypassAssignment = PresetAssignment = 0;
    MultiSwitchPositions = {};
    ButtonSlots = {};
    ButtonStates = {};
    ControlIndex = 0;
}

void SendPotValue(std::uint32_t) {}
void SendSwitchValue(std::uint32_t) {}
void SendButtonValue(std::uint32_t) {}
void SendMultiSwitchValue(std::uint32_t) {}
void UpdateSwitchStateLabel(std::uint32_t) {}
void AssignParameterControl(std::uint32_t) {}
void AssignBypassOrPreset(int) {}
void AssignReadbackLED(std::uint32_t) {}

void EnableFXComponents(bool enable)
{
    if (!formFXParameters) return;
    for (QWidget* w : formFXParameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setEnabled(enable);
}

} // namespace FXParameters

TformFXParameters::TformFXParameters(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formFXParameters"));
    setWindowTitle(QStringLiteral("FX Parameters"));
    resize(372, 480);
    move(0, 0);
    setMouseTracking(true);
}

void TformFXParameters::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous()) OnShow();
}

void TformFXParameters::closeEvent(QCloseEvent* event)
{
    Guard::Run([this] { OnClose(); });
    event->accept();
}

void TformFXParameters::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    FormMouseMove();
}

void TformFXParameters::OnShow() {}
void TformFXParameters::ReadControlLayout() {}
void TformFXParameters::ReadParameterAddresses() {}
int TformFXParameters::HexDigitToInt(const QString&) { return 0; }
void TformFXParameters::CreatePotControls() {}
void TformFXParameters::CreateSwitchControls() {}
void TformFXParameters::CreateButtonControl(std::uint32_t) {}
void TformFXParameters::CreateMultiSwitchControls() {}
void TformFXParameters::SetComboBoxFont(QComboBox*, const QString&, float, int) {}
void TformFXParameters::CreateAssignmentBoxes() {}
void TformFXParameters::CreateSeparatorLine() {}
void TformFXParameters::CreateBypassPresetBoxes() {}
void TformFXParameters::CreateReadbackBoxes() {}
void TformFXParameters::CreateReverseCheckBoxes() {}

void TformFXParameters::PotParameterChange(QObject*) {}
void TformFXParameters::SwitchParameterOnSwitch(QObject*) {}
void TformFXParameters::ButtonParameterClick(QObject*) {}
void TformFXParameters::MultiSwitchOnChange(QObject*) {}
void TformFXParameters::boxAssignOnChange(QObject*) {}
void TformFXParameters::boxAssignRdbcksOnChange(QObject*) {}
void TformFXParameters::boxAssignBypassOnChange(QObject*) {}
void TformFXParameters::boxAssignPresetOnChange(QObject*) {}
void TformFXParameters::ReverseCheckBoxOnClick(QObject*) {}

void TformFXParameters::OnClose()
{
    // Closing destroys every control built for the panel.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
}

void TformFXParameters::FormMouseMove()
{
    activateWindow();
}

void TformFXParameters::EnableDisableControls(bool enable)
{
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enable);
}

void TformFXParameters::bypass(bool) {}
void TformFXParameters::update_FXParameters() {}
void TformFXParameters::receive_assignments_from_device() {}
void TformFXParameters::setItems() {}
void TformFXParameters::receive_reverse_data_from_device() {}
void TformFXParameters::EnableRevCheckBoxes() {}
void TformFXParameters::DisableBypassAndPresetAssignInBankMode() {}
void TformFXParameters::receive_mode() {}
void TformFXParameters::setParameterAssignments() {}
void TformFXParameters::setReverseParameters() {}
void TformFXParameters::setReadbackLEDs() {}
