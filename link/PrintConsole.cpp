/*
 * Runs the debug console window: a log that other code writes to through PrintToConsole, buttons
 * that send settings-memory erase and read messages to the pedal, a hidden raw send, and a hidden
 * tool that prints peaking-filter coefficients for a picked note. Each message is built as hex
 * text, turned into bytes in D2XXUnit::OutputBuffer and written with WriteFTDevice. Each command
 * here that writes first takes a Conversation::Turn, and erase and read also hold the poll so that
 * answers stay queued until they return. The picker and the filter fields store into the namespace
 * variables, which the coefficient print reads when its button is clicked.
 */
#include "link/PrintConsole.h"

#include "editor/main.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PollTimer.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/LogView.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "platform/TextFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

// While it is null the print functions return at once, so lines written then are dropped.
TformPrint* formPrint = nullptr;

namespace PrintConsole {

bool AutoScroll = false;
// Semitones from A2 at 110 Hz, set from the picker's index minus 12: index 0 (A1) gives -12.
double NoteOffset = 0.0;
double NoteFrequency = 0.0;
double FilterQ = 11.0;
double FilterBoostDb = -6.0;

// Four octaves of semitones from A1; a picker index names the same note here, so index 12 is A2,
// the 110 Hz reference.
const char* const NoteNames[48] = {
    "A1", "A#1", "B1", "C2", "C#2", "D2", "D#2", "E2", "F2", "F#2", "G2", "G#2",
    "A2", "A#2", "B2", "C3", "C#3", "D3", "D#3", "E3", "F3", "F#3", "G3", "G#3",
    "A3", "A#3", "B3", "C4", "C#4", "D4", "D#4", "E4", "F4", "F#4", "G4", "G#4",
    "A4", "A#4", "B4", "C5", "C#5", "D5", "D#5", "E5", "F5", "F#5", "G5", "G#5"};

void ResetUnitState()
{
    // AutoScroll starts false; FormCreate turns it on to match the checked scroll box.
    AutoScroll = false;
    NoteOffset = 0.0;
    NoteFrequency = 0.0;
    FilterQ = 11.0;
    FilterBoostDb = -6.0;
}

void PrintToConsole(const QString& text)
{
    if (!formPrint) return;
    formPrint->Memo1->append(text);
    if (AutoScroll) formPrint->Memo1->scrollToEnd();
}

void PrintLinesToConsole(const QStringList& lines)
{
    if (!formPrint) return;
    formPrint->Memo1->append(lines);
    if (AutoScroll) formPrint->Memo1->scrollToEnd();
}

// Unlike the two above, it never scrolls, whatever AutoScroll says.
void AppendDirect(const QString& text)
{
    if (!formPrint) return;
    formPrint->Memo1->append(text);
}

double GetNoteFrequency()
{
    // Equal temperament from 110 Hz: an offset of 12 gives 220 Hz, and -12 gives 55 Hz.
    return 110.0 * std::pow(2.0, NoteOffset / 12.0);
}

void PrintBiquadCoefficients()
{
    // Peaking EQ biquad, normalised by a0, feedback coefficients negated.
    const double A = std::pow(10.0, FilterBoostDb / 40.0);
    // Angle per sample at a 48 kHz rate: 110 Hz gives about 0.0144 radians.
    const double w0 = 2.0 * std::numbers::pi * NoteFrequency / 48000.0;
    const double alpha = std::sin(w0) / (2.0 * FilterQ);
    // Every coefficient is divided by a0, so the filter's leading feedback term is 1 and is left
    // out of the five printed.
    const double a0 = 1.0 + alpha / A;
    const std::array<double, 5> coefficients = {
        (1.0 + alpha * A) / a0,
        -2.0 * std::cos(w0) / a0,
        (1.0 - alpha * A) / a0,
        2.0 * std::cos(w0) / a0,
        (alpha / A - 1.0) / a0,
    };
    static const char* const names[5] = {"b0", "b1", "b2", "c1", "c2"};

    // Every value must fit the 32 bits printed before a line is written.
    std::array<std::int32_t, 5> fixed{};
    for (int i = 0; i < 5; ++i) {
        // Fixed point with 23 fraction bits: 1.0 becomes 8388608 (00800000 in hex), so only
        // coefficients from -256 up to just below 256 fit; a NaN or infinite result fails as well.
        const double v = std::nearbyint(coefficients[i] * 8388608.0);
        if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) {
            Dialogs::ShowMessage(QStringLiteral("The coefficient %1 (%2) does not fit the 32 bits printed; "
                                                "choose another Q or boost.")
                                     .arg(QLatin1String(names[i]), Rtl::FloatToStr(coefficients[i])));
            // One value that does not fit stops the whole print, so no partial list reaches the
            // log.
            return;
        }
        fixed[i] = static_cast<std::int32_t>(v);
    }

