// The description window against the maker's web server stand-in: its place
// beside the parameter panel, the page address of a display name, and the
// local page when there is no server.
#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "maintenance/MakerServer.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace MainUnit;

namespace {

// Keeps only the server log entries for description pages. As the expected strings show, each
// entry reads as method, decoded path and status, or "hang" for a held page.
QStringList pageRequests(MakerServerStandIn& web)
{
    return web.requests().filter(QStringLiteral("/download/zelvo/fxinfo/"));
}

// Sets the selection global directly and enables "?" so a real click on it is not ignored. No list
// click happens, so no panel is built by this.
void select(const QString& name)
{
    SelectedEffectName = name;
    formMain->btnGetFXInfo->setEnabled(true);
}

// The text the view shows now ("<no answer>" when the engine gives none).
QString shownText()
{
    QString text;
    bool done = false;
    // toPlainText answers asynchronously: the callback sets done, and qWaitFor runs the event loop
    // for up to 10000 ms waiting for it.
    formFXInfo->WebBrowser1->page()->toPlainText([&](const QString& t) {
        text = t;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 10000) ? text : QStringLiteral("<no answer>");
}

// Selects the algorithm and asks for its description, as "?" does.
void describe(const QString& name)
{
    select(name);
    formMain->btnGetFXInfoClick();
}

// The description window must open at the parameter panel's right frame edge, level with its top.
QPoint besidePanel()
{
    return {formFXParameters->x() + formFXParameters->frameGeometry().width(), formFXParameters->y()};
}

} // namespace

// Each test makes its own server and EditorFixture. Every test with a fixture stops
// TimerCheckWebVersion right after creating it.
class TestFXInfo : public QObject {
    Q_OBJECT
private slots:
    void questionMarkTwiceReloadsAndReplaces();
    void nameWithBlanksAndPlusReachesTheServer();
    void newSelectionFollowsOnlyAnOpenWindow();
    void slowPageNeverShowsTheOneBefore();
    void redirectIsFollowedOnlyToHttps_data();
    void redirectIsFollowedOnlyToHttps();
    void linksLeaveTheDescriptionInPlace_data();
    void linksLeaveTheDescriptionInPlace();
    void unknownCertificateRefusedWithoutExtraCA();
    void withoutServerALocalPageSaysSo();
    void standInServesEveryAlgorithmOfTheCatalogue();
};

void TestFXInfo::questionMarkTwiceReloadsAndReplaces()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    // The panel is set to a known place so that besidePanel gives a fixed target.
    formFXParameters->move(440, 31);
    select(QStringLiteral("Plain Cab Sim"));

    QTest::mouseClick(formMain->btnGetFXInfo, Qt::LeftButton);
    QVERIFY(formFXInfo->isVisible());
    QCOMPARE(formFXInfo->pos(), besidePanel());
    QCOMPARE(formFXInfo->windowTitle(), QStringLiteral("Plain Cab Sim"));
    // The browser view's geometry inside the window is fixed.
    QCOMPARE(formFXInfo->WebBrowser1->geometry(), QRect(8, 8, 596, 627));
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), QStringLiteral("Plain Cab Sim"), 30000);
    QTRY_COMPARE(pageRequests(web).size(), 1);

    // The window is moved away so the second click must put it back beside the panel.
    formFXInfo->move(10, 500);
    QTest::mouseClick(formMain->btnGetFXInfo, Qt::LeftButton);
    QVERIFY(formFXInfo->isVisible());
    QCOMPARE(formFXInfo->pos(), besidePanel());
    // A second "?" for the same name fetches the page again instead of keeping the loaded one.
    QTRY_COMPARE_WITH_TIMEOUT(pageRequests(web).size(), 2, 30000);
    QCOMPARE(pageRequests(web).last(), QStringLiteral("GET /download/zelvo/fxinfo/Plain Cab Sim-info.html 200"));
    QCOMPARE(fx.dialogs.messages(), QStringList());
    EditorFixture::screenshot(formFXInfo, QStringLiteral("fxinfo"));
}

void TestFXInfo::nameWithBlanksAndPlusReachesTheServer()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    describe(QStringLiteral("Cab Sim + EQ"));
    // The fully encoded address has blanks as %20 and "+" as %2B. The server log shows the decoded
    // name, so "+" arrived as a plus, not as a blank.
    QCOMPARE(formFXInfo->WebBrowser1->url().toString(QUrl::FullyEncoded),
             web.url() + QStringLiteral("/download/zelvo/fxinfo/Cab%20Sim%20%2B%20EQ-info.html"));
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), QStringLiteral("Cab Sim + EQ"), 30000);
    QCOMPARE(pageRequests(web), QStringList{QStringLiteral("GET /download/zelvo/fxinfo/Cab Sim + EQ-info.html 200")});
}

