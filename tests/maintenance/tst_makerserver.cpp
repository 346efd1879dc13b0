// The maker's web server: the four paths under the address from
// ZELVO_SERVER_URL, which must be https; anything else leaves the web
// features idle with a console line.
#include "maintenance/MakerServer.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"

#include <QTest>

class TestMakerServer : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("ZELVO_SERVER_URL"); }

    void address_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("versionUrl"); // empty: refused
        QTest::newRow("host") << "https://zelvo.example" << "https://zelvo.example/download/zelvo/zelvo-version.php";
        QTest::newRow("port, trailing slash") << "https://127.0.0.1:8443/"
                                              << "https://127.0.0.1:8443/download/zelvo/zelvo-version.php";
        QTest::newRow("path prefix") << " https://h.example/mirror/ " << "https://h.example/mirror/download/zelvo/zelvo-version.php";
        QTest::newRow("unset") << "" << "";
        QTest::newRow("plain http") << "http://zelvo.example" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("no host") << "https://" << "";
        QTest::newRow("user info") << "https://me:secret@zelvo.example" << "";
        QTest::newRow("query") << "https://zelvo.example/?x=1" << "";
        QTest::newRow("not a url") << "zelvo.example" << "";
    }
    void address()
    {
        QFETCH(QString, setting);
        QFETCH(QString, versionUrl);
        qputenv("ZELVO_SERVER_URL", setting.toUtf8());
        QCOMPARE(MakerServer::VersionUrl().toString(QUrl::FullyEncoded), versionUrl);
        QCOMPARE(MakerServer::Problem().isEmpty(), !versionUrl.isEmpty());
        QCOMPARE(MakerServer::Address().isValid(), !versionUrl.isEmpty());
        if (versionUrl.isEmpty()) {
            QVERIFY(!MakerServer::UpdaterUrl().isValid());
            QVERIFY(!MakerServer::WhatsNewUrl().isValid());
            QVERIFY(!MakerServer::FxInfoUrl("Phaser").isValid());
        }
    }

    void paths()
    {
        qputenv("ZELVO_SERVER_URL", "https://zelvo.example");
        QCOMPARE(MakerServer::UpdaterUrl().toString(),
                 QString("https://zelvo.example/download/zelvo/update/ZELVO_MacOS_Updater.zip"));
        QCOMPARE(MakerServer::WhatsNewUrl().toString(), QString("https://zelvo.example/download/zelvo/update/whatsnew.html"));
        QCOMPARE(MakerServer::FxInfoUrl("Tape Echo").toString(QUrl::FullyEncoded),
                 QString("https://zelvo.example/download/zelvo/fxinfo/Tape%20Echo-info.html"));
        // A name cannot leave its folder or end the path.
        QCOMPARE(MakerServer::FxInfoUrl("../x/y?#").toString(QUrl::FullyEncoded),
                 QString("https://zelvo.example/download/zelvo/fxinfo/..%2Fx%2Fy%3F%23-info.html"));
    }

    // The stand-in takes its commands in the forms its README gives.
    void standInTakesTheReadmesStatusAndRedirect()
    {
        MakerServerStandIn web;
        QVERIFY(web.started());
        const auto version = [] { return FetchNow(MakerServer::VersionUrl()); };
        const QString whatsNew = web.url() + QStringLiteral("/download/zelvo/update/whatsnew.html");

        QVERIFY(web.command(QStringLiteral("status zelvo-version 503")));
        QVERIFY(web.command(QStringLiteral("status whatsnew 410")));
        QCOMPARE(version().StatusCode, 503);
        QVERIFY(web.command(QStringLiteral("status zelvo-version off")));
        QCOMPARE(version().StatusCode, 200);
        QCOMPARE(FetchNow(QUrl(whatsNew)).StatusCode, 410); // the other one stays
        QVERIFY(web.command(QStringLiteral("status off")));
        QCOMPARE(FetchNow(QUrl(whatsNew)).StatusCode, 200);

        QVERIFY(web.command(QStringLiteral("redirect zelvo-version ") + whatsNew));
        QVERIFY(version().Body.contains("What's New"));
        QVERIFY(web.command(QStringLiteral("redirect zelvo-version off")));
        QCOMPARE(version().Body, QByteArray("1.0.6"));
        QVERIFY(web.command(QStringLiteral("redirect zelvo-version ") + whatsNew));
        QVERIFY(web.command(QStringLiteral("redirect off")));
        QCOMPARE(version().Body, QByteArray("1.0.6"));
        QVERIFY(web.requests().filter(QStringLiteral("off")).isEmpty());

        QVERIFY(!web.command(QStringLiteral("status zelvo-version")));
        QVERIFY(!web.command(QStringLiteral("status zelvo-version many")));
        QVERIFY(!web.command(QStringLiteral("redirect zelvo-version")));
    }

    void refusalIsSaidInTheConsole()
    {
        EditorFixture fx;
        qputenv("ZELVO_SERVER_URL", "http://zelvo.example");
        QVERIFY(!MakerServer::Ready("Version check"));
        QCOMPARE(fx.log().size(), 1);
        QVERIFY2(fx.log().first().startsWith("Version check: the server address \"http://zelvo.example\" is refused"),
                 qPrintable(fx.log().first()));
        qputenv("ZELVO_SERVER_URL", "https://zelvo.example");
        QVERIFY(MakerServer::Ready("Version check"));
        QCOMPARE(fx.log().size(), 1);
    }
};

QTEST_MAIN(TestMakerServer)
#include "tst_makerserver.moc"
