// The browser module: the only code that links the browser engine.
#include "platform/WebBrowser.h"

#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

class View;
void showHtml(QWebEngineView* view, const QString& html);

// A page that asks the control's navigation rule before it loads anything.
class Page : public QWebEnginePage {
public:
    Page(View* view, WebBrowser::NavigationRule rule);
    // Set while the content given by showHtml is on its way: its own load is not asked about.
    bool m_ownContent = false;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QPointer<QWebEngineView> m_view;
    WebBrowser::NavigationRule m_rule;
};

// The control keeps its rules for every page it is given.
class View : public QWebEngineView {
public:
    View(QWidget* parent, WebBrowser::CertificateRule certificates, WebBrowser::NavigationRule navigation)
        : QWebEngineView(parent), m_certificates(std::move(certificates)), m_navigation(std::move(navigation))
    {
    }

    // A page of its own for every load. Loading into the old page would leave
    // it on show, whatever it was, until the new one arrives, which takes as
    // long as the server takes; a new page is blank at once.
    Page* freshPage()
    {
        auto* page = new Page(this, m_navigation);
        connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& e) {
            QWebEngineCertificateError error = e;
            const WebBrowser::CertificateProblem problem{
                error.url(), error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid, error.certificateChain()};
            if (m_certificates && m_certificates(problem)) error.acceptCertificate();
            else error.rejectCertificate();
        });
        // The view deletes the page it made itself; one of ours goes here.
        const QPointer<QWebEnginePage> old = this->page();
        setPage(page);
        if (old) old->deleteLater();
        return page;
    }

private:
    WebBrowser::CertificateRule m_certificates;
    WebBrowser::NavigationRule m_navigation;
};

Page::Page(View* view, WebBrowser::NavigationRule rule) : QWebEnginePage(view), m_view(view), m_rule(std::move(rule)) {}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_ownContent && isMainFrame && url.scheme() == QLatin1String("data")) {
        m_ownContent = false;
        return true;
    }
    if (!m_rule) return true;
    const WebBrowser::Verdict verdict = m_rule({url, type == NavigationTypeRedirect, type == NavigationTypeLinkClicked, isMainFrame});
    if (verdict.load) return true;
    const QString refusal = verdict.page;
    // The engine is in the middle of this page's navigation: the page that
    // says why comes once it has let go.
    if (isMainFrame && m_view && !refusal.isEmpty())
        QMetaObject::invokeMethod(
            m_view, [view = m_view, refusal] { if (view) showHtml(view, refusal); }, Qt::QueuedConnection);
    return false;
}

QWebEngineView* create(QWidget* parent, const QString& objectName, const QRect& geometry,
                       WebBrowser::CertificateRule certificates, WebBrowser::NavigationRule navigation)
{
    auto* view = new View(parent, std::move(certificates), std::move(navigation));
    view->setObjectName(objectName);
    view->setGeometry(geometry);
    // A child made after its window was shown stays hidden until shown itself.
    view->show();
    return view;
}

void setUrl(QWebEngineView* view, const QUrl& url)
{
    static_cast<View*>(view)->freshPage()->setUrl(url);
}

void showHtml(QWebEngineView* view, const QString& html)
{
    Page* page = static_cast<View*>(view)->freshPage();
    page->m_ownContent = true;
    page->setHtml(html);
}

const WebBrowser::Module entries{create, setUrl, showHtml};

} // namespace

extern "C" Q_DECL_EXPORT const WebBrowser::Module* zelvo_web_browser_module()
{
    return &entries;
}
