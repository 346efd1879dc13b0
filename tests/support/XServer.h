#pragma once
// An X server of the test's own (Xvfb, found by its display number on a
// pipe) and, when asked, a window manager on it that gives windows title bars
// and borders (openbox), as a desktop does. Made in main() before the
// application object: it points Qt at the server through DISPLAY and
// QT_QPA_PLATFORM. When either cannot be had, problem() says why, and the
// test fails with it (SETUP_OR_FAIL): scripts/deps installs both.
#include "tests/support/SetUpTool.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

class XServer {
public:
    explicit XServer(bool windowManager = false, QSize screen = QSize(1280, 1024))
    {
        const QString xvfb = SetUpTool(QStringLiteral("Xvfb"), m_problem);
        if (xvfb.isEmpty()) return;
        int fds[2];
        if (pipe(fds) != 0) {
            m_problem = QStringLiteral("no pipe for Xvfb's display number");
            return;
        }
        m_server.setChildProcessModifier([fds] { ::close(fds[0]); });
        m_server.start(xvfb, {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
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
        const QString wm = SetUpTool(QStringLiteral("openbox"), m_problem);
        if (wm.isEmpty()) return;
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        // A window mapped while the window manager is still starting may
        // never get a frame: wait until it has taken the screen, which it
        // tells by running its start-up command.
        const QString ready = m_dir.filePath(QStringLiteral("ready"));
        m_windowManager.start(wm, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                   QStringLiteral("touch ") + ready});
        if (!m_windowManager.waitForStarted(5000)) {
            m_problem = QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
            return;
        }
        const QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(ready) && !deadline.hasExpired() && m_windowManager.state() == QProcess::Running)
            QThread::msleep(20);
        if (!QFileInfo::exists(ready)) m_problem = QStringLiteral("openbox did not take the screen within 10 s");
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
    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_windowManager;
    QString m_problem;
};
