#pragma once
// Services of the operating system that the editor uses, each behind one
// function so that tests can replace it.
#include <QString>
#include <QUrl>
#include <functional>

namespace Platform {

// Plain sleep that blocks the GUI thread.
void Sleep(unsigned ms);
// Let the GUI handle every pending event.
void ProcessMessages();
// The user's Documents folder.
QString DocumentsPath();
// The temporary folder: TMP, else TMPDIR, else TEMP, else "/tmp".
QString TempPath();
// The running editor's version as the application declares it; empty when none.
QString AppVersion();
// Opens a web page or an application with the system's default handler.
bool OpenUrl(const QUrl& url);

// Test hooks; an empty function restores the real service.
void SetSleepHook(std::function<void(unsigned)> hook);
void SetProcessMessagesHook(std::function<void()> hook);
void SetDocumentsPath(const QString& path);
void SetAppVersionHook(std::function<QString()> hook);
void SetOpenUrlHook(std::function<bool(const QUrl&)> hook);

} // namespace Platform

#include <QFont>
namespace Platform {
// The designed fonts: family at the designed size. Sizes are the original's
// points, which were logical pixels at its 72 dpi; they are scaled to look the
// same size on a 96 dpi desktop.
QFont DesignFont(const QString& family, double size, bool bold = false);
} // namespace Platform
