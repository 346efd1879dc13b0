// Where the windows appear, in a real X server with a desktop's screen
// (1600 x 1000): under a window manager that gives every window a title bar
// and a border (openbox); with ZELVO_WINDOW_MANAGER=none, under none; and
// with ZELVO_WINDOW_MANAGER=late, under one that tells each window its frame
// only 0.7 s after the window is on the screen, as a busy desktop may.
// Every window the editor places lies wholly on the screen, its frame beside
// the frame it follows where there is room; message boxes open over the main
// window.
#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "maintenance/FirmwareUpgrade.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Dialogs.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LateFrames.h"
#include "tests/support/XServer.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace MainUnit;

namespace {

QString problem;
bool windowManager = true;
// Added to the screenshots' names: which window manager they show.
QString variant;

// The frame as the window system has it.
QRect frameOf(QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : QRect();
}

// On the screen, and framed when a window manager frames windows.
bool shown(QWidget* w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() &&
           (!windowManager || w->windowHandle()->frameMargins().top() > 0);
}

QString describe(QWidget* w)
{
    const QRect f = frameOf(w);
    return QStringLiteral("%1 frame at %2,%3 %4x%5")
        .arg(w->objectName())
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height());
}

QRect available()
{
    return formMain->screen()->availableGeometry();
}

// True once `window`'s frame touches `anchor`'s right edge, tops level.
bool beside(QWidget* window, QWidget* anchor)
{
    const QRect w = frameOf(window), a = frameOf(anchor);
    return shown(window) && w.left() == a.right() + 1 && w.top() == a.top();
}

// True once `window`'s frame lies wholly on the screen, where `side` says:
// "right" or "left" of the anchor's frame, touching it, tops level unless the
// window would then reach below the screen; "below" or "above" it, touching,
// left edges level unless the window would then reach past the screen's right
// edge; "moved in" against the screen's right edge, as far as the screen lets
// it go beside the anchor.
bool placed(QWidget* window, QWidget* anchor, const QString& side)
{
    const QRect w = frameOf(window), a = frameOf(anchor), screen = available();
    if (!shown(window) || !screen.contains(w)) return false;
    const int top = std::min(a.top(), screen.bottom() + 1 - w.height());
    const int left = std::min(a.left(), screen.right() + 1 - w.width());
    if (side == QLatin1String("right")) return w.left() == a.right() + 1 && w.top() == top;
    if (side == QLatin1String("left")) return w.right() + 1 == a.left() && w.top() == top;
    if (side == QLatin1String("below")) return w.top() == a.bottom() + 1 && w.left() == left;
    if (side == QLatin1String("above")) return w.bottom() + 1 == a.top() && w.left() == left;
    return w.right() == screen.right() && w.top() == top;
}

void clickEffect(const QString& name)
{
    QListWidget* list = formMain->lstEffects;
    const auto found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

void screenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("ZELVO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name +
                                                          variant +
                                                          QStringLiteral(".png"));
}

// Where the main window's frame goes, by name, on this screen.
QPoint mainWindowAt(const QString& where)
{
    const QRect screen = available();
    const QSize main = frameOf(formMain).size();
    const int right = screen.right() + 1 - 10 - main.width();
    const int low = screen.bottom() + 1 - 10 - main.height();
    if (where == QLatin1String("near the right edge")) return {right, 50};
    if (where == QLatin1String("low")) return {37, low};
    if (where == QLatin1String("bottom-right corner")) return {right, low};
    if (where == QLatin1String("in the middle")) return {screen.left() + (screen.width() - main.width()) / 2, 50};
    return {37, 31}; // as designed
}

