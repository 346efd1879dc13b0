#include "platform/WindowPlacement.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace WindowPlacement {
namespace {

// ---------------------------------------------------------------- frames on X11
//
// An X11 window manager that says it does (_NET_SUPPORTED) tells each window
// its frame in the window's _NET_FRAME_EXTENTS property, once it has framed
// it. That property is the one sure word: Qt's own figure of a frame is taken
// at moments of its choosing and can be the frameless one (or one measured
// while the frame was still being built) for a while after the frame exists.

xcb_connection_t* X11()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property; empty when it has none.
std::vector<std::uint32_t> Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, property, type, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                         &std::free);
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// What this X server says about frames, asked once per placement.
struct X11Frames {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    // A window manager runs (its check window answers for it) and tells frames.
    bool told = false;

    static X11Frames Ask()
    {
        X11Frames x;
        x.connection = X11();
        if (!x.connection) return x;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.connection)).data;
        if (!screen) return x;
        x.frameExtents = Atom(x.connection, "_NET_FRAME_EXTENTS");
        const xcb_atom_t check = Atom(x.connection, "_NET_SUPPORTING_WM_CHECK");
        const auto checkWindow = Property(x.connection, screen->root, check, XCB_ATOM_WINDOW);
        // A window manager that has gone leaves its properties on the root
        // window; its check window goes with it.
        if (checkWindow.empty() || Property(x.connection, checkWindow[0], check, XCB_ATOM_WINDOW) != checkWindow)
            return x;
        const auto supported = Property(x.connection, screen->root, Atom(x.connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
        x.told = std::find(supported.begin(), supported.end(), x.frameExtents) != supported.end();
        return x;
    }

    // The frame the window manager has given the window, in the widget's
    // units; none while it has given none.
    std::optional<QMargins> FrameOf(QWidget* w) const
    {
        const WId id = w->internalWinId();
        if (!told || !id) return std::nullopt;
        const auto e = Property(connection, xcb_window_t(id), frameExtents, XCB_ATOM_CARDINAL);
        if (e.size() != 4) return std::nullopt;
        const qreal ratio = w->devicePixelRatioF();
        const auto logical = [ratio](std::uint32_t v) { return qRound(v / ratio); };
        // left, right, top, bottom
        return QMargins(logical(e[0]), logical(e[2]), logical(e[1]), logical(e[3]));
    }
};

// ---------------------------------------------------------------- where frames go

enum class Direction { Beside, Below, At };

// A window's frame as far as it is known: `known` once the window system
// has framed the window (or frames nothing).
struct Frame {
    QMargins margins;
    bool known = false;
};

Frame MarginsOf(QWidget* w, const X11Frames& x)
{
    if (x.told) {
        const std::optional<QMargins> m = x.FrameOf(w);
        return {m.value_or(QMargins()), m.has_value()};
    }
    // No window manager that tells: the platform's own figure, which is all
    // there is (and no frame at all where no window manager runs).
    QWindow* handle = w->windowHandle();
    if (handle && w->isVisible()) return {handle->frameMargins(), true};
    return {};
}

QRect ClientOf(QWidget* w)
{
    if (QWindow* handle = w->windowHandle(); handle && w->isVisible()) return handle->geometry();
    return w->geometry();
}

