#include "editor/FXParameters.h"

#include "editor/main.h"
#include "link/PrintConsole.h"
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

using namespace FXParameters;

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

        auto* label = new QLabel(texts.label, this);
        PinFont(label, 12);
        ParamLabels[i] = Place(label, Indexed("ParamLabels", i), 10, RowY(i), 150, 20);

        OffTexts[i] = texts.off;
        Log(OffTexts[i]);
        OnTexts[i] = texts.on;
        Log(OnTexts[i]);

        auto* state = new QLabel(OffTexts[i], this);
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

    auto* label = new QLabel(texts.label, this);
    PinFont(label, 12);
    ParamLabels[index] = Place(label, Indexed("ParamLabels", index), 10, RowY(index), 150, 20);

    OffTexts[index] = texts.off;
    auto* state = new QLabel(OffTexts[index], this);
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

        auto* label = new QLabel(line.section(';', 0, 0), this);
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
void TformFXParameters::receive_mode() {}
void TformFXParameters::setParameterAssignments() {}
void TformFXParameters::setReverseParameters() {}
void TformFXParameters::setReadbackLEDs() {}