// Moves the window's frame as the user does. By its inner place: QWidget::move
// takes the frame as the widget last heard of it, which a frame told late
// leaves behind.
void moveFrameTo(QWidget* w, QPoint at)
{
    const QMargins m = w->windowHandle()->frameMargins();
    w->setGeometry(QRect(at + QPoint(m.left(), m.top()), w->size()));
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    // The window manager takes the screen a moment after it starts: a window
    // that it frames shows that it is ready.
    void initTestCase()
    {
        SETUP_OR_FAIL(problem);
        QWidget probe;
        probe.setFixedSize(100, 50);
        probe.show();
        QTRY_VERIFY2_WITH_TIMEOUT(shown(&probe), "the window manager gives windows no frame", 10000);
    }
    void init()
    {
        m_fx = std::make_unique<EditorFixture>();
        formMain->TimerCheckWebVersion->stop();
        qunsetenv("ZELVO_SERVER_URL");
        formMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(formMain));
        QTRY_VERIFY2_WITH_TIMEOUT(shown(formMain), "the window manager gave the main window no frame", 10000);
    }
    void cleanup() { m_fx.reset(); }

    void panelBesideTheMainWindow();
    void descriptionBesideThePanel();
    void windowsOnTheScreen_data();
    void windowsOnTheScreen();
    void messageBoxOverTheMainWindow_data();
    void messageBoxOverTheMainWindow();
    void consoleAtItsPlace();
    void consoleClearOfTheMainWindow_data();
    void consoleClearOfTheMainWindow();
    void frameNeverToldEndsTheHold();

private:
    void moveMainWindow(const QString& where);
    std::unique_ptr<EditorFixture> m_fx;
};

void TestWindowPlacement::moveMainWindow(const QString& where)
{
    const QPoint at = mainWindowAt(where);
    moveFrameTo(formMain, at);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(formMain).topLeft(), at, 10000);
}

void TestWindowPlacement::panelBesideTheMainWindow()
{
    formMain->lstGainClick();
    clickEffect(QStringLiteral("Clean Boost"));
    QTRY_VERIFY2_WITH_TIMEOUT(beside(formFXParameters, formMain),
                              qPrintable(describe(formFXParameters) + QStringLiteral(", ") + describe(formMain)), 5000);
    screenshot(QStringLiteral("placement-panel"));

    // Chosen again, the panel is closed and opened anew: the same place.
    clickEffect(QStringLiteral("Blues Drive"));
    QTRY_VERIFY2_WITH_TIMEOUT(beside(formFXParameters, formMain),
                              qPrintable(describe(formFXParameters) + QStringLiteral(", ") + describe(formMain)), 5000);
    // A moment later the user moves the panel elsewhere: it stays there.
    QTest::qWait(1000);
    const QPoint moved = frameOf(formFXParameters).topLeft() + QPoint(40, 60);
    moveFrameTo(formFXParameters, moved);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(formFXParameters).topLeft(), moved, 10000);
    QTest::qWait(500);
    QCOMPARE(frameOf(formFXParameters).topLeft(), moved);
}

// The description window follows the panel, also when a new choice opens
// both at once and neither has its frame yet.
void TestWindowPlacement::descriptionBesideThePanel()
{
    formMain->lstGainClick();
    clickEffect(QStringLiteral("Clean Boost"));
    QTRY_VERIFY_WITH_TIMEOUT(shown(formFXParameters), 10000);
    QTest::mouseClick(formMain->btnGetFXInfo, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(beside(formFXInfo, formFXParameters),
                              qPrintable(describe(formFXInfo) + QStringLiteral(", ") + describe(formFXParameters)), 10000);

    clickEffect(QStringLiteral("Blues Drive"));
    QTRY_VERIFY2_WITH_TIMEOUT(beside(formFXParameters, formMain) && beside(formFXInfo, formFXParameters),
                              qPrintable(describe(formFXInfo) + QStringLiteral(", ") + describe(formFXParameters) +
                                         QStringLiteral(", ") + describe(formMain)),
                              10000);
    screenshot(QStringLiteral("placement-description"));
}

void TestWindowPlacement::windowsOnTheScreen_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("newVersion");
    // The row's name says where the main window stands.
    QTest::newRow("as designed") << "right" << "right" << "below" << "right";
    QTest::newRow("near the right edge") << "left" << "left" << "below" << "left";
    QTest::newRow("low") << "right" << "right" << "above" << "right";
    QTest::newRow("bottom-right corner") << "left" << "left" << "above" << "left";
    // No room beside the panel that leaves the main window seen: the
    // description is moved in from the right, over the panel.
    QTest::newRow("in the middle") << "right" << "moved in" << "below" << "right";
}