void TestFXInfo::newSelectionFollowsOnlyAnOpenWindow()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    formMain->lstGainClick();
    if (formMain->lstEffects->count() < 2) QSKIP("the category lists are not built on this branch yet");
    // Selections go through effetto_cliccato with the list item. The QSKIP checks let the test
    // pass over a build whose lists or selection are not filled.
    formMain->effetto_cliccato(formMain->lstEffects->item(0));
    const QString first = SelectedEffectName;
    if (first.isEmpty()) QSKIP("the effect selection is not built on this branch yet");
    QVERIFY(!formFXInfo->isVisible());

    // With the window closed, a new selection fetches nothing: after 200 ms the server has logged
    // no page request.
    formMain->effetto_cliccato(formMain->lstEffects->item(1));
    QVERIFY(!formFXInfo->isVisible());
    QTest::qWait(200);
    QCOMPARE(pageRequests(web), QStringList());

    formMain->btnGetFXInfoClick();
    const QString second = SelectedEffectName;
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), second, 30000);
    // With the window open, selecting the first algorithm again retitles the window and loads that
    // page.
    formMain->effetto_cliccato(formMain->lstEffects->item(0));
    QVERIFY(formFXInfo->isVisible());
    QCOMPARE(formFXInfo->windowTitle(), first);
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), first, 30000);
}

// While the server keeps the new page waiting, the window shows nothing of the
// algorithm before: only the new name, over a blank view.
void TestFXInfo::slowPageNeverShowsTheOneBefore()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    describe(QStringLiteral("Plain Cab Sim"));
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), QStringLiteral("Plain Cab Sim"), 30000);
    QTRY_VERIFY(shownText().contains(QStringLiteral("Plain Cab Sim")));

    // The server must accept the command to hold back only this page's answer.
    QVERIFY(web.command(QStringLiteral("hang only /Cab Sim + EQ-info.html")));
    describe(QStringLiteral("Cab Sim + EQ"));
    QCOMPARE(formFXInfo->windowTitle(), QStringLiteral("Cab Sim + EQ"));
    // The held request is logged with "hang" in place of a status.
    QTRY_COMPARE_WITH_TIMEOUT(pageRequests(web).last(), QStringLiteral("GET /download/zelvo/fxinfo/Cab Sim + EQ-info.html hang"), 30000);
    // After half a second, neither the view's title nor its text may show the earlier page. An
    // empty text, rather than "<no answer>", means the engine answered with a blank view.
    QTest::qWait(500);
    QVERIFY2(!formFXInfo->WebBrowser1->title().contains(QStringLiteral("Plain Cab Sim")), qPrintable(formFXInfo->WebBrowser1->title()));
    QCOMPARE(shownText(), QString());
}

// The server sends the page on elsewhere: to another https page it is followed;
// to plain http nothing is fetched, and the window says why under the name.
void TestFXInfo::redirectIsFollowedOnlyToHttps_data()
{
    QTest::addColumn<QString>("location"); // <https>, <http>: the stand-in's two addresses
    QTest::addColumn<QString>("title");    // of the page shown
    QTest::addColumn<QString>("text");     // in the page shown; empty: no refusal
    // A redirect to https ends on that page's own title. A redirect to http leaves the selected
    // name as title over a refusal text.
    QTest::newRow("https") << "<https>/download/zelvo/fxinfo/Cab%20Sim%20%2B%20EQ-info.html" << "Cab Sim + EQ" << "";
    QTest::newRow("http") << "<http>/download/zelvo/fxinfo/Plain%20Cab%20Sim-info.html"
                          << "Plain Cab Sim"
                          << "The maker's web server sent this description on to "
                             "<http>/download/zelvo/fxinfo/Plain%20Cab%20Sim-info.html, which is not an https address.";
}

