#include "maintenance/MakerServer.h"

#include "platform/Platform.h"

#include "link/PrintConsole.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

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

Response Get(QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes, int totalMs)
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
    limit.start(totalMs > 0 ? totalMs : 2 * RequestTimeoutMs);
    // The request is synchronous for the user: clicks and keys wait until it
    // ends, and the cursor says that the editor is waiting, not frozen.
    if (!reply->isFinished()) {
        const Platform::BusyCursor busy;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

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
            throw Rtl::Exception(QStringLiteral("No answer from %1 in time").arg(url.toString()));
        throw Rtl::Exception(errorText);
    }
    return r;
}

Response GetFor(const QString& action, QNetworkAccessManager& client, const QUrl& url, qint64 maxBytes, int totalMs)
{
    try {
        return Get(client, url, maxBytes, totalMs);
    } catch (const Rtl::Exception& e) {
        throw Rtl::Exception(action + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void ResetUnitState()
{
    RequestTimeoutMs = 15000;
}

} // namespace MakerServer
