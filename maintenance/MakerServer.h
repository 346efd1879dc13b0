#pragma once
// The maker's web server: its four paths, in one place, and its address, which
// comes from the setting ZELVO_SERVER_URL (https only). With no usable address
// the web features say so in the console and do nothing else.
#include "platform/Rtl.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class TformDownloadProgress;

namespace MakerServer {

inline const QString VersionPath = QStringLiteral("/download/zelvo/zelvo-version.php");
inline const QString UpdaterPath = QStringLiteral("/download/zelvo/update/ZELVO_MacOS_Updater.zip");
inline const QString WhatsNewPath = QStringLiteral("/download/zelvo/update/whatsnew.html");
inline const QString FxInfoPathPrefix = QStringLiteral("/download/zelvo/fxinfo/");
inline const QString FxInfoPathSuffix = QStringLiteral("-info.html");

// The server's address, or an invalid QUrl when none is set or the setting is
// refused; then Problem() says why.
QUrl Address();
QString Problem();

// The full addresses; invalid when there is no usable server.
QUrl VersionUrl();
QUrl UpdaterUrl();
QUrl WhatsNewUrl();
// The display name is one path segment: every character that would change the
// path ("/", "?", "#", "%", blanks) is percent-encoded.
QUrl FxInfoUrl(const QString& displayName);

// True when the server can be asked; otherwise logs "<feature>: <problem>" to
// the console and returns false.
bool Ready(const QString& feature);

// The one way the editor asks the server: a synchronous HTTPS GET with a time-out.
// ZELVO_EXTRA_CA_FILE (PEM) names certificate authorities trusted in addition to
// the system's, for a server with a certificate of its own.

// Adds the certificates of ZELVO_EXTRA_CA_FILE to the trusted authorities of
// every TLS connection the process makes (system authorities kept). Cheap to
// call again; a file that gives no certificate is logged and ignored.
void TrustExtraCA();

// A whole HTTP answer.
struct Response {
    int StatusCode = 0;
    // The server's reason phrase; HTTP/2 and HTTP/3 carry none, and then it
    // is the standard phrase of the code, or the code itself for a code that
    // has none.
    QString StatusText;
    QByteArray Body;
    // The code and its words, as "404 Not Found", or only "599".
    QString Status() const;
};

// The standard reason phrase of an HTTP status code ("Not Found"), empty for
// a code that has none.
QString StandardReasonPhrase(int code);

// Inactivity time-out of every request, in milliseconds (tests shorten it).
extern int RequestTimeoutMs;
// The longest the version check waits, whatever the server sends, in
// milliseconds (tests shorten it).
extern int VersionCheckLimitMs;
// The updater's download, archive and signature together, may take as long as
// a slow line needs, but ends after UpdaterLimitMs in all; and either request
// ends once less than UpdaterFloorBytes of it came over the last
// UpdaterFloorWindowMs. Tests shorten them.
extern int UpdaterLimitMs;
extern qint64 UpdaterFloorBytes;
extern int UpdaterFloorWindowMs;

// What a server may send for one answer before its headers are complete, TLS
// handshake included; a request whose answer passes it is ended. When that
// much has come and the headers have not ended within HeadSettleMs, they do
// not end within the bound. Tests shorten the wait.
extern qint64 HeadLimitBytes;
extern int HeadSettleMs;

// How long one request may go on, besides the inactivity time-out.
struct Limits {
    // The whole request ends after this, in milliseconds (0: twice the
    // inactivity time-out).
    int TotalMs = 0;
    // With both set: the request ends once less than FloorBytes of the answer
    // came over the last FloorWindowMs, counted from the request's start.
    qint64 FloorBytes = 0;
    int FloorWindowMs = 0;
};

// A request that the user ended through its progress window.
class Cancelled : public Rtl::Exception {
public:
    using Rtl::Exception::Exception;
};

// GET of `url`, waiting for the whole answer; user input made meanwhile is
// dropped.
// Returns any whole HTTP answer, whatever its status (a redirect without an
// address to follow included); redirects to https addresses are followed.
// Raises Rtl::Exception when no whole answer came (network, name or TLS
// failure, time-out, an answer cut short or larger than maxBytes) and when the
// server redirects to an address that is not https or redirects too often.
// A request ended by `limits` fails as a time-out does.
// With a progress window, the window shows what has come and alone takes
// clicks and keys; its Cancel ends the request with Cancelled.
// A close request of the main window during the wait ends the request with
// Rtl::Abort, and the main window is asked to close again once the caller has
// unwound, so that its own close road runs.
Response Get(QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes = 1 << 20, const Limits& limits = {},
             TformDownloadProgress* progress = nullptr);
// The same for one of the editor's actions ("Version check", "Update"): a
// failure names the action, so that the user knows what did not work.
Response GetFor(const QString& action, QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes = 1 << 20,
                const Limits& limits = {}, TformDownloadProgress* progress = nullptr);

void ResetUnitState();

} // namespace MakerServer
