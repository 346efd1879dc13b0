// The new-version window and the updater against the maker's web server
// stand-in: labels, the settings file, the confirmation, and an update that
// either runs to the open-URL seam and the terminate request or stops with its
// message, leaving nothing unpacked and nothing started. Every update works in
// a private folder of its own, whatever was planted in the temporary folder.
#include "editor/main.h"
#include "maintenance/DownloadProgress.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "tests/support/ConnectProxy.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace MainUnit;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Everything under dir, relative to it and sorted; links are listed, not followed.
QStringList tree(const QString& dir)
{
    QStringList entries;
    const QDir root(dir);
    for (const QFileInfo& i : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        entries << i.fileName();
        if (i.isDir() && !i.isSymLink())
            for (const QString& sub : tree(i.filePath())) entries << i.fileName() + QLatin1Char('/') + sub;
    }
    entries.sort();
    return entries;
}

// The permission bits as the kernel keeps them.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// An editor against the stand-in, with TMP in a folder whose path holds
// spaces and quotes and the open-URL and terminate seams recorded.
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

    explicit UpdateRig(const QStringList& standInArguments = {}) : web(standInArguments)
    {
        tmp = tmpRoot.path() + QStringLiteral("/temp with spaces \"and\" 'quotes'");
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
    // The folders the updates have made.
    QStringList updateFolders() const
    {
        QStringList r;
        for (const QFileInfo& i : QDir(tmp).entryInfoList({QStringLiteral("ZELVOUpdater-*")}, QDir::Dirs)) r << i.filePath();
        return r;
    }
    QString updateFolder() const { return updateFolders().value(0, QStringLiteral("<none>")); }
    QString app() const { return updateFolder() + QStringLiteral("/ZELVO_MacOS_Updater.app"); }
    // Clicks "Update Now" and waits until the update has ended, one way or another.
    bool clickUpdate() { return update([] { QTest::mouseClick(formNewVersionMsg->btnLaunchUpdate, Qt::LeftButton); }); }
    bool update(const std::function<void()>& start)
    {
        start();
        return QTest::qWaitFor([] { return !NewVersionMsg::UpdateRunning(); }, 120000);
    }
};

} // namespace

class TestNewVersion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void labels_data();
    void labels();
    void checkBoxWritesNoOnlyIntoAnExistingFile();
    void whatsNewOpensTheReleaseNotes();
    void answeringNoLeavesEverythingUntouched();
    void goodSignedArchiveIsUnpackedAndOpenedThenTerminates();
    void infoMenuUpdateNowUpdates();
    void updateGoesThroughTheUsersProxy();
    void plantedFilesAreNeitherFollowedNorStarted();
    void failedOpenStillTerminates();
    void failuresStopBeforeAnythingStarts_data();
    void failuresStopBeforeAnythingStarts();
    void downloadCanBeWatchedAndStopped_data();
    void downloadCanBeWatchedAndStopped();
    void downloadWindowShowsItsWholeText_data();
    void downloadWindowShowsItsWholeText();
    void slowLineRunsUntilTooSlowOrTheLastBound_data();
    void slowLineRunsUntilTooSlowOrTheLastBound();
    void unusableTemporaryFolderStopsBeforeAnyDownload();
    void noPublicKeyRefusesBeforeAnyDownload();
    void unzipFailureMessageKeepsItsFormat();
    void membersOutsideTheFolder_data();
    void membersOutsideTheFolder();
};

void TestNewVersion::labels_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("three digits") << "1.0.6";
    QTest::newRow("two-digit parts") << "1.10.10";
    QTest::newRow("the largest number") << "2.147.483.647";
    // The check takes any text whose digits, once its dots are gone, make a
    // larger number: this one is wider than the screen.
    QTest::newRow("dots without end") << "1" + QString(1500, QLatin1Char('.')) + "0.6";
}

