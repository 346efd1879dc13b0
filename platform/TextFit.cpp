/*
 * Measures how far a control's text overflows the area that its style gives it. The widths and
 * heights come from the control's own font.
 */
#include "platform/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>

namespace TextFit {
QSize Shortfall(const QWidget* control)
{
    QString text;
    QRect room;
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        text = label->text();
        room = label->contentsRect();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        text = button->text();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        // The room is the style's content rectangle for that kind of button, so the indicator of a
        // check box or radio button is not counted as space for the text.
        const QStyle::SubElement element = qobject_cast<const QCheckBox*>(control)      ? QStyle::SE_CheckBoxContents
                                           : qobject_cast<const QRadioButton*>(control) ? QStyle::SE_RadioButtonContents
                                                                                       : QStyle::SE_PushButtonContents;
        room = control->style()->subElementRect(element, &option, control);
    }
    // A control of another type, or one with no text, has no shortfall.
    if (text.isEmpty()) return {};
    const QFontMetrics metrics(control->font());
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    // The margin is added on both sides: text 80 pixels wide needs 86.
    if (qobject_cast<const QPushButton*>(control)) width += 2 * ButtonTextMargin;
    // n lines need n-1 line spacings plus one font height: three lines with a spacing of 15 and a
    // height of 14 need 44.
    const int height = int(lines.size() - 1) * metrics.lineSpacing() + metrics.height();
    return {std::max(0, width - room.width()), std::max(0, height - room.height())};
}

} // namespace TextFit
