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
    // colour on the base.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    auto role = [&](QPalette::ColorRole r) { return pal.color(QPalette::Active, r); };
    const QColor window = role(QPalette::Window);
    QColor outline = role(QPalette::WindowText);
    const QColor track = isChecked() ? role(QPalette::Highlight) : role(QPalette::Base);
    QColor knob = isChecked() ? role(QPalette::HighlightedText) : role(QPalette::WindowText);
    if (!isEnabled()) {
        outline = Indicators::Dimmed(outline, window);
        knob = Indicators::Dimmed(knob, track);
    }
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = r.height() / 2;
    p.setPen(QPen(outline, 1.5));
    p.setBrush(track);
    p.drawRoundedRect(r, radius, radius);
    const qreal d = r.height() - 6;
    const qreal x = isChecked() ? r.right() - d - 3 : r.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    p.drawEllipse(QRectF(x, r.top() + 3, d, d));
}