void TestNewVersion::labels()
{
    QFETCH(QString, version);
    EditorFixture fx;
    currentAppVersion = QStringLiteral("1.0.5.0");
    newAppVersion = version;
    formNewVersionMsg->show();
    QCOMPARE(formNewVersionMsg->Label1->text(), QStringLiteral("A new version of the Zelvo Editor is available"));
    // Past the screen's width the label may hold invisible break opportunities.
    const QString text = formNewVersionMsg->Label2->text().remove(QChar(0x200B));
    QCOMPARE(text, QStringLiteral("Your version: 1.0.5.0     New version: ") + version);
    // Each text is seen whole: the label has room for it, on one line or over
    // as many lines as its width needs, within the window, above the buttons;
    // and the window lies within the screen.
    for (QLabel* label : {formNewVersionMsg->Label1, formNewVersionMsg->Label2}) {
        const QFontMetrics metrics(label->font());
        const int lines = label->wordWrap() ? label->height() / metrics.lineSpacing() : 1;
        QVERIFY2(qint64(lines) * label->width() >= metrics.horizontalAdvance(label->text().remove(QChar(0x200B))),
                 qPrintable(label->objectName()));
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->objectName()));
        QVERIFY2(formNewVersionMsg->rect().contains(label->geometry()), qPrintable(label->objectName()));
    }
    QVERIFY(formNewVersionMsg->Label2->geometry().bottom() < formNewVersionMsg->btnLaunchUpdate->y());
    QVERIFY(formNewVersionMsg->screen()->availableGeometry().contains(formNewVersionMsg->frameGeometry()));
    QCOMPARE(formNewVersionMsg->Label2->pos(), QPoint(14, 31));
    // The rest of the window keeps its design, centred.
    QVERIFY(formNewVersionMsg->rect().contains(formNewVersionMsg->CheckBox1->geometry()));
    QVERIFY(qAbs(formNewVersionMsg->btnLaunchUpdate->geometry().center().x() - formNewVersionMsg->width() / 2) <= 5);
    QCOMPARE(formNewVersionMsg->windowTitle(), QStringLiteral("New Version"));
    QCOMPARE(formNewVersionMsg->btnLaunchUpdate->text(), QStringLiteral("Update Now"));
    QCOMPARE(formNewVersionMsg->btnSeeWhatsNew->text(), QStringLiteral("What's New?"));
    QCOMPARE(formNewVersionMsg->CheckBox1->text(), QStringLiteral("Don't Show This Message Again"));
    QVERIFY(!formNewVersionMsg->CheckBox1->isChecked());
    EditorFixture::screenshot(formNewVersionMsg, QStringLiteral("new-version-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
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
    QVERIFY(rig.clickUpdate());
    QCOMPARE(rig.fx->dialogs.questions(),
             QStringList{QStringLiteral("This action will update the ZELVO Editor to the latest version. Do you want to continue?")});
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QCOMPARE(tree(rig.tmp), QStringList());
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
    QVERIFY(rig.clickUpdate());
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QCOMPARE(rig.updateFolders().size(), 1);
    const QString first = rig.updateFolder();
    QCOMPARE(tree(first), (QStringList{QStringLiteral("ZELVO_MacOS_Updater.app"), QStringLiteral("ZELVO_MacOS_Updater.app/Contents"),
                                       QStringLiteral("ZELVO_MacOS_Updater.app/Contents/README.txt"),
                                       QStringLiteral("ZELVO_MacOS_Updater.zip")}));
    QCOMPARE(rig.opened, QList<QUrl>{QUrl::fromLocalFile(rig.app())});
    QCOMPARE(rig.order, (QStringList{QStringLiteral("open"), QStringLiteral("terminate")}));
    QTRY_COMPARE(rig.web.requests(),
                 (QStringList{QStringLiteral("GET /download/zelvo/update/ZELVO_MacOS_Updater.zip 200"),
                              QStringLiteral("GET /download/zelvo/update/ZELVO_MacOS_Updater.zip.sig 200")}));

    // A second update gets a folder of its own; both are the user's alone.
    QVERIFY(rig.clickUpdate());
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QCOMPARE(rig.terminated, 2);
    QCOMPARE(rig.opened.size(), 2);
    const QString second = QFileInfo(rig.opened[1].toLocalFile()).path();
    QVERIFY(second != first);
    QCOMPARE(rig.updateFolders().size(), 2);
    QVERIFY(rig.updateFolders().contains(second));
    QCOMPARE(modeOf(first), 0700);
    QCOMPARE(modeOf(second), 0700);
}

// Info > Update Now does what the new-version window's button does.
void TestNewVersion::infoMenuUpdateNowUpdates()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    QVERIFY(rig.update([] { formMain->menuUpdateNow->trigger(); }));
    QCOMPARE(rig.fx->dialogs.questions(),
             QStringList{QStringLiteral("This action will update the ZELVO Editor to the latest version. Do you want to continue?")});
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QCOMPARE(rig.opened, QList<QUrl>{QUrl::fromLocalFile(rig.app())});
    QCOMPARE(rig.order, (QStringList{QStringLiteral("open"), QStringLiteral("terminate")}));
}

