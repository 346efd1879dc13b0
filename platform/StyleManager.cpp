#include "platform/StyleManager.h"

#include "platform/Indicators.h"
#include "platform/Resources.h"

#include <QApplication>
#include <QMetaEnum>
#include <QPalette>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

namespace StyleManager {
namespace {

QString g_current;
bool g_saved = false;
bool g_fusion = false;
QPalette g_ownPalette;
QString g_ownStyle;

// Lines of the look's leading comment such as
//   @palette Window=#f3f4f6 WindowText=#1f2328 ...
//   @palette-disabled Text=#9aa0a6 ...
// set those roles of the palette, for every colour group or for the
// disabled group only.
QPalette paletteOf(const QString& sheet, QPalette pal)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    static const QRegularExpression line(QStringLiteral("@palette(-disabled)?((?:[ \\t]+\\w+=#[0-9A-Fa-f]{6})+)"));
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(#[0-9A-Fa-f]{6})"));
    for (auto it = line.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool disabledOnly = !m.captured(1).isEmpty();
        for (auto p = pair.globalMatch(m.captured(2)); p.hasNext();) {
            const QRegularExpressionMatch kv = p.next();
            bool ok = false;
            const int role = roles.keyToValue(kv.captured(1).toLatin1().constData(), &ok);
            if (!ok) continue;
            const QColor c(kv.captured(2));
            if (disabledOnly) {
                pal.setColor(QPalette::Disabled, static_cast<QPalette::ColorRole>(role), c);
            } else {
                for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    pal.setColor(g, static_cast<QPalette::ColorRole>(role), c);
            }
        }
    }
    return pal;
}

// The application palette reaches the windows that have been shown through
// their native window; a window not shown yet (the console, the panel) is
// told directly, so it does not keep the previous look's colours.
void SetPalette(const QPalette& pal)
{
    QApplication::setPalette(pal);
    QEvent changed(QEvent::ApplicationPaletteChange);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->windowHandle()) QCoreApplication::sendEvent(w, &changed);
}

} // namespace

bool ApplyStyleResource(const QString& name)
{
    if (!Resources::Exists(name)) return false;
    const QString sheet = QString::fromUtf8(Resources::Load(name));
    if (!g_saved) {
        g_ownPalette = QApplication::palette();
        g_ownStyle = QApplication::style()->name();
        g_saved = true;
    }
    // Every look builds on the same base style, so it looks alike on every
    // desktop whatever style the desktop would pick; its state marks are our
    // own, drawn to read in every look.
    if (!g_fusion) {
        QApplication::setStyle(new Indicators::Style(QStyleFactory::create(QStringLiteral("Fusion"))));
        g_fusion = true;
    }
    SetPalette(paletteOf(sheet, QApplication::style()->standardPalette()));
    qApp->setStyleSheet(sheet);
    g_current = name;
    return true;
}

QString CurrentStyle()
{
    return g_current;
}

void Reset()
{
    qApp->setStyleSheet(QString());
    if (g_saved) {
        if (g_fusion) QApplication::setStyle(QStyleFactory::create(g_ownStyle));
        g_fusion = false;
        SetPalette(g_ownPalette);
    }
    g_current.clear();
}

} // namespace StyleManager
