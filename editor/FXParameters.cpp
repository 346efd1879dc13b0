#include "editor/FXParameters.h"

#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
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
#include <optional>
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

constexpr std::uint32_t MaxParams = 16;
constexpr std::uint32_t MaxReadbackLEDs = 4;
constexpr int RowPitch = 25;

const QString kReverseHint = QStringLiteral("Toggle the Reverse function for the current parameter");
const QString kBypassPresetHint =
    QStringLiteral("FS = footswitch short press - FL = footswitch long press - RMT = remote switch");

int RowY(std::uint32_t row) { return RowPitch * int(row) + PanelTopMargin; }

void Log(const QString& text) { PrintConsole::PrintToConsole(text); }

// The panel's texts keep Arial in a fixed size whatever look is chosen; the
// look still gives them their colours. A widget's own style sheet wins over
// the application's, so the font is pinned there as well as in the font.
QFont FixedFont(const QString& family, double size, int style)
{
    QFont f = Platform::DesignFont(family, size, style & fsBold);
    f.setItalic(style & fsItalic);
    f.setUnderline(style & fsUnderline);
    f.setStrikeOut(style & fsStrikeOut);
    return f;
}

QString FontRule(const QFont& f)
{
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3; font-style: %4; "
                          "text-decoration: %5;")
        .arg(f.family())
        .arg(f.pixelSize())
        .arg(f.bold() ? "bold" : "normal")
        .arg(f.italic() ? "italic" : "normal")
        .arg(f.underline() ? "underline" : (f.strikeOut() ? "line-through" : "none"));
}

void PinFont(QWidget* w, int size)
{
    const QFont f = FixedFont(QStringLiteral("Arial"), size, 0);
    w->setFont(f);
    w->setStyleSheet(FontRule(f));
}

template <typename W>
W* Place(W* w, const QString& name, int x, int y, int width, int height)
{
    w->setObjectName(name);
    w->setGeometry(x, y, width, height);
    w->show();
    return w;
}

