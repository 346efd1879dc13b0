/*
 * Converts between text and numbers with fixed failure texts, raising Rtl::Exception when the
 * input does not fit. StrToInt and StrToFloat check the text; IntToHex and HexToBin convert hex in
 * both directions. FloatToStr writes with the system locale's decimal separator, and StrToFloat
 * tries that locale first.
 */
#include "platform/Rtl.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace Rtl {

qint32 StrToInt(const QString& text)
{
    const auto fail = [&]() -> qint32 {
        throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };
    QString s = text;
    // Leading blanks are tolerated, but nothing after the number.
    int i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' ')) ++i;
    s = s.mid(i);
    if (s.isEmpty()) return fail();
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) { base = 16; s = s.mid(1); }
    else if (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X"))) { base = 16; s = s.mid(2); }
    if (s.isEmpty()) return fail();
    qint64 value = 0;
    for (QChar c : s) {
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f')) d = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F')) d = c.unicode() - 'A' + 10;
        else return fail();
        value = value * base + d;
        // Decimal magnitude is checked against the signed limits on each digit: "-2147483648"
        // passes because a negative number's limit is one higher, while "2147483648" fails.
        if (base == 10 && value > (negative ? 2147483648LL : 2147483647LL)) return fail();
        if (base == 16 && value > 0xFFFFFFFFLL) return fail();
    }
    // Up to eight hex digits are accepted and wrapped into the signed range: "$FFFFFFFF" gives -1,
    // and "-$FFFFFFFF" gives 1.
    if (base == 16) return static_cast<qint32>(static_cast<quint32>(value)) * (negative ? -1 : 1);
    return static_cast<qint32>(negative ? -value : value);
}

double StrToFloat(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double v = QLocale::system().toDouble(trimmed, &ok);
    // The C locale fallback accepts "1.5" where the system separator is a comma.
    if (!ok) v = QLocale::c().toDouble(trimmed, &ok);
    // Infinities and NaN are refused even when a locale parses them.
    if (!ok || trimmed.isEmpty() || !std::isfinite(v))
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

void ListIndexError(qint64 index)
{
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

const QString& ListItem(const QStringList& list, qint64 index)
{
    if (index < 0 || index >= list.size()) ListIndexError(index);
    return list.at(static_cast<int>(index));
}

QString IntToHex(quint64 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

static int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

int HexToBin(const QString& hex, quint8* out, int maxBytes)
{
    int n = 0;
    // Bytes are read only while a full pair remains, so an odd trailing character is ignored:
    // "ABC" gives the single byte 0xAB.
    for (int i = 0; n < maxBytes && i + 1 < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out[n++] = static_cast<quint8>(hi * 16 + lo);
    }
    return n;
}

QString FloatToStr(double value)
{
    QString s = QString::number(value, 'g', 15);
    // QString::number writes an exponent such as "1e+20", which becomes "1E+20".
    if (s.contains(QLatin1Char('e'))) s = s.toUpper();
    const QString sep = QLocale::system().decimalPoint();
    if (sep != QLatin1String(".")) s.replace(QLatin1Char('.'), sep);
    return s;
}

} // namespace Rtl
