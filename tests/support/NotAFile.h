#pragma once
// What a file dialog can hand over that is no regular file: a named pipe, a
// socket, a character device or a folder. A reader that opens the pipe waits
// there for a writer, for ever; a watchdog plays that writer after a few
// seconds (it opens the pipe for writing and closes it again), so that such a
// reader ends its test with a failure instead of hanging it, and says so.
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class NotAFile {
public:
    // kind, as the refusal names it: "a named pipe", "a socket",
    // "a character device" (/dev/null) or "a folder"; made in folder, under
    // name when one is given.
    NotAFile(const QString& kind, const QString& folder, const QString& name = {}) : m_kind(kind)
    {
        const auto named = [&](const char* fallback) {
            return folder + QLatin1Char('/') + (name.isEmpty() ? QLatin1String(fallback) : name);
        };
        if (kind == QLatin1String("a named pipe")) {
            m_path = named("pipe.txt");
            if (::mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0) qFatal("mkfifo failed");
            m_watchdog = std::thread([this] { watch(); });
        } else if (kind == QLatin1String("a socket")) {
            m_path = named("socket.txt");
            const QByteArray name = QFile::encodeName(m_path);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (size_t(name.size()) >= sizeof address.sun_path) qFatal("socket path too long");
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(m_socket, 1) != 0)
                qFatal("cannot make a socket");
        } else if (kind == QLatin1String("a character device")) {
            m_path = QStringLiteral("/dev/null");
        } else if (kind == QLatin1String("a folder")) {
            m_path = named("folder.txt");
            QDir().mkpath(m_path);
        } else {
            qFatal("unknown kind");
        }
    }
    ~NotAFile()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_watchdog.joinable()) m_watchdog.join();
        if (m_socket >= 0) ::close(m_socket);
        if (m_kind == QLatin1String("a folder")) QDir().rmdir(m_path);
        else if (m_kind != QLatin1String("a character device")) ::unlink(QFile::encodeName(m_path).constData());
    }
    NotAFile(const NotAFile&) = delete;
    NotAFile& operator=(const NotAFile&) = delete;

    QString path() const { return m_path; }
    QString kind() const { return m_kind; }
    // True when a reader had the pipe open, waiting, when the watchdog came.
    bool readerWaited() const { return m_fired; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_stop; })) return;
        // Opening for writing without blocking succeeds only while a reader
        // has the pipe open (or waits in its open).
        while (!m_stop) {
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_fired = true;
                ::close(fd);
                return;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
    }

    QString m_kind;
    QString m_path;
    int m_socket = -1;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_fired{false};
};