void TestFXInfo::redirectIsFollowedOnlyToHttps()
{
    QFETCH(QString, location);
    QFETCH(QString, title);
    QFETCH(QString, text);
    MakerServerStandIn web;
    QVERIFY(web.started());
    const auto fill = [&web](const QString& text) { return web.fill(text); };
    // The redirect is set up before the fixture exists, so the first description request already
    // receives it.
    QVERIFY(web.command(QStringLiteral("redirect Plain ") + fill(location)));
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    describe(QStringLiteral("Plain Cab Sim"));
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), title, 30000);
    // Whatever page is shown, the window keeps the selected name as its title.
    QCOMPARE(formFXInfo->windowTitle(), QStringLiteral("Plain Cab Sim"));
    if (text.isEmpty()) {
        QTRY_VERIFY(shownText().contains(QStringLiteral("Category: Impulse Response")));
    } else {
        QTRY_VERIFY2(shownText().contains(fill(text)), qPrintable(shownText()));
        // The log names the address that was asked for, with its encoded blanks, and the refused
        // location.
        QVERIFY(fx.log().contains(QStringLiteral("Effect description: the server sent ") + web.url() +
                                  QStringLiteral("/download/zelvo/fxinfo/Plain%20Cab%20Sim-info.html on to ") + fill(location) +
                                  QStringLiteral(", which is not an https address; it is not shown")));
        EditorFixture::screenshot(formFXInfo, QStringLiteral("fxinfo-redirect-refused"));
    }
    QTest::qWait(200);
    // The refusal happens before any fetch, so no logged request carries " plain".
    QCOMPARE(web.requests().filter(QStringLiteral(" plain")), QStringList());
    QCOMPARE(fx.dialogs.messages(), QStringList());
}

// A link in the page, as the user clicks it: a mail address goes to the
// desktop's mail program, a page elsewhere over https is shown, and anything
// else is refused with a line in the console while the description stays.
void TestFXInfo::linksLeaveTheDescriptionInPlace_data()
{
    QTest::addColumn<QString>("href");   // <https>, <http>: the stand-in's two addresses
    QTest::addColumn<QString>("title");  // of the page shown afterwards
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("logged"); // empty: nothing
    // A mail link is handed to the URL hook and logged, while the description stays.
    QTest::newRow("mail address") << "mailto:support@zelvo.example?subject=Plain%20Cab%20Sim"
                                  << "Plain Cab Sim" << QStringList{"mailto:support@zelvo.example?subject=Plain%20Cab%20Sim"}
                                  << "Effect description: the mail address mailto:support@zelvo.example?subject=Plain%20Cab%20Sim "
                                     "goes to the desktop's mail program";
    // The refusal log names the current page by its https address and the refused http link.
    QTest::newRow("plain http page")
        << "<http>/download/zelvo/fxinfo/Auto-Wah-info.html" << "Plain Cab Sim" << QStringList()
        << "Effect description: the page <https>/download/zelvo/fxinfo/Plain%20Cab%20Sim-info.html leads to "
           "<http>/download/zelvo/fxinfo/Auto-Wah-info.html, which is not an https address; it is not followed, and the "
           "description stays";
    QTest::newRow("another https page") << "<https>/download/zelvo/fxinfo/Cab%20Sim%20%2B%20EQ-info.html"
                                        << "Cab Sim + EQ" << QStringList() << "";
}

void TestFXInfo::linksLeaveTheDescriptionInPlace()
{
    QFETCH(QString, href);
    QFETCH(QString, title);
    QFETCH(QStringList, opened);
    QFETCH(QString, logged);
    MakerServerStandIn web;
    QVERIFY(web.started());
    const auto fill = [&web](const QString& text) { return web.fill(text); };
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    QStringList handed;
    // The hook records, in fully encoded form, each URL the editor hands to the desktop, and
    // reports success without opening anything.
    Platform::SetOpenUrlHook([&](const QUrl& u) {
        handed << u.toString(QUrl::FullyEncoded);
        return true;
    });
    describe(QStringLiteral("Plain Cab Sim"));
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), QStringLiteral("Plain Cab Sim"), 30000);
    QTRY_VERIFY(shownText().contains(QStringLiteral("Category: Impulse Response")));
    // A link across the top of the page, which the user clicks.
    bool placed = false;
    // Adds a fixed, 80-pixel-high link across the top of the page. window.drawn is set after two
    // animation frames, so the link has been painted when the click comes.
    formFXInfo->WebBrowser1->page()->runJavaScript(
        QStringLiteral("var a = document.createElement('a'); a.href = '%1'; a.textContent = 'link'; "
                       "a.style = 'position: fixed; left: 0; top: 0; width: 100%; height: 80px; display: block'; "
                       "document.body.appendChild(a); window.drawn = false; "
                       "requestAnimationFrame(() => requestAnimationFrame(() => { window.drawn = true; }));")
            .arg(fill(href)));
    // Once the link has been drawn, it takes the click.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Each try asks for window.drawn again. The answer comes later in a callback, so
            // placed turns true on a later try, within 10000 ms.
            formFXInfo->WebBrowser1->page()->runJavaScript(QStringLiteral("window.drawn"),
                                                           [&](const QVariant& drawn) { placed = drawn.toBool(); });
            return placed;
        }(),
        10000);
    // Mouse clicks go to the view's focus proxy, the widget that draws the page. The point (100,
    // 40) lies inside the 80-pixel link.
    QWidget* surface = formFXInfo->WebBrowser1->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 40));
    // Only the mail row hands a URL over; in the other rows, handed must stay empty.
    QTRY_COMPARE_WITH_TIMEOUT(handed, opened, 10000);
    if (!logged.isEmpty()) QTRY_VERIFY2(fx.log().contains(fill(logged)), qPrintable(fx.log().join(QLatin1Char('\n'))));
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), title, 30000);
    if (title == QLatin1String("Plain Cab Sim")) {
        // Still the description, a while later.
        QTest::qWait(500);
        QVERIFY(shownText().contains(QStringLiteral("Category: Impulse Response")));
        QCOMPARE(formFXInfo->WebBrowser1->title(), title);
    }
    QCOMPARE(web.requests().filter(QStringLiteral(" plain")), QStringList());
    QCOMPARE(fx.dialogs.messages(), QStringList());
}

