// The browser module: the only code that links the browser engine.
#include "platform/WebBrowser.h"

#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

QWebEngineView* create(QWidget* parent, const QString& objectName, const QRect& geometry,
                       WebBrowser::CertificateRule rule)
{
    auto* view = new QWebEngineView(parent);
    view->setObjectName(objectName);
    view->setGeometry(geometry);
    QObject::connect(view->page(), &QWebEnginePage::certificateError, view,
                     [rule = std::move(rule)](const QWebEngineCertificateError& e) {
                         QWebEngineCertificateError error = e;
                         const WebBrowser::CertificateProblem problem{
                             error.url(), error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid,
                             error.certificateChain()};
                         if (rule && rule(problem)) error.acceptCertificate();
                         else error.rejectCertificate();
                     });
    // A child made after its window was shown stays hidden until shown itself.
    view->show();
    return view;
}

void setUrl(QWebEngineView* view, const QUrl& url)
{
    view->setUrl(url);
}

void setHtml(QWebEngineView* view, const QString& html)
{
    view->setHtml(html);
}

const WebBrowser::Module entries{create, setUrl, setHtml};

} // namespace

extern "C" Q_DECL_EXPORT const WebBrowser::Module* zelvo_web_browser_module()
{
    return &entries;
}
