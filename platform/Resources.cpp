/*
 * Looks up the raw-data resources compiled in under ":/res" by their lower-cased file name, and
 * lets tests shadow or add entries in an in-memory map. Load, Exists and Names all consult the
 * overrides as well as the compiled index, and Load checks the overrides first, so an override
 * hides a compiled file of the same name.
 */
#include "platform/Resources.h"
#include "platform/Rtl.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>

namespace Resources {
namespace {

QHash<QString, QString>& index()
{
    // Built once, on first use, by walking every subfolder. QHash::insert replaces, so two files
    // whose lower-cased names match in different folders leave only the one the iterator yields
    // last.
    static QHash<QString, QString> idx = [] {
        QHash<QString, QString> h;
        QDirIterator it(QStringLiteral(":/res"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            h.insert(it.fileName().toLower(), path);
        }
        return h;
    }();
    return idx;
}

QHash<QString, QByteArray>& overrides()
{
    static QHash<QString, QByteArray> o;
    return o;
}

} // namespace

QByteArray Load(const QString& name)
{
    const QString key = name.toLower();
    if (auto it = overrides().constFind(key); it != overrides().constEnd()) return *it;
    const auto it = index().constFind(key);
    if (it == index().constEnd())
        throw Rtl::Exception(QStringLiteral("Resource %1 not found").arg(name));
    QFile f(*it);
    if (!f.open(QIODevice::ReadOnly))
        throw Rtl::Exception(QStringLiteral("Resource %1 not found").arg(name));
    return f.readAll();
}

bool Exists(const QString& name)
{
    const QString key = name.toLower();
    return overrides().contains(key) || index().contains(key);
}

QStringList Names()
{
    // The keys are already lower-cased, so an override that shadows a compiled resource is not
    // listed twice.
    QStringList n = index().keys();
    for (auto it = overrides().constBegin(); it != overrides().constEnd(); ++it)
        if (!n.contains(it.key())) n << it.key();
    n.sort();
    return n;
}

void SetOverride(const QString& name, const QByteArray& data) { overrides().insert(name.toLower(), data); }
void ClearOverrides() { overrides().clear(); }

} // namespace Resources