// Behind the proxy named in https_proxy, the one way to a server whose name
// only the proxy knows: archive and signature both come through it.
void TestNewVersion::updateGoesThroughTheUsersProxy()
{
    const QString host = QStringLiteral("maker.zelvo.invalid");
    ConnectProxy proxy({{host, QHostAddress(QHostAddress::LocalHost)}});
    QVERIFY(!proxy.url().isEmpty());
    qputenv("https_proxy", proxy.url().toUtf8());
    for (const char* name : {"HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) qunsetenv(name);
    UpdateRig rig({QStringLiteral("--name"), host});
    QVERIFY(rig.web.started());
    QVERIFY(rig.clickUpdate());
    qunsetenv("https_proxy");
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QCOMPARE(rig.opened, QList<QUrl>{QUrl::fromLocalFile(rig.app())});
    QCOMPARE(rig.terminated, 1);
    QVERIFY(rig.web.url().startsWith(QStringLiteral("https://") + host + QLatin1Char(':')));
    QVERIFY(!proxy.tunnels().isEmpty());
    QCOMPARE(proxy.tunnels().filter(host + QLatin1Char(':')), proxy.tunnels());
    QTRY_COMPARE(rig.web.requests(),
                 (QStringList{QStringLiteral("GET /download/zelvo/update/ZELVO_MacOS_Updater.zip 200"),
                              QStringLiteral("GET /download/zelvo/update/ZELVO_MacOS_Updater.zip.sig 200")}));
}

void TestNewVersion::plantedFilesAreNeitherFollowedNorStarted()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    // What another user could put there first: the old fixed folder and the
    // temporary folder itself, each with the archive's name as a link to a file
    // of ours and a bundle of the updater's name holding a file of theirs.
    const QString victim = rig.tmpRoot.path() + QStringLiteral("/mine.txt");
    writeFile(victim, "mine");
    for (const QString& dir : {rig.tmp + QStringLiteral("/ZELVOUpdater"), rig.tmp}) {
        QDir().mkpath(dir);
        QVERIFY(QFile::link(victim, dir + QStringLiteral("/ZELVO_MacOS_Updater.zip")));
        writeFile(dir + QStringLiteral("/ZELVO_MacOS_Updater.app/Contents/planted.sh"), "#!/bin/sh\n");
    }
    const QStringList planted = tree(rig.tmp);

    QVERIFY(rig.clickUpdate());
    QCOMPARE(rig.fx->dialogs.messages(), QStringList());
    QCOMPARE(rig.terminated, 1);
    QCOMPARE(readAll(victim), QByteArray("mine"));
    // Only the update's own folder is new, and the planted entries are as they were.
    QCOMPARE(rig.updateFolders().size(), 1);
    const QString folder = rig.updateFolder();
    QStringList now = tree(rig.tmp);
    now.removeIf([&](const QString& e) { return e.startsWith(QFileInfo(folder).fileName()); });
    QCOMPARE(now, planted);
    // What is handed to the desktop is the archive's bundle and nothing else.
    QCOMPARE(rig.opened, QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("/ZELVO_MacOS_Updater.app"))});
    QCOMPARE(tree(rig.opened[0].toLocalFile()),
             (QStringList{QStringLiteral("Contents"), QStringLiteral("Contents/README.txt")}));
}

