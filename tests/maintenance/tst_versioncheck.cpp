// The version check against the maker's web server stand-in: the comparison
// rule, the Info menu, the new-version window, and every way the server can fail.
#include "editor/main.h"
#include "link/Conversation.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Platform.h"
#include "tests/support/ConnectProxy.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"
#include "tests/support/NginxServer.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace MainUnit;

namespace {
EditorFixture::Options running(const QString& version)
{
    EditorFixture::Options o;
    o.appVersion = version;
    return o;
}

// The one-shot check runs a second after start-up, and its answer comes when
// it comes: wait until the menu says what it found or a box what went wrong.
bool waitForCheck(const EditorFixture& fx)
{
    return QTest::qWaitFor(
        [&] {
            return formMain->menuNewAppVersion->text() != QLatin1String("New version available:") ||
                   !fx.dialogs.messages().isEmpty();
        },
        60000);
}
} // namespace

class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    void comparison_data();
    void comparison();
    void errorStatusThenConversionError_data();
    void errorStatusThenConversionError();
    void messageSwitchedOff();
    void failedRequestNamesTheCheck_data();
    void failedRequestNamesTheCheck();
    void redirectToAnUnreachableAddressSaysSo_data();
    void redirectToAnUnreachableAddressSaysSo();
    void endlessHeadersEndWithAMessage_data();
    void endlessHeadersEndWithAMessage();
    void reachesTheServer_data();
    void reachesTheServer();
    void aServerThatDiesSaysSo();
    void theAnswerWaitsWhileThePedalIsAsked();
    void certificateNotTrustedWithoutExtraCA();
    void noUsableServerOnlyLogs_data();
    void noUsableServerOnlyLogs();
    void openURL();
};

void TestVersionCheck::comparison_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("menuText");
    QTest::addColumn<bool>("newer");
    QTest::newRow("1.0.6 is newer") << "1.0.6" << "New version available: 1.0.6" << true;
    QTest::newRow("1.0.5 is the same") << "1.0.5" << "No update available" << false;
    QTest::newRow("1.0.4 is older") << "1.0.4" << "No update available" << false;
    QTest::newRow("1.0.10 reads 1010") << "1.0.10" << "New version available: 1.0.10" << true;
}

void TestVersionCheck::comparison()
{
    QFETCH(QString, server);
    QFETCH(QString, menuText);
    QFETCH(bool, newer);
    MakerServerStandIn web;
    QVERIFY(web.started());
    QVERIFY(web.command(QStringLiteral("version 200 ") + server));
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    QVERIFY(formMain->TimerCheckWebVersion->isActive());
    QCOMPARE(formMain->TimerCheckWebVersion->interval(), 1000);
    QVERIFY(waitForCheck(fx));

    QCOMPARE(fx.dialogs.messages(), QStringList());
    QCOMPARE(newAppVersion, server);
    QCOMPARE(formMain->menuNewAppVersion->text(), menuText);
    QCOMPARE(formMain->menuUpdateNow->isEnabled(), newer);
    QCOMPARE(formNewVersionMsg->isVisible(), newer);
    QVERIFY(fx.log().contains(QStringLiteral("currentAppVersion: 1.0.5.0")));
    QVERIFY(fx.log().contains(QStringLiteral("newAppVersion: ") + server));
    QCOMPARE(web.requests(), QStringList{QStringLiteral("GET /download/zelvo/zelvo-version.php 200")});
    // Once per run: the timer does not come back.
    QTest::qWait(1200);
    QCOMPARE(web.requests().size(), 1);
    if (newer) EditorFixture::screenshot(formNewVersionMsg, QStringLiteral("new-version"));
}

// Every status but 200 is reported with its own text, whatever error Qt makes
// of it, and a redirect without an address to follow is a status too.
void TestVersionCheck::errorStatusThenConversionError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("404") << 404 << "Not Found";
    QTest::newRow("400") << 400 << "Bad Request";
    QTest::newRow("407") << 407 << "Proxy Authentication Required";
    QTest::newRow("418") << 418 << "I'm a teapot";
    QTest::newRow("302 without a Location") << 302 << "Found";
}

void TestVersionCheck::errorStatusThenConversionError()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    MakerServerStandIn web;
    QVERIFY(web.started());
    QVERIFY(web.command(QStringLiteral("version %1 1.0.6").arg(status)));
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    QVERIFY(waitForCheck(fx));
    QCOMPARE(fx.dialogs.messages(),
             (QStringList{QStringLiteral("Error: ") + text, QStringLiteral("'' is not a valid integer value")}));
    QCOMPARE(newAppVersion, QString());
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available:"));
    QVERIFY(!formNewVersionMsg->isVisible());
}

