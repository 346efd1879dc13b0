#include "platform/WindowPlacement.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace WindowPlacement {
namespace {

// The frame as the window system has it now. The widget's own figure of its
// frame can lag behind the platform window's.
QRect FrameOf(QWidget* w)
{
    if (QWindow* handle = w->windowHandle(); handle && w->isVisible()) return handle->frameGeometry();
    return w->frameGeometry();
}

// Touching the anchor's right edge, tops level.
QPoint BesideOf(QWidget* anchor)
{
    const QRect a = FrameOf(anchor);
    return QPoint(a.left() + a.width(), a.top());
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
    Pending(QWidget* window, QWidget* anchor) : QObject(window), m_window(window), m_anchor(anchor)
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
        if (m_window && m_anchor) MoveFrameTo(m_window, BesideOf(m_anchor));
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
    QPointer<QWindow> m_handle;
    QTimer m_quiet;
    bool m_anchorPending = false;
    bool m_done = false;
};

} // namespace

void PlaceBeside(QWidget* window, QWidget* anchor)
{
    if (!window || !anchor) return;
    delete Pending::of(window);
    new Pending(window, anchor);
}

} // namespace WindowPlacement
