/*
 * Builds the catalogue's address table from embedded resources. Each line of the effect list after
 * the first names an algorithm; that name becomes a resource name, the resource's hex text is
 * decoded into a program, and big-endian 16-bit words from byte 3 on become that id's addresses.
 */
#include "tools/pedal-emulator/Catalogue.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace pedal {
namespace {

QByteArray Resource(const QString& name)
{
    // The embedded files bear lower-case names; the names the catalogue's
    // rule makes have capitals.
    QFile f(QStringLiteral(":/res/") + name.toLower());
    // A missing resource yields an empty array, which the caller then skips as too short.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

std::map<int, Addresses> CatalogueAddresses()
{
    std::map<int, Addresses> catalogue;
    const QStringList lines = QString::fromLatin1(Resource(QStringLiteral("effect_list"))).split(QStringLiteral("\r\n"));
    for (int id = 1; id < lines.size(); ++id) {
        // Everything after the first colon is the name, including any further colons.
        QString name = lines[id].section(QLatin1Char(':'), 1);
        name.replace(QLatin1Char(' '), QLatin1Char('_'))
            .replace(QLatin1Char('-'), QLatin1Char('_'))
            .replace(QLatin1Char('+'), QStringLiteral("plus"))
            .replace(QLatin1Char('X'), QStringLiteral("mult"));
        const QByteArray program = QByteArray::fromHex(Resource(name).trimmed());
        if (program.size() < 35) continue;
        Addresses& a = catalogue[id];
        // Bytes 3 and 4 holding 0x01 and 0x2C give the first address 0x012C.
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = static_cast<uint16_t>(static_cast<uint8_t>(program[int(3 + 2 * i)]) << 8 |
                                         static_cast<uint8_t>(program[int(4 + 2 * i)]));
    }
    return catalogue;
}

} // namespace pedal
