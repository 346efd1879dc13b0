// The panel's control builders: sliders, switches, push buttons, selectors,
// assignment boxes and reverse boxes, placed as the layout says. Building
// sends nothing to the pedal.
#include "editor/FXParameters.h"

#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
#include "platform/ToggleSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace FXParameters;

namespace {

// Rows sit 25 pixels apart below the panel's top margin, and every builder places its row through
// RowY, so labels, controls and boxes of one parameter share a line.
constexpr int RowPitch = 25;

// One hint shared by every reverse box.
const QString kReverseHint = QStringLiteral("Toggle the Reverse function for the current parameter");
// Shared by the bypass and preset boxes, whose choices are the same BypassTargets list.
const QString kBypassPresetHint =
    QStringLiteral("FS = footswitch short press - FL = footswitch long press - RMT = remote switch");

// Row 3, for example, lands at 75 pixels plus PanelTopMargin; the bypass, preset and readback rows
// continue past NumParams the same way.
int RowY(std::uint32_t row) { return RowPitch * int(row) + PanelTopMargin; }

void Log(const QString& text) { PrintConsole::PrintToConsole(text); }

// The panel's texts keep Arial in a fixed size whatever look is chosen; the
// look still gives them their colours. A widget's own style sheet wins over
// the application's, so the font is pinned there as well as in the font.
QFont FixedFont(const QString& family, double size, int style)
{
    // The style value is a set of fs flags: bold goes to DesignFont, and the other three flags are
    // set on the font it returns.
    QFont f = Platform::DesignFont(family, size, style & fsBold);
    f.setItalic(style & fsItalic);
    f.setUnderline(style & fsUnderline);
    f.setStrikeOut(style & fsStrikeOut);
    return f;
}

QString FontRule(const QFont& f)
{
    // The rule mirrors the font so the style sheet cannot override it; text-decoration takes one
    // value, so when both underline and strike-out are set only underline is written.
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3; font-style: %4; "
                          "text-decoration: %5;")
        .arg(f.family())
        .arg(f.pixelSize())
        .arg(f.bold() ? "bold" : "normal")
        .arg(f.italic() ? "italic" : "normal")
        .arg(f.underline() ? "underline" : (f.strikeOut() ? "line-through" : "none"));
}

// Style 0 gives plain Arial; the style sheet set here replaces any the widget had before.
void PinFont(QWidget* w, int size)
{
    const QFont f = FixedFont(QStringLiteral("Arial"), size, 0);
    w->setFont(f);
    w->setStyleSheet(FontRule(f));
}

// Each control gets an object name, an absolute position and an explicit show, because the panel
// builds its rows while it may already be visible and later children of a shown widget stay hidden
// until shown.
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

// Gives names such as "PotControls_3" from a table name and an index.
QString Indexed(const char* table, std::uint32_t i) { return QStringLiteral("%1_%2").arg(QLatin1String(table)).arg(i); }

// Index -1 leaves no entry chosen, and every caller connects its handler only after this returns,
// so filling the list runs no handler.
QComboBox* NewChoiceBox(QWidget* parent, const QStringList& choices)
{
    auto* box = new QComboBox(parent);
    box->addItems(choices);
    box->setCurrentIndex(-1);
    return box;
}

} // namespace

// ControlIndex is a member that the loop uses as its counter, so it is left at NumPots afterwards.
// Pots take rows 0 to NumPots-1, with a 0 to 1023 slider each, enabled only when the panel is
// built for the pedal's algorithm.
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
        // Connected after setValue(0), so the starting value does not reach PotParameterChange.
        Guard::Connect(slider, &QSlider::valueChanged, this, [this, slider](int) { PotParameterChange(slider); });
        PotControls[i] = slider;

        auto* label = new QLabel(ParamNames[i], this);
        label->setToolTip(ParamNames[i]);
        PinFont(label, 12);
        ParamLabels[i] = Place(label, Indexed("ParamLabels", i), 10, RowY(i), 150, 20);
    }
}

