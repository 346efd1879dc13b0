// The check for a newer editor on the maker's web server, a second after
// start, and opening web pages. The request goes through the editor's HTTP
// client (maintenance/HttpClient) and holds nothing: the user links and works
// while it runs, and its answer is acted on when it comes.
#include "editor/main.h"

#include "link/PrintConsole.h"
#include "maintenance/HttpClient.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"

#include <QAction>
#include <QTimer>

using namespace MainUnit;

void TformMain::checkmostrecentversiononwebsite()
{
    TimerCheckWebVersion->stop();
    // Without a usable server address the check only says so in the console.
    if (!NetHTTPRequest1.URL.isValid()) {
        MakerServer::Ready(QStringLiteral("Version check"));
        return;
    }
    // A version text is a few bytes; a longer answer is not one.
    MakerServer::HttpRequest* request =
        NetHTTPClient1->Get(NetHTTPRequest1.URL, 4096, {MakerServer::VersionCheckLimitMs}, QStringLiteral("Version check"));
    Guard::Connect(request, &MakerServer::HttpRequest::completed, this, [this, request] {
        request->deleteLater();
        // A closing editor acts on no answer.
        if (Platform::Closing()) return;
        VersionAnswered(request->Take());
    });
}

void TformMain::VersionAnswered(const MakerServer::Response& response)
{
    WebRequestCompleted(response);

    const QString n = QString(newAppVersion).remove(QLatin1Char('.'));
    QString c = QString(currentAppVersion).remove(QLatin1Char('.'));
    c.chop(1);
    const qint32 newVersion = Rtl::StrToInt(n);
    const qint32 runningVersion = Rtl::StrToInt(c);
    if (newVersion > runningVersion) {
        menuNewAppVersion->setText(menuNewAppVersion->text() + QLatin1Char(' ') + newAppVersion);
        if (ShowUpdateMessage) formNewVersionMsg->show();
        menuUpdateNow->setEnabled(true);
    } else {
        menuNewAppVersion->setText(QStringLiteral("No update available"));
        menuUpdateNow->setEnabled(false);
    }
}

void TformMain::WebRequestCompleted(const MakerServer::Response& response)
{
    if (response.StatusCode == 200) {
        newAppVersion = QString::fromUtf8(response.Body);
        PrintConsole::PrintToConsole(QStringLiteral("currentAppVersion: ") + currentAppVersion);
        PrintConsole::PrintToConsole(QStringLiteral("newAppVersion: ") + newAppVersion);
    } else {
        Dialogs::ShowMessage(QStringLiteral("Error: ") + response.StatusText);
    }
}

QString TformMain::GetAppVersion()
{
    const QString v = Platform::AppVersion();
    return v.isEmpty() ? QStringLiteral("Version info not available") : v;
}

void TformMain::OpenURL(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !Platform::OpenUrl(u))
        Dialogs::ShowMessage(QStringLiteral("Failed to open URL: ") + (u.isValid() ? u.toString() : url));
}
