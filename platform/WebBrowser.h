#pragma once
// The web browser control. The browser engine is a module of its own, loaded
// when the first control is made: linked into the editor, the engine's library
// would load, and set up its graphics, at every start, although most sessions
// never show a page.
#include <QList>
#include <QRect>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>

class QWebEngineView;
class QWidget;

namespace WebBrowser {

// A certificate that the control's own store refused.
struct CertificateProblem {
    QUrl url;
    bool unknownAuthority = false;
    QList<QSslCertificate> chain;
};
// Answers whether to accept the certificate after all.
using CertificateRule = std::function<bool(const CertificateProblem&)>;

// An address that a frame of the control is about to load: one it was given,
// one a server redirected to, a link the user followed, or the page's own
// doing. What SetHtml gives is not asked about.
struct Navigation {
    QUrl url;
    bool redirect = false;
    bool link = false;
    bool mainFrame = true;
};
// What becomes of a navigation: it goes on, or it is refused. A refusal in the
// main frame shows `page` in place of what was shown, or, without a page,
// leaves what is shown as it is; a frame within the page stays empty.
struct Verdict {
    bool load = true;
    QString page;
};
using NavigationRule = std::function<Verdict(const Navigation&)>;

// Makes a shown control on parent; throws Rtl::Exception when the browser
// module cannot be loaded.
QWebEngineView* Create(QWidget* parent, const QString& objectName, const QRect& geometry, CertificateRule certificates,
                       NavigationRule navigation);
// Each shows what it is given in place of whatever the control showed, which
// goes at once: until the new page has come the control is blank.
void SetUrl(QWebEngineView* view, const QUrl& url);
void SetHtml(QWebEngineView* view, const QString& html);

// What the module hands the editor, one entry per operation above.
struct Module {
    QWebEngineView* (*create)(QWidget* parent, const QString& objectName, const QRect& geometry,
                              CertificateRule certificates, NavigationRule navigation);
    void (*setUrl)(QWebEngineView* view, const QUrl& url);
    void (*setHtml)(QWebEngineView* view, const QString& html);
};

} // namespace WebBrowser

// The module's one entry point.
extern "C" const WebBrowser::Module* zelvo_web_browser_module();