void TestVersionCheck::messageSwitchedOff()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    ShowUpdateMessage = false;
    QVERIFY(waitForCheck(fx));
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available: 1.0.6"));
    QVERIFY(formMain->menuUpdateNow->isEnabled());
    QVERIFY(!formNewVersionMsg->isVisible());
}

// A server that never answers, refuses the connection, trickles its answer,
// cuts it short or redirects where the check does not follow: one message that
// says which action failed and why, and nothing changes. A trickle is ended by
// the total limit, not the inactivity time-out, and reads as a time-out.
void TestVersionCheck::failedRequestNamesTheCheck_data()
{
    QTest::addColumn<QString>("command"); // to the stand-in, "; " between two; empty: the connection is refused
    // In both, <https> stands for the server's address and <http> for its plain
    // one; in the message <n> stands for a count of bytes.
    QTest::addColumn<QString>("message");
    const QString url = QStringLiteral("<https>/download/zelvo/zelvo-version.php");
    QTest::newRow("never answers") << "hang on" << "Version check: No answer from " + url + " in time";
    QTest::newRow("connection refused") << "" << "Version check: Connection refused";
    // 41 bytes at two a second: some 20 s, five times the total limit.
    QTest::newRow("trickles") << "version 200 1.0.6.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0; trickle 2"
                              << "Version check: the download of " + url + " ended early, after <n> of 41 bytes: the rest did not come in time";
    QTest::newRow("cut short") << "cut 2"
                               << "Version check: the download of " + url + " ended early, after 2 of 5 bytes: Connection closed";
    // An error status is reported as such only when its page came whole.
    QTest::newRow("error page cut short") << "version 404 Not here; cut 2"
                                          << "Version check: the download of " + url + " ended early, after 2 of 8 bytes: Connection closed";
    QTest::newRow("redirect to http")
        << "redirect zelvo-version <http>/download/zelvo/zelvo-version.php"
        << "Version check: the server redirected " + url +
               " to <http>/download/zelvo/zelvo-version.php, which is not an https address; only https is followed";
    QTest::newRow("redirect to another scheme")
        << "redirect zelvo-version ftp://127.0.0.1/version"
        << "Version check: the server redirected " + url + " to ftp://127.0.0.1/version, which is not an https address; only https is followed";
    QTest::newRow("redirect loop") << "redirect zelvo-version " + url
                                   << "Version check: the server redirected " + url + " too many times (50), the last time to " + url;
}

void TestVersionCheck::failedRequestNamesTheCheck()
{
    QFETCH(QString, command);
    QFETCH(QString, message);
    MakerServerStandIn web;
    QVERIFY(web.started());
    // Port 1 on this machine has no listener: the connection is refused.
    const auto fill = [&web](const QString& text) { return web.fill(text); };
    if (command.isEmpty()) qputenv("ZELVO_SERVER_URL", "https://127.0.0.1:1");
    else
        for (const QString& c : command.split(QStringLiteral("; "))) QVERIFY(web.command(fill(c)));
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    QCOMPARE(MakerServer::VersionCheckLimitMs, 15000);
    // Silence ends the hanging request; the trickle, a byte each half second,
    // passes the silence limit and is ended by the total limit. The rest end
    // by themselves, however slow the machine.
    const bool trickle = command.contains(QLatin1String("trickle"));
    if (command.startsWith(QLatin1String("hang"))) MakerServer::RequestTimeoutMs = 5000;
    // The rest must not meet the total limit on a loaded machine: fifty
    // redirects are fifty answers, and a sanitizer build is slow.
    MakerServer::VersionCheckLimitMs = trickle ? 4000 : 120000;
    QTRY_COMPARE_WITH_TIMEOUT(fx.dialogs.messages().size(), 1, 150000);
    QVERIFY2(MatchesWithBlanks(fx.dialogs.messages().first(), fill(message)), qPrintable(fx.dialogs.messages().first()));
    QCOMPARE(newAppVersion, QString());
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available:"));
    QVERIFY(!formNewVersionMsg->isVisible());
}

// The server sends the check on to an address that cannot be reached: the
// message names both addresses and why the second could not be reached.
void TestVersionCheck::redirectToAnUnreachableAddressSaysSo_data()
{
    // <https>: the stand-in; <expired>: a server whose certificate, trusted,
    // ran out in 2020.
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("why");
    QTest::newRow("connection refused") << "https://127.0.0.1:1/version" << "Connection refused";
    QTest::newRow("no such host") << "https://no-such-host.invalid/version" << "Host no-such-host.invalid not found";
    QTest::newRow("expired certificate") << "<expired>/version" << "SSL handshake failed: The certificate has expired";
    QTest::newRow("never answers") << "<https>/download/zelvo/silent" << "no answer in time";
}

