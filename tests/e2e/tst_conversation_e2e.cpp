// Two things at once on the emulated pedal's terminal, through the tty
// backend, in an X server of the test's own under a window manager: clicks
// made by the X server's pointer (xdotool) while a command waits for the
// pedal, and the window manager's close while it waits. The pedal holds its
// answers until the clicks have come, so nothing hangs on how fast a busy
// machine is. What counts is what the pedal heard, what the user saw and was
// shown, and that the program ends and lets go of the port.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/ftd2xx/Backend.h"
#include "link/ftd2xx/ftd2xx.h"
#include "platform/Platform.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"
#include "tests/support/ScannedEditor.h"
#include "tests/support/XServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

QString problem;

// The editor linked and settled, its window active.
struct ReadyEditor : SettledEditor {
    explicit ReadyEditor(PtyPedal& pedal) : SettledEditor(pedal)
    {
        formMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(formMain));
        // The pedal's answers are held for as long as a test clicks; the
        // editor waits for them as long as that takes.
        Communication::ReceiveTimeoutMs = 60000;
    }
    ~ReadyEditor() { Platform::SetProcessMessagesHook({}); }
};

// A command to the emulator, taken by the time this returns.
void tell(PtyPedal& pedal, const QString& command)
{
    pedal.command(command);
    pedal.command(QStringLiteral("status"));
}

QString xdotool()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdotool"));
}

QPoint centreOf(QWidget* w, const QRect& r)
{
    return w->mapToGlobal(r.center());
}
QPoint centreOf(QWidget* w)
{
    return centreOf(w, w->rect());
}

// The X server's pointer clicks at each point in turn, as a user's hand does.
QStringList clicksAt(const QList<QPoint>& points)
{
    QStringList args;
    // (A move with --sync would wait for ever on a pointer that is already there.)
    for (const QPoint& p : points) args << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "click" << "1";
    return args;
}

// The clicks that reach some widgets from the X server: whether each came,
// and whether the widget could be used when it came.
class ClickWatch : public QObject {
public:
    explicit ClickWatch(const QList<QWidget*>& targets) : targets_(targets) { qApp->installEventFilter(this); }
    ~ClickWatch() override { qApp->removeEventFilter(this); }
    bool allClicked() const { return usable_.size() == targets_.size(); }
    bool clicked(QWidget* w) const { return usable_.contains(w); }
    bool usableWhenClicked(QWidget* w) const { return usable_.value(w); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            for (QWidget* t : targets_)
                if (watched == t && !usable_.contains(t)) usable_.insert(t, t->isEnabled());
        return false;
    }

private:
    QList<QWidget*> targets_;
    QHash<QWidget*, bool> usable_;
};

// Inside the editor's next wait for the pedal, while its answers are held:
// the X server clicks at `points`, and once each click has reached its widget
// the pedal's answers go. The wait goes on handling events as the program's
// does meanwhile.
struct ClicksDuringTheWait {
    ClicksDuringTheWait(PtyPedal& pedal, const QList<QPoint>& points, const QList<QWidget*>& targets)
    {
        tell(pedal, QStringLiteral("hold on"));
        Platform::SetProcessMessagesHook([this, &pedal, points, targets] {
            if (!watch) {
                watch = std::make_unique<ClickWatch>(targets);
                clicks.start(xdotool(), clicksAt(points));
            }
            // Every click has come; or xdotool is done and one did not come
            // in a long while, which the test then reports.
            const bool done = clicks.state() == QProcess::NotRunning;
            if (done && !clicksDone.isValid()) clicksDone.start();
            if (!released && (watch->allClicked() || (done && clicksDone.hasExpired(10000)))) {
                released = true;
                pedal.command(QStringLiteral("hold off"));
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        });
    }
    ~ClicksDuringTheWait() { Platform::SetProcessMessagesHook({}); }
    std::unique_ptr<ClickWatch> watch;
    QProcess clicks;
    QElapsedTimer clicksDone;
    bool released = false;
};

// A click made now by the X server's pointer, waited for.
bool clickNow(QWidget* w)
{
    QProcess click;
    click.start(xdotool(), clicksAt({centreOf(w)}));
    return click.waitForFinished(30000) && click.exitCode() == 0;
}

} // namespace

class TestConversationE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SetUpTool(QStringLiteral("xdotool"), problem);
        SETUP_OR_FAIL(problem);
    }
    void cleanup() { ftd2xx::InstallBackend(nullptr); }

    void secondClickOnGetFX();
    void clicksWhileARequestWaits();
    void closedWhileTheEditorWaits();
};

