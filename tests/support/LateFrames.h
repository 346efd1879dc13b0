#pragma once
// A window manager that is slow to frame windows, as one on a busy desktop
// is: it says that it tells each window its frame (_NET_SUPPORTED,
// _NET_FRAME_EXTENTS) and tells it, a title bar and a border, only `delay`
// after the window is on the screen. It draws no frame: the frame is its word
// alone, as the window system's own frame figures take it. Made in main(),
// after the X server (XServer, without a window manager) and before the
// application object, which reads what the window manager supports once, as
// it starts. It works on a connection and a thread of its own.
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include <poll.h>

class LateFrames {
public:
    // left, right, top, bottom, as the property holds them
    static constexpr std::uint32_t Extents[4] = {1, 1, 20, 1};

    explicit LateFrames(std::chrono::milliseconds delay) : m_delay(delay)
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (!m_c || xcb_connection_has_error(m_c)) {
            m_problem = QStringLiteral("no connection to the X server");
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        m_frameExtents = atom("_NET_FRAME_EXTENTS");
        const xcb_window_t checkWindow = xcb_generate_id(m_c);
        xcb_create_window(m_c, 0, checkWindow, m_root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, check, XCB_ATOM_WINDOW, 32, 1, &checkWindow);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, checkWindow, check, XCB_ATOM_WINDOW, 32, 1, &checkWindow);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                            &m_frameExtents);
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &events);
        xcb_flush(m_c);
        m_thread = std::thread([this] { run(); });
    }
    ~LateFrames()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_c) xcb_disconnect(m_c);
    }
    LateFrames(const LateFrames&) = delete;
    LateFrames& operator=(const LateFrames&) = delete;

    QString problem() const { return m_problem; }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        std::map<xcb_window_t, Clock::time_point> waiting;
        pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
        while (!m_stop) {
            ::poll(&fd, 1, 10);
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                const int type = e->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(e);
                    if (!map->override_redirect && map->event == m_root) waiting.emplace(map->window, Clock::now() + m_delay);
                } else if (type == XCB_DESTROY_NOTIFY) {
                    waiting.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window);
                }
                std::free(e);
            }
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (Clock::now() < it->second) {
                    ++it;
                    continue;
                }
                xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, it->first, m_frameExtents, XCB_ATOM_CARDINAL, 32, 4,
                                    Extents);
                it = waiting.erase(it);
            }
            xcb_flush(m_c);
        }
    }

    std::chrono::milliseconds m_delay;
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    QString m_problem;
};
