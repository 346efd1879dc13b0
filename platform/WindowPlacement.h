#pragma once
// Places a window by its frame beside another window's frame. A window
// manager gives a window its frame (title bar and border) only once the
// window is shown, so a place set before that counts without a frame; the
// place is set again, by frame, once the frame is known and the window's
// geometry has settled.
class QWidget;

namespace WindowPlacement {

// The window's frame to the right of the anchor's frame, touching it, with
// the two frames' tops level.
void PlaceBeside(QWidget* window, QWidget* anchor);

} // namespace WindowPlacement
