// The browser module: the only code that links the browser engine.
#include "platform/WebBrowser.h"

#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The control keeps its certificate rule for every page it is given.
class View : public QWebEngineView {
public:
    View(QWidget* parent, WebBrowser::CertificateRule rule) : QWebEngineView(parent), m_rule(std::move(rule)) {}

    // A page of its own for every load. Loading into the old page would leave
    // it on show, whatever it was, until the new one arrives, which takes as
    // long as the server takes; a new page is blank at once.
    QWebEnginePage* freshPage()
    {
        auto* page = new QWebEnginePage(this);
        connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& e) {
            QWebEngineCertificateError error = e;
            const WebBrowser::CertificateProblem problem{
                error.url(), error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid, error.certificateChain()};
            if (m_rule && m_rule(problem)) error.acceptCertificate();
            else error.rejectCertificate();
        });
        // The view deletes the page it made itself; one of ours goes here.
        const QPointer<QWebEnginePage> old = this->page();
        setPage(page);
        if (old) old->deleteLater();
        return page;
    }

private:
    WebBrowser::CertificateRule m_rule;
};

QWebEngineView* create(QWidget* parent, const QString& objectName, const QRect& geometry,
                       WebBrowser::CertificateRule rule)
{
    auto* view = new View(parent, std::move(rule));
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

void setHtml(QWebEngineView* view, const QString& html)
{
    static_cast<View*>(view)->freshPage()->setHtml(html);
}

const WebBrowser::Module entries{create, setUrl, setHtml};

} // namespace

extern "C" Q_DECL_EXPORT const WebBrowser::Module* zelvo_web_browser_module()
{
    return &entries;
}
