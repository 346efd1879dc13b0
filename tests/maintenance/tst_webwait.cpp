// What the user does while the editor talks to the maker's web server, with
// real mouse clicks in an X server of the test's own (Xvfb, with openbox as
// the window manager), the editor linked to the pty pedal emulator and a
// stand-in server that answers slowly or never. The version check holds
// nothing: the user works while it waits, and closing the main window ends
// the editor. The updater's download is modal: a click elsewhere is neither
// acted on nor replayed, while a box that opens meanwhile takes its OK.
#include "editor/main.h"
#include "maintenance/DownloadProgress.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MakerServerStandIn.h"
#include "tests/support/PtyEditor.h"
#include "tests/support/WindowManagerClose.h"
#include "tests/support/XServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace MainUnit;

namespace {

// Why the X server or its window manager did not start, if so.
QString g_xProblem;

// Clicks at a point of the screen, as the user's mouse does.
int click(const QPoint& at)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

int click(const QWidget* w)
{
    return click(w->mapToGlobal(w->rect().center()));
}

// The "Gain" row of the category list, on the screen.
QPoint gainRow()
{
    return formMain->lstCategory->viewport()->mapToGlobal(
        formMain->lstCategory->visualItemRect(formMain->lstCategory->item(0)).center());
}

// The shown message box whose text starts with `text`, once it can be clicked.
QMessageBox* shownBox(const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top);
            box && box->isVisible() && box->text().startsWith(text) && box->windowHandle() && box->windowHandle()->isExposed())
            return box;
    return nullptr;
}

bool anyBoxShown()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(top) && top->isVisible()) return true;
    return false;
}

// The whole screen, window manager's frames included, when
// ZELVO_SCREENSHOT_DIR is set.
void screenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TformDownloadProgress* downloadWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<TformDownloadProgress*>(top); w && w->isVisible()) return w;
    return nullptr;
}

// The boxes as the editor shows them, with real buttons to click; the update's
// question alone is answered Yes here.
class RealBoxes : public Dialogs::Backend {
public:
    RealBoxes()
    {
        Dialogs::SetBackend(nullptr);
        m_qt = Dialogs::CurrentBackend();
        Dialogs::SetBackend(this);
    }
    ~RealBoxes() override { Dialogs::SetBackend(nullptr); }
    void showMessage(const QString& text) override
    {
        shown << text;
        m_qt->showMessage(text);
    }
    Dialogs::Answer confirm(const QString& text, Dialogs::Answer) override
    {
        shown << text;
        return Dialogs::Answer::Yes;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&) override { return {}; }
    QStringList shown;

private:
    Dialogs::Backend* m_qt = nullptr;
};

} // namespace

class TestWebWait : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void theVersionCheckHoldsNothing();
    void aBoxDuringTheDownloadTakesItsOK();
    void closingTheMainWindowEndsTheDownload();
};

void TestWebWait::initTestCase()
{
    // scripts/deps installs both: without them the set-up is broken, and
    // nothing here would be tested.
    if (!g_xProblem.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QFAIL(qPrintable(QStringLiteral("no X server to click in: ") + g_xProblem));
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QFAIL("xdotool is not installed (scripts/deps installs it)");
}

void TestWebWait::theVersionCheckHoldsNothing()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    QVERIFY(web.command(QStringLiteral("hang only zelvo-version")));
    EditorFixture fx;
    // Far beyond the test: the check is still waiting when the editor closes.
    MakerServer::RequestTimeoutMs = 120000;
    MakerServer::VersionCheckLimitMs = 120000;
    formMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(formMain));
    QTRY_VERIFY_WITH_TIMEOUT(web.requests().contains(QStringLiteral("GET /download/zelvo/zelvo-version.php hang")), 30000);

    // The check waits for its answer; the user opens a category meanwhile,
    // with no busy cursor in the way.
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(click(gainRow()), 0);
    QTRY_COMPARE_WITH_TIMEOUT(CategoryName, QStringLiteral("Gain"), 10000);
    QVERIFY(formMain->lstEffects->count() > 0);
    // And closes the editor, which ends at once.
    RequestClose(formMain);
    QTRY_VERIFY_WITH_TIMEOUT(!formMain->isVisible(), 10000);
    QCOMPARE(fx.dialogs.messages(), QStringList());
}

