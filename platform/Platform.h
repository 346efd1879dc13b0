#pragma once
// Services of the operating system that the editor uses, each behind one
// function so that tests can replace it.
#include <QString>
#include <QUrl>
#include <functional>

namespace Platform {

// Plain sleep that blocks the GUI thread.
void Sleep(unsigned ms);
// A pause of a command that talks to the pedal: it lasts `ms`, with the busy
// cursor shown, while the GUI handles its events (a close, Unlink), and ends
// at the first turn after which `over` is true.
void Pause(unsigned ms, const std::function<bool()>& over);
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
// Replaces the content of the regular file at path (making it when there is
// none), or leaves it exactly as it was. Anything else there (a named pipe,
// a socket, a device, a folder, or a link to one) is refused untouched. A
// symbolic link stays a link: the file it leads to gets the content.
// The content is written aside, forced to the disk and renamed over the old
// file only when every byte got there; the new file takes the old one's
// owner, group and mode. Where a rename would take from the file what it has
// (a second name through a hard link, or an owner, group or mode that this
// user cannot give a new file), the file is written in place instead: it is
// grown first and cut back when that fails, so a full disk still leaves the
// old bytes.
// Returns an empty string on success, otherwise the system's reason ("No
// space left on device").
QString WriteFileWhole(const QString& path, const QByteArray& content);
// The message every writer shows when WriteFileWhole fails: the reason, and
// what became of what was at the path (nothing, the old file unchanged, or
// something that is no file, left as it is).
QString WriteFailedMessage(const QString& path, const QString& reason);
// Every file the user picks for the editor to read or to replace is checked
// here before it is opened. Only a regular file (or a symbolic link to one)
// is read or written: opening a named pipe waits until another program
// writes to it, and a device or a socket is no file of the editor's. Empty
// when path may be opened (a path that does not exist is left to the open,
// which says why); otherwise the refusal, naming the file and what it is.
enum class FileUse { Read, Write };
QString RefuseUnlessRegularFile(const QString& path, FileUse use = FileUse::Read);
// Empty when there is no file at path or this user may write the one there;
// otherwise the system's reason why not ("Permission denied", "Read-only file
// system").
QString ReasonNotWritable(const QString& path);

// The main window was asked to close and the program is ending (set by the
// main window's close road, and only there). From then on nothing asks the
// user anything: every box and dialog stays shut (see Dialogs), and a wait
// that sees it ends.
bool Closing();
void SetClosing(bool closing);

// The busy cursor over every window of the editor, for as long as a
// synchronous wait runs (a web request, a pedal's answer, the bootloader).
// Nested waits show it once; the last one to end takes it away.
void BeginBusy();
void EndBusy();
class BusyCursor {
public:
    BusyCursor() { BeginBusy(); }
    ~BusyCursor() { EndBusy(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Test hooks; an empty function restores the real service.
void SetSleepHook(std::function<void(unsigned)> hook);
// Takes each pause's length and returns how long it really lasts (a recording
// fake clock returns 0: the pause handles the events once and ends).
void SetPauseHook(std::function<unsigned(unsigned)> hook);
void SetProcessMessagesHook(std::function<void()> hook);
void SetDocumentsPath(const QString& path);
void SetAppVersionHook(std::function<QString()> hook);
void SetOpenUrlHook(std::function<bool(const QUrl&)> hook);
// Makes WriteFileWhole fail after opening, with the reason the hook returns
// for a path (empty: write normally); for tests that cannot fill a disk.
void SetWriteFailureHook(std::function<QString(const QString&)> hook);

} // namespace Platform

#include <QFont>
namespace Platform {
// The designed fonts: family at the designed size. Designed sizes are points
// of a 72 dpi layout, one point to a logical pixel; they are scaled to look
// the same size on a 96 dpi desktop.
QFont DesignFont(const QString& family, double size, bool bold = false);
} // namespace Platform
