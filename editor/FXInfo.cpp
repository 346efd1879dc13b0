#include "editor/FXInfo.h"

#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "maintenance/MakerServer.h"
#include "platform/Guard.h"
#include "platform/WebBrowser.h"
#include "platform/WindowPlacement.h"

#include <QSslCertificate>
#include <QSslError>
#include <QTimer>
#include <QUrl>

tformFXInfo* formFXInfo = nullptr;

namespace {

// The browser control checks certificates with its own store, which knows
// nothing of ZELVO_EXTRA_CA_FILE. A certificate it does not know the authority
// of is accepted only when the chain verifies, host name included, against the
// authorities the editor trusts with that file added; every other certificate
// failure stands.
bool trustedThroughExtraCA(const WebBrowser::CertificateProblem& error)
{
    if (qEnvironmentVariable("ZELVO_EXTRA_CA_FILE").isEmpty()) return false;
    if (!error.unknownAuthority) return false;
    MakerServer::TrustExtraCA();
    return !error.chain.isEmpty() && QSslCertificate::verify(error.chain, error.url.host()).isEmpty();
}

// A page of the editor's own in the window, under the algorithm's name.
QString localPage(const QString& name, const QString& text)
{
    return QStringLiteral("<html><head><title>%1</title></head><body style=\"font-family: Arial, sans-serif\">"
                          "<h3>%1</h3><p>%2</p></body></html>")
        .arg(name.toHtmlEscaped(), text.toHtmlEscaped());
}

// The window shows only what came over https, as the rest of the editor asks
// the server only over https: a redirect or a link elsewhere is not followed.
// A mail address in a link goes to the desktop's mail program. What the page
// leads to is refused with a line in the console, the description staying
// where it is; a redirect of the description itself shows why in its place.
WebBrowser::Verdict onlyHttps(const tformFXInfo* window, const WebBrowser::Navigation& to)
{
    if (to.url.scheme() == QLatin1String("https")) return {};
    const QString target = to.url.toString(QUrl::FullyEncoded);
    if (!to.mainFrame) return {false, {}};
    const QString asked = window->address().toString(QUrl::FullyEncoded);
    if (to.link && to.url.scheme() == QLatin1String("mailto")) {
        PrintConsole::PrintToConsole(QStringLiteral("Effect description: the mail address %1 goes to the desktop's mail program").arg(target));
        // Not from inside the engine's navigation: opening may bring up a box.
        QTimer::singleShot(0, formMain, [url = to.url] { Guard::Run([&] { formMain->OpenURL(url.toString(QUrl::FullyEncoded)); }); });
        return {false, {}};
    }
    if (!to.redirect) {
        PrintConsole::PrintToConsole(QStringLiteral("Effect description: the page %1 leads to %2, which is not an https address; "
                                                    "it is not followed, and the description stays")
                                         .arg(asked, target));
        return {false, {}};
    }
    PrintConsole::PrintToConsole(QStringLiteral("Effect description: the server sent %1 on to %2, which is not an https address; it is not shown")
                                     .arg(asked, target));
    return {false, localPage(window->windowTitle(),
                             QStringLiteral("The maker's web server sent this description on to %1, which is not an https address. "
                                            "The description window shows only pages fetched over https.")
                                 .arg(target))};
}

} // namespace

tformFXInfo::tformFXInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formFXInfo"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(612, 640);
}

QWebEngineView* tformFXInfo::browser()
{
    if (!WebBrowser1)
        WebBrowser1 = WebBrowser::Create(this, QStringLiteral("WebBrowser1"), QRect(8, 8, 596, 627), trustedThroughExtraCA,
                                         [this](const WebBrowser::Navigation& to) { return onlyHttps(this, to); });
    return WebBrowser1;
}

void tformFXInfo::showDescription()
{
    tformFXInfo* w = formFXInfo;
    if (w->isVisible()) w->close();
    QWebEngineView* view = w->browser();
    // Beside the panel, on the side away from the main window.
    WindowPlacement::PlaceBeside(w, formFXParameters, formMain);
    w->show();
    const QString name = MainUnit::SelectedEffectName;
    w->setWindowTitle(name);
    w->m_address = MakerServer::FxInfoUrl(name);
    if (!w->m_address.isValid()) {
        const QString why = MakerServer::Problem();
        MakerServer::Ready(QStringLiteral("Effect description"));
        WebBrowser::SetHtml(view, localPage(name, QStringLiteral("The description page comes from the maker's web server, "
                                                                 "and there is none to ask: %1.")
                                                      .arg(why)));
        return;
    }
    WebBrowser::SetUrl(view, w->m_address);
}
