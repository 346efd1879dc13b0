#include "platform/ToggleSwitch.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::switched);
}

QSize ToggleSwitch::sizeHint() const { return {48, 22}; }

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = r.height() / 2;
    const QPalette pal = palette();
    QColor track = isChecked() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    QColor knob = m_knobColor.isValid() ? m_knobColor : pal.color(QPalette::Base);
    if (!isEnabled()) {
        track.setAlphaF(0.4);
        knob.setAlphaF(0.7);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(r, radius, radius);
    const qreal d = r.height() - 4;
    const qreal x = isChecked() ? r.right() - d - 2 : r.left() + 2;
    p.setBrush(knob);
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}
