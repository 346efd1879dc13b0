#pragma once
// Named raw-data resources compiled into the program. Names are matched
// ignoring letter case, as the catalogue's naming rule produces mixed case.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Resources {

// Raises Rtl::Exception("Resource NAME not found") when there is none.
QByteArray Load(const QString& name);
bool Exists(const QString& name);
QStringList Names();

// Tests: a resource that shadows (or adds to) the compiled-in ones; an empty
// name list clears them all.
void SetOverride(const QString& name, const QByteArray& data);
void ClearOverrides();

} // namespace Resources