    // A negative boost is named as a cut of its size, so the header never carries a minus sign.
    const bool cut = FilterBoostDb < 0;
    PrintToConsole(formPrint->cmbNotePicker->currentText() + QLatin1Char('_')
                   + Rtl::FloatToStr(cut ? -FilterBoostDb : FilterBoostDb) + QStringLiteral("db_")
                   + (cut ? QStringLiteral("cut") : QStringLiteral("boost")) + QStringLiteral("_Q")
                   + Rtl::FloatToStr(FilterQ) + QStringLiteral(" : array[0..19] of string ="));
    for (int i = 0; i < 5; ++i) {
        // Read as unsigned, a negative value prints as its two's complement: -1 becomes eight F
        // digits.
        const QString digits = Rtl::IntToHex(static_cast<std::uint32_t>(fixed[i]), 8);
        QStringList parts;
        // Four quoted byte pairs, most significant first: 00800000 gives '00', '80', '00', '00'.
        for (int k = 0; k < 8; k += 2) parts << QLatin1Char('\'') + digits.mid(k, 2) + QLatin1Char('\'');
        QString line = parts.join(QStringLiteral(", "));
        // Five lines of four bytes fill the header's array[0..19]: the first line opens the
        // parenthesis, the last closes it with a semicolon, and the others end in a comma so the
        // list goes on.
        if (i == 0) line.prepend(QLatin1Char('('));
        line += i == 4 ? QStringLiteral(");") : QStringLiteral(", ");
        PrintToConsole(line);
    }
}

} // namespace PrintConsole

using namespace PrintConsole;

namespace {
QFont arial(int size)
{
    return Platform::DesignFont(QStringLiteral("Arial"), size);
}

// True only for exactly `digits` characters, each 0-9, A-F or a-f; a space, a sign or a wrong
// length fails.
bool IsHexField(const QString& text, int digits)
{
    if (text.size() != digits) return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}
} // namespace

