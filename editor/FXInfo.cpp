#include "editor/FXInfo.h"

#include "editor/FXParameters.h"
#include "editor/main.h"
#include "maintenance/MakerServer.h"
#include "platform/WebBrowser.h"
#include "platform/WindowPlacement.h"

#include <QSslCertificate>
#include <QSslError>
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
        WebBrowser1 =
            WebBrowser::Create(this, QStringLiteral("WebBrowser1"), QRect(8, 8, 596, 627), trustedThroughExtraCA);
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
    const QUrl address = MakerServer::FxInfoUrl(name);
    if (!address.isValid()) {
        const QString why = MakerServer::Problem();
        MakerServer::Ready(QStringLiteral("Effect description"));
        WebBrowser::SetHtml(
            view,
            QStringLiteral("<html><head><title>%1</title></head><body style=\"font-family: Arial, sans-serif\">"
                           "<h3>%1</h3><p>The description page comes from the maker's web server, and there is none "
                           "to ask: %2.</p></body></html>")
                .arg(name.toHtmlEscaped(), why.toHtmlEscaped()));
        return;
    }
    WebBrowser::SetUrl(view, address);
}
