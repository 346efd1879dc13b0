#pragma once
// The style manager: a look is a style sheet stored as a named resource and
// worn by every window of the program. Besides its rules a look declares the
// colours of the application palette, which the controls that paint
// themselves (the on/off switch, check marks, radio dots) draw with.
#include <QString>

namespace StyleManager {

// Applies the look of the named resource to the whole application. Returns
// false and leaves the look in use when there is no such resource.
bool ApplyStyleResource(const QString& name);
// The resource name of the look in use; empty while the framework's own
// style is worn.
QString CurrentStyle();
// Back to the framework's own style (tests).
void Reset();

} // namespace StyleManager
