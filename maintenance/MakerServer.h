#pragma once
// The maker's web server: where it is, the four things the editor asks of it,
// and the one way the editor asks (a synchronous HTTPS GET with a time-out).
//
// The address comes from the environment variable ZELVO_SERVER_URL and must be
// an https address; with none, or with anything else, the web features log why
// in the console and stay idle. An extra certificate authority can be trusted
// through ZELVO_EXTRA_CA_FILE (PEM), in addition to the system's own.
#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace MakerServer {

inline constexpr char VersionPath[] = "/download/zelvo/zelvo-version.php";
inline constexpr char UpdaterPath[] = "/download/zelvo/update/ZELVO_MacOS_Updater.zip";
inline constexpr char WhatsNewPath[] = "/download/zelvo/update/whatsnew.html";
inline constexpr char FXInfoPath[] = "/download/zelvo/fxinfo/";

// "https://host[:port]" without a trailing slash; empty when no usable address
// is configured.
QString address();
// Why address() is empty (one console line's worth); empty when it is not.
QString unavailableReason();
// When there is no usable address, logs "<feature>: <reason>" and returns false.
bool Available(const QString& feature);
// The address followed by `path` (already percent-encoded where needed);
// an empty URL when there is no usable address.
QUrl url(const QString& path);

// Adds the certificates of ZELVO_EXTRA_CA_FILE to the trusted authorities of
// every TLS connection the process makes (system authorities kept). Cheap to
// call again; a file that gives no certificate is logged and ignored.
void TrustExtraCA();

// A whole HTTP answer.
struct Response {
    int StatusCode = 0;
    QString StatusText;
    QByteArray Body;
};

// Inactivity time-out of every request, in milliseconds (tests shorten it).
extern int RequestTimeoutMs;

// GET of `url`, waiting for the whole answer while user input stays blocked.
// Returns any HTTP answer, whatever its status. Raises Rtl::Exception when no
// answer came (network, name or TLS failure, time-out, larger than maxBytes).
Response Get(QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes = 1 << 20);

void ResetUnitState();

} // namespace MakerServer
