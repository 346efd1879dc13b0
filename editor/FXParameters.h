#pragma once
// The parameter panel: built at run time from the selected algorithm's
// control layout, one row per parameter.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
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

    // Shows the panel (which builds it) and rethrows a failure of the build,
    // so that the opener ends there as well.
    void ShowPanel();
    // Its controls are built (from the show to the close).
    bool Built() const { return m_built; }
    // A state request filled the built controls with the pedal's settings.
    bool Filled() const { return m_filled; }
    void MarkFilled() { m_filled = m_built; }

    // Building (show event)
    void OnShow();
    void ReadControlLayout();
    void ReadParameterAddresses();
    int HexDigitToInt(const QString& text);
    void CreatePotControls();
    void CreateSwitchControls();
    void CreateButtonControl(std::uint32_t index);
    void CreateMultiSwitchControls();
    void SetComboBoxFont(QComboBox* selector, const QString& family, float size, int style);
    void CreateAssignmentBoxes();
    void CreateSeparatorLine();
    void CreateBypassPresetBoxes();
    void CreateReadbackBoxes();
    void CreateReverseCheckBoxes();

    // Event handlers of the built controls
    void PotParameterChange(QObject* sender);
    void SwitchParameterOnSwitch(QObject* sender);
    void ButtonParameterClick(QObject* sender);
    void MultiSwitchOnChange(QObject* sender);
    void boxAssignOnChange(QObject* sender);
    void boxAssignRdbcksOnChange(QObject* sender);
    void boxAssignBypassOnChange(QObject* sender);
    void boxAssignPresetOnChange(QObject* sender);
    void ReverseCheckBoxOnClick(QObject* sender);
    void OnClose();
    void FormMouseMove();

    // Values, assignments and enabling
    void EnableDisableControls(bool enable);
    void bypass(bool on);
    void update_FXParameters();
    void receive_assignments_from_device();
    void setItems();
    void receive_reverse_data_from_device();
    void EnableRevCheckBoxes();
    void DisableBypassAndPresetAssignInBankMode();
    void receive_mode();
    void setParameterAssignments();
    void setReverseParameters();
    void setReadbackLEDs();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_built = false;
    bool m_filled = false;
    bool m_rethrowBuildFailure = false;
    std::exception_ptr m_buildFailure;
};

extern TformFXParameters* formFXParameters;

namespace FXParameters {

// Counts of the current layout
extern std::uint32_t NumPots;
extern std::uint32_t NumSwitches;
extern std::uint32_t NumMultiSwitches;
extern std::uint32_t NumReadbackLEDs;
extern std::uint32_t NumParams;

// Texts
extern std::array<QString, 16> ParamNames;
extern std::array<QString, 4> ReadbackNames;
extern std::array<QString, 16> OffTexts;
extern std::array<QString, 16> OnTexts;
extern std::array<QString, 16> ParamAddresses;

// Values, assignments and per-row state
extern QVector<std::int32_t> ParamValues;
extern std::array<std::int32_t, 16> Assignment;
extern std::array<std::int32_t, 5> ReadbackLEDAssignment;
extern std::array<std::uint8_t, 16> ReverseFlags;
extern std::uint8_t BypassAssignment;
extern std::uint8_t PresetAssignment;
extern std::array<std::int32_t, 16> MultiSwitchPositions;
extern std::array<bool, 16> ButtonSlots;
extern std::array<std::uint8_t, 16> ButtonStates;

// Controls of the built panel; they become null when the panel closes.
extern std::array<QPointer<QSlider>, 16> PotControls;
extern std::array<QPointer<ToggleSwitch>, 16> SwitchControls;
extern std::array<QPointer<QPushButton>, 16> ButtonControls;
extern std::array<QPointer<QComboBox>, 16> MultiSwitchControls;
extern std::array<QPointer<QLabel>, 16> ParamLabels;
extern std::array<QPointer<QLabel>, 16> StateLabels;
extern std::array<QPointer<QComboBox>, 16> AssignmentBoxes;
extern std::array<QPointer<QCheckBox>, 16> ReverseCheckBoxes;
extern std::array<QPointer<QLabel>, 4> ReadbackLabels;
extern std::array<QPointer<QComboBox>, 4> ReadbackBoxes;
extern QPointer<QComboBox> BypassBox;
extern QPointer<QComboBox> PresetBox;
extern QPointer<QLabel> BypassLabel;
extern QPointer<QLabel> PresetLabel;
extern QPointer<QFrame> SeparatorLine;
extern std::uint32_t ControlIndex;

extern const QStringList AssignmentTargets;
extern const QStringList ReadbackTargets;
extern const QStringList BypassTargets;
constexpr int PanelTopMargin = 10;
// The most parameters and readback LEDs a layout can name.
constexpr std::uint32_t MaxParams = 16;
constexpr std::uint32_t MaxReadbackLEDs = 4;

// Font styles of SetComboBoxFont; 0 is the regular style.
enum FontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A switch line cut into its label, off text and on text.
struct SwitchTexts {
    QString label, off, on;
};
SwitchTexts CutSwitchLine(const QString& line);

// Routines of the unit
void SendPotValue(std::uint32_t i);
void SendSwitchValue(std::uint32_t i);
void SendButtonValue(std::uint32_t i);
void SendMultiSwitchValue(std::uint32_t i);
void UpdateSwitchStateLabel(std::uint32_t i);
void AssignParameterControl(std::uint32_t i);
void AssignBypassOrPreset(int which);
void AssignReadbackLED(std::uint32_t j);
void EnableFXComponents(bool enable);
// Whether the panel's boxes are there for every parameter, readback LED, the
// bypass and the preset change: "Assign" sends only what the user can see.
bool AssignmentBoxesShown();

void ResetUnitState();

} // namespace FXParameters