void TestNewVersion::failedOpenStillTerminates()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    rig.openSucceeds = false;
    QVERIFY(rig.clickUpdate());
    QCOMPARE(rig.fx->dialogs.messages(), QStringList{QStringLiteral("LaunchUpdater: Failed to open updater at: ") + rig.app()});
    QCOMPARE(rig.terminated, 1);

    // A failure raised inside the opening is reported with its own text.
    Platform::SetOpenUrlHook([](const QUrl&) -> bool { throw Rtl::Exception(QStringLiteral("no workspace")); });
    rig.fx->dialogs.clear();
    QVERIFY(rig.clickUpdate());
    QCOMPARE(rig.fx->dialogs.messages(), QStringList{QStringLiteral("LaunchUpdater(single param) Exception: no workspace")});
    QCOMPARE(rig.terminated, 2);
}

void TestNewVersion::failuresStopBeforeAnythingStarts_data()
{
    // <http> stands for the stand-in's plain address, in both columns.
    QTest::addColumn<QString>("command"); // to the stand-in
    // <zip> stands for the archive's address, <folder> for the update's
    // folder, <n> for a count of bytes.
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("signatureAsked");
    QTest::newRow("archive 404") << "archive missing"
                                 << "Download of the updater failed: the server answered 404 Not Found for <zip>" << false;
    QTest::newRow("archive 418") << "status Updater.zip 418"
                                 << "Download of the updater failed: the server answered 418 I'm a teapot for <zip>" << false;
    QTest::newRow("archive redirected to http")
        << "redirect Updater.zip <http>/download/zelvo/update/ZELVO_MacOS_Updater.zip"
        << "Update: the server redirected <zip> to <http>/download/zelvo/update/ZELVO_MacOS_Updater.zip, which is not an https "
           "address; only https is followed"
        << false;
    QTest::newRow("server never answers") << "hang on" << "Update: No answer from <zip> in time" << false;
    QTest::newRow("cut short") << "cut 100" << "Update: the download of <zip> ended early, after 100 of <n> bytes: Connection closed"
                               << false;
    QTest::newRow("trickles") << "trickle 50"
                              << "Update: the download of <zip> ended early, after <n> of <n> bytes: the rest did not come in time"
                              << false;
    QTest::newRow("headers without end") << "endless-headers Updater.zip"
                                         << "Update: the answer of <zip> has more than 64 KiB of headers; the request was ended"
                                         << false;
    QTest::newRow("bad signature") << "archive bad-signature"
                                   << "The update is refused: the updater's signature does not match the maker's public key" << true;
    QTest::newRow("missing signature")
        << "archive no-signature"
        << "The update is refused: the updater's signature could not be fetched (the server answered 404 Not Found for <zip>.sig)" << true;
    QTest::newRow("signature 400")
        << "status .zip.sig 400"
        << "The update is refused: the updater's signature could not be fetched (the server answered 400 Bad Request for <zip>.sig)" << true;
    QTest::newRow("archive unzip rejects")
        << "archive not-zip" << "Unzip failed! Command: /usr/bin/unzip -o \"<folder>/ZELVO_MacOS_Updater.zip\" -d \"<folder>\", Exit code: 9"
        << true;
    QTest::newRow("member climbs out")
        << "archive escape" << "The update is refused: the updater archive holds \"../escape\", which lies outside the folder <folder>" << true;
    QTest::newRow("no updater in the archive")
        << "archive no-app"
        << "The update holds no updater: the archive unpacked without ZELVO_MacOS_Updater.app. Nothing was started, and the "
           "update's folder <folder> was removed."
        << true;
    QTest::newRow("absolute member")
        << "archive absolute" << "The update is refused: the updater archive holds \"/abs/path\", which lies outside the folder <folder>" << true;
}

