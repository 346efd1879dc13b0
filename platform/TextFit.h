#pragma once
// Room for texts in the desktop's font. The windows keep their designed
// places and sizes, but a control without a designed font takes the
// desktop's, which can be larger than the design's (10 or 12 points where the
// design counts with about 9): such a control, and where need be its window,
// grows until its text shows whole.
#include <QSize>

class QWidget;

namespace TextFit {

// The room a push button's text keeps from the button's edges on each side,
// within what its style gives the text: a text that reaches the edges looks
// cut off, though it is whole.
inline constexpr int ButtonTextMargin = 3;

// How much wider and taller a label, push button, check box or radio button
// must be for its text to show whole (a push button's with its margin), as
// its style lays the text out; zero where it does.
QSize Shortfall(const QWidget* control);

} // namespace TextFit
