/*
 * Draws the check box and radio button marks and the focus ring of an item view's current row in
 * palette text or highlight colours, and leaves every other primitive to the base style. A
 * disabled mark's colour is mixed towards the window colour step by step, with contrast measured
 * by relative luminance, and the search stops before the ratio falls under a fixed floor. Colours
 * are always read from the Active palette group, so a mark looks the same whether or not its
 * window is active.
 */
#include "platform/Indicators.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <cmath>

namespace Indicators {
namespace {

// What a disabled mark keeps of the contrast: still well above the 3:1 at
// which a mark can be told from its ground.
constexpr double DisabledContrast = 3.6;

// Turns a 0–1 colour component into linear light, for example 0.5 gives ((0.5 + 0.055) /
// 1.055)^2.4, about 0.214.
double Channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double Luminance(const QColor& c)
{
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

QColor Mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 on both sides bounds the ratio: white on black gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Dimmed(const QColor& ink, const QColor& ground)
{
    QColor best = ink;
    // Black ink on a white ground at t = 0.45 is a grey of 0.45 with luminance about 0.17 and
    // contrast about 4.8, so that mix is still kept.
    for (double t = 0.05; t <= 0.5; t += 0.05) {
        const QColor c = Mix(ink, ground, t);
        // The search stops at the first mix below the floor, even if a later one would pass. When
        // the 5% mix already fails, the ink comes back unchanged.
        if (ContrastRatio(c, ground) < DisabledContrast) break;
        best = c;
    }
    return best;
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const
{
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractItemView*>(widget)) {
        // The current row of a list that has the keyboard focus: a ring just
        // inside the row, in the colour that reads on the row's ground (the
        // selection's text colour on a selected row, the highlight on any
        // other), so that the key about to be pressed lands where it is seen.
        const bool selected = option->state & State_Selected;
        const QColor ink = option->palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Highlight);
        painter->save();
        // Antialiasing is off so that the 1-pixel ring lands on whole pixels.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(ink, 1));
        painter->setBrush(Qt::NoBrush);
        // A 1-pixel outline covers one pixel more than the rectangle's width. Shrinking by 1 on
        // the left and top and by 2 on the right and bottom puts the ring one pixel inside every
        // edge.
        painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
        painter->restore();
        return;
    }
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette& pal = option->palette;
    const QColor ground = pal.color(QPalette::Active, QPalette::Base);
    QColor ink = pal.color(QPalette::Active, QPalette::WindowText);
    // The disabled ink is measured against the window colour the mark stands on, not against the
    // box's own fill.
    if (!(option->state & State_Enabled)) ink = Dimmed(ink, pal.color(QPalette::Active, QPalette::Window));
    // The side is one pixel less for the same reason as the outline above. For example, a 16×20
    // rect gives side 15, with the box left-aligned at y + (20 − 1 − 15) / 2 = y + 2.
    const int side = std::min(option->rect.width(), option->rect.height()) - 1;
    const QRect box(option->rect.x(), option->rect.y() + (option->rect.height() - 1 - side) / 2, side, side);

    painter->save();
    if (element == PE_IndicatorCheckBox) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(ink, 1));
        painter->setBrush(ground);
        painter->drawRect(box);
        painter->setRenderHint(QPainter::Antialiasing, true);
        // For side 15, the tick area is 9.5 pixels across, starting 3 pixels in.
        const QRectF in = QRectF(box).adjusted(3, 3, -2.5, -2.5);
        if (option->state & State_On) {
            QPainterPath tick;
            tick.moveTo(in.left(), in.center().y());
            // The tick runs from the middle left down to 40% across the bottom, then up to the top
            // right.
            tick.lineTo(in.left() + in.width() * 0.4, in.bottom());
            tick.lineTo(in.right(), in.top());
            painter->setPen(QPen(ink, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else if (option->state & State_NoChange) {
            // The partial state is a 2-pixel bar across the middle instead of a tick.
            painter->fillRect(QRectF(in.left(), in.center().y() - 1, in.width(), 2), ink);
        }
    } else {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(ink, 1.5));
        painter->setBrush(ground);
        // The half-pixel inset keeps the 1.5-pixel stroke inside the box.
        painter->drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        if (option->state & State_On) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(ink);
            // With side 15, the inner dot is 8 pixels across.
            painter->drawEllipse(QRectF(box).adjusted(3.5, 3.5, -3.5, -3.5));
        }
    }
    painter->restore();
}

} // namespace Indicators