// The screen that holds most of the anchor's frame.
QScreen* ScreenAround(QWidget* anchor, const QRect& frame)
{
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = anchor->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// `from`, moved as little as a span of `length` needs to lie within [low, high);
// a span longer than that starts at `low`, so that its start is seen.
int Within(int from, int length, int low, int high)
{
    return std::max(low, std::min(from, high - length));
}

bool OnScreen(QWidget* w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

// Holds one window's place until its frame is known and its geometry has
// settled. The window manager frames a window a moment after it is shown, or
// much later on a busy desktop, and a window placed before that counts
// without a frame; so the place is set again by frame whenever the frame or
// the geometry changes (the panel is sized once it has built its rows, and
// that size can reach the window manager after the window is on the screen),
// and the hold ends once the frame is known and the geometry has been quiet
// for a moment. A window manager that says it tells frames may never tell
// this one's: the wait for the frame is bounded, after which the window keeps
// the frame it was counted with. When the anchor is itself waiting for its
// place, the window waits for it too. Then the hold ends, so that the user
// may move either window.
class Pending final : public QObject, public QAbstractNativeEventFilter {
public:
    Pending(QWidget* window, QWidget* anchor, Direction direction, QWidget* clearOf, QPoint at)
        : QObject(window), m_window(window), m_anchor(anchor), m_clearOf(clearOf), m_direction(direction), m_at(at),
          m_x11(X11Frames::Ask())
    {
        setObjectName(Name);
        m_quiet.setSingleShot(true);
        m_quiet.setInterval(QuietMs);
        connect(&m_quiet, &QTimer::timeout, this, [this] {
            place();
            if (!m_anchorPending && frameSettled()) finish();
        });
        m_frameWait.setSingleShot(true);
        m_frameWait.setInterval(FrameWaitMs);
        connect(&m_frameWait, &QTimer::timeout, this, [this] {
            m_frameWaitOver = true;
            geometryChanged();
        });
        window->installEventFilter(this);
        if (m_x11.told) QCoreApplication::instance()->installNativeEventFilter(this);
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
    ~Pending() override
    {
        if (m_x11.told && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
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

    // The window manager has framed the window, or changed its frame. This
    // runs before the toolkit has seen the change: the place is set once the
    // event has been handled.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (m_done || !m_window || eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->atom == m_x11.frameExtents && property->window == xcb_window_t(m_window->internalWinId()))
            QMetaObject::invokeMethod(this, [this] { geometryChanged(); }, Qt::QueuedConnection);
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
    bool frameKnown() const { return m_window && MarginsOf(m_window, m_x11).known; }
    bool frameSettled() const { return m_frameWaitOver || frameKnown(); }
    void geometryChanged()
    {
        if (m_done || !m_window || !OnScreen(m_window)) return;
        place();
        // Quiet counts only once the frame is there: until then the window
        // waits for it, as long as a busy window manager may take.
        if (frameSettled()) m_quiet.start();
        else if (!m_frameWait.isActive()) m_frameWait.start();
    }

    // Where the window's frame goes: on the preferred side of the anchor,
    // else on the other, else moved in from the preferred side; or at its
    // own place, moved in; always on the anchor's screen.
    QRect target(const Frame& own) const
    {
        const Frame anchorFrame = MarginsOf(m_anchor, m_x11);
        const QRect a = ClientOf(m_anchor).marginsAdded(anchorFrame.margins);
        // Before the window is framed, it counts with the frame that the
        // anchor has, which it will get too.
        const QSize size = m_window->size().grownBy(own.known ? own.margins : anchorFrame.margins);
        QScreen* around = ScreenAround(m_anchor, a);
        const QRect screen = around ? around->availableGeometry() : a;
        if (m_direction == Direction::At) {
            const QPoint at = (around ? around->geometry().topLeft() : QPoint()) + m_at;
            const auto across = [&](int x) { return Within(x, size.width(), screen.left(), screen.right() + 1); };
            QRect best(QPoint(across(at.x()), Within(at.y(), size.height(), screen.top(), screen.bottom() + 1)), size);
            // Where its place, moved onto the screen, covers the anchor: at
            // the same height, beside the anchor where the screen has room,
            // else where it covers the anchor least.
            const auto covered = [&](const QRect& r) {
                const QRect both = r.intersected(a);
                return qint64(both.width()) * both.height();
            };
            for (const int x : {a.right() + 1, a.left() - size.width()}) {
                const QRect r(QPoint(across(x), best.top()), size);
                if (covered(r) < covered(best)) best = r;
            }
            return best;
        }
        QRect preferred, other;
        if (m_direction == Direction::Beside) {
            const int top = Within(a.top(), size.height(), screen.top(), screen.bottom() + 1);
            preferred = QRect(QPoint(a.right() + 1, top), size);
            other = QRect(QPoint(a.left() - size.width(), top), size);
        } else {
            const int left = Within(a.left(), size.width(), screen.left(), screen.right() + 1);
            preferred = QRect(QPoint(left, a.bottom() + 1), size);
            other = QRect(QPoint(left, a.top() - size.height()), size);
        }
        QRect keepClear;
        if (m_clearOf && m_clearOf->isVisible())
            keepClear = ClientOf(m_clearOf).marginsAdded(MarginsOf(m_clearOf, m_x11).margins);
        for (const QRect& r : {preferred, other})
            if (screen.contains(r) && !r.intersects(keepClear)) return r;
        if (m_direction == Direction::Beside)
            preferred.moveLeft(Within(preferred.left(), size.width(), screen.left(), screen.right() + 1));
        else
            preferred.moveTop(Within(preferred.top(), size.height(), screen.top(), screen.bottom() + 1));
        return preferred;
    }

    // The window goes where its frame's place puts it. A window not shown
    // yet is given its frame's place, which the toolkit keeps for the frame
    // it gets when shown. A shown one is given its inner place, by the frame
    // it has (or, before it has one, the frame it will have): the toolkit
    // would turn a frame's place into an inner one by a figure of the frame
    // that can be the frameless one for a while after the frame exists.
    void place()
    {
        if (!m_window || !m_anchor) return;
        const Frame own = MarginsOf(m_window, m_x11);
        const QRect frame = target(own);
        if (!m_window->isVisible()) {
            m_window->move(frame.topLeft());
            return;
        }
        const QMargins margins = own.known ? own.margins : MarginsOf(m_anchor, m_x11).margins;
        const QPoint inner = frame.topLeft() + QPoint(margins.left(), margins.top());
        if (!OnScreen(m_window) || ClientOf(m_window).topLeft() != inner)
            m_window->setGeometry(QRect(inner, m_window->size()));
    }
    void finish()
    {
        if (m_done) return;
        m_done = true;
        m_quiet.stop();
        m_frameWait.stop();
        // No longer found as pending; gone once the event that ended it is done.
        setObjectName(QString());
        if (m_window) m_window->removeEventFilter(this);
        if (m_handle) m_handle->removeEventFilter(this);
        deleteLater();
    }

    static constexpr const char* Name = "zelvoPendingPlacement";
    static constexpr int QuietMs = 250;
    static constexpr int FrameWaitMs = 5000;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_clearOf;
    Direction m_direction;
    QPoint m_at;
    X11Frames m_x11;
    QPointer<QWindow> m_handle;
    QTimer m_quiet;
    QTimer m_frameWait;
    bool m_frameWaitOver = false;
    bool m_anchorPending = false;
    bool m_done = false;
};

void Place(QWidget* window, QWidget* anchor, Direction direction, QWidget* clearOf, QPoint at = {})
{
    if (!window || !anchor) return;
    delete Pending::of(window);
    new Pending(window, anchor, direction, clearOf, at);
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

void PlaceOnScreenOf(QWidget* window, QWidget* anchor, QPoint at)
{
    Place(window, anchor, Direction::At, nullptr, at);
}

} // namespace WindowPlacement
