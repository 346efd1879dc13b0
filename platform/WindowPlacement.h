#pragma once
// Places a window by its frame beside another window's frame, wholly on the
// screen that holds the other window. A window manager gives a window its
// frame (title bar and border) only once the window is shown, and on a busy
// desktop long after; a place set before that counts with the frame the other
// window has, and the place is set again, by frame, once the frame is known
// (however late) and the window's geometry has settled.
#include <QPoint>

class QWidget;

namespace WindowPlacement {

// The window's frame to the right of the anchor's frame, touching it, the two
// frames' tops level. Where the screen has no room to the right, it goes to
// the left of the anchor; where there is none there either, it is moved in
// from the right until it lies on the screen. A side has room only where the
// window leaves `clearOf` uncovered too (the window the anchor itself stands
// beside, so that a row of windows grows away from it). The top is moved up
// as far as the window needs to end on the screen.
void PlaceBeside(QWidget* window, QWidget* anchor, QWidget* clearOf = nullptr);

// The window's frame under the anchor's frame, touching it, left edges level;
// above the anchor where the screen has no room below; else moved in from
// below. The left edge is moved in as far as the window needs to lie on the
// screen.
void PlaceBelow(QWidget* window, QWidget* anchor);

// The window's frame at `at` from the top-left corner of the screen that
// holds the anchor, moved left and up as far as the window needs to lie
// wholly on that screen's free area. Where it then covers the anchor, it
// goes beside the anchor at the same height if the screen has room there,
// else where it covers the anchor least.
void PlaceOnScreenOf(QWidget* window, QWidget* anchor, QPoint at);

} // namespace WindowPlacement
