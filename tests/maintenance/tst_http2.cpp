// The version check and the updater against a real web server that speaks
// HTTP/2 (nginx, as web hosts serve https today): an HTTP/2 answer carries its
// status code alone, and every message still says the status in words.
#include "editor/main.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"
#include "tests/support/NginxServer.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace MainUnit;

namespace {

// Points the editor at the server while it lives.
struct Pointed {
    explicit Pointed(const NginxServer& web)
    {
        qputenv("ZELVO_SERVER_URL", web.url().toUtf8());
        qputenv("ZELVO_EXTRA_CA_FILE", web.caFile().toUtf8());
        // Any key: every answer here fails before a signature is checked.
        qputenv("ZELVO_UPDATE_PUBLIC_KEY", QByteArray(64, 'a'));
        qputenv("TMP", tmp.path().toUtf8());
    }
    ~Pointed()
    {
        for (const char* name : {"ZELVO_SERVER_URL", "ZELVO_EXTRA_CA_FILE", "ZELVO_UPDATE_PUBLIC_KEY", "TMP"}) qunsetenv(name);
    }
    QTemporaryDir tmp;
};

} // namespace

class TestHttp2 : public QObject {
    Q_OBJECT
private slots:
    void versionCheckSaysTheStatusInWords_data();
    void versionCheckSaysTheStatusInWords();
    void updaterSaysTheStatusInWords_data();
    void updaterSaysTheStatusInWords();
    void aLargeAnswerComesWhole();
};

void TestHttp2::versionCheckSaysTheStatusInWords_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("404") << 404 << "Error: Not Found";
    QTest::newRow("500") << 500 << "Error: Internal Server Error";
    QTest::newRow("410") << 410 << "Error: Gone";
    QTest::newRow("a code without words") << 522 << "Error: 522";
}

void TestHttp2::versionCheckSaysTheStatusInWords()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    NginxServer web(QStringLiteral("location = /download/zelvo/zelvo-version.php { return %1; }").arg(status));
    QVERIFY2(web.problem().isEmpty(), qPrintable(web.problem()));
    const Pointed pointed(web);
    EditorFixture::Options o;
    o.appVersion = QStringLiteral("1.0.5.0");
    EditorFixture fx(o);
    QTRY_COMPARE_WITH_TIMEOUT(fx.dialogs.messages().size(), 2, 30000);
    QCOMPARE(fx.dialogs.messages(), (QStringList{message, QStringLiteral("'' is not a valid integer value")}));
    // The answer came over HTTP/2, which has no reason phrase.
    QTRY_COMPARE(web.requests(), QStringList{QStringLiteral("GET /download/zelvo/zelvo-version.php HTTP/2.0 %1").arg(status)});
}

void TestHttp2::updaterSaysTheStatusInWords_data()
{
    QTest::addColumn<QString>("directives");
    QTest::addColumn<QString>("message"); // <zip>: the archive's address
    QTest::addColumn<QStringList>("requests");
    const QString zip = QStringLiteral("/download/zelvo/update/ZELVO_MacOS_Updater.zip");
    QTest::newRow("archive 404") << QString() << "Download of the updater failed: the server answered 404 Not Found for <zip>"
                                 << QStringList{"GET " + zip + " HTTP/2.0 404"};
    QTest::newRow("archive 522") << "location = " + zip + " { return 522; }"
                                 << "Download of the updater failed: the server answered 522 for <zip>"
                                 << QStringList{"GET " + zip + " HTTP/2.0 522"};
    QTest::newRow("signature 403")
        << "location = " + zip + " { return 200 'PK'; } location = " + zip + ".sig { return 403; }"
        << "The update is refused: the updater's signature could not be fetched (the server answered 403 Forbidden for <zip>.sig)"
        << QStringList{"GET " + zip + " HTTP/2.0 200", "GET " + zip + ".sig HTTP/2.0 403"};
}

void TestHttp2::updaterSaysTheStatusInWords()
{
    QFETCH(QString, directives);
    QFETCH(QString, message);
    QFETCH(QStringList, requests);
    NginxServer web(directives);
    QVERIFY2(web.problem().isEmpty(), qPrintable(web.problem()));
    const Pointed pointed(web);
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    int terminated = 0;
    NewVersionMsg::SetTerminateHook([&] { ++terminated; });
    QTest::mouseClick(formNewVersionMsg->btnLaunchUpdate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!NewVersionMsg::UpdateRunning(), 30000);
    NewVersionMsg::SetTerminateHook({});
    QCOMPARE(fx.dialogs.messages(),
             QStringList{QString(message).replace(QStringLiteral("<zip>"), web.url() + QStringLiteral("/download/zelvo/update/ZELVO_MacOS_Updater.zip"))});
    QTRY_COMPARE(web.requests(), requests);
    QCOMPARE(terminated, 0);
    QCOMPARE(QDir(pointed.tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// An answer whose body is many times the headers' bound comes whole, over
// HTTP/2.
void TestHttp2::aLargeAnswerComesWhole()
{
    QTemporaryDir dir;
    QByteArray body;
    for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) body += QByteArray::number(i) + ' ';
    QFile file(dir.filePath(QStringLiteral("big.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();
    NginxServer web(QStringLiteral("location = /big.bin { alias %1; }").arg(file.fileName()));
    QVERIFY2(web.problem().isEmpty(), qPrintable(web.problem()));
    const Pointed pointed(web);
    const MakerServer::Response r = FetchNow(QUrl(web.url() + QStringLiteral("/big.bin")), 8 * 1024 * 1024);
    QCOMPARE(r.StatusCode, 200);
    QCOMPARE(r.Body.size(), body.size());
    QVERIFY(r.Body == body);
    QTRY_COMPARE(web.requests(), QStringList{QStringLiteral("GET /big.bin HTTP/2.0 200")});
}

QTEST_MAIN(TestHttp2)
#include "tst_http2.moc"
