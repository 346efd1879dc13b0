#pragma once
// The parameter panel: built at run time from the selected algorithm's
// control layout each time it is shown, torn down when it closes.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <exception>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class ToggleSwitch;

class TformFXParameters : public QWidget {
    Q_OBJECT
public:
    explicit TformFXParameters(QWidget* parent = nullptr);

    // Events of the window
    void OnShow();
    void OnClose();
    void FormMouseMove();

    // Shows the panel (which builds it) and rethrows a failure of the build,
    // so that the opener ends there as well.
    void ShowPanel();

    // Reading the layout and the program
    void ReadControlLayout();
    void ReadParameterAddresses();
    int HexDigitToInt(const QString& text);

    // Builders, in the order the show event runs them
    void CreatePotControls();
    void CreateSwitchControls();
    void CreateButtonControl(std::uint32_t index);
    void CreateMultiSwitchControls();
    void SetComboBoxFont(QComboBox* selector, const QString& family, float size, unsigned style);
    void CreateAssignmentBoxes();
    void CreateSeparatorLine();
    void CreateBypassPresetBoxes();
    void CreateReadbackBoxes();
    void CreateReverseCheckBoxes();

    // Handlers of the panel's controls; the argument is the control that
    // raised the event.
    void PotParameterChange(QObject* Sender);
    void SwitchParameterOnSwitch(QObject* Sender);
    void ButtonParameterClick(QObject* Sender);
    void MultiSwitchOnChange(QObject* Sender);
    void boxAssignOnChange(QObject* Sender);
    void boxAssignRdbcksOnChange(QObject* Sender);
    void boxAssignBypassOnChange(QObject* Sender);
    void boxAssignPresetOnChange(QObject* Sender);
    void ReverseCheckBoxOnClick(QObject* Sender);

    void DisableBypassAndPresetAssignInBankMode();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_rethrowBuildFailure = false;
    std::exception_ptr m_buildFailure;
};

extern TformFXParameters* formFXParameters;

namespace FXParameters {

// Font styles of SetComboBoxFont; 0 is the regular style.
enum FontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

constexpr int MaxParams = 16;
constexpr int MaxReadbackLEDs = 4;
constexpr int PanelTopMargin = 10;
constexpr int RowPitch = 25;

// Counts of the current layout
extern std::uint32_t NumPots;
extern std::uint32_t NumSwitches;
extern std::uint32_t NumMultiSwitches;
extern std::uint32_t NumReadbackLEDs;
extern std::uint32_t NumParams;

// Texts of the current layout
extern std::array<QString, MaxParams> ParamNames;
extern std::array<QString, MaxReadbackLEDs> ReadbackNames;
extern std::array<QString, MaxParams> OffTexts;
extern std::array<QString, MaxParams> OnTexts;
extern std::array<QString, MaxParams> ParamAddresses;

// Values, assignments and per-row state
extern QList<std::int32_t> ParamValues;
extern std::array<std::int32_t, MaxParams> Assignment;
extern std::array<std::int32_t, MaxReadbackLEDs + 1> ReadbackLEDAssignment;
extern std::array<std::uint8_t, MaxParams> ReverseFlags;
extern std::uint8_t BypassAssignment;
extern std::uint8_t PresetAssignment;
extern std::array<std::int32_t, MaxParams> MultiSwitchPositions;
extern std::array<bool, MaxParams> ButtonSlots;
extern std::array<std::uint8_t, MaxParams> ButtonStates;

// Controls of the built panel; null while it is closed.
extern std::array<QPointer<QSlider>, MaxParams> PotControls;
extern std::array<QPointer<ToggleSwitch>, MaxParams> SwitchControls;
extern std::array<QPointer<QPushButton>, MaxParams> ButtonControls;
extern std::array<QPointer<QComboBox>, MaxParams> MultiSwitchControls;
extern std::array<QPointer<QLabel>, MaxParams> ParamLabels;
extern std::array<QPointer<QLabel>, MaxParams> StateLabels;
extern std::array<QPointer<QComboBox>, MaxParams> AssignmentBoxes;
extern std::array<QPointer<QCheckBox>, MaxParams> ReverseCheckBoxes;
extern std::array<QPointer<QLabel>, MaxReadbackLEDs> ReadbackLabels;
extern std::array<QPointer<QComboBox>, MaxReadbackLEDs> ReadbackBoxes;
extern QPointer<QComboBox> BypassBox;
extern QPointer<QComboBox> PresetBox;
extern QPointer<QLabel> BypassLabel;
extern QPointer<QLabel> PresetLabel;
extern QPointer<QFrame> SeparatorLine;

extern std::uint32_t ControlIndex;

extern const QStringList AssignmentTargets;
extern const QStringList ReadbackTargets;
extern const QStringList BypassTargets;

// The cut of a switch line: label, off text and on text.
struct SwitchTexts {
    QString label, off, on;
};
SwitchTexts CutSwitchLine(const QString& line);

void ResetUnitState();

} // namespace FXParameters
