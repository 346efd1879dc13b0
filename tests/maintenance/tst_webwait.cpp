// What the user does while the editor waits for the maker's web server, with
// real mouse events in an X server of the test's own and a server that never
// answers: clicks made during the wait are dropped, not replayed once it ends,
// and a close request of the main window ends the wait and the editor.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "maintenance/MakerServer.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"
#include "tests/support/XServer.h"

#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

using namespace MainUnit;

namespace {

// Where on the screen the user clicks: the "Gain" row, and "Clean Boost" in
// the list that the Gain row fills.
struct Targets {
    QPoint gain, cleanBoost;
};

Targets targets()
{
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    formMain->show();
    if (!QTest::qWaitForWindowExposed(formMain)) return {};
    Targets t;
    t.gain = formMain->lstCategory->viewport()->mapToGlobal(formMain->lstCategory->visualItemRect(formMain->lstCategory->item(0)).center());
    formMain->CategoryRowClick(0);
    const QList<QListWidgetItem*> found = formMain->lstEffects->findItems(QStringLiteral("Clean Boost"), Qt::MatchExactly);
    if (found.isEmpty()) return {};
    t.cleanBoost = formMain->lstEffects->viewport()->mapToGlobal(formMain->lstEffects->visualItemRect(found.first()).center());
    return t;
}

// Clicks at a point of the screen, as the user's mouse does.
int click(const QPoint& at)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// What the window manager sends when the user closes a window.
void requestClose(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace

class TestWebWait : public QObject {
    Q_OBJECT
private slots:
    void clicksAreDroppedAndACloseEndsTheWait();
};

void TestWebWait::clicksAreDroppedAndACloseEndsTheWait()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("no X server (Xvfb) to send real mouse events to");
    const Targets at = targets();
    QVERIFY(!at.cleanBoost.isNull());

    MakerServerStandIn web;
    QVERIFY(web.started());
    QVERIFY(web.command(QStringLiteral("hang only zelvo-version")));
    EditorFixture fx;
    // Far beyond the test: only the close can end this wait.
    MakerServer::RequestTimeoutMs = 120000;
    MakerServer::VersionCheckLimitMs = 120000;
    formMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(formMain));

    // Once the check waits for its answer, the user clicks "Gain", then where
    // "Clean Boost" would be, then closes the main window.
    int clicked = -1;
    QTimer during;
    during.setInterval(20);
    connect(&during, &QTimer::timeout, this, [&] {
        if (!web.requests().contains(QStringLiteral("GET /download/zelvo/zelvo-version.php hang"))) return;
        during.stop();
        clicked = click(at.gain) + click(at.cleanBoost);
        requestClose(formMain);
    });
    during.start();
    QTRY_VERIFY_WITH_TIMEOUT(!formMain->isVisible(), 60000);
    QCOMPARE(clicked, 0);
    // Nothing the clicks asked for happened, then or later, and the wait
    // ended silently.
    QTest::qWait(200);
    QCOMPARE(CategoryName, QString());
    QCOMPARE(formMain->lstEffects->count(), 0);
    QCOMPARE(SelectedEffectName, QString());
    QVERIFY(!formFXParameters->isVisible());
    QCOMPARE(fx.dialogs.messages(), QStringList());
}

int main(int argc, char* argv[])
{
    XServer x;
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestWebWait test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_webwait.moc"
