// Where the panel and the description window appear, in a real X server
// under a window manager that gives every window a title bar and a border:
// each frame touches the right edge of the one it follows, tops level.
#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/XServer.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace MainUnit;

namespace {

QString problem;

// The frame as the window system has it.
QRect frameOf(QWidget* w)
{
    return w->windowHandle() ? w->windowHandle()->frameGeometry() : QRect();
}

bool framed(QWidget* w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed() &&
           w->windowHandle()->frameMargins().top() > 0;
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

// True once `window`'s frame touches `anchor`'s right edge, tops level.
bool beside(QWidget* window, QWidget* anchor)
{
    const QRect w = frameOf(window), a = frameOf(anchor);
    return framed(window) && w.left() == a.right() + 1 && w.top() == a.top();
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
    if (!dir.isEmpty()) QApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    // The window manager takes the screen a moment after it starts: a window
    // that it frames shows that it is ready.
    void initTestCase()
    {
        if (!problem.isEmpty()) return;
        QWidget probe;
        probe.setFixedSize(100, 50);
        probe.show();
        QTRY_VERIFY2_WITH_TIMEOUT(framed(&probe), "the window manager gives windows no frame", 10000);
    }
    void init()
    {
        if (!problem.isEmpty()) QSKIP(qPrintable(QStringLiteral("no X server with a window manager: ") + problem));
        m_fx = std::make_unique<EditorFixture>();
        formMain->TimerCheckWebVersion->stop();
        formMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(formMain));
        QTRY_VERIFY2_WITH_TIMEOUT(framed(formMain), "the window manager gave the main window no frame", 10000);
    }
    void cleanup() { m_fx.reset(); }

    void panelBesideTheMainWindow();
    void descriptionBesideThePanel();

private:
    std::unique_ptr<EditorFixture> m_fx;
};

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
    formFXParameters->move(moved);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(formFXParameters).topLeft(), moved, 5000);
    QTest::qWait(500);
    QCOMPARE(frameOf(formFXParameters).topLeft(), moved);
}

// The description window follows the panel, also when a new choice opens
// both at once and neither has its frame yet.
void TestWindowPlacement::descriptionBesideThePanel()
{
    qunsetenv("ZELVO_SERVER_URL");
    formMain->lstGainClick();
    clickEffect(QStringLiteral("Clean Boost"));
    QTRY_VERIFY_WITH_TIMEOUT(framed(formFXParameters), 5000);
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

int main(int argc, char* argv[])
{
    XServer x(true);
    problem = x.problem();
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestWindowPlacement test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_window_placement.moc"
