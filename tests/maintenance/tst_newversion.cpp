// The new-version window and the updater against the maker's web server
// stand-in: labels, the settings file, the confirmation, and an update that
// either runs to the open-URL seam and the terminate request or stops with its
// message, leaving nothing unpacked and nothing started.
#include "editor/main.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace MainUnit;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An editor against the stand-in, with TMP in a folder whose path holds
// spaces and the open-URL and terminate seams recorded.
struct UpdateRig {
    MakerServerStandIn web;
    QTemporaryDir tmpRoot;
    QString tmp;
    std::unique_ptr<EditorFixture> fx;
    QList<QUrl> opened;
    bool openSucceeds = true;
    int terminated = 0;
    QStringList order; // "open" and "terminate" as they happen
    QByteArray oldTmp = qgetenv("TMP");

    UpdateRig()
    {
        tmp = tmpRoot.path() + QStringLiteral("/temp with spaces");
        QDir().mkpath(tmp);
        qputenv("TMP", tmp.toUtf8());
        fx = std::make_unique<EditorFixture>();
        formMain->TimerCheckWebVersion->stop();
        Platform::SetOpenUrlHook([this](const QUrl& u) {
            opened << u;
            order << QStringLiteral("open");
            return openSucceeds;
        });
        NewVersionMsg::SetTerminateHook([this] {
            ++terminated;
            order << QStringLiteral("terminate");
        });
    }
    ~UpdateRig()
    {
        NewVersionMsg::SetTerminateHook({});
        fx.reset();
        qputenv("TMP", oldTmp);
    }
    QString folder() const { return tmp + QStringLiteral("/ZELVOUpdater"); }
    QString archive() const { return folder() + QStringLiteral("/ZELVO_MacOS_Updater.zip"); }
    QString app() const { return folder() + QStringLiteral("/ZELVO_MacOS_Updater.app"); }
    void clickUpdate() { QTest::mouseClick(formNewVersionMsg->btnLaunchUpdate, Qt::LeftButton); }
};

} // namespace

class TestNewVersion : public QObject {
    Q_OBJECT
private slots:
    void labels();
    void checkBoxWritesNoOnlyIntoAnExistingFile();
    void whatsNewOpensTheReleaseNotes();
    void answeringNoLeavesEverythingUntouched();
    void goodSignedArchiveIsUnpackedAndOpenedThenTerminates();
    void failedOpenStillTerminates();
    void failuresStopBeforeAnythingStarts_data();
    void failuresStopBeforeAnythingStarts();
    void noPublicKeyRefusesBeforeAnyDownload();
    void unzipFailureMessageKeepsItsFormat();
};

void TestNewVersion::labels()
{
    EditorFixture fx;
    currentAppVersion = QStringLiteral("1.0.5.0");
    newAppVersion = QStringLiteral("1.0.6");
    formNewVersionMsg->show();
    QCOMPARE(formNewVersionMsg->Label1->text(), QStringLiteral("A new version of the Zelvo Editor is available"));
    QLabel* label2 = formNewVersionMsg->Label2;
    QCOMPARE(label2->text(), QStringLiteral("Your version: 1.0.5.0     New version: 1.0.6"));
    // Both numbers are seen whole, within the window.
    QVERIFY(label2->width() >= label2->fontMetrics().horizontalAdvance(label2->text()));
    QVERIFY(label2->geometry().right() < formNewVersionMsg->width());
    QCOMPARE(label2->pos(), QPoint(14, 31));
    QCOMPARE(formNewVersionMsg->windowTitle(), QStringLiteral("New Version"));
    QCOMPARE(formNewVersionMsg->btnLaunchUpdate->text(), QStringLiteral("Update Now"));
    QCOMPARE(formNewVersionMsg->btnSeeWhatsNew->text(), QStringLiteral("What's New?"));
    QCOMPARE(formNewVersionMsg->CheckBox1->text(), QStringLiteral("Don't Show This Message Again"));
    QVERIFY(!formNewVersionMsg->CheckBox1->isChecked());
    EditorFixture::screenshot(formNewVersionMsg, QStringLiteral("new-version-labels"));
}

void TestNewVersion::checkBoxWritesNoOnlyIntoAnExistingFile()
{
    EditorFixture fx;
    const QString file = fx.documents() + QStringLiteral("/TEVRA\\Zelvo\\ShowMessageVersionAtStartup.txt");
    QCheckBox* box = formNewVersionMsg->CheckBox1;

    QFile::remove(file);
    box->setChecked(true);
    QVERIFY(!QFileInfo::exists(file));
    box->setChecked(false);
    QVERIFY(!QFileInfo::exists(file));

    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("YES");
    f.close();
    box->setChecked(true);
    QCOMPARE(readAll(file), QByteArray("NO"));
    // Unticking writes nothing: put YES back and untick.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("YES");
    f.close();
    box->setChecked(false);
    QCOMPARE(readAll(file), QByteArray("YES"));
    QCOMPARE(fx.dialogs.messages(), QStringList());
}

void TestNewVersion::whatsNewOpensTheReleaseNotes()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    QTest::mouseClick(formNewVersionMsg->btnSeeWhatsNew, Qt::LeftButton);
    QCOMPARE(rig.opened, QList<QUrl>{QUrl(rig.web.url() + QStringLiteral("/download/zelvo/update/whatsnew.html"))});
    rig.openSucceeds = false;
    QTest::mouseClick(formNewVersionMsg->btnSeeWhatsNew, Qt::LeftButton);
    QCOMPARE(rig.fx->dialogs.messages(),
             QStringList{QStringLiteral("Failed to open URL: ") + rig.web.url() + QStringLiteral("/download/zelvo/update/whatsnew.html")});
    QCOMPARE(rig.terminated, 0);
}

