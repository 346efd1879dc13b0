#pragma once
// An X server of the test's own (Xvfb, found by its display number on a
// pipe) and, when asked, a window manager on it that gives windows title bars
// and borders (openbox), as a desktop does. Made in main() before the
// application object: it points Qt at the server through DISPLAY and
// QT_QPA_PLATFORM. Without Xvfb the test stays on the offscreen platform.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <unistd.h>

class XServer {
public:
    explicit XServer(bool windowManager = false)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            m_problem = QStringLiteral("Xvfb is not installed (scripts/deps installs it)");
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) {
            m_problem = QStringLiteral("no pipe for Xvfb's display number");
            return;
        }
        m_server.setChildProcessModifier([fds] { ::close(fds[0]); });
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1280x1024x24")});
        ::close(fds[1]);
        QByteArray display;
        char c = 0;
        while (m_server.waitForStarted(5000) && ::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
        ::close(fds[0]);
        if (display.isEmpty()) {
            m_problem = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
            return;
        }
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        if (!windowManager) return;
        const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (wm.isEmpty()) {
            m_problem = QStringLiteral("openbox is not installed (scripts/deps installs it)");
            return;
        }
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start(wm, {QStringLiteral("--sm-disable")});
        if (!m_windowManager.waitForStarted(5000))
            m_problem = QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
    }
    ~XServer()
    {
        for (QProcess* p : {&m_windowManager, &m_server}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when the server (and the window manager asked for) runs.
    QString problem() const { return m_problem; }

private:
    QProcess m_server;
    QProcess m_windowManager;
    QString m_problem;
};
