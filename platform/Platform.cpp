#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {
std::function<void(unsigned)> g_sleep;
std::function<void()> g_process;
QString g_documents;
std::function<QString()> g_version;
std::function<bool(const QUrl&)> g_openUrl;
std::function<QString(const QString&)> g_writeFailure;
bool g_closing = false;
} // namespace

bool Closing() { return g_closing; }
void SetClosing(bool closing) { g_closing = closing; }

void Sleep(unsigned ms)
{
    if (g_sleep) g_sleep(ms);
    else QThread::msleep(ms);
}

void ProcessMessages()
{
    if (g_process) g_process();
    else QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString DocumentsPath()
{
    if (!g_documents.isEmpty()) return g_documents;
    QString p = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (p.isEmpty()) p = QDir::homePath() + QStringLiteral("/Documents");
    return p;
}

QString TempPath()
{
    for (const char* var : {"TMP", "TMPDIR", "TEMP"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("/tmp");
}

QString AppVersion()
{
    if (g_version) return g_version();
    return QCoreApplication::applicationVersion();
}

bool OpenUrl(const QUrl& url)
{
    if (g_openUrl) return g_openUrl(url);
    return QDesktopServices::openUrl(url);
}

QString WriteFileWhole(const QString& path, const QByteArray& content)
{
    // QSaveFile alone is not enough: a buffered write of a short text succeeds,
    // the flush at commit fails on a full disk, and commit still renames the
    // empty file over the old one. Unbuffered, every write reports its own
    // failure, and fsync makes sure the blocks exist before the rename.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return f.errorString();
    QString reason;
    if (g_writeFailure) reason = g_writeFailure(path);
    if (reason.isEmpty() && f.write(content) != content.size()) reason = f.errorString();
    if (reason.isEmpty() && !f.flush()) reason = f.errorString();
    if (reason.isEmpty() && ::fsync(f.handle()) != 0) reason = QString::fromLocal8Bit(std::strerror(errno));
    if (!reason.isEmpty()) {
        f.cancelWriting(); // the temporary file goes with f; the old file stays
        return reason;
    }
    if (!f.commit()) return f.errorString();
    return {};
}

void BeginBusy()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void EndBusy()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

QString WriteFailedMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write file \"%1\": %2. Nothing was saved; an earlier file of that name is unchanged.")
        .arg(path, reason);
}

QString RefuseUnlessRegularFile(const QString& path)
{
    struct stat st {};
    // stat follows symbolic links: a link to a regular file is read.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    const char* what = S_ISFIFO(st.st_mode)  ? "a named pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISDIR(st.st_mode)  ? "a folder"
                                              : "something else";
    return QStringLiteral("\"%1\" is not a regular file but %2; nothing was read from it.")
        .arg(path, QLatin1String(what));
}

void SetWriteFailureHook(std::function<QString(const QString&)> hook) { g_writeFailure = std::move(hook); }
void SetSleepHook(std::function<void(unsigned)> hook) { g_sleep = std::move(hook); }
void SetProcessMessagesHook(std::function<void()> hook) { g_process = std::move(hook); }
void SetDocumentsPath(const QString& path) { g_documents = path; }
void SetAppVersionHook(std::function<QString()> hook) { g_version = std::move(hook); }
void SetOpenUrlHook(std::function<bool(const QUrl&)> hook) { g_openUrl = std::move(hook); }

} // namespace Platform

namespace Platform {
QFont DesignFont(const QString& family, double size, bool bold)
{
    QFont f(family);
    f.setPixelSize(qRound(size * 1.2));
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}
} // namespace Platform
