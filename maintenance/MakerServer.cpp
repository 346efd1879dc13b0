/*
 * Turns the ZELVO_SERVER_URL setting into the server's base address and the full addresses of its
 * paths. Anything but a plain https address with a host is refused, and Ready reports in the
 * console why a feature stays idle. It also reads the certificates of ZELVO_EXTRA_CA_FILE, cached
 * by file name, and adds them to the system authorities in Qt's default TLS configuration. Each
 * address is worked out from the environment again on every call, so a changed setting counts from
 * the next request on. The request limits are plain globals that tests change and ResetUnitState
 * puts back.
 */
#include "maintenance/MakerServer.h"

#include "link/PrintConsole.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace MakerServer {
namespace {

QString setting()
{
    // Trimmed, so blanks around the address are ignored and a setting of blanks alone counts as
    // unset.
    return qEnvironmentVariable("ZELVO_SERVER_URL").trimmed();
}

// Checks the setting; on success `base` holds the address without a trailing "/".
QString check(QUrl& base)
{
    const QString text = setting();
    if (text.isEmpty())
        return QStringLiteral("no maker's web server is set (ZELVO_SERVER_URL); web features are idle");
    // StrictMode makes QUrl refuse malformed input instead of correcting it, so isValid below sees
    // the fault.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return QStringLiteral("the server address \"%1\" is refused: only an https address with a host is used; "
                              "web features are idle").arg(text);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    base = url;
    return {};
}

// Returns an invalid QUrl whenever check refuses the setting, so every URL built here carries that
// refusal. The base path is taken fully encoded and the join is set with TolerantMode, so the
// percent escapes of FxInfoUrl's display name stay escapes.
QUrl join(const QString& encodedPath)
{
    QUrl base;
    if (!check(base).isEmpty())
        return {};
    QUrl url = base;
    url.setPath(base.path(QUrl::FullyEncoded) + encodedPath, QUrl::TolerantMode);
    return url;
}

} // namespace

QUrl Address()
{
    QUrl base;
    return check(base).isEmpty() ? base : QUrl();
}

QString Problem()
{
    QUrl base;
    return check(base);
}

QUrl VersionUrl() { return join(VersionPath); }
QUrl UpdaterUrl() { return join(UpdaterPath); }
QUrl WhatsNewUrl() { return join(WhatsNewPath); }

QUrl FxInfoUrl(const QString& displayName)
{
    // For example, the display name "a/b c" becomes the segment "a%2Fb%20c". toPercentEncoding
    // yields ASCII only, so fromLatin1 loses nothing.
    return join(FxInfoPathPrefix + QString::fromLatin1(QUrl::toPercentEncoding(displayName)) + FxInfoPathSuffix);
}

bool Ready(const QString& feature)
{
    const QString problem = Problem();
    if (problem.isEmpty())
        return true;
    PrintConsole::PrintToConsole(feature + QStringLiteral(": ") + problem);
    return false;
}

// ---------------------------------------------------------------- requests

int RequestTimeoutMs = 15000;
int VersionCheckLimitMs = 15000;
int UpdaterLimitMs = 30 * 60 * 1000;
// Adding 29 before dividing by 30 rounds up: 65536 bytes over 30 s gives 2185 bytes per second,
// not the truncated 2184.
long UpdaterFloorBytesPerSecond = (64 * 1024 + 29) / 30;
long UpdaterFloorSeconds = 30;
qint64 HeadLimitBytes = 64 * 1024;

namespace {
QString g_readFile;                // the extra CA file read last
QList<QSslCertificate> g_extra;    // and its certificates
// Differs from g_readFile's empty starting name, so the first TrustExtraCA installs a
// configuration even with no extra file set.
QString g_trustedFile = QStringLiteral("<none>"); // the one installed into Qt's default configuration

// The file is read again only when the variable names a different file than last time. With the
// same name, the cached list is returned even if the file has changed since, so an unreadable file
// is logged once per change of name.
const QList<QSslCertificate>& extraCertificates()
{
    const QString file = qEnvironmentVariable("ZELVO_EXTRA_CA_FILE");
    if (file == g_readFile) return g_extra;
    g_readFile = file;
    g_extra.clear();
    if (!file.isEmpty()) {
        g_extra = QSslCertificate::fromPath(file, QSsl::Pem);
        if (g_extra.isEmpty())
            PrintConsole::PrintToConsole(QStringLiteral("ZELVO_EXTRA_CA_FILE: no certificate could be read from ") + file);
    }
    return g_extra;
}

} // namespace

QList<QByteArray> ExtraAuthorities()
{
    QList<QByteArray> der;
    for (const QSslCertificate& c : extraCertificates()) der << c.toDer();
    return der;
}

void TrustExtraCA()
{
    const QList<QSslCertificate>& extra = extraCertificates();
    // Compares file names, not certificates: a repeated call with the same setting leaves Qt's
    // default configuration alone.
    if (g_trustedFile == g_readFile) return;
    g_trustedFile = g_readFile;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The system list is taken afresh, not from the current default, so the certificates of an
    // earlier extra file are dropped when the setting changes.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    QSslConfiguration::setDefaultConfiguration(config);
}

QString StandardReasonPhrase(int code)
{
    switch (code) {
    case 100: return QStringLiteral("Continue");
    case 101: return QStringLiteral("Switching Protocols");
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 202: return QStringLiteral("Accepted");
    case 203: return QStringLiteral("Non-Authoritative Information");
    case 204: return QStringLiteral("No Content");
    case 205: return QStringLiteral("Reset Content");
    case 206: return QStringLiteral("Partial Content");
    case 300: return QStringLiteral("Multiple Choices");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 303: return QStringLiteral("See Other");
    case 304: return QStringLiteral("Not Modified");
    case 305: return QStringLiteral("Use Proxy");
    case 307: return QStringLiteral("Temporary Redirect");
    case 308: return QStringLiteral("Permanent Redirect");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 407: return QStringLiteral("Proxy Authentication Required");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 410: return QStringLiteral("Gone");
    case 411: return QStringLiteral("Length Required");
    case 412: return QStringLiteral("Precondition Failed");
    case 413: return QStringLiteral("Content Too Large");
    case 414: return QStringLiteral("URI Too Long");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 417: return QStringLiteral("Expectation Failed");
    case 421: return QStringLiteral("Misdirected Request");
    case 422: return QStringLiteral("Unprocessable Content");
    case 426: return QStringLiteral("Upgrade Required");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    default: return {};
    }
}

QString Response::Status() const
{
    const QString code = QString::number(StatusCode);
    // Code 404 with text "Not Found" gives "404 Not Found". Code 599 with an empty text, or with
    // text "599", gives just "599", never "599 599".
    return StatusText.isEmpty() || StatusText == code ? code : code + QLatin1Char(' ') + StatusText;
}

void ResetUnitState()
{
    // These must match the initializers above, so each test starts from the same limits the editor
    // uses.
    RequestTimeoutMs = 15000;
    VersionCheckLimitMs = 15000;
    UpdaterLimitMs = 30 * 60 * 1000;
    UpdaterFloorBytesPerSecond = (64 * 1024 + 29) / 30;
    UpdaterFloorSeconds = 30;
    HeadLimitBytes = 64 * 1024;
}

} // namespace MakerServer