void TestNewVersion::answeringNoLeavesEverythingUntouched()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    rig.fx->dialogs.queueAnswer(Dialogs::Answer::No);
    rig.clickUpdate();
    QCOMPARE(rig.fx->dialogs.questions(),
             QStringList{QStringLiteral("This action will update the ZELVO Editor to the latest version. Do you want to continue?")});
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QVERIFY(!QFileInfo::exists(rig.folder()));
    QVERIFY(rig.opened.isEmpty());
    QCOMPARE(rig.terminated, 0);
    QTest::qWait(100);
    QCOMPARE(rig.web.requests(), QStringList());
}

void TestNewVersion::goodSignedArchiveIsUnpackedAndOpenedThenTerminates()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    rig.fx->dialogs.queueAnswer(Dialogs::Answer::Other); // only an explicit No cancels
    rig.clickUpdate();
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QVERIFY(QFileInfo(rig.archive()).isFile());
    QVERIFY(QFileInfo(rig.app() + QStringLiteral("/Contents/README.txt")).isFile());
    QCOMPARE(rig.opened, QList<QUrl>{QUrl::fromLocalFile(rig.app())});
    QCOMPARE(rig.order, (QStringList{QStringLiteral("open"), QStringLiteral("terminate")}));
    QTRY_COMPARE(rig.web.requests(),
                 (QStringList{QStringLiteral("GET /download/zelvo/update/ZELVO_MacOS_Updater.zip 200"),
                              QStringLiteral("GET /download/zelvo/update/ZELVO_MacOS_Updater.zip.sig 200")}));

    // A second update overwrites what the first left behind.
    rig.clickUpdate();
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QCOMPARE(rig.terminated, 2);
}

void TestNewVersion::failedOpenStillTerminates()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    rig.openSucceeds = false;
    rig.clickUpdate();
    QCOMPARE(rig.fx->dialogs.messages(), QStringList{QStringLiteral("LaunchUpdater: Failed to open updater at: ") + rig.app()});
    QCOMPARE(rig.terminated, 1);

    // A failure raised inside the opening is reported with its own text.
    Platform::SetOpenUrlHook([](const QUrl&) -> bool { throw Rtl::Exception(QStringLiteral("no workspace")); });
    rig.fx->dialogs.clear();
    rig.clickUpdate();
    QCOMPARE(rig.fx->dialogs.messages(), QStringList{QStringLiteral("LaunchUpdater(single param) Exception: no workspace")});
    QCOMPARE(rig.terminated, 2);
}

void TestNewVersion::failuresStopBeforeAnythingStarts_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("archiveWritten");
    QTest::newRow("archive 404") << "missing" << "Download of the updater failed: the server answered 404 Not Found for " << false;
    QTest::newRow("bad signature") << "bad-signature"
                                   << "The update is refused: the updater's signature does not match the maker's public key" << false;
    QTest::newRow("missing signature") << "no-signature"
                                       << "The update is refused: the updater's signature could not be fetched (the server answered 404 Not Found for "
                                       << false;
    QTest::newRow("archive unzip rejects") << "not-zip" << "Unzip failed! Command: /usr/bin/unzip -o \"" << true;
}

void TestNewVersion::failuresStopBeforeAnythingStarts()
{
    QFETCH(QString, mode);
    QFETCH(QString, message);
    QFETCH(bool, archiveWritten);
    UpdateRig rig;
    QVERIFY(rig.web.started());
    QVERIFY(rig.web.command(QStringLiteral("archive ") + mode));
    rig.clickUpdate();
    const QStringList messages = rig.fx->dialogs.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(message), qPrintable(messages.first()));
    QVERIFY(rig.opened.isEmpty());
    QCOMPARE(rig.terminated, 0);
    QCOMPARE(QFileInfo::exists(rig.archive()), archiveWritten);
    QVERIFY(!QFileInfo::exists(rig.app()));
    QVERIFY(formMain->isEnabled());
}

void TestNewVersion::noPublicKeyRefusesBeforeAnyDownload()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    qunsetenv("ZELVO_UPDATE_PUBLIC_KEY");
    rig.clickUpdate();
    if (!QByteArray(ZELVO_UPDATE_PUBLIC_KEY_BUILD).isEmpty()) QSKIP("this build carries a public key of its own");
    QCOMPARE(rig.fx->dialogs.messages(),
             QStringList{QStringLiteral("The update is refused: no public key of the maker is configured to check the updater "
                                        "(ZELVO_UPDATE_PUBLIC_KEY)")});
    QTest::qWait(100);
    QCOMPARE(rig.web.requests(), QStringList());
    QVERIFY(!QFileInfo::exists(rig.folder()));
    QCOMPARE(rig.terminated, 0);

    qputenv("ZELVO_UPDATE_PUBLIC_KEY", "not a key");
    rig.fx->dialogs.clear();
    rig.clickUpdate();
    QCOMPARE(rig.fx->dialogs.messages(),
             QStringList{QStringLiteral("The update is refused: the maker's public key (ZELVO_UPDATE_PUBLIC_KEY) is not 64 hexadecimal digits")});
}

void TestNewVersion::unzipFailureMessageKeepsItsFormat()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/a folder");
    const QString archive = dir.path() + QStringLiteral("/not a zip.zip");
    QFile f(archive);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("plain text");
    f.close();
    try {
        NewVersionMsg::UnzipUpdater(archive, folder);
        QFAIL("no failure raised");
    } catch (const Rtl::Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Unzip failed! Command: /usr/bin/unzip -o \"%1\" -d \"%2\", Exit code: 9").arg(archive, folder));
    }
    QVERIFY(QFileInfo(folder).isDir());
}

QTEST_MAIN(TestNewVersion)
#include "tst_newversion.moc"
