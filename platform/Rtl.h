#pragma once
// Failures of the editor's run-time helpers (conversions, lists), with their
// fixed texts. They end the current action; the guard shows the text.
#include <QString>
#include <QByteArray>
#include <exception>

namespace Rtl {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& message() const { return m_message; }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Ends the current action without a message: the user has already said what
// is to happen instead (closing the editor during a wait, for one). The guard
// shows nothing for it.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// "'%s' is not a valid integer value": decimal, optional sign, "$" or "0x" hex prefix.
qint32 StrToInt(const QString& text);
// "'%s' is not a valid floating point value", with the process's decimal separator.
double StrToFloat(const QString& text);
// "List index out of bounds (%d)".
[[noreturn]] void ListIndexError(qint64 index);
// Line `index` of a list, raising the list's index failure when it does not exist.
const QString& ListItem(const QStringList& list, qint64 index);

// Upper-case hex text of a value, zero-padded to `digits`.
QString IntToHex(quint64 value, int digits);
// Hex text converted into bytes, two characters per byte, either case, stopping at
// the first character that is not a hex digit and after at most `maxBytes` bytes.
// Returns the number of bytes written into `out`.
int HexToBin(const QString& hex, quint8* out, int maxBytes);

// Numbers in the general float format: up to 15 significant digits, no
// trailing zeros, the process's decimal separator.
QString FloatToStr(double value);

} // namespace Rtl
