#include "maintenance/MakerServer.h"

#include "link/PrintConsole.h"
#include "platform/Rtl.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace MakerServer {

int RequestTimeoutMs = 15000;

namespace {

QString configured()
{
    return qEnvironmentVariable("ZELVO_SERVER_URL").trimmed();
}

// Empty when `text` is a usable address, else why not.
QString check(const QString& text)
{
    if (text.isEmpty()) return QStringLiteral("no maker's web server is configured (ZELVO_SERVER_URL)");
    const QUrl u(text, QUrl::StrictMode);
    const bool ok = u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty() &&
                    u.userInfo().isEmpty() && !u.hasQuery() && !u.hasFragment() &&
                    (u.path().isEmpty() || u.path() == QLatin1String("/"));
    if (ok) return {};
    return QStringLiteral("the maker's web server address \"%1\" is refused: only https://host[:port] is accepted (ZELVO_SERVER_URL)")
        .arg(text);
}

QString g_trustedFile; // the extra CA file whose certificates are installed

} // namespace

QString address()
{
    const QString text = configured();
    if (!check(text).isEmpty()) return {};
    const QUrl u(text, QUrl::StrictMode);
    return u.adjusted(QUrl::StripTrailingSlash | QUrl::RemovePath).toString();
}

QString unavailableReason()
{
    return check(configured());
}

bool Available(const QString& feature)
{
    const QString why = unavailableReason();
    if (why.isEmpty()) return true;
    PrintConsole::PrintToConsole(feature + QStringLiteral(": ") + why);
    return false;
}

QUrl url(const QString& path)
{
    const QString a = address();
    if (a.isEmpty()) return {};
    return QUrl(a + path, QUrl::TolerantMode);
}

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

Response Get(QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes)
{
    TrustExtraCA();
    QNetworkRequest request(url);
    request.setTransferTimeout(RequestTimeoutMs);
    QNetworkReply* reply = client.get(request);
    bool tooLarge = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > maxBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A hard limit as well, for a server that trickles bytes to dodge the
    // inactivity time-out.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(RequestTimeoutMs * 20);
    // The request is synchronous for the user: clicks and keys wait until it ends.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);

    Response r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    if (!tooLarge && status.isValid()) {
        r.StatusCode = status.toInt();
        r.StatusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        r.Body = reply->readAll();
    }
    reply->deleteLater();
    if (tooLarge)
        throw Rtl::Exception(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(url.toString()).arg(maxBytes));
    if (!status.isValid()) {
        if (error == QNetworkReply::OperationCanceledError)
            throw Rtl::Exception(QStringLiteral("No answer from %1 within %2 s").arg(url.toString()).arg(RequestTimeoutMs / 1000.0));
        throw Rtl::Exception(errorText);
    }
    return r;
}

void ResetUnitState()
{
    RequestTimeoutMs = 15000;
}

} // namespace MakerServer
