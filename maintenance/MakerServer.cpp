#include "maintenance/MakerServer.h"

#include "link/PrintConsole.h"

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

} // namespace MakerServer
