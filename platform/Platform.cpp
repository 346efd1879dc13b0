#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QThread>

namespace Platform {
namespace {
std::function<void(unsigned)> g_sleep;
std::function<void()> g_process;
QString g_documents;
std::function<QString()> g_version;
std::function<bool(const QUrl&)> g_openUrl;
} // namespace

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