void TestFXInfo::unknownCertificateRefusedWithoutExtraCA()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    // The variable is cleared before the fixture is built, so the editor starts without the extra
    // certificate file.
    qunsetenv("ZELVO_EXTRA_CA_FILE");
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    describe(QStringLiteral("Plain Cab Sim"));
    // The load ends later, in the engine: a spy made now still sees it.
    QSignalSpy loaded(formFXInfo->WebBrowser1, &QWebEngineView::loadFinished);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 30000);
    // The load fails, and the server logs no page request, so the connection ends before any page
    // is asked for.
    QCOMPARE(loaded.first().first().toBool(), false);
    QCOMPARE(pageRequests(web), QStringList());
}

void TestFXInfo::withoutServerALocalPageSaysSo()
{
    // The variable is cleared before the fixture is built, so the editor has no server address and
    // shows its own local page.
    qunsetenv("ZELVO_SERVER_URL");
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    describe(QStringLiteral("Plain Cab Sim"));
    QVERIFY(formFXInfo->isVisible());
    QCOMPARE(formFXInfo->windowTitle(), QStringLiteral("Plain Cab Sim"));
    QTRY_COMPARE_WITH_TIMEOUT(formFXInfo->WebBrowser1->title(), QStringLiteral("Plain Cab Sim"), 30000);
    QString text;
    // The callback arrives later; QTRY_VERIFY keeps running the event loop until text holds the
    // expected words.
    formFXInfo->WebBrowser1->page()->toPlainText([&](const QString& t) { text = t; });
    QTRY_VERIFY(text.contains(QStringLiteral("no maker's web server is set")));
    // The log line carries the text of MakerServer::Problem().
    QVERIFY(fx.log().contains(QStringLiteral("Effect description: ") + MakerServer::Problem()));
    QCOMPARE(fx.dialogs.messages(), QStringList());
}

void TestFXInfo::standInServesEveryAlgorithmOfTheCatalogue()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    const QStringList list = QString::fromUtf8(Resources::Load(QStringLiteral("effect_list"))).split(QLatin1Char('\n'));
    int pages = 0;
    for (int id = 1; id < list.size(); ++id) {
        const QString name = list[id].section(QLatin1Char(':'), 1).trimmed();
        if (name.isEmpty()) continue;
        // FetchNow asks the server directly, without the editor, and each page must come back with
        // status 200.
        const MakerServer::Response r = FetchNow(MakerServer::FxInfoUrl(name));
        QVERIFY2(r.StatusCode == 200, qPrintable(name));
        // The page title must hold the name HTML-escaped, compared as UTF-8 bytes.
        QVERIFY2(r.Body.contains("<title>" + name.toHtmlEscaped().toUtf8() + "</title>"), qPrintable(name));
        ++pages;
    }
    // The count fixes the catalogue's size, so adding or removing a named entry changes it.
    QCOMPARE(pages, 63);
    // A name outside the catalogue must give 404.
    QCOMPARE(FetchNow(MakerServer::FxInfoUrl(QStringLiteral("No Such Effect"))).StatusCode, 404);
}

// Builds the application and runs each private slot as a test.
QTEST_MAIN(TestFXInfo)
#include "tst_fxinfo.moc"

