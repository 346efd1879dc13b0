// The window manager's close of a window that a modal window blocks, on X11:
// the close arrives as a WM_PROTOCOLS client message naming WM_DELETE_WINDOW.
#include "platform/ModalClose.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace Platform {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

CloseThroughModality::CloseThroughModality(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    m_protocols = Atom(c, "WM_PROTOCOLS");
    m_delete = Atom(c, "WM_DELETE_WINDOW");
    if (m_protocols != XCB_ATOM_NONE && m_delete != XCB_ATOM_NONE) QCoreApplication::instance()->installNativeEventFilter(this);
}

CloseThroughModality::~CloseThroughModality()
{
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseThroughModality::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_window || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_delete) return false;
    if (client->window != xcb_window_t(m_window->internalWinId())) return false;
    // Unblocked, Qt hands the close on itself.
    QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == m_window->windowHandle()) return false;
    // After the event has been handled: the close road may end this filter.
    QMetaObject::invokeMethod(m_window, [w = m_window] { if (w) w->close(); }, Qt::QueuedConnection);
    return true;
}

} // namespace Platform