void TestWebWait::aBoxDuringTheDownloadTakesItsOK()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    // The archive comes a few bytes a second, and only the user ends it.
    QVERIFY(web.command(QStringLiteral("trickle 5")));
    PtyEditor ed({QStringLiteral("--effect"), QStringLiteral("18:1")});
    QVERIFY(ed.linked);
    formMain->TimerCheckWebVersion->stop();
    MakerServer::UpdaterFloorBytesPerSecond = 1;
    RealBoxes boxes;
    formMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(formMain));
    const QPoint gain = gainRow();

    // Each step waits for what the one before led to; a step that waits
    // longer than a loaded machine could need is a failure, and its box is
    // closed by hand so that the test ends.
    const QString gone = QStringLiteral("The pedal was disconnected. Connect it again and choose Scan and Link.");
    const QString cancelled = QStringLiteral("The update was cancelled");
    int step = 0;
    QString failure;
    QElapsedTimer sinceStep;
    sinceStep.start();
    const auto next = [&] {
        ++step;
        sinceStep.restart();
    };
    QTimer driver;
    driver.setInterval(50);
    connect(&driver, &QTimer::timeout, this, [&] {
        if (sinceStep.elapsed() > 30000) {
            failure = QStringLiteral("step %1 did not come about").arg(step);
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) box->reject();
            driver.stop();
            return;
        }
        TformDownloadProgress* download = downloadWindow();
        switch (step) {
        case 0: // The download runs: a click on the main window, then the pedal goes.
            if (!download || !download->windowHandle()->isExposed() || download->barProgress->value() <= 0) return;
            click(gain);
            ed.pedal.stop();
            next();
            return;
        case 1: // The box says so: its OK.
            if (QMessageBox* box = shownBox(gone)) {
                screenshot(QStringLiteral("download-with-a-box"));
                click(box->button(QMessageBox::Ok));
                next();
            }
            return;
        case 2: // It closed, and the download goes on: its Cancel.
            if (anyBoxShown() || !download) return;
            click(download->btnCancel);
            next();
            return;
        case 3: // The update says it was cancelled: OK.
            if (QMessageBox* box = shownBox(cancelled)) {
                click(box->button(QMessageBox::Ok));
                next();
            }
            return;
        default:
            if (anyBoxShown()) return;
            driver.stop();
            next();
        }
    });
    driver.start();
    formMain->menuUpdateNow->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!driver.isActive(), 180000);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!NewVersionMsg::UpdateRunning());
    QCOMPARE(boxes.shown.size(), 3);
    QCOMPARE(boxes.shown[1], gone);
    QVERIFY2(boxes.shown[2].startsWith(cancelled), qPrintable(boxes.shown[2]));
    QVERIFY(!MainUnit::Linked);

    // The click made during the download was not acted on, then or later.
    QTest::qWait(300);
    QCOMPARE(CategoryName, QString());
    QCOMPARE(formMain->lstEffects->count(), 0);
    // Now the main window takes clicks again.
    QCOMPARE(click(gain), 0);
    QTRY_COMPARE_WITH_TIMEOUT(CategoryName, QStringLiteral("Gain"), 10000);
}

void TestWebWait::closingTheMainWindowEndsTheDownload()
{
    MakerServerStandIn web;
    QVERIFY(web.started());
    QVERIFY(web.command(QStringLiteral("trickle 5")));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMP");
    qputenv("TMP", tmp.path().toUtf8());
    EditorFixture fx;
    formMain->TimerCheckWebVersion->stop();
    MakerServer::UpdaterFloorBytesPerSecond = 1;
    RealBoxes boxes;
    formMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(formMain));
    formMain->menuUpdateNow->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(downloadWindow() && downloadWindow()->windowHandle()->isExposed()
                                 && downloadWindow()->barProgress->value() > 0, 30000);
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // The window manager's close of the main window, which the download
    // window blocks: the download ends, its folder goes, and so does the editor.
    RequestClose(formMain);
    QTRY_VERIFY_WITH_TIMEOUT(!formMain->isVisible(), 10000);
    QVERIFY(!NewVersionMsg::UpdateRunning());
    QVERIFY(!downloadWindow());
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(boxes.shown.size(), 1);
    qputenv("TMP", oldTmp);
}

int main(int argc, char* argv[])
{
    XServer x(true);
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestWebWait test;
        g_xProblem = x.problem();
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_webwait.moc"
