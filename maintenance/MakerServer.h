#pragma once
// The maker's web server: its four paths, in one place, and its address, which
// comes from the setting ZELVO_SERVER_URL (https only). With no usable address
// the web features say so in the console and do nothing else.
#include "platform/Rtl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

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

// Requests go through the editor's HTTP client (maintenance/HttpClient).
// ZELVO_EXTRA_CA_FILE (PEM) names certificate authorities trusted in addition
// to the system's, for a server with a certificate of its own.

// The certificates of ZELVO_EXTRA_CA_FILE, each in DER; none without the
// setting. A file that gives no certificate is logged (once) and ignored.
QList<QByteArray> ExtraAuthorities();
// Adds them to the trusted authorities of Qt's own TLS connections (the
// description window's certificate check), the system authorities kept.
// Cheap to call again.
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

// How long a request may be silent, in milliseconds: the connection (TLS and
// the proxy included) must be made within it, and a request without a pace
// floor ends once nothing of its answer came for that long (tests shorten it).
extern int RequestTimeoutMs;
// The longest the version check waits, whatever the server sends, in
// milliseconds (tests shorten it).
extern int VersionCheckLimitMs;
// The updater's download, archive and signature together, may take as long
// as a slow line needs, but ends after UpdaterLimitMs in all; and either
// request ends once it has come slower than UpdaterFloorBytesPerSecond for
// UpdaterFloorSeconds (64 KiB in 30 s), a silence included. Tests change them.
extern int UpdaterLimitMs;
extern long UpdaterFloorBytesPerSecond;
extern long UpdaterFloorSeconds;

// The most an answer's headers may take, status line included; a request
// whose answer passes it is ended.
extern qint64 HeadLimitBytes;

// How long one request may go on, besides the silence limit.
struct Limits {
    // The whole request ends after this, in milliseconds (0: twice the
    // silence limit).
    int TotalMs = 0;
    // With both set, a pace floor in place of the silence limit once
    // connected: the request ends once its answer has come slower than
    // FloorBytesPerSecond for FloorSeconds.
    long FloorBytesPerSecond = 0;
    long FloorSeconds = 0;
};

// A request that the user ended through its progress window.
class Cancelled : public Rtl::Exception {
public:
    using Rtl::Exception::Exception;
};

void ResetUnitState();

} // namespace MakerServer