void TestWindowPlacement::windowsOnTheScreen()
{
    QFETCH(QString, panel);
    QFETCH(QString, description);
    QFETCH(QString, firmware);
    QFETCH(QString, newVersion);
    moveMainWindow(QString::fromLatin1(QTest::currentDataTag()));
    const auto where = [](QWidget* w, QWidget* anchor) {
        return describe(w) + QStringLiteral(", ") + describe(anchor) + QStringLiteral(", screen ") +
               QStringLiteral("%1,%2 %3x%4").arg(available().x()).arg(available().y()).arg(available().width()).arg(available().height());
    };

    // Every window is looked at, so that one misplaced window hides no other.
    QStringList wrong;
    const auto expect = [&](QWidget* w, QWidget* anchor, const QString& side) {
        if (!QTest::qWaitFor([&] { return placed(w, anchor, side); }, 10000))
            wrong << side + QStringLiteral(" expected: ") + where(w, anchor);
    };

    formMain->lstGainClick();
    clickEffect(QStringLiteral("Clean Boost"));
    expect(formFXParameters, formMain, panel);
    QTest::mouseClick(formMain->btnGetFXInfo, Qt::LeftButton);
    expect(formFXInfo, formFXParameters, description);
    screenshot(QStringLiteral("placement-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    formFXInfo->hide();
    formFXParameters->hide();

    formMain->StartFirmwareUpgrade();
    expect(formFirmwareUpgrade, formMain, firmware);
    formNewVersionMsg->show();
    expect(formNewVersionMsg, formMain, newVersion);
    screenshot(QStringLiteral("placement-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
               QStringLiteral("-firmware-new-version"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

void TestWindowPlacement::messageBoxOverTheMainWindow_data()
{
    QTest::addColumn<QString>("mainWindow");
    QTest::addColumn<bool>("panelUsedLast");
    QTest::addColumn<QString>("text");
    const QString shortText = QStringLiteral("Connection to bootloader failed");
    // Wider than the main window.
    const QString longText = QStringLiteral("The configuration file could not be read: ") + QString(30, QLatin1Char('x')) +
                             QStringLiteral(" ") + QString(40, QLatin1Char('y')) + QStringLiteral(" is not a valid integer value");
    QTest::newRow("as designed") << "as designed" << false << shortText;
    QTest::newRow("after using the panel") << "as designed" << true << shortText;
    QTest::newRow("near the right edge, wider than the main window") << "near the right edge" << false << longText;
    QTest::newRow("bottom-right corner") << "bottom-right corner" << true << shortText;
}

// The real box, shown from a timer as the editor's handlers show it, closed
// once its place has settled.
void TestWindowPlacement::messageBoxOverTheMainWindow()
{
    QFETCH(QString, mainWindow);
    QFETCH(bool, panelUsedLast);
    QFETCH(QString, text);
    moveMainWindow(mainWindow);
    if (panelUsedLast) {
        formMain->lstGainClick();
        clickEffect(QStringLiteral("Clean Boost"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(formFXParameters), 10000);
        formFXParameters->activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(formFXParameters), 10000);
    }

    Dialogs::SetBackend(nullptr);
    QRect box, last;
    int quietTicks = 0;
    bool closed = false;
    QTimer watch;
    watch.setInterval(25);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!b || !shown(b)) return;
        const QRect now = frameOf(b);
        quietTicks = now == last ? quietTicks + 1 : 0;
        last = now;
        if (quietTicks < 12) return;
        box = now;
        screenshot(QStringLiteral("placement-box-") +
                   QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0).replace(QLatin1Char(' '), QLatin1Char('-')));
        b->done(QMessageBox::Ok);
    });
    watch.start();
    QTimer::singleShot(0, this, [&] {
        Dialogs::ShowMessage(text);
        closed = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(closed, 15000);
    Dialogs::SetBackend(&m_fx->dialogs);

    const QRect main = frameOf(formMain);
    const QString seen = QStringLiteral("box frame at %1,%2 %3x%4, ").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()) +
                         describe(formMain);
    QVERIFY2(!box.isNull(), "the box never settled");
    QVERIFY2(available().contains(box), qPrintable(seen));
    QVERIFY2(main.contains(box.center()), qPrintable(seen));
}

// The console opens at its designed place (the screen has room for it),
// whole; opened again while it is open, it stays where the user put it.
void TestWindowPlacement::consoleAtItsPlace()
{
    moveMainWindow(QStringLiteral("in the middle"));
    QTest::keyClick(formMain, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    const QRect screen = available();
    const QPoint designed(1075, 0);
    QTRY_VERIFY2_WITH_TIMEOUT(shown(formPrint) && frameOf(formPrint).topLeft() == designed + screen.topLeft() &&
                                  screen.contains(frameOf(formPrint)),
                              qPrintable(describe(formPrint)), 10000);
    screenshot(QStringLiteral("placement-console"));

    QTest::qWait(500);
    const QPoint moved = frameOf(formPrint).topLeft() - QPoint(300, -20);
    moveFrameTo(formPrint, moved);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(formPrint).topLeft(), moved, 10000);
    QTest::keyClick(formMain, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(500);
    QCOMPARE(frameOf(formPrint).topLeft(), moved);
}

// Where the main window stands at the right, the console opens clear of it
// (the screen has room beside it), wholly on the screen, on a desktop's
// screen and on a laptop's (ZELVO_SCREEN=1280x720).
void TestWindowPlacement::consoleClearOfTheMainWindow_data()
{
    QTest::addColumn<QString>("mainWindow");
    QTest::newRow("near the right edge") << "near the right edge";
    QTest::newRow("bottom-right corner") << "bottom-right corner";
}

void TestWindowPlacement::consoleClearOfTheMainWindow()
{
    QFETCH(QString, mainWindow);
    moveMainWindow(mainWindow);
    QTest::keyClick(formMain, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY2_WITH_TIMEOUT(shown(formPrint) && available().contains(frameOf(formPrint)) &&
                                  !frameOf(formPrint).intersects(frameOf(formMain)),
                              qPrintable(describe(formPrint) + QStringLiteral(", ") + describe(formMain)), 10000);
    screenshot(QStringLiteral("placement-console-") + mainWindow.replace(QLatin1Char(' '), QLatin1Char('-')));
}

// A window manager that says it tells every window its frame but never
// tells this one (here a stand-in that never does): the panel is placed by
// the frame it was counted with, and once the bounded wait is over the user
// may move it, and it stays where it is put.
void TestWindowPlacement::frameNeverToldEndsTheHold()
{
    if (windowManager) QSKIP("needs an X server without a window manager of its own (ZELVO_WINDOW_MANAGER=none)");
    LateFrames silent(std::chrono::hours(24));
    SETUP_OR_FAIL(silent.problem());
    formMain->lstGainClick();
    clickEffect(QStringLiteral("Clean Boost"));
    QTRY_VERIFY2_WITH_TIMEOUT(beside(formFXParameters, formMain),
                              qPrintable(describe(formFXParameters) + QStringLiteral(", ") + describe(formMain)), 10000);
    // The hold has ended once the user can move the window and it stays.
    QTRY_VERIFY_WITH_TIMEOUT(!formFXParameters->findChild<QObject*>(QStringLiteral("zelvoPendingPlacement")), 20000);
    const QPoint moved = frameOf(formFXParameters).topLeft() + QPoint(40, 60);
    moveFrameTo(formFXParameters, moved);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(formFXParameters).topLeft(), moved, 10000);
    QTest::qWait(500);
    QCOMPARE(frameOf(formFXParameters).topLeft(), moved);
}

int main(int argc, char* argv[])
{
    const QString wm = qEnvironmentVariable("ZELVO_WINDOW_MANAGER");
    windowManager = wm != QLatin1String("none");
    const bool late = wm == QLatin1String("late");
    variant = !windowManager ? QStringLiteral("-no-wm") : late ? QStringLiteral("-late") : QString();
    QSize screen(1600, 1000);
    if (const QStringList wh = qEnvironmentVariable("ZELVO_SCREEN").split(QLatin1Char('x')); wh.size() == 2) {
        screen = QSize(wh[0].toInt(), wh[1].toInt());
        variant += QLatin1Char('-') + qEnvironmentVariable("ZELVO_SCREEN");
    }
    XServer x(windowManager && !late, screen);
    problem = x.problem();
    std::unique_ptr<LateFrames> lateFrames;
    if (late && problem.isEmpty()) {
        lateFrames = std::make_unique<LateFrames>(std::chrono::milliseconds(700));
        problem = lateFrames->problem();
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestWindowPlacement test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_window_placement.moc"