void TestNewVersion::failuresStopBeforeAnythingStarts()
{
    QFETCH(QString, command);
    QFETCH(QString, message);
    QFETCH(bool, signatureAsked);
    UpdateRig rig;
    QVERIFY(rig.web.started());
    QVERIFY(rig.web.command(QString(command).replace(QStringLiteral("<http>"), rig.web.plainUrl())));
    QCOMPARE(MakerServer::UpdaterLimitMs, 30 * 60 * 1000);
    // The pace floor ends the hanging request and the trickle, a fifth of the
    // floor, within a few seconds rather than half a minute.
    MakerServer::UpdaterFloorBytesPerSecond = 250;
    MakerServer::UpdaterFloorSeconds = 5;
    QVERIFY(rig.clickUpdate());
    const QStringList messages = rig.fx->dialogs.messages();
    QCOMPARE(messages.size(), 1);
    const QString zip = rig.web.url() + QStringLiteral("/download/zelvo/update/ZELVO_MacOS_Updater.zip");
    const QString folder = rig.tmp + QStringLiteral("/ZELVOUpdater-<any>");
    QVERIFY2(MatchesWithBlanks(messages.first(), QString(message)
                                                      .replace(QStringLiteral("<zip>"), zip)
                                                      .replace(QStringLiteral("<folder>"), folder)
                                                      .replace(QStringLiteral("<http>"), rig.web.plainUrl())),
             qPrintable(messages.first()));
    QCOMPARE(rig.web.requests().filter(QStringLiteral(".zip.sig")).size(), signatureAsked ? 1 : 0);
    QVERIFY(rig.opened.isEmpty());
    QCOMPARE(rig.terminated, 0);
    // Nothing unpacked, and the update's folder is gone with whatever it held.
    QCOMPARE(tree(rig.tmp), QStringList());
    QVERIFY(formMain->isEnabled());
}

// A slow download shows what has come of how much in a window of its own,
// whose Cancel (or closing it, or Escape) ends it and removes the update's
// folder, and says so; closing the editor meanwhile ends it too, silently, and
// the editor closes. Nothing is left behind either way.
void TestNewVersion::downloadCanBeWatchedAndStopped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("closing the window") << "close";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("closing the editor") << "editor";
}

void TestNewVersion::downloadCanBeWatchedAndStopped()
{
    QFETCH(QString, how);
    UpdateRig rig;
    QVERIFY(rig.web.started());
    QVERIFY(rig.web.command(QStringLiteral("trickle 40")));
    formMain->show();
    QString shown;
    bool barMoved = false;
    bool modal = false;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&] {
        TformDownloadProgress* w = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TformDownloadProgress*>(top); p && p->isVisible()) w = p;
        if (!w || w->barProgress->value() <= 0) return;
        probe.stop();
        shown = w->lblProgress->text();
        barMoved = w->barProgress->maximum() == 1000;
        modal = w->isModal() && w->windowModality() == Qt::ApplicationModal;
        EditorFixture::screenshot(w, QStringLiteral("download-progress"));
        if (how == QLatin1String("cancel")) QTest::mouseClick(w->btnCancel, Qt::LeftButton);
        else if (how == QLatin1String("close")) w->close();
        else if (how == QLatin1String("escape")) QTest::keyClick(w, Qt::Key_Escape);
        else formMain->close();
    });
    probe.start();
    QVERIFY(rig.clickUpdate());
    QVERIFY2(MatchesWithBlanks(shown, QStringLiteral("Downloading the updater: <n> of <n> bytes")), qPrintable(shown));
    QVERIFY(barMoved);
    QVERIFY(modal);
    if (how == QLatin1String("editor")) {
        QCOMPARE(rig.fx->dialogs.messages(), QStringList());
        QTRY_VERIFY(!formMain->isVisible());
    } else {
        QCOMPARE(rig.fx->dialogs.messages().size(), 1);
        QVERIFY2(MatchesWithBlanks(rig.fx->dialogs.messages().first(),
                                   QStringLiteral("The update was cancelled: the download was stopped and the update's folder ") +
                                       rig.tmp + QStringLiteral("/ZELVOUpdater-<any> was removed.")),
                 qPrintable(rig.fx->dialogs.messages().first()));
        QVERIFY(formMain->isVisible());
    }
    QCOMPARE(tree(rig.tmp), QStringList());
    QVERIFY(rig.opened.isEmpty());
    QCOMPARE(rig.terminated, 0);
    for (QWidget* top : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TformDownloadProgress*>(top));
    QCOMPARE(rig.web.requests().filter(QStringLiteral(".zip.sig")), QStringList());
}

