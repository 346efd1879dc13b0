#include "platform/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace WindowPlacement {
namespace {

// The frame as the window system has it now. The widget's own figure of its
// frame can lag behind the platform window's.
QRect FrameOf(QWidget* w)
{
    if (QWindow* handle = w->windowHandle(); handle && w->isVisible()) return handle->frameGeometry();
    return w->frameGeometry();
}

enum class Direction { Beside, Below };

// The window's frame size; before the window manager has framed the window,
// its size with the frame that the anchor has, which the window will get too.
QSize FrameSizeOf(QWidget* w, QWidget* anchor)
{
    QWindow* handle = w->windowHandle();
    if (handle && w->isVisible() && !handle->frameMargins().isNull()) return handle->frameGeometry().size();
    QMargins margins;
    if (QWindow* a = anchor->windowHandle(); a && anchor->isVisible()) margins = a->frameMargins();
    return w->size().grownBy(margins);
}

QRect AvailableAround(QWidget* anchor, const QRect& frame)
{
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = anchor->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : frame;
}

// `from`, moved as little as a span of `length` needs to lie within [low, high);
// a span longer than that starts at `low`, so that its start is seen.
int Within(int from, int length, int low, int high)
{
    return std::max(low, std::min(from, high - length));
}

// Where the window's frame goes: on the preferred side of the anchor, else on
// the other, else moved in from the preferred side; always on the anchor's screen.
QRect TargetFrame(QWidget* window, QWidget* anchor, Direction direction, QWidget* clearOf)
{
    const QRect a = FrameOf(anchor);
    const QSize size = FrameSizeOf(window, anchor);
    const QRect screen = AvailableAround(anchor, a);
    QRect preferred, other;
    if (direction == Direction::Beside) {
        const int top = Within(a.top(), size.height(), screen.top(), screen.bottom() + 1);
        preferred = QRect(QPoint(a.right() + 1, top), size);
        other = QRect(QPoint(a.left() - size.width(), top), size);
    } else {
        const int left = Within(a.left(), size.width(), screen.left(), screen.right() + 1);
        preferred = QRect(QPoint(left, a.bottom() + 1), size);
        other = QRect(QPoint(left, a.top() - size.height()), size);
    }
    const QRect keepClear = clearOf && clearOf->isVisible() ? FrameOf(clearOf) : QRect();
    for (const QRect& r : {preferred, other})
        if (screen.contains(r) && !r.intersects(keepClear)) return r;
    if (direction == Direction::Beside)
        preferred.moveLeft(Within(preferred.left(), size.width(), screen.left(), screen.right() + 1));
    else
        preferred.moveTop(Within(preferred.top(), size.height(), screen.top(), screen.bottom() + 1));
    return preferred;
}

bool OnScreen(QWidget* w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

// QWidget::move places a shown window by its frame. (QWindow's own frame
// placement is lost under some window managers when the asked frame position
// equals the window's present inner position.)
void MoveFrameTo(QWidget* w, QPoint framePosition)
{
    if (!OnScreen(w) || FrameOf(w).topLeft() != framePosition) w->move(framePosition);
}

// Holds one window's place until its frame is known and its geometry has
// settled. A size set before the frame existed (the panel is sized once it
// has built its rows) reaches the window manager with the frameless place
// and can arrive after the window is first on the screen; so every change of
// geometry puts the frame back, until the geometry has been quiet for a
// moment. When the anchor is itself waiting for its place, the window waits
// for it too. Then the hold ends, so that the user may move either window.
class Pending final : public QObject {
public:
    Pending(QWidget* window, QWidget* anchor, Direction direction, QWidget* clearOf)
        : QObject(window), m_window(window), m_anchor(anchor), m_clearOf(clearOf), m_direction(direction)
    {
        setObjectName(Name);
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(QuietMs);
        connect(&m_quiet, &QTimer::timeout, this, [this] {
            place();
            if (!m_anchorPending) finish();
        });
        window->installEventFilter(this);
        watchHandle();
        if (Pending* before = of(anchor)) {
            m_anchorPending = true;
            connect(before, &QObject::destroyed, this, [this] {
                m_anchorPending = false;
                geometryChanged();
            });
        }
        place();
        geometryChanged();
    }

    static Pending* of(QWidget* w)
    {
        return w ? w->findChild<Pending*>(Name, Qt::FindDirectChildrenOnly) : nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Show) watchHandle();
            else if (event->type() == QEvent::Hide) finish();
        } else if (watched == m_handle) {
            const QEvent::Type t = event->type();
            if (t == QEvent::Expose || t == QEvent::Move || t == QEvent::Resize) geometryChanged();
        }
        return false;
    }

private:
    void watchHandle()
    {
        QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
        if (!handle || handle == m_handle) return;
        if (m_handle) m_handle->removeEventFilter(this);
        m_handle = handle;
        handle->installEventFilter(this);
    }
    void geometryChanged()
    {
        if (m_done || !m_window || !OnScreen(m_window)) return;
        place();
        m_quiet.start();
    }
    void place()
    {
        if (m_window && m_anchor) MoveFrameTo(m_window, TargetFrame(m_window, m_anchor, m_direction, m_clearOf).topLeft());
    }
    void finish()
    {
        if (m_done) return;
        m_done = true;
        m_quiet.stop();
        // No longer found as pending; gone once the event that ended it is done.
        setObjectName(QString());
        if (m_window) m_window->removeEventFilter(this);
        if (m_handle) m_handle->removeEventFilter(this);
        deleteLater();
    }

    static constexpr const char* Name = "zelvoPendingPlacement";
    static constexpr int QuietMs = 250;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_clearOf;
    Direction m_direction;
    QPointer<QWindow> m_handle;
    QTimer m_quiet;
    bool m_anchorPending = false;
    bool m_done = false;
};

void Place(QWidget* window, QWidget* anchor, Direction direction, QWidget* clearOf)
{
    if (!window || !anchor) return;
    delete Pending::of(window);
    new Pending(window, anchor, direction, clearOf);
}

} // namespace

void PlaceBeside(QWidget* window, QWidget* anchor, QWidget* clearOf)
{
    Place(window, anchor, Direction::Beside, clearOf);
}

void PlaceBelow(QWidget* window, QWidget* anchor)
{
    Place(window, anchor, Direction::Below, nullptr);
}

} // namespace WindowPlacement
