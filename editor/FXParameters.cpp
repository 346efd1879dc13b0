// The parameter panel's window and the reading of an algorithm's control
// layout and parameter addresses. The controls are built in FXControls.cpp;
// values, reports and assignments live in FXValues.cpp.
#include "editor/FXParameters.h"

#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/Guard.h"
#include "platform/ToggleSwitch.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <algorithm>
#include <utility>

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

namespace {

void Log(const QString& text) { PrintConsole::PrintToConsole(text); }

} // namespace

SwitchTexts CutSwitchLine(const QString& line)
{
    SwitchTexts t;
    const qsizetype first = line.indexOf(':');
    t.label = first < 0 ? line : line.left(first);
    const QString rest = first < 0 ? line : line.mid(first + 1);
    const qsizetype second = rest.indexOf(':');
    t.off = second < 0 ? rest : rest.left(second);
    t.on = second < 0 ? rest : rest.mid(second + 1);
    return t;
}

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

} // namespace FXParameters

using namespace FXParameters;

TformFXParameters::TformFXParameters(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formFXParameters"));
    setWindowTitle(QStringLiteral("FX Parameters"));
    // A single fixed border with system menu, minimise and help: the panel is
    // sized by its openers, never by the user.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(372, 480);
    move(0, 0);
    setMouseTracking(true);
    // It opens beside the main window as an effect is chosen there, often by
    // keyboard: the keys that follow belong to the main window, not to a
    // slider of the panel that would send them to the pedal.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void TformFXParameters::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored by the window manager is not shown anew: no rebuild.
    if (event->spontaneous()) return;
    if (m_rethrowBuildFailure) {
        try {
            OnShow();
        } catch (...) {
            m_buildFailure = std::current_exception();
        }
    } else {
        Guard::Run([this] { OnShow(); });
    }
}

void TformFXParameters::ShowPanel()
{
    m_rethrowBuildFailure = true;
    m_buildFailure = nullptr;
    show();
    m_rethrowBuildFailure = false;
    if (std::exception_ptr failure = std::exchange(m_buildFailure, nullptr)) std::rethrow_exception(failure);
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

void TformFXParameters::OnShow()
{
    m_built = m_filled = false;
    ReadControlLayout();
    ReadParameterAddresses();
    CreatePotControls();
    ButtonSlots.fill(false);
    ButtonStates.fill(0);
    CreateSwitchControls();
    CreateMultiSwitchControls();
    CreateAssignmentBoxes();
    CreateSeparatorLine();
    CreateBypassPresetBoxes();
    CreateReadbackBoxes();
    CreateReverseCheckBoxes();
    // Its opener then gives the controls the state the record gives them.
    m_built = true;
}

int TformFXParameters::HexDigitToInt(const QString& text)
{
    if (text.size() != 1) return -1;
    const QChar c = text[0];
    if (c >= '0' && c <= '9') return c.unicode() - '0';
    if (c >= 'A' && c <= 'F') return c.unicode() - 'A' + 10;
    return -1;
}

void TformFXParameters::ReadControlLayout()
{
    const QString resource = formMain->format_resource_name(MainUnit::SelectedEffectName) + "_ctrls";
    formMain->read_file_from_stream(resource);
    const QStringList lines = MainUnit::EffectList;
    const QString header = lines.value(0);

    // A header character that is not a digit counts as 0: the panel then
    // simply has fewer rows, which is the least surprising reading.
    auto digit = [&](int k) -> std::uint32_t {
        const int v = HexDigitToInt(header.mid(k, 1));
        if (v >= 0) return std::uint32_t(v);
        Log(QStringLiteral("%1: header \"%2\" has no hex digit at position %3, counted as 0")
                .arg(resource, header)
                .arg(k + 1));
        return 0;
    };

    const std::uint32_t pots = digit(0);
    Log("num of pots: " + QString::number(pots));
    const std::uint32_t switches = digit(1);
    Log("num of switches: " + QString::number(switches));
    const std::uint32_t selectors = digit(2);
    Log("num of multi switch: " + QString::number(selectors));
    std::uint32_t readbacks = 0;
    if (header.size() == 4) {
        readbacks = digit(3);
        Log("num of readbacks: " + QString::number(readbacks));
    }

    // The tables, the pedal's address list and its messages hold 16 controls
    // and 4 readback LEDs: a layout that declares more keeps the first ones in
    // parameter order.
    NumPots = std::min<std::uint32_t>(pots, MaxParams);
    NumSwitches = std::min<std::uint32_t>(switches, MaxParams - NumPots);
    NumMultiSwitches = std::min<std::uint32_t>(selectors, MaxParams - NumPots - NumSwitches);
    NumParams = NumPots + NumSwitches + NumMultiSwitches;
    NumReadbackLEDs = std::min<std::uint32_t>(readbacks, MaxReadbackLEDs);
    if (pots + switches + selectors > NumParams)
        Log(QStringLiteral("%1 declares %2 controls; the panel shows the first %3")
                .arg(resource)
                .arg(pots + switches + selectors)
                .arg(NumParams));
    if (readbacks > NumReadbackLEDs)
        Log(QStringLiteral("%1 declares %2 readback LEDs; the panel shows the first %3")
                .arg(resource)
                .arg(readbacks)
                .arg(NumReadbackLEDs));

    // Lines are found where the declared counts put them, so that a cut
    // layout still gives each kept row its own line.
    auto lineAt = [&](std::uint32_t n) -> QString {
        if (n < std::uint32_t(lines.size())) return lines[n];
        Log(QStringLiteral("%1 has no line %2; its label stays empty").arg(resource).arg(n + 1));
        return QString();
    };
    for (std::uint32_t i = 0; i < NumParams; ++i) {
        std::uint32_t line;
        if (i < NumPots)
            line = 1 + i;
        else if (i < NumPots + NumSwitches)
            line = 1 + pots + (i - NumPots);
        else
            line = 1 + pots + switches + (i - NumPots - NumSwitches);
        ParamNames[i] = lineAt(line);
        Log(ParamNames[i]);
    }
    for (std::uint32_t j = 0; j < NumReadbackLEDs; ++j) {
        ReadbackNames[j] = lineAt(1 + pots + switches + selectors + j);
        Log(ReadbackNames[j]);
    }
}

void TformFXParameters::ReadParameterAddresses()
{
    const QString stem = formMain->format_resource_name(MainUnit::SelectedEffectName);
    Log("resource name: " + stem);
    formMain->read_file_from_stream(stem);
    const QString program = MainUnit::EffectList.value(0);
    Log("content: " + program);
    Log("file content size: " + QString::number(program.size() / 2));
    for (std::uint32_t i = 0; i < MaxParams; ++i) {
        ParamAddresses[i] = program.mid(4 * i + 6, 4);
        Log("parameter address: " + ParamAddresses[i]);
    }
}

void TformFXParameters::OnClose()
{
    // Closing destroys every control built for the panel; the tables' guarded
    // pointers become null, so nothing reaches a control of a closed panel.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    m_built = m_filled = false;
    // Request and Assign, which work on the panel, follow.
    if (formMain) formMain->EnableEditorObjects();
}

void TformFXParameters::FormMouseMove()
{
    activateWindow();
}
