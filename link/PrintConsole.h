#pragma once
// The service console ("Debug Console") and the log routine every part calls.
#include <QPoint>
#include <QStringList>
#include <QWidget>

class LogView;
class QPushButton;
class QCheckBox;
class QLineEdit;
class QComboBox;
class QLabel;

class TformPrint : public QWidget {
    Q_OBJECT
public:
    explicit TformPrint(QWidget* parent = nullptr);

    // Where the window opens on a screen that has room for it.
    static constexpr QPoint DesignedPlace{1075, 0};

    LogView* Memo1;
    QPushButton* btnClear;
    QCheckBox* CheckBox1;
    QPushButton* btnScrollTop;
    QPushButton* btnEraseEeprom;
    QLineEdit* edtAddress;
    QLineEdit* edtData;
    QPushButton* btnSend;
    QPushButton* btnReadEEPROM;
    QPushButton* btnGetNoteFrequency;
    QComboBox* cmbNotePicker;
    QLineEdit* edtQ;
    QLineEdit* edtBoost;
    QComboBox* cmbI2Caddr; // items itmAddr1 "50" and itmAddr2 "51"
    QLabel* Label1;

    void FormCreate();
    void btnClearClick();
    void CheckBox1Change();
    void btnScrollTopClick();
    void btnEraseEepromClick();
    void btnSendClick();
    void btnReadEEPROMClick();
    void btnGetNoteFrequencyClick();
    void cmbNotePickerChange();
    void edtQChange();
    void edtBoostChange();

    void EraseEEPROM(const QString& address);
    void ReadEEPROM(const QString& address);
};

extern TformPrint* formPrint;

namespace PrintConsole {

extern bool AutoScroll;

// What the console keeps of its log: the newest lines up to this size, each
// line counting its characters and 32 more (LogView::lineSize), older lines
// dropped whole, as a terminal's scrollback drops them. About 32 MiB of
// memory; a settings-memory dump (16,384 short lines) needs under 1 Mi of it.
// One line keeps at most a quarter of it: the hex lines of a WAV over 2 MiB
// are kept shortened, with a note of what was left out, and the lines logged
// before them stay.
constexpr qsizetype LogCapacity = 16 * 1024 * 1024;

// Note frequency and filter coefficient tool.
extern double NoteOffset;
extern double NoteFrequency;
extern double FilterQ;
extern double FilterBoostDb;
extern const char* const NoteNames[48];
double GetNoteFrequency();
void PrintBiquadCoefficients();

// Appends one line to the console's log; moves the view to the end while
// "scroll" is checked. Safe to call before the console exists (the line is lost).
void PrintToConsole(const QString& text);
// As PrintToConsole for each line in order, in one step: a settings-memory
// dump logs 16,384 lines at once.
void PrintLinesToConsole(const QStringList& lines);
// Appends a line straight to the memo's lines: the view never moves.
void AppendDirect(const QString& text);

void ResetUnitState();

} // namespace PrintConsole