// The window has room for the longest text a download can give it: the
// largest archive the updater takes, in the grouping of the user's language.
void TestNewVersion::downloadWindowShowsItsWholeText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_US";
    QTest::newRow("German") << "de_DE";
}

void TestNewVersion::downloadWindowShowsItsWholeText()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    TformDownloadProgress window;
    window.Begin(QStringLiteral("the updater"), qint64(512) << 20);
    for (const qint64 size : {qint64(3146772), qint64(512) << 20}) {
        window.Advance(size, size);
        const QString text = window.lblProgress->text();
        QVERIFY2(text.endsWith(QStringLiteral(" bytes")), qPrintable(text));
        QVERIFY2(window.lblProgress->sizeHint().width() <= window.lblProgress->width(), qPrintable(text));
        QVERIFY(window.rect().contains(window.lblProgress->geometry()));
    }
    EditorFixture::screenshot(&window, QStringLiteral("download-progress-") + locale);
    window.Begin(QStringLiteral("the updater's signature"), 4096);
    window.Advance(64, 64);
    QVERIFY(window.lblProgress->sizeHint().width() <= window.lblProgress->width());
    QVERIFY(window.rect().contains(window.btnCancel->geometry()));
    QLocale::setDefault(QLocale::c());
}

// The pace rule with a floor of a few bytes a second over 5 seconds (the
// real one is 64 KiB over 30 seconds), each trickle five times above or below
// it: a download that keeps above the floor runs to its end however long it
// takes, unless the last bound comes first; one below the floor ends within
// about one window, long before either the last bound or its own end.
void TestNewVersion::slowLineRunsUntilTooSlowOrTheLastBound_data()
{
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("floor");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("completes");
    // At 100 bytes a second the archive takes some 5 s, longer than the
    // floor's window.
    QTest::newRow("slow but live") << 100 << 20 << 10 * 60 * 1000 << true;
    // At 20 bytes a second the archive would take some 26 s.
    QTest::newRow("past the last bound") << 20 << 4 << 5000 << false;
    QTest::newRow("below the floor") << 4 << 20 << 10 * 60 * 1000 << false;
}

