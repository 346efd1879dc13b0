#include "platform/ToggleSwitch.h"

#include "platform/Indicators.h"

#include <QKeyEvent>
#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::switched);
}

QSize ToggleSwitch::sizeHint() const { return {48, 22}; }

QRectF ToggleSwitch::track() const { return QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5); }

void ToggleSwitch::keyPressEvent(QKeyEvent* event)
{
    // The base button hands the focus to the neighbouring control on an
    // arrow key, where the next press would change a value the user never
    // looked at (a slider moves on its arrow keys). A switch has no use for
    // them, so they stay here and do nothing.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: event->accept(); return;
    default: QAbstractButton::keyPressEvent(event);
    }
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    // Drawn from the look's palette in pairs that read on each other: the
    // outline in the text colour on the window; on, the knob in the
    // highlighted-text colour on the highlight; off, the knob in the text
    // colour on the base. The keyboard focus is a ring in the highlight
    // colour on the window around the track, which keeps room for it, so
    // that Space is never pressed on a switch that does not show it has it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    auto role = [&](QPalette::ColorRole r) { return pal.color(QPalette::Active, r); };
    const QColor window = role(QPalette::Window);
    QColor outline = role(QPalette::WindowText);
    const QColor fill = isChecked() ? role(QPalette::Highlight) : role(QPalette::Base);
    QColor knob = isChecked() ? role(QPalette::HighlightedText) : role(QPalette::WindowText);
    if (!isEnabled()) {
        outline = Indicators::Dimmed(outline, window);
        knob = Indicators::Dimmed(knob, fill);
    }
    const QRectF ring = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (hasFocus()) {
        p.setPen(QPen(role(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    const QRectF r = track();
    const qreal radius = r.height() / 2;
    p.setPen(QPen(outline, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    const qreal inset = 2.5;
    const qreal d = r.height() - 2 * inset;
    const qreal x = isChecked() ? r.right() - d - inset : r.left() + inset;
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(QRectF(x, r.top() + inset, d, d));
}