void TestVersionCheck::redirectToAnUnreachableAddressSaysSo()
{
    QFETCH(QString, location);
    QFETCH(QString, why);
    MakerServerStandIn web;
    QVERIFY(web.started());
    NginxServer expired(QStringLiteral("location / { return 200 '1.0.6'; }"), NginxServer::Certificate::Expired);
    QVERIFY2(expired.problem().isEmpty(), qPrintable(expired.problem()));
    // Both certificates are trusted: the expired one fails for its dates alone.
    QTemporaryDir dir;
    QFile trusted(dir.filePath(QStringLiteral("trusted.pem")));
    QVERIFY(trusted.open(QIODevice::WriteOnly));
    for (const QString& file : {web.caFile(), expired.caFile()}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        trusted.write(f.readAll());
    }
    trusted.close();
    qputenv("ZELVO_EXTRA_CA_FILE", trusted.fileName().toUtf8());
    location.replace(QStringLiteral("<https>"), web.url()).replace(QStringLiteral("<expired>"), expired.url());
    QVERIFY(web.command(QStringLiteral("hang only /silent")));
    QVERIFY(web.command(QStringLiteral("redirect zelvo-version ") + location));
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    MakerServer::RequestTimeoutMs = 5000;
    QTRY_COMPARE_WITH_TIMEOUT(fx.dialogs.messages().size(), 1, 60000);
    QCOMPARE(fx.dialogs.messages().first(), QStringLiteral("Version check: the server redirected ") + web.url() +
                                                QStringLiteral("/download/zelvo/zelvo-version.php to ") + location +
                                                QStringLiteral(", which could not be reached: ") + why);
    QCOMPARE(newAppVersion, QString());
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available:"));
}

// The peak of this process's memory, in KiB.
static qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A server whose headers never end, in lines or in one line: the request
// ends at the bound with a message that says so, and memory does not grow
// with what the server sends.
void TestVersionCheck::endlessHeadersEndWithAMessage_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("lines") << "endless-headers zelvo-version";
    QTest::newRow("one line") << "endless-headers zelvo-version one-line";
}

void TestVersionCheck::endlessHeadersEndWithAMessage()
{
    QFETCH(QString, command);
    MakerServerStandIn web;
    QVERIFY(web.started());
    QVERIFY(web.command(command));
    const qint64 before = peakMemoryKiB();
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    MakerServer::VersionCheckLimitMs = 10000;
    QTRY_COMPARE_WITH_TIMEOUT(fx.dialogs.messages().size(), 1, 30000);
    QCOMPARE(fx.dialogs.messages().first(), QStringLiteral("Version check: the answer of ") + web.url() +
                                                QStringLiteral("/download/zelvo/zelvo-version.php has more than 64 KiB of "
                                                               "headers; the request was ended"));
    const qint64 grown = peakMemoryKiB() - before;
    QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("the peak grew by %1 KiB").arg(grown)));
    QCOMPARE(newAppVersion, QString());
}

// The server at an IPv6 address, and behind the user's proxy (named in
// https_proxy) under a name that only the proxy knows; a proxy that cannot
// reach it says so.
void TestVersionCheck::reachesTheServer_data()
{
    QTest::addColumn<QStringList>("standIn"); // its arguments
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<QString>("message"); // empty: the check finds 1.0.6
    const QString host = QStringLiteral("maker.zelvo.invalid");
    QTest::newRow("IPv6 address") << QStringList{QStringLiteral("--ipv6")} << false << QString();
    QTest::newRow("through the user's proxy") << QStringList{QStringLiteral("--name"), host} << true << QString();
    QTest::newRow("past the proxy") << QStringList{QStringLiteral("--name"), host} << false
                                    << "Version check: Host " + host + " not found";
    QTest::newRow("a proxy that cannot reach it") << QStringList{QStringLiteral("--name"), QStringLiteral("elsewhere.zelvo.invalid")}
                                                  << true
                                                  << "Version check: the proxy refused the connection to elsewhere.zelvo.invalid: 502 Bad Gateway";
}

