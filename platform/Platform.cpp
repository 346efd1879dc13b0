#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {
std::function<void(unsigned)> g_sleep;
std::function<unsigned(unsigned)> g_pause;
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

void Pause(unsigned ms, const std::function<bool()>& over)
{
    const BusyCursor busy;
    const QDeadlineTimer end(g_pause ? g_pause(ms) : ms, Qt::PreciseTimer);
    // Wakes the wait for events at the pause's end.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        ProcessMessages();
        if ((over && over()) || end.hasExpired()) return;
        wake.start(int(end.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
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

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a file that is no regular file is, as a refusal names it.
QLatin1String KindOf(mode_t mode)
{
    return QLatin1String(S_ISFIFO(mode)   ? "a named pipe"
                         : S_ISSOCK(mode) ? "a socket"
                         : S_ISCHR(mode)  ? "a character device"
                         : S_ISBLK(mode)  ? "a block device"
                         : S_ISDIR(mode)  ? "a folder"
                                          : "something else");
}

// Every byte of data at offset; false, with errno set, when the system took
// fewer.
bool WriteAllAt(int fd, const char* data, qint64 size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Writes content aside and renames it over path. When old is given (the
// file being replaced) the new file takes its owner, group and mode first;
// kept turns false, with nothing written, when the system does not let this
// user (or this filesystem) give the new file one of them.
QString WriteAside(const QString& path, const QByteArray& content, const struct stat* old, bool& kept)
{
    kept = true;
    // QSaveFile alone is not enough: a buffered write of a short text succeeds,
    // the flush at commit fails on a full disk, and commit still renames the
    // empty file over the old one. Unbuffered, every write reports its own
    // failure, and fsync makes sure the blocks exist before the rename.
    QSaveFile f(path);
    // The system's words for what failed, as the other failures are told:
    // Qt has English words of its own for a few errors, in any language.
    const auto failed = [&f](int error) { return error ? SystemReason(error) : f.errorString(); };
    errno = 0;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failed(errno);
    QString reason;
    if (old) {
        struct stat made {};
        if (::fstat(f.handle(), &made) != 0) {
            reason = SystemReason(errno);
        } else {
            const bool owner = made.st_uid == old->st_uid && made.st_gid == old->st_gid;
            // The mode after the owner: a change of owner clears the set-id bits.
            kept = (owner || ::fchown(f.handle(), old->st_uid, old->st_gid) == 0) &&
                   ((made.st_mode & 07777) == (old->st_mode & 07777) || ::fchmod(f.handle(), old->st_mode & 07777) == 0);
            if (!kept) {
                f.cancelWriting();
                return {};
            }
        }
    }
    if (reason.isEmpty() && g_writeFailure) reason = g_writeFailure(path);
    errno = 0;
    if (reason.isEmpty() && f.write(content) != content.size()) reason = failed(errno);
    errno = 0;
    if (reason.isEmpty() && !f.flush()) reason = failed(errno);
    if (reason.isEmpty() && ::fsync(f.handle()) != 0) reason = SystemReason(errno);
    if (!reason.isEmpty()) {
        f.cancelWriting(); // the temporary file goes with f; the old file stays
        return reason;
    }
    errno = 0;
    if (!f.commit()) return failed(errno);
    return {};
}

// Writes content over the file's own blocks, so that its inode, its other
// names, its owner and its mode stay. The part past the old end is written
// first: when that fails (a full disk) the file is cut back to its old
// length, old bytes untouched. Only then are the old bytes overwritten,
// in blocks the file already holds.
QString WriteInPlace(const QString& path, const QByteArray& content, const struct stat& expected)
{
    // Not blocking: should a pipe have taken the file's place meanwhile, the
    // open fails or the check below refuses it, instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return SystemReason(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return SystemReason(errno);
    if (!S_ISREG(st.st_mode) || st.st_dev != expected.st_dev || st.st_ino != expected.st_ino)
        return QStringLiteral("the file was replaced by another while it was being saved");
    if (g_writeFailure) {
        if (const QString reason = g_writeFailure(path); !reason.isEmpty()) return reason;
    }
    const qint64 oldSize = st.st_size;
    const qint64 size = content.size();
    if (size > oldSize && !WriteAllAt(fd, content.constData() + oldSize, size - oldSize, off_t(oldSize))) {
        const int error = errno;
        // Back to the old length; should even that fail, the write's reason is the one to tell.
        [[maybe_unused]] const int cut = ::ftruncate(fd, off_t(oldSize));
        return SystemReason(error);
    }
    if (!WriteAllAt(fd, content.constData(), qMin(size, oldSize), 0)) return SystemReason(errno);
    if (size < oldSize && ::ftruncate(fd, off_t(size)) != 0) return SystemReason(errno);
    if (::fsync(fd) != 0) return SystemReason(errno);
    return {};
}

} // namespace

QString WriteFileWhole(const QString& path, const QByteArray& content)
{
    struct stat st {};
    bool kept = true;
    // Nothing there yet (or a link that leads nowhere, which QSaveFile follows):
    // a new file. Any other failure of stat is the open's to report.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return WriteAside(path, content, nullptr, kept);
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it is not a regular file but %1").arg(KindOf(st.st_mode));
    // The file that a symbolic link leads to is the one replaced; the link stays.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return SystemReason(ENOENT);
    if (st.st_nlink > 1) return WriteInPlace(target, content, st);
    const QString reason = WriteAside(target, content, &st, kept);
    if (!kept) return WriteInPlace(target, content, st);
    return reason;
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
    // A failed write leaves the name as it found it, so what is there now is
    // what was there before: the message speaks of an earlier file only when
    // there is one.
    const QFileInfo there(path);
    const QString after = !there.exists()   ? QStringLiteral("Nothing was saved.")
                          : there.isFile() ? QStringLiteral("Nothing was saved; the file that was there is unchanged.")
                                           : QStringLiteral("Nothing was written to it.");
    return QStringLiteral("Cannot write file \"%1\": %2. %3").arg(path, reason, after);
}

QString RefuseUnlessRegularFile(const QString& path, FileUse use)
{
    struct stat st {};
    // stat follows symbolic links: a link to a regular file is read or written.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return QStringLiteral("\"%1\" is not a regular file but %2; nothing was %3 it.")
        .arg(path, KindOf(st.st_mode), use == FileUse::Read ? QLatin1String("read from") : QLatin1String("written to"));
}

QString ReasonNotWritable(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::faccessat(AT_FDCWD, name.constData(), F_OK, AT_EACCESS) != 0) return {};
    if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0) return {};
    return SystemReason(errno);
}

void SetWriteFailureHook(std::function<QString(const QString&)> hook) { g_writeFailure = std::move(hook); }
void SetSleepHook(std::function<void(unsigned)> hook) { g_sleep = std::move(hook); }
void SetPauseHook(std::function<unsigned(unsigned)> hook) { g_pause = std::move(hook); }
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