// A label that is only text: clicks pass through it to the control beneath.
// A state label lies over its switch or push button, which would otherwise
// take a click only on the few pixels the label leaves free.
QLabel* TextOnly(QLabel* label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString Indexed(const char* table, std::uint32_t i) { return QStringLiteral("%1_%2").arg(QLatin1String(table)).arg(i); }

QComboBox* NewChoiceBox(QWidget* parent, const QStringList& choices)
{
    auto* box = new QComboBox(parent);
    box->addItems(choices);
    box->setCurrentIndex(-1);
    return box;
}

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

namespace {

QString Hex2(unsigned value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// Converts a message composed as hex text into OutputBuffer and writes it.
void WriteHexMessage(const QString& text)
{
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    std::copy(bytes.begin(), bytes.end(), D2XXUnit::OutputBuffer);
    D2XXUnit::WriteFTDevice(std::uint32_t(bytes.size()));
}

// "01", the parameter's address, the value shifted left by 13 bits.
QString LiveParameterText(std::uint32_t i, std::int32_t value)
{
    const std::uint32_t shifted = std::uint32_t(value) << 13;
    return QStringLiteral("01") + ParamAddresses[i] +
           QStringLiteral("%1").arg(shifted, 8, 16, QLatin1Char('0')).toUpper();
}

// The selector's value step; a selector without options has none.
std::int32_t SelectorStep(std::uint32_t i)
{
    const std::int32_t p = MultiSwitchPositions[i];
    return p > 0 ? 1024 / p : 0;
}

// Element n of the pedal's value list; positions past its end are absent.
std::optional<std::uint8_t> Received(std::uint32_t n)
{
    const auto& values = Communication::ReceivedValues;
    if (n >= std::uint32_t(values.size())) return std::nullopt;
    return values[qsizetype(n)];
}

// A choice outside the box's list leaves it without a choice.
void Choose(QComboBox* box, int position)
{
    if (!box) return;
    box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
}

} // namespace

void SendPotValue(std::uint32_t i)
{
    if (i >= 16 || !PotControls[i]) return;
    const QString text = LiveParameterText(i, PotControls[i]->value());
    PrintConsole::PrintToConsole(QStringLiteral("data sent pot ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
    Platform::Sleep(1);
}

void SendSwitchValue(std::uint32_t i)
{
    if (i >= 16 || !SwitchControls[i]) return;
    const QString text = LiveParameterText(i, SwitchControls[i]->isOn() ? 1024 : 0);
    PrintConsole::AppendDirect(QStringLiteral("data sent switch ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
}

void SendButtonValue(std::uint32_t i)
{
    if (i >= 16) return;
    ButtonStates[i] = ButtonStates[i] == 0 ? 1 : 0;
    const QString text = LiveParameterText(i, ButtonStates[i] ? 1024 : 0);
    PrintConsole::AppendDirect(QStringLiteral("data sent button ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
}

void SendMultiSwitchValue(std::uint32_t i)
{
    if (i >= 16 || !MultiSwitchControls[i]) return;
    const std::int32_t k = std::max(MultiSwitchControls[i]->currentIndex(), 0);
    const QString text = LiveParameterText(i, SelectorStep(i) * k);
    PrintConsole::PrintToConsole(QStringLiteral("data sent multiswitch ") + QString::number(i) + QStringLiteral(": ") + text);
    WriteHexMessage(text);
}

void UpdateSwitchStateLabel(std::uint32_t i)
{
    if (i >= 16 || !SwitchControls[i] || !StateLabels[i]) return;
    StateLabels[i]->setText(SwitchControls[i]->isOn() ? OnTexts[i] : OffTexts[i]);
}

void AssignParameterControl(std::uint32_t i)
{
    if (i >= 16 || !AssignmentBoxes[i]) return;
    QCheckBox* reverse = ReverseCheckBoxes[i];
    const int position = AssignmentBoxes[i]->currentIndex();
    if (position == 12) {
        Assignment[i] = 255;
        if (reverse) {
            reverse->setEnabled(false);
            // Unticking runs the reverse handler, which tells the pedal.
            if (reverse->isChecked()) reverse->setChecked(false);
        }
    } else {
        Assignment[i] = position;
        if (reverse) reverse->setEnabled(true);
    }
}

void AssignBypassOrPreset(int which)
{
    QComboBox* box = which == 8 ? BypassBox.data() : which == 9 ? PresetBox.data() : nullptr;
    if (!box) return;
    const int position = box->currentIndex();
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
    ReadbackLEDAssignment[j] = position < 0 ? 255 : position;
}

void EnableFXComponents(bool enable)
{
    if (!formFXParameters) return;
    for (QWidget* w : formFXParameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setEnabled(enable);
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

void TformFXParameters::CreatePotControls()
{
    const bool enabled = MainUnit::EffectMatchesPedal;
    for (ControlIndex = 0; ControlIndex < NumPots; ++ControlIndex) {
        const std::uint32_t i = ControlIndex;
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, 1023);
        slider->setValue(0);
        slider->setEnabled(enabled);
        Place(slider, Indexed("PotControls", i), 160, RowY(i), 100, 20);
        Guard::Connect(slider, &QSlider::valueChanged, this, [this, slider](int) { PotParameterChange(slider); });
        PotControls[i] = slider;

        auto* label = new QLabel(ParamNames[i], this);
        label->setToolTip(ParamNames[i]);
        PinFont(label, 12);
        ParamLabels[i] = Place(label, Indexed("ParamLabels", i), 10, RowY(i), 150, 20);
    }
}

void TformFXParameters::CreateSwitchControls()
{
    const bool enabled = MainUnit::EffectMatchesPedal;
    for (ControlIndex = NumPots; ControlIndex < NumPots + NumSwitches; ++ControlIndex) {
        const std::uint32_t i = ControlIndex;
        if (ParamNames[i].contains('@')) {
            CreateButtonControl(i);
            ButtonSlots[i] = true;
            continue;
        }
        const SwitchTexts texts = CutSwitchLine(ParamNames[i]);
        auto* sw = new ToggleSwitch(this);
        sw->setOn(false);
        sw->setEnabled(enabled);
        Place(sw, Indexed("SwitchControls", i), 190, RowY(i), 40, 20);
        Guard::Connect(sw, &ToggleSwitch::switched, this, [this, sw](bool) { SwitchParameterOnSwitch(sw); });
        SwitchControls[i] = sw;

        auto* label = TextOnly(new QLabel(texts.label, this));
        PinFont(label, 12);
        ParamLabels[i] = Place(label, Indexed("ParamLabels", i), 10, RowY(i), 150, 20);

        OffTexts[i] = texts.off;
        Log(OffTexts[i]);
        OnTexts[i] = texts.on;
        Log(OnTexts[i]);

        auto* state = TextOnly(new QLabel(OffTexts[i], this));
        PinFont(state, 10);
        StateLabels[i] = Place(state, Indexed("StateLabels", i), 120, RowY(i), 100, 20);
    }
}

void TformFXParameters::CreateButtonControl(std::uint32_t index)
{
    if (index >= std::uint32_t(MaxParams)) return;
    const SwitchTexts texts = CutSwitchLine(ParamNames[index]);
    auto* button = new QPushButton(texts.label, this);
    button->setCheckable(false);
    button->setEnabled(MainUnit::EffectMatchesPedal);
    PinFont(button, 10);
    Place(button, Indexed("ButtonControls", index), 190, RowY(index), 50, 20);
    Guard::Connect(button, &QPushButton::clicked, this, [this, button](bool) { ButtonParameterClick(button); });
    ButtonControls[index] = button;

    auto* label = TextOnly(new QLabel(texts.label, this));
    PinFont(label, 12);
    ParamLabels[index] = Place(label, Indexed("ParamLabels", index), 10, RowY(index), 150, 20);

    OffTexts[index] = texts.off;
    auto* state = TextOnly(new QLabel(OffTexts[index], this));
    PinFont(state, 10);
    StateLabels[index] = Place(state, Indexed("StateLabels", index), 120, RowY(index), 100, 20);
}

void TformFXParameters::CreateMultiSwitchControls()
{
    const bool enabled = MainUnit::EffectMatchesPedal;
    for (ControlIndex = NumPots + NumSwitches; ControlIndex < NumParams; ++ControlIndex) {
        const std::uint32_t i = ControlIndex;
        const QString line = ParamNames[i];
        auto* selector = new QComboBox(this);
        selector->setEnabled(enabled);
        PinFont(selector, 12);
        Place(selector, Indexed("MultiSwitchControls", i), 160, RowY(i), 100, 20);
        MultiSwitchControls[i] = selector;

        auto* label = TextOnly(new QLabel(line.section(';', 0, 0), this));
        label->setWordWrap(true);
        PinFont(label, 12);
        Place(label, Indexed("ParamLabels", i), 10, RowY(i), 100, 20);
        // Sized to its text: wraps within its width and grows downwards.
        label->resize(100, qMax(label->heightForWidth(100), 1));
        ParamLabels[i] = label;

        const qsizetype options = line.count(';');
        Log(line.mid(line.indexOf(';') + 1));
        MultiSwitchPositions[i] = std::int32_t(options);
        const QStringList parts = line.split(';');
        for (qsizetype k = 0; k < options; ++k) {
            Log(parts[k + 1]);
            selector->addItem(parts[k + 1]);
            SetComboBoxFont(selector, QStringLiteral("Arial"), 12, 0);
        }
        // Filling a list chooses its first entry; the build chooses none and
        // runs no handler, so the handler is attached once the list is full.
        selector->setCurrentIndex(-1);
        Guard::Connect(selector, &QComboBox::currentIndexChanged, this,
                       [this, selector](int) { MultiSwitchOnChange(selector); });
    }
}

void TformFXParameters::SetComboBoxFont(QComboBox* selector, const QString& family, float size, int style)
{
    if (!selector) return;
    const QFont f = FixedFont(family, size, style);
    selector->setFont(f);
    selector->setStyleSheet(FontRule(f));
    for (int k = 0; k < selector->count(); ++k) selector->setItemData(k, f, Qt::FontRole);
}

void TformFXParameters::CreateAssignmentBoxes()
{
    const bool enabled = MainUnit::EffectMatchesPedal;
    for (ControlIndex = 0; ControlIndex < NumParams; ++ControlIndex) {
        const std::uint32_t i = ControlIndex;
        QComboBox* box = NewChoiceBox(this, AssignmentTargets);
        box->setEnabled(enabled);
        PinFont(box, 11);
        AssignmentBoxes[i] = Place(box, Indexed("AssignmentBoxes", i), 300, RowY(i), 70, 20);
        Guard::Connect(box, &QComboBox::currentIndexChanged, this, [this, box](int) { boxAssignOnChange(box); });
    }
}

void TformFXParameters::CreateSeparatorLine()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    SeparatorLine = Place(line, QStringLiteral("SeparatorLine"), 280, 10, 1, qRound(NumParams * 24.5));
}

void TformFXParameters::CreateBypassPresetBoxes()
{
    const bool enabled = MainUnit::EffectMatchesPedal;
    const std::uint32_t bypassRow = NumParams;
    const std::uint32_t presetRow = NumParams + 1;

    QComboBox* bypassBox = NewChoiceBox(this, BypassTargets);
    bypassBox->setToolTip(kBypassPresetHint);
    bypassBox->setEnabled(enabled);
    PinFont(bypassBox, 11);
    BypassBox = Place(bypassBox, QStringLiteral("BypassBox"), 300, RowY(bypassRow), 70, 20);
    Guard::Connect(bypassBox, &QComboBox::currentIndexChanged, this,
                   [this, bypassBox](int) { boxAssignBypassOnChange(bypassBox); });

    auto* bypassLabel = new QLabel(QStringLiteral("Bypass Toggle"), this);
    bypassLabel->setToolTip(QStringLiteral("Bypass Toggle"));
    PinFont(bypassLabel, 12);
    BypassLabel = Place(bypassLabel, QStringLiteral("BypassLabel"), 10, RowY(bypassRow), 150, 20);

    QComboBox* presetBox = NewChoiceBox(this, BypassTargets);
    presetBox->setToolTip(kBypassPresetHint);
    presetBox->setEnabled(enabled);
    PinFont(presetBox, 11);
    PresetBox = Place(presetBox, QStringLiteral("PresetBox"), 300, RowY(presetRow), 70, 20);
    Guard::Connect(presetBox, &QComboBox::currentIndexChanged, this,
                   [this, presetBox](int) { boxAssignPresetOnChange(presetBox); });

    const QString presetText = MainUnit::BankMode ? QStringLiteral("Bank Select") : QStringLiteral("Preset Change");
    auto* presetLabel = new QLabel(presetText, this);
    presetLabel->setToolTip(presetText);
    PinFont(presetLabel, 12);
    PresetLabel = Place(presetLabel, QStringLiteral("PresetLabel"), 10, RowY(presetRow), 150, 20);

    DisableBypassAndPresetAssignInBankMode();
}

void TformFXParameters::CreateReadbackBoxes()
{
    const bool enabled = MainUnit::EffectMatchesPedal;
    for (std::uint32_t j = 0; j < NumReadbackLEDs; ++j) {
        const std::uint32_t row = NumParams + 2 + j;
        QComboBox* box = NewChoiceBox(this, ReadbackTargets);
        box->setEnabled(enabled);
        PinFont(box, 11);
        ReadbackBoxes[j] = Place(box, Indexed("ReadbackBoxes", j), 300, RowY(row), 70, 20);
        Guard::Connect(box, &QComboBox::currentIndexChanged, this, [this, box](int) { boxAssignRdbcksOnChange(box); });

        auto* label = new QLabel(ReadbackNames[j], this);
        label->setToolTip(ReadbackNames[j]);
        PinFont(label, 11);
        ReadbackLabels[j] = Place(label, Indexed("ReadbackLabels", j), 10, RowY(row), 150, 20);
    }
}

void TformFXParameters::CreateReverseCheckBoxes()
{
    for (ControlIndex = 0; ControlIndex < NumParams; ++ControlIndex) {
        const std::uint32_t i = ControlIndex;
        auto* box = new QCheckBox(QString(), this);
        box->setToolTip(kReverseHint);
        box->setChecked(false);
        box->setEnabled(false);
        ReverseCheckBoxes[i] = Place(box, Indexed("ReverseCheckBoxes", i), 380, RowY(i), 20, 20);
        // The check state, not the click: code that ticks the box runs it too.
        Guard::Connect(box, &QCheckBox::toggled, this, [this, box](bool) { ReverseCheckBoxOnClick(box); });
    }
}

namespace {

// The index of a control in its table within [from, to); -1 when it is not there.
template <typename Table>
int IndexIn(const Table& table, const QObject* control, std::uint32_t from, std::uint32_t to)
{
    if (!control) return -1;
    for (std::uint32_t i = from; i < std::min<std::uint32_t>(to, std::uint32_t(table.size())); ++i)
        if (table[i] == control) return int(i);
    return -1;
}

} // namespace

void TformFXParameters::PotParameterChange(QObject* sender)
{
    if (MainUnit::RequestInProgress || RealTimeFunctions::UpdatingFromDevice) return;
    const int i = IndexIn(PotControls, sender, 0, NumPots);
    if (i >= 0) SendPotValue(std::uint32_t(i));
}

void TformFXParameters::SwitchParameterOnSwitch(QObject* sender)
{
    if (MainUnit::RequestInProgress) return;
    const int i = IndexIn(SwitchControls, sender, NumPots, NumPots + NumSwitches);
    if (i < 0) return;
    SendSwitchValue(std::uint32_t(i));
    UpdateSwitchStateLabel(std::uint32_t(i));
}

void TformFXParameters::ButtonParameterClick(QObject* sender)
{
    if (MainUnit::RequestInProgress) return;
    const int i = IndexIn(ButtonControls, sender, NumPots, NumPots + NumSwitches);
    if (i < 0) return;
    SendButtonValue(std::uint32_t(i));
    if (ButtonControls[i]) ButtonControls[i]->clearFocus();
}

void TformFXParameters::MultiSwitchOnChange(QObject* sender)
{
    if (MainUnit::RequestInProgress) return;
    const int i = IndexIn(MultiSwitchControls, sender, NumPots + NumSwitches, NumParams);
    if (i >= 0) SendMultiSwitchValue(std::uint32_t(i));
}

void TformFXParameters::boxAssignOnChange(QObject* sender)
{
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
    if (MainUnit::RequestInProgress) return;
    const int i = IndexIn(ReverseCheckBoxes, sender, 0, NumParams);
    if (i < 0) return;
    QString text;
    if (ReverseCheckBoxes[i]->isChecked()) {
        text = QStringLiteral("0801") + Hex2(unsigned(i));
        ReverseFlags[i] = 1;
    } else {
        text = QStringLiteral("08FF") + Hex2(unsigned(i));
        ReverseFlags[i] = 0;
    }
    PrintConsole::PrintToConsole(text);
    WriteHexMessage(text);
}

void TformFXParameters::OnClose()
{
    // Closing destroys every control built for the panel; the tables' guarded
    // pointers become null, so nothing reaches a control of a closed panel.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    if (formMain) {
        formMain->btnRequest->setEnabled(false);
        formMain->btnAssign->setEnabled(false);
    }
}

void TformFXParameters::FormMouseMove()
{
    activateWindow();
}

void TformFXParameters::EnableDisableControls(bool enable)
{
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setEnabled(enable);
}

void TformFXParameters::bypass(bool on)
{
    WriteHexMessage(on ? QStringLiteral("0D01") : QStringLiteral("0D00"));
}

void TformFXParameters::update_FXParameters()
{
    ParamValues.resize(qsizetype(NumParams));
    PrintConsole::PrintToConsole(QString::number(Communication::ReceivedValues.size()));
    for (std::uint32_t i = 0; i < NumParams; ++i) {
        const auto b0 = Received(4 * i), b1 = Received(4 * i + 1), b2 = Received(4 * i + 2), b3 = Received(4 * i + 3);
        if (!b0 || !b1 || !b2 || !b3) continue;
        const std::uint32_t number = std::uint32_t(*b0) << 24 | std::uint32_t(*b1) << 16 | std::uint32_t(*b2) << 8 | *b3;
        ParamValues[qsizetype(i)] = std::int32_t(number >> 13);
    }
    setItems();
}

void TformFXParameters::receive_assignments_from_device()
{
    const std::uint32_t n = NumParams;
    const auto previous = Assignment;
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
        Choose(ReadbackBoxes[j], *e == 255 ? 4 : *e);
        ReadbackLEDAssignment[j] = *e;
    }
}

void TformFXParameters::setItems()
{
    const auto value = [](std::uint32_t i) { return i < std::uint32_t(ParamValues.size()) ? ParamValues[qsizetype(i)] : 0; };
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(NumPots, 16); ++i)
        if (PotControls[i]) PotControls[i]->setValue(value(i));
    for (std::uint32_t i = NumPots; i < std::min<std::uint32_t>(NumPots + NumSwitches, 16); ++i) {
        if (ButtonSlots[i] || !SwitchControls[i]) continue;
        SwitchControls[i]->setOn(value(i) > 0);
        UpdateSwitchStateLabel(i);
    }
    for (std::uint32_t i = NumPots + NumSwitches; i < std::min<std::uint32_t>(NumParams, 16); ++i) {
        QComboBox* selector = MultiSwitchControls[i];
        const std::int32_t p = MultiSwitchPositions[i];
        if (!selector || p <= 0) continue;
        const std::int32_t step = SelectorStep(i);
        std::int32_t option = step > 0 ? value(i) / step : value(i);
        option = std::clamp(option, 0, p - 1);
        Choose(selector, option);
    }
    if (formMain) formMain->btnRequest->setEnabled(true);
}

void TformFXParameters::receive_reverse_data_from_device()
{
    const std::uint32_t n = NumParams;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(n, 16); ++i) {
        const auto r = Received(4 * n + 22 + i);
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
        reverse->setEnabled(AssignmentBoxes[i]->currentIndex() != 12);
        PrintConsole::PrintToConsole(reverse->isEnabled() ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

void TformFXParameters::DisableBypassAndPresetAssignInBankMode()
{
    if (!MainUnit::BankMode) return;
    if (BypassBox) {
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
    const auto m = Received(4 * n + 38);
    const auto number = Received(4 * n + 39);
    if (!m) return;
    if (*m == 1) {
        PrintConsole::PrintToConsole(QStringLiteral("Mode: Bank"));
        if (formMain) formMain->SetBankMode();
        if (number) {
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