void TestVersionCheck::reachesTheServer()
{
    QFETCH(QStringList, standIn);
    QFETCH(bool, proxy);
    QFETCH(QString, message);
    const QString host = QStringLiteral("maker.zelvo.invalid");
    ConnectProxy through({{host, QHostAddress(QHostAddress::LocalHost)}});
    QVERIFY(!through.url().isEmpty());
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) qunsetenv(name);
    if (proxy) qputenv("https_proxy", through.url().toUtf8());
    MakerServerStandIn web(standIn);
    QVERIFY(web.started());
    if (standIn.contains(QStringLiteral("--ipv6"))) QVERIFY2(web.url().startsWith(QStringLiteral("https://[::1]:")), qPrintable(web.url()));
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    QVERIFY(waitForCheck(fx));
    qunsetenv("https_proxy");
    if (message.isEmpty()) {
        QCOMPARE(fx.dialogs.messages(), QStringList());
        QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available: 1.0.6"));
        QCOMPARE(web.requests(), QStringList{QStringLiteral("GET /download/zelvo/zelvo-version.php 200")});
    } else {
        QCOMPARE(fx.dialogs.messages().value(0), message);
        QCOMPARE(web.requests(), QStringList());
    }
    QCOMPARE(through.tunnels(), proxy ? QStringList{web.url().mid(int(qstrlen("https://")))} : QStringList());
}

// A server that dies while the check waits for its answer: the connection
// it held is closed, and that is what the check says.
void TestVersionCheck::aServerThatDiesSaysSo()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    QVERIFY(web.command(QStringLiteral("hang on")));
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    QTRY_VERIFY_WITH_TIMEOUT(web.requests().contains(QStringLiteral("GET /download/zelvo/zelvo-version.php hang")), 30000);
    web.kill();
    QVERIFY(waitForCheck(fx));
    QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("Version check: Connection closed")});
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available:"));
}

// An answer that comes while a command waits for the pedal is acted on once
// that command is over, not between its question and the pedal's answer.
void TestVersionCheck::theAnswerWaitsWhileThePedalIsAsked()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    std::optional<Conversation::Turn> turn(std::in_place);
    QVERIFY(bool(*turn));
    QTRY_COMPARE_WITH_TIMEOUT(web.requests(), QStringList{QStringLiteral("GET /download/zelvo/zelvo-version.php 200")}, 30000);
    QTest::qWait(1000);
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available:"));
    QVERIFY(!formNewVersionMsg->isVisible());
    turn.reset();
    QVERIFY(waitForCheck(fx));
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available: 1.0.6"));
    QCOMPARE(fx.dialogs.messages(), QStringList());
}

void TestVersionCheck::certificateNotTrustedWithoutExtraCA()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    qunsetenv("ZELVO_EXTRA_CA_FILE");
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    QVERIFY(waitForCheck(fx));
    QCOMPARE(fx.dialogs.messages().size(), 1);
    QVERIFY2(fx.dialogs.messages().first().contains(QStringLiteral("SSL"), Qt::CaseInsensitive),
             qPrintable(fx.dialogs.messages().first()));
    QCOMPARE(newAppVersion, QString());
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available:"));
}

void TestVersionCheck::noUsableServerOnlyLogs_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("logged");
    QTest::newRow("none") << QString() << "Version check: no maker's web server is set (ZELVO_SERVER_URL); web features are idle";
    QTest::newRow("http") << "http://127.0.0.1:1"
                          << "Version check: the server address \"http://127.0.0.1:1\" is refused: only an https "
                             "address with a host is used; web features are idle";
}

void TestVersionCheck::noUsableServerOnlyLogs()
{
    QFETCH(QString, address);
    QFETCH(QString, logged);
    qputenv("ZELVO_SERVER_URL", address.toUtf8());
    EditorFixture fx(running(QStringLiteral("1.0.5.0")));
    QTRY_VERIFY_WITH_TIMEOUT(!formMain->TimerCheckWebVersion->isActive(), 10000);
    qunsetenv("ZELVO_SERVER_URL");
    QCOMPARE(fx.dialogs.messages(), QStringList());
    QVERIFY2(fx.log().contains(logged), qPrintable(fx.log().join(QLatin1Char('\n'))));
    QCOMPARE(formMain->menuNewAppVersion->text(), QStringLiteral("New version available:"));
}

void TestVersionCheck::openURL()
{
    EditorFixture fx;
    QList<QUrl> opened;
    bool accept = true;
    Platform::SetOpenUrlHook([&](const QUrl& u) {
        opened << u;
        return accept;
    });
    formMain->OpenURL(QStringLiteral("https://example.org/download/zelvo/update/whatsnew.html"));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/download/zelvo/update/whatsnew.html"))});
    QCOMPARE(fx.dialogs.messages(), QStringList());
    accept = false;
    formMain->OpenURL(QStringLiteral("https://example.org/a"));
    QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("Failed to open URL: https://example.org/a")});
}

QTEST_MAIN(TestVersionCheck)
#include "tst_versioncheck.moc"
