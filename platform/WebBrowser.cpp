// Loading the browser module, once, from beside the program or from where it
// is installed.
#include "platform/WebBrowser.h"

#include "platform/Rtl.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace WebBrowser {

namespace {

// The engine draws through a graphics context shared with the windows. When
// its library is linked it makes that context while the application object is
// built; loaded later it only warns, so the context is made here first, the
// way the engine would have made it.
void prepareSharedContext()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

const Module& module()
{
    static const Module* loaded = nullptr;
    if (loaded) return *loaded;
    prepareSharedContext();
    // Beside the program in the build tree; in its own folder once installed.
    const QString bin = QCoreApplication::applicationDirPath();
    QLibrary library(bin + QStringLiteral("/libzelvo-web-browser.so"));
    if (!library.load()) {
        library.setFileName(bin + QStringLiteral("/" ZELVO_BROWSER_MODULE_FROM_BIN "/libzelvo-web-browser.so"));
        library.load();
    }
    using Entry = const Module* (*)();
    const auto entry = library.isLoaded() ? reinterpret_cast<Entry>(library.resolve("zelvo_web_browser_module")) : nullptr;
    if (!entry) throw Rtl::Exception(QStringLiteral("The web browser control is not available: ") + library.errorString());
    // The library stays loaded when the QLibrary object goes; only unload() would end it.
    loaded = entry();
    return *loaded;
}

} // namespace

QWebEngineView* Create(QWidget* parent, const QString& objectName, const QRect& geometry, CertificateRule certificates,
                       NavigationRule navigation)
{
    return module().create(parent, objectName, geometry, std::move(certificates), std::move(navigation));
}

void SetUrl(QWebEngineView* view, const QUrl& url)
{
    module().setUrl(view, url);
}

void SetHtml(QWebEngineView* view, const QString& html)
{
    module().setHtml(view, html);
}

} // namespace WebBrowser