// Switch rows follow the pots, from NumPots up to NumPots+NumSwitches-1. A line holding '@'
// becomes a push button instead, and ButtonSlots marks that row so its switch slot stays unused.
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
        // CutSwitchLine splits the line into the label and the two state texts shown when off and
        // on.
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

        // The state label, at x 120 and 100 wide, reaches over the switch at x 190, so it is
        // text-only; it starts on the off text to match setOn(false).
        auto* state = TextOnly(new QLabel(OffTexts[i], this));
        PinFont(state, 10);
        StateLabels[i] = Place(state, Indexed("StateLabels", i), 120, RowY(i), 100, 20);
    }
}

// Rejects an index beyond MaxParams before it touches the per-row arrays. A button row keeps only
// an off text, which its state label shows; no on text is stored for it.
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

// Selector rows fill the rest up to NumParams. Each line reads "label;option;option…":
// "Mode;A;B;C" gives the label "Mode" and three positions, counted as the number of semicolons.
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
        // Kept after resizing, so ParamLabels holds the label at its wrapped height.
        ParamLabels[i] = label;

        const qsizetype options = line.count(';');
        Log(line.mid(line.indexOf(';') + 1));
        MultiSwitchPositions[i] = std::int32_t(options);
        const QStringList parts = line.split(';');
        for (qsizetype k = 0; k < options; ++k) {
            Log(parts[k + 1]);
            // Option k is part k+1, since part 0 is the label.
            selector->addItem(parts[k + 1]);
            // Runs again after each addition, so every entry added so far, the last included,
            // carries the fixed font.
            SetComboBoxFont(selector, QStringLiteral("Arial"), 12, 0);
        }
        // Filling a list chooses its first entry; the build chooses none and
        // runs no handler, so the handler is attached once the list is full.
        selector->setCurrentIndex(-1);
        Guard::Connect(selector, &QComboBox::currentIndexChanged, this,
                       [this, selector](int) { MultiSwitchOnChange(selector); });
    }
}

// Sets the font on the box, on its style sheet and, through the font role, on each entry already
// in the list, so the drop-down list shows it too; a null box is ignored.
void TformFXParameters::SetComboBoxFont(QComboBox* selector, const QString& family, float size, int style)
{
    if (!selector) return;
    const QFont f = FixedFont(family, size, style);
    selector->setFont(f);
    selector->setStyleSheet(FontRule(f));
    for (int k = 0; k < selector->count(); ++k) selector->setItemData(k, f, Qt::FontRole);
}

// One assignment box per parameter, at x 300 on the parameter's row, offering AssignmentTargets.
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
    // The line runs from y 10 for NumParams times 24.5 pixels, rounded: 10 parameters give 245.
    SeparatorLine = Place(line, QStringLiteral("SeparatorLine"), 280, 10, 1, qRound(NumParams * 24.5));
}

// Bypass takes row NumParams and preset row NumParams+1, just below the last parameter.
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

    // The same box serves bank selection in Bank Mode, so only its label changes here.
    const QString presetText = MainUnit::BankMode ? QStringLiteral("Bank Select") : QStringLiteral("Preset Change");
    auto* presetLabel = new QLabel(presetText, this);
    presetLabel->setToolTip(presetText);
    PinFont(presetLabel, 12);
    PresetLabel = Place(presetLabel, QStringLiteral("PresetLabel"), 10, RowY(presetRow), 150, 20);

    // Runs after both boxes are built, so it can act on them in Bank Mode.
    DisableBypassAndPresetAssignInBankMode();
}

void TformFXParameters::CreateReadbackBoxes()
{
    const bool enabled = MainUnit::EffectMatchesPedal;
    for (std::uint32_t j = 0; j < NumReadbackLEDs; ++j) {
        // Readback rows start two below the parameters: with 8 parameters, LED 0 sits on row 10.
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
        // Reverse boxes start disabled whatever EffectMatchesPedal says, unlike the other controls
        // built here.
        box->setEnabled(false);
        ReverseCheckBoxes[i] = Place(box, Indexed("ReverseCheckBoxes", i), 380, RowY(i), 20, 20);
        // The check state, not the click: code that ticks the box runs it too.
        Guard::Connect(box, &QCheckBox::toggled, this, [this, box](bool) { ReverseCheckBoxOnClick(box); });
    }
}
