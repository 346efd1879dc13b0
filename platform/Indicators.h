#pragma once
// The marks that show a control's state (check boxes, radio buttons, the
// on/off switch) are drawn in the look's text colour, so that they read in
// every look, dark ones included, and not in the faint frame colours of the
// base style. So is the keyboard focus on a list's current row.
#include <QColor>
#include <QProxyStyle>

namespace Indicators {

// The contrast ratio of two colours, 1 to 21, by their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);
// `ink` moved towards `ground` to look disabled, but no further than keeps
// it readable on that ground.
QColor Dimmed(const QColor& ink, const QColor& ground);

// The look's base style with our own check box and radio button marks and
// the focus mark of a list's current row.
class Style : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace Indicators
