#include "maintenance/MakerServer.h"

#include "editor/main.h"
#include "link/PrintConsole.h"
#include "maintenance/DownloadProgress.h"
#include "maintenance/WebRelay.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <optional>

namespace MakerServer {
namespace {

QString setting()
{
    return qEnvironmentVariable("ZELVO_SERVER_URL").trimmed();
}

// Checks the setting; on success `base` holds the address without a trailing "/".
QString check(QUrl& base)
{
    const QString text = setting();
    if (text.isEmpty())
        return QStringLiteral("no maker's web server is set (ZELVO_SERVER_URL); web features are idle");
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
qint64 UpdaterFloorBytes = 64 * 1024;
int UpdaterFloorWindowMs = 30 * 1000;
qint64 HeadLimitBytes = 64 * 1024;
int HeadSettleMs = 3000;

namespace {
QString g_trustedFile; // the extra CA file whose certificates are installed
} // namespace

void TrustExtraCA()
{
    const QString file = qEnvironmentVariable("ZELVO_EXTRA_CA_FILE");
    if (file == g_trustedFile) return;
    g_trustedFile = file;
    QList<QSslCertificate> extra;
    if (!file.isEmpty()) {
        extra = QSslCertificate::fromPath(file, QSsl::Pem);
        if (extra.isEmpty())
            PrintConsole::PrintToConsole(QStringLiteral("ZELVO_EXTRA_CA_FILE: no certificate could be read from ") + file);
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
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
    return StatusText.isEmpty() || StatusText == code ? code : code + QLatin1Char(' ') + StatusText;
}

namespace {

// How a reply that got the head of an HTTP answer ended.
enum class Ending {
    Whole,            // the whole answer, whatever its status
    RedirectRefused,  // a redirect to an address that is not https
    RedirectLoop,     // more redirects than the request allows
    Early,            // the body stopped short: the connection dropped, a time-out, a broken transfer
};

Ending ending(QNetworkReply::NetworkError error, int status, bool hasLocation)
{
    using E = QNetworkReply::NetworkError;
    if (error == E::NoError) return Ending::Whole;
    const bool redirect = status >= 300 && status < 400;
    if (redirect && error == E::TooManyRedirectsError) return Ending::RedirectLoop;
    // Qt refuses https to http itself, and a Location of any scheme but http(s)
    // as an unknown protocol.
    if (redirect && (error == E::InsecureRedirectError || error == E::ProtocolUnknownError))
        return hasLocation ? Ending::RedirectRefused : Ending::Whole;
    // Qt turns most statuses into an error of its own, after the whole body
    // came: those of the content, protocol and server groups, and 407 among
    // the proxy's. Everything below 100, a protocol failure and the proxy's
    // other errors are failures of the transfer itself.
    if (error < E::ProxyConnectionRefusedError || error == E::ProtocolFailure) return Ending::Early;
    if (error < E::ContentAccessDenied && error != E::ProxyAuthenticationRequiredError) return Ending::Early;
    return Ending::Whole;
}

// While a request waits, the editor takes no input but the progress
// window's: clicks, keys and close requests anywhere else are dropped, not
// kept for later, as a modal window would have them. A close request of the
// main window is the one that counts: it ends the wait.
class WaitFilter : public QObject {
public:
    WaitFilter(QWidget* allowed, std::function<void()> closing) : m_allowed(allowed), m_closing(std::move(closing))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WaitFilter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool closeRequested() const { return m_closeRequested; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            if (inAllowed(watched) || !qobject_cast<QWidget*>(watched)) return false;
            event->ignore();
            if (watched == formMain && !m_closeRequested) {
                m_closeRequested = true;
                m_closing();
            }
            return true;
        }
        return isUserInput(event->type()) && !inAllowed(watched);
    }

private:
    static bool isUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::NativeGesture:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
    bool inAllowed(QObject* o) const
    {
        if (!m_allowed) return false;
        if (auto* w = qobject_cast<QWidget*>(o)) return w->window() == m_allowed;
        if (auto* window = qobject_cast<QWindow*>(o)) return window == m_allowed->windowHandle();
        return false;
    }

    QPointer<QWidget> m_allowed;
    std::function<void()> m_closing;
    bool m_closeRequested = false;
};

// A failure to reach a server at all: the connection, the name, TLS, silence.
bool unreachable(QNetworkReply::NetworkError error, bool timedOut)
{
    using E = QNetworkReply::NetworkError;
    return timedOut || (error > E::NoError && error < E::TooManyRedirectsError) || error == E::UnknownNetworkError ||
           (error >= E::ProxyConnectionRefusedError && error <= E::UnknownProxyError);
}

} // namespace

Response Get(QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes, const Limits& limits,
             TformDownloadProgress* progress)
{
    TrustExtraCA();
    // The HTTP client takes headers of any size: the relay bounds them.
    // It has to tell before the inactivity time-out would.
    WebRelay relay(HeadLimitBytes, std::min(HeadSettleMs, RequestTimeoutMs / 2));
    if (!relay.problem().isEmpty()) throw Rtl::Exception(QStringLiteral("No request can be made: ") + relay.problem());
    relay.allow(url);
    relay.beginHead();
    client.setProxy(relay.proxy());
    QNetworkRequest request(url);
    request.setTransferTimeout(RequestTimeoutMs);
    QNetworkReply* reply = client.get(request);
    bool headTooLarge = false;
    QObject::connect(&relay, &WebRelay::headTooLarge, reply, [&] {
        headTooLarge = true;
        reply->abort();
    });
    bool tooLarge = false;
    bool overTime = false;
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Where the server sent the request last, and whether an answer has come
    // from there: a redirect to an address that cannot be reached is told as
    // such, not as an answer of the first address cut short.
    QUrl redirectedTo;
    bool lastAddressAnswered = false;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& to) {
        redirectedTo = reply->url().resolved(to);
        lastAddressAnswered = false;
        relay.allow(redirectedTo);
        relay.beginHead();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        lastAddressAnswered = true;
        relay.headDone();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 bytes, qint64 total) {
        received = bytes;
        if (progress) progress->Advance(bytes, total);
        if (bytes > maxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // The inactivity time-out counts only silence; a server that trickles bytes
    // would hold the editor for as long as it likes without these.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&] {
        overTime = true;
        reply->abort();
    });
    limit.start(limits.TotalMs > 0 ? limits.TotalMs : 2 * RequestTimeoutMs);
    // The floor looks back one window from every tick: what had come by then
    // against what has come now. A slow line that keeps coming passes; a
    // trickle ends within about one window.
    QTimer pace;
    QElapsedTimer clock;
    std::deque<std::pair<qint64, qint64>> seen{{0, 0}}; // (ms since the start, bytes received by then)
    if (limits.FloorBytes > 0 && limits.FloorWindowMs > 0) {
        clock.start();
        QObject::connect(&pace, &QTimer::timeout, reply, [&] {
            const qint64 now = clock.elapsed();
            seen.emplace_back(now, received);
            while (seen.size() > 1 && seen[1].first <= now - limits.FloorWindowMs) seen.pop_front();
            if (seen.front().first <= now - limits.FloorWindowMs && received - seen.front().second < limits.FloorBytes) {
                overTime = true;
                reply->abort();
            }
        });
        pace.start(std::max(1, limits.FloorWindowMs / 30));
    }
    bool cancelled = false;
    if (progress)
        QObject::connect(progress, &TformDownloadProgress::cancelRequested, reply, [&] {
            cancelled = true;
            reply->abort();
        });
    // The request is synchronous for the user: clicks and keys made while it
    // waits are dropped, not replayed once it ends, but for the progress
    // window's; without one, the cursor says that the editor is waiting, not
    // frozen. A close request of the main window ends the wait.
    if (!reply->isFinished()) {
        const WaitFilter wait(progress, [reply] { reply->abort(); });
        {
            std::optional<Platform::BusyCursor> busy;
            if (!progress) busy.emplace();
            loop.exec();
        }
        if (wait.closeRequested()) {
            reply->deleteLater();
            // Once this action has unwound, the main window's own close road runs.
            const QPointer<QWidget> window = formMain;
            QTimer::singleShot(0, window, [window] {
                if (window) window->close();
            });
            throw Rtl::Abort();
        }
    }
    limit.stop();
    pace.stop();
    if (cancelled || (progress && progress->Cancelled())) {
        reply->deleteLater();
        throw Cancelled(QStringLiteral("the download of %1 was cancelled").arg(url.toString()));
    }

    Response r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt's transfer time-out cancels the reply, and nothing else here does.
    const bool timedOut = overTime || error == QNetworkReply::OperationCanceledError;
    // Through the relay the client knows no name for a host that was not found.
    const QString errorText = error == QNetworkReply::HostNotFoundError
                                  ? QStringLiteral("Host %1 not found").arg((redirectedTo.isValid() ? redirectedTo : url).host())
                                  : reply->errorString();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray location = reply->rawHeader("Location");
    // Where a redirect led: its address as the server gave it, made whole
    // against the one that was asked last.
    const QString target = reply->url().resolved(QUrl(QString::fromUtf8(location))).toString();
    const Ending end = status.isValid() ? ending(error, status.toInt(), !location.isEmpty()) : Ending::Early;
    const bool whole = !tooLarge && status.isValid() && end == Ending::Whole;
    if (whole) {
        r.StatusCode = status.toInt();
        r.StatusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // HTTP/2 and HTTP/3 send the code alone.
        if (r.StatusText.isEmpty()) r.StatusText = StandardReasonPhrase(r.StatusCode);
        if (r.StatusText.isEmpty()) r.StatusText = QString::number(r.StatusCode);
        r.Body = reply->readAll();
    }
    reply->deleteLater();
    if (headTooLarge)
        throw Rtl::Exception(QStringLiteral("the answer of %1 has more than %2 KiB of headers; the request was ended")
                                 .arg((redirectedTo.isValid() ? redirectedTo : url).toString())
                                 .arg(HeadLimitBytes / 1024));
    if (tooLarge)
        throw Rtl::Exception(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url.toString()).arg(maxBytes));
    if (!status.isValid()) {
        if (timedOut) throw Rtl::Exception(QStringLiteral("No answer from %1 in time").arg(url.toString()));
        throw Rtl::Exception(errorText);
    }
    if (redirectedTo.isValid() && !lastAddressAnswered && !whole && !tooLarge && unreachable(error, timedOut))
        throw Rtl::Exception(QStringLiteral("the server redirected %1 to %2, which could not be reached: %3")
                                 .arg(url.toString(), redirectedTo.toString(), timedOut ? QStringLiteral("no answer in time") : errorText));
    if (end == Ending::RedirectRefused)
        throw Rtl::Exception(QStringLiteral("the server redirected %1 to %2, which is not an https address; only https is followed")
                                 .arg(url.toString(), target));
    if (end == Ending::RedirectLoop)
        throw Rtl::Exception(QStringLiteral("the server redirected %1 too many times (%2), the last time to %3")
                                 .arg(url.toString())
                                 .arg(request.maximumRedirectsAllowed())
                                 .arg(target));
    // The answer began but did not come whole: a part is never taken for the whole.
    if (!whole) {
        const QString amount = announced.isValid() ? QStringLiteral("%1 of %2 bytes").arg(received).arg(announced.toLongLong())
                                                   : QStringLiteral("%1 bytes").arg(received);
        throw Rtl::Exception(QStringLiteral("the download of %1 ended early, after %2: %3")
                                 .arg(url.toString(), amount, timedOut ? QStringLiteral("the rest did not come in time") : errorText));
    }
    return r;
}

Response GetFor(const QString& action, QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes, const Limits& limits,
                TformDownloadProgress* progress)
{
    try {
        return Get(client, url, maxBytes, limits, progress);
    } catch (const Cancelled&) {
        throw;
    } catch (const Rtl::Exception& e) {
        throw Rtl::Exception(action + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void ResetUnitState()
{
    RequestTimeoutMs = 15000;
    VersionCheckLimitMs = 15000;
    UpdaterLimitMs = 30 * 60 * 1000;
    UpdaterFloorBytes = 64 * 1024;
    UpdaterFloorWindowMs = 30 * 1000;
    HeadLimitBytes = 64 * 1024;
    HeadSettleMs = 3000;
}

} // namespace MakerServer