void TestNewVersion::slowLineRunsUntilTooSlowOrTheLastBound()
{
    QFETCH(int, bytesPerSecond);
    QFETCH(int, floor);
    QFETCH(int, limitMs);
    QFETCH(bool, completes);
    UpdateRig rig;
    QVERIFY(rig.web.started());
    QVERIFY(rig.web.command(QStringLiteral("trickle %1").arg(bytesPerSecond)));
    MakerServer::UpdaterFloorBytesPerSecond = floor;
    MakerServer::UpdaterFloorSeconds = 5;
    MakerServer::UpdaterLimitMs = limitMs;
    QVERIFY(rig.clickUpdate());
    if (completes) {
        QCOMPARE(rig.fx->dialogs.messages(), QStringList());
        QCOMPARE(rig.opened, QList<QUrl>{QUrl::fromLocalFile(rig.app())});
        QCOMPARE(rig.terminated, 1);
    } else {
        const QString zip = rig.web.url() + QStringLiteral("/download/zelvo/update/ZELVO_MacOS_Updater.zip");
        QCOMPARE(rig.fx->dialogs.messages().size(), 1);
        QVERIFY2(MatchesWithBlanks(rig.fx->dialogs.messages().first(),
                                   QStringLiteral("Update: the download of ") + zip +
                                       QStringLiteral(" ended early, after <n> of <n> bytes: the rest did not come in time")),
                 qPrintable(rig.fx->dialogs.messages().first()));
        QVERIFY(rig.opened.isEmpty());
        QCOMPARE(rig.terminated, 0);
        QCOMPARE(tree(rig.tmp), QStringList());
    }
}

void TestNewVersion::unusableTemporaryFolderStopsBeforeAnyDownload()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    const QString file = rig.tmpRoot.path() + QStringLiteral("/a file");
    writeFile(file, "x");
    qputenv("TMP", (file + QStringLiteral("/temp")).toUtf8());
    QVERIFY(rig.clickUpdate());
    QCOMPARE(rig.fx->dialogs.messages(), QStringList{QStringLiteral("Unable to create directory ") + file +
                                                     QStringLiteral("/temp/ZELVOUpdater-XXXXXX")});
    QTest::qWait(100);
    QCOMPARE(rig.web.requests(), QStringList());
    QCOMPARE(rig.terminated, 0);
}

void TestNewVersion::noPublicKeyRefusesBeforeAnyDownload()
{
    UpdateRig rig;
    QVERIFY(rig.web.started());
    qunsetenv("ZELVO_UPDATE_PUBLIC_KEY");
    QVERIFY(rig.clickUpdate());
    if (!QByteArray(ZELVO_UPDATE_PUBLIC_KEY_BUILD).isEmpty()) QSKIP("this build carries a public key of its own");
    QCOMPARE(rig.fx->dialogs.messages(),
             QStringList{QStringLiteral("The update is refused: no public key of the maker is configured to check the updater "
                                        "(ZELVO_UPDATE_PUBLIC_KEY)")});
    QTest::qWait(100);
    QCOMPARE(rig.web.requests(), QStringList());
    QCOMPARE(tree(rig.tmp), QStringList());
    QCOMPARE(rig.terminated, 0);

    qputenv("ZELVO_UPDATE_PUBLIC_KEY", "not a key");
    rig.fx->dialogs.clear();
    QVERIFY(rig.clickUpdate());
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

void TestNewVersion::membersOutsideTheFolder_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("outside");
    QTest::newRow("the bundle") << "ZELVO_MacOS_Updater.app/Contents/MacOS/Updater" << false;
    QTest::newRow("dots inside names") << "a..b/...c/..d/e.." << false;
    QTest::newRow("current folder") << "./ZELVO_MacOS_Updater.app/" << false;
    QTest::newRow("parent") << "../escape" << true;
    QTest::newRow("parent only") << ".." << true;
    QTest::newRow("parent deeper down") << "ZELVO_MacOS_Updater.app/../../escape" << true;
    QTest::newRow("parent at the end") << "ZELVO_MacOS_Updater.app/.." << true;
    QTest::newRow("absolute") << "/abs/path" << true;
    QTest::newRow("parent with backslashes") << "ZELVO_MacOS_Updater.app\\..\\..\\escape" << true;
    QTest::newRow("absolute with a backslash") << "\\abs\\path" << true;
}

void TestNewVersion::membersOutsideTheFolder()
{
    QFETCH(QString, member);
    QFETCH(bool, outside);
    QCOMPARE(NewVersionMsg::MemberLeavesFolder(member), outside);
}

QTEST_MAIN(TestNewVersion)
#include "tst_newversion.moc"