TformPrint::TformPrint(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formPrint"));
    setWindowTitle(QStringLiteral("Debug Console"));
    // The size is fixed because every child is placed at absolute positions.
    setFixedSize(506, 676);
    move(DesignedPlace);

    Memo1 = new LogView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 61, 489, 607);
    Memo1->setCapacity(LogCapacity);

    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setGeometry(8, 5, 37, 25);
    btnClear->setFont(arial(10));

    btnScrollTop = new QPushButton(QStringLiteral("UP"), this);
    btnScrollTop->setObjectName(QStringLiteral("btnScrollTop"));
    btnScrollTop->setGeometry(53, 5, 25, 25);

    CheckBox1 = new QCheckBox(QStringLiteral("scroll"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(86, 7, 56, 25);
    // The box is checked before its handler is connected below, so no toggle fires now; FormCreate
    // sets AutoScroll to match.
    CheckBox1->setChecked(true);

    btnEraseEeprom = new QPushButton(QStringLiteral("Erase\nEEPROM"), this);
    btnEraseEeprom->setObjectName(QStringLiteral("btnEraseEeprom"));
    btnEraseEeprom->setGeometry(184, 5, 73, 32);
    btnEraseEeprom->setFont(arial(10));

    btnReadEEPROM = new QPushButton(QStringLiteral("Read\nEEPROM"), this);
    btnReadEEPROM->setObjectName(QStringLiteral("btnReadEEPROM"));
    btnReadEEPROM->setGeometry(265, 4, 62, 32);
    btnReadEEPROM->setFont(arial(10));

    Label1 = new QLabel(QStringLiteral("E2P addr"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(387, 8, 50, 17);
    Label1->setFont(arial(10));

    cmbI2Caddr = new QComboBox(this);
    cmbI2Caddr->setObjectName(QStringLiteral("cmbI2Caddr"));
    cmbI2Caddr->setGeometry(438, 4, 43, 22);
    cmbI2Caddr->setFont(arial(10));
    cmbI2Caddr->addItem(QStringLiteral("50")); // itmAddr1
    cmbI2Caddr->addItem(QStringLiteral("51")); // itmAddr2
    // "50" is preselected: with no address the erase and read messages would
    // lack their address byte.
    cmbI2Caddr->setCurrentIndex(0);

    // The raw send: the button and its two fields are hidden as designed.
    // Qt clips children to their parent, so the fields that the design puts
    // beside the button are children of the window at the same places.
    btnSend = new QPushButton(QStringLiteral("Send"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setGeometry(173, 45, 36, 22);
    edtAddress = new QLineEdit(QStringLiteral("addr"), this);
    edtAddress->setObjectName(QStringLiteral("edtAddress"));
    edtAddress->setGeometry(173 - 162, 45 - 2, 49, 24);
    edtData = new QLineEdit(QStringLiteral("data"), this);
    edtData->setObjectName(QStringLiteral("edtData"));
    edtData->setGeometry(173 - 103, 45, 80, 22);
    btnSend->hide();
    edtAddress->hide();
    edtData->hide();

    // The note tool: hidden as designed, its controls placed the same way.
    cmbNotePicker = new QComboBox(this);
    cmbNotePicker->setObjectName(QStringLiteral("cmbNotePicker"));
    cmbNotePicker->setGeometry(265, 44, 55, 22);
    edtQ = new QLineEdit(QStringLiteral("1.41"), this);
    edtQ->setObjectName(QStringLiteral("edtQ"));
    edtQ->setGeometry(265 + 63, 44 + 1, 35, 22);
    edtBoost = new QLineEdit(QStringLiteral("0"), this);
    edtBoost->setObjectName(QStringLiteral("edtBoost"));
    edtBoost->setGeometry(265 + 106, 44 + 1, 36, 22);
    btnGetNoteFrequency = new QPushButton(QStringLiteral("Calc Coeff."), this);
    btnGetNoteFrequency->setObjectName(QStringLiteral("btnGetNoteFrequency"));
    btnGetNoteFrequency->setGeometry(265 + 144, 44 + 1, 80, 22);
    cmbNotePicker->hide();
    edtQ->hide();
    edtBoost->hide();
    btnGetNoteFrequency->hide();

    Guard::Connect(btnClear, &QPushButton::clicked, this, [this] { btnClearClick(); });
    Guard::Connect(btnScrollTop, &QPushButton::clicked, this, [this] { btnScrollTopClick(); });
    Guard::Connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Change(); });
    Guard::Connect(btnEraseEeprom, &QPushButton::clicked, this, [this] { btnEraseEepromClick(); });
    Guard::Connect(btnReadEEPROM, &QPushButton::clicked, this, [this] { btnReadEEPROMClick(); });
    Guard::Connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    Guard::Connect(btnGetNoteFrequency, &QPushButton::clicked, this, [this] { btnGetNoteFrequencyClick(); });
    Guard::Connect(cmbNotePicker, &QComboBox::currentIndexChanged, this, [this] { cmbNotePickerChange(); });
    // A field's value takes effect when its editing ends (Return or leaving
    // it), not at each keystroke: "-6" is not "-" first.
    Guard::Connect(edtQ, &QLineEdit::editingFinished, this, [this] { edtQChange(); });
    Guard::Connect(edtBoost, &QLineEdit::editingFinished, this, [this] { edtBoostChange(); });

    // "UP" and "scroll" take the desktop's font, in which they can need more
    // room than designed ("scroll" showed as "scrol" at 12 points): they widen
    // as far as their texts need, the controls after them moving along.
    // "Clear", in the designed font, widens until its text keeps clear of
    // its edges.
    btnClear->resize(btnClear->size() + TextFit::Shortfall(btnClear));
    btnScrollTop->move(btnClear->geometry().right() + 9, btnScrollTop->y());
    btnScrollTop->resize(btnScrollTop->size() + TextFit::Shortfall(btnScrollTop));
    CheckBox1->move(btnScrollTop->geometry().right() + 9, CheckBox1->y());
    CheckBox1->resize(CheckBox1->size() + TextFit::Shortfall(CheckBox1));

    Guard::Run([this] { FormCreate(); });
}

void TformPrint::FormCreate()
{
    AutoScroll = true;
    // The picker's handler is already connected, so adding the first name moves its index from -1
    // to 0 and sets NoteOffset to -12 (A1, 55 Hz); the setCurrentIndex below then changes nothing.
    for (const char* name : NoteNames) cmbNotePicker->addItem(QString::fromLatin1(name));
    cmbNotePicker->setCurrentIndex(0);
}

void TformPrint::btnClearClick()
{
    Memo1->clear();
}

void TformPrint::CheckBox1Change()
{
    AutoScroll = CheckBox1->isChecked();
}

void TformPrint::btnScrollTopClick()
{
    Memo1->scrollToTop();
}

void TformPrint::btnEraseEepromClick()
{
    const Conversation::Turn turn(QStringLiteral("Erase (console)"));
    if (!turn) return;
    // Declared after the turn, so it is destroyed first: the poll may start again while the turn
    // still holds, and only then does the conversation end.
    const PollHold held(formMain->Timer_USB_read);
    EraseEEPROM(cmbI2Caddr->currentText());
}

void TformPrint::btnSendClick()
{
    const Conversation::Turn turn(QStringLiteral("Send (console)"));
    if (!turn) return;
    // Only whole fields go out: every one of the 7 bytes written must come
    // from what was typed.
    const QString address = edtAddress->text();
    const QString data = edtData->text();
    if (!IsHexField(address, 4) || !IsHexField(data, 8)) {
        Dialogs::ShowMessage(QStringLiteral("Nothing sent: the address must be 4 hexadecimal digits and the data 8 "
                                            "hexadecimal digits (for example 1234 and 00800000)."));
        return;
    }
    // Seven bytes: 01, two address bytes and four data bytes; 1234 and 00800000 give 01 12 34 00
    // 80 00 00.
    const QString message = QStringLiteral("01") + address + data;
    PrintToConsole(message);
    Rtl::HexToBin(message, D2XXUnit::OutputBuffer, 7);
    D2XXUnit::WriteFTDevice(7);
}

void TformPrint::btnReadEEPROMClick()
{
    const Conversation::Turn turn(QStringLiteral("Read (console)"));
    if (!turn) return;
    const PollHold held(formMain->Timer_USB_read);
    ReadEEPROM(cmbI2Caddr->currentText());
}

void TformPrint::EraseEEPROM(const QString& address)
{
    // With address 50 the text is 0B50000000, so count is 5; the count follows the text's length
    // rather than a fixed size.
    const QString message = QStringLiteral("0B") + address + QStringLiteral("00") + QStringLiteral("0000");
    const auto count = static_cast<int>(message.size() / 2);
    PrintToConsole(QStringLiteral("erase message: ") + message);
    Rtl::HexToBin(message, D2XXUnit::OutputBuffer, count);
    // Whatever still waits in the bridge's transmit queue is dropped before the erase goes out.
    D2XXUnit::PurgeFTTransmit();
    D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(count));
    // The pause lets window events through and stops early once the link has ended.
    Platform::Pause(100, Communication::LinkEnded);
}

void TformPrint::ReadEEPROM(const QString& address)
{
    // With address 50 this is 0C5000000000, six bytes.
    const QString message = QStringLiteral("0C") + address + QStringLiteral("0000") + QStringLiteral("0000");
    const auto count = static_cast<int>(message.size() / 2);
    PrintToConsole(message);
    Rtl::HexToBin(message, D2XXUnit::OutputBuffer, count);
    // The dump (16385 bytes, about 1.4 s on the line) waits in the bridge's
    // receive queue for the poll. A close or Unlink ends the pause.
    D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(count));
    // The wait outlasts the dump's time on the line; the caller's poll hold keeps the dump queued
    // until the command returns.
    Platform::Pause(4000, Communication::LinkEnded);
}
void TformPrint::btnGetNoteFrequencyClick()
{
    // Taken from the note picked at the click, with the Q and boost last accepted from their
    // fields.
    NoteFrequency = GetNoteFrequency();
    PrintBiquadCoefficients();
}

void TformPrint::cmbNotePickerChange()
{
    // Index 12 (A2) gives 0; index 47 (G#5) gives 35, about 830.6 Hz.
    NoteOffset = cmbNotePicker->currentIndex() - 12;
}

void TformPrint::edtQChange()
{
    const double q = Rtl::StrToFloat(edtQ->text());
    // A Q of 0 divides by zero and a negative one gives no filter at all.
    if (!(q > 0)) {
        Dialogs::ShowMessage(QStringLiteral("Q must be above 0; it stays %1.").arg(Rtl::FloatToStr(FilterQ)));
        return;
    }
    FilterQ = q;
    PrintToConsole(QStringLiteral("Q: ") + Rtl::FloatToStr(FilterQ));
}

void TformPrint::edtBoostChange()
{
    // Any number is taken, negative for a cut; it reaches the coefficients only at the next Calc
    // Coeff. click.
    FilterBoostDb = Rtl::StrToFloat(edtBoost->text());
    PrintToConsole(QStringLiteral("boost: ") + Rtl::FloatToStr(FilterBoostDb));
}