// A second click on "Get FX Stored on Pedal" comes while the first one waits
// for the pedal: the button shows that it cannot be used, and the click is
// taken by nothing. The pedal hears one question and the state request that
// follows its answer, and the user is told nothing.
void TestConversationE2E::secondClickOnGetFX()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    ReadyEditor ed(pedal);
    QVERIFY(MainUnit::Linked);
    QWidget* getFx = formMain->btnOpenEffect;
    ClicksDuringTheWait during(pedal, {centreOf(getFx)}, {getFx});

    QVERIFY(clickNow(getFx));
    QTRY_VERIFY_WITH_TIMEOUT(during.released && !Conversation::Running(), 60000);
    QCOMPARE(during.clicks.exitCode(), 0);
    QVERIFY(during.watch->clicked(getFx));
    QVERIFY(!during.watch->usableWhenClicked(getFx));
    QTest::qWait(500); // anything a second conversation would still send
    QCOMPARE(pedal.heard(), (QStringList{"0600", "0204"}));
    QCOMPARE(ed.fx->dialogs.messages(), QStringList{});
    QVERIFY(getFx->isEnabled());
    QVERIFY(MainUnit::Linked);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
    formMain->menuDisconnect->trigger();
}

// While "Request Settings from Pedal" waits for the pedal's values, the user
// clicks "Store Settings On Pedal", another effect in the list and the
// panel's switch. None of them can be used then, and each shows it: Store is
// not lost unseen, the list's highlight and the switch do not move, and the
// pedal hears nothing but the request. Once the answer has come, Store works.
void TestConversationE2E::clicksWhileARequestWaits()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    ReadyEditor ed(pedal);
    QVERIFY(QTest::qWaitForWindowExposed(formFXParameters));
    QListWidget* list = formMain->lstEffects;
    QListWidgetItem* other = list->findItems(QStringLiteral("Clean Boost"), Qt::MatchExactly).value(0);
    QVERIFY(other);
    QCOMPARE(list->currentItem()->text(), QStringLiteral("Vintage Fuzz"));
    ToggleSwitch* sw = FXParameters::SwitchControls[3];
    QVERIFY(sw && sw->isEnabled() && !sw->isOn());
    QWidget* store = formMain->btnStoreSettingsOnPedal;
    QVERIFY(store->isEnabled());
    ClicksDuringTheWait during(pedal, {centreOf(store), centreOf(list->viewport(), list->visualItemRect(other)), centreOf(sw)},
                               {store, list->viewport(), sw});

    QVERIFY(clickNow(formMain->btnRequest));
    QTRY_VERIFY_WITH_TIMEOUT(during.released && !Conversation::Running(), 60000);
    QCOMPARE(during.clicks.exitCode(), 0);
    for (QWidget* w : {store, list->viewport(), static_cast<QWidget*>(sw)}) {
        QVERIFY2(during.watch->clicked(w), qPrintable(w->objectName()));
        QVERIFY2(!during.watch->usableWhenClicked(w), qPrintable(w->objectName()));
    }
    QCOMPARE(list->currentItem()->text(), QStringLiteral("Vintage Fuzz"));
    QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("Vintage Fuzz"));
    QVERIFY(!sw->isOn());
    QCOMPARE(FXParameters::StateLabels[3]->text(), FXParameters::OffTexts[3]);
    QCOMPARE(pedal.heard(), QStringList{"0204"});
    QVERIFY(ed.fx->dialogs.entries.isEmpty());

    QVERIFY(store->isEnabled());
    QVERIFY(clickNow(store));
    QStringList heard;
    QTRY_VERIFY_WITH_TIMEOUT((heard += pedal.heard(), !heard.isEmpty()), 30000);
    QCOMPARE(heard, QStringList{"0304"});
    formMain->menuDisconnect->trigger();
}

// The window manager closes the main window while the editor waits for a
// pedal whose answer is held: the wait ends, the pedal hears live off and
// nothing more, no window is left on the screen, the program's event loop
// ends and the port is free for the next editor.
void TestConversationE2E::closedWhileTheEditorWaits()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    ReadyEditor ed(pedal);
    QVERIFY(MainUnit::Linked);
    tell(pedal, "hold on");
    const QString window = QString::number(formMain->winId());

    bool closing = false;
    Platform::SetProcessMessagesHook([&closing, window] {
        if (!std::exchange(closing, true))
            QProcess::startDetached(xdotool(), {"windowactivate", "--sync", window, "key", "alt+F4"});
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    QTimer::singleShot(0, formMain, [] { formMain->btnOpenEffect->click(); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    const int rc = QApplication::exec();
    Platform::SetProcessMessagesHook({});

    QVERIFY(closing);
    QCOMPARE(rc, 0);
    QVERIFY(!D2XXUnit::DeviceOpen);
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    tell(pedal, "hold off"); // the held answer goes to a closed port
    QCOMPARE(pedal.heard(), (QStringList{"0600", "0A0000"}));
    QCOMPARE(ed.fx->dialogs.messages(), QStringList{});

    FT_HANDLE next = nullptr;
    QCOMPARE(FT_OpenEx(const_cast<char*>("ZLV00001"), FT_OPEN_BY_SERIAL_NUMBER, &next), FT_STATUS(FT_OK));
    FT_Close(next);
}

// In an X server with a window manager, whose pointer and keys reach the
// editor as a user's do.
int main(int argc, char* argv[])
{
    XServer x(true);
    problem = x.problem();
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestConversationE2E test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_conversation_e2e.moc"
