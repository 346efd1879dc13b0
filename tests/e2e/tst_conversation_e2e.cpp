// Two things at once on the emulated pedal's terminal, through the tty
// backend, in an X server of the test's own under a window manager: clicks
// made by the X server's pointer (xdotool) while "Get FX Stored on Pedal"
// waits for the pedal, and the window manager's close while it waits. What
// counts is what the pedal heard, what the user was shown, and that the
// program ends and lets go of the port.
#include "editor/main.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/ftd2xx/Backend.h"
#include "link/ftd2xx/ftd2xx.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"
#include "tests/support/ScannedEditor.h"
#include "tests/support/XServer.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

QString problem;

// The editor linked as ScannedEditor links it, once the state request that
// follows the link has been answered, its window active, and what the pedal
// heard so far forgotten.
struct ReadyEditor : ScannedEditor {
    explicit ReadyEditor(PtyPedal& pedal) : ScannedEditor(pedal)
    {
        QTRY_VERIFY_WITH_TIMEOUT(formMain->lblLive->isEnabled(), 10000);
        formMain->TimerAutoRequest->stop();
        formMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(formMain));
        pedal.heard();
        fx->dialogs.clear();
    }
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

    void twoClicksOnGetFX_data();
    void twoClicksOnGetFX();
    void closedWhileTheEditorWaits();
};

void TestConversationE2E::twoClicksOnGetFX_data()
{
    QTest::addColumn<int>("apartMs");
    QTest::newRow("80 ms apart") << 80;
    QTest::newRow("250 ms apart") << 250;
}

// Two clicks on "Get FX Stored on Pedal": the second comes while the first
// one waits (its pause or its wait for the answer) and is dropped. The pedal
// hears one question and the state request that follows its answer, and the
// user is told nothing.
void TestConversationE2E::twoClicksOnGetFX()
{
    QFETCH(int, apartMs);
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    ReadyEditor ed(pedal);
    QVERIFY(MainUnit::Linked);
    const QPoint at = formMain->btnOpenEffect->mapToGlobal(formMain->btnOpenEffect->rect().center());

    QProcess clicks;
    // (A move with --sync would wait for ever on a pointer that is already there.)
    clicks.start(xdotool(), {"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click",
                             "--repeat", "2", "--delay", QString::number(apartMs), "1"});
    QVERIFY(clicks.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(clicks.state() == QProcess::NotRunning, 10000);
    QCOMPARE(clicks.exitCode(), 0);
    QStringList heard;
    QTRY_VERIFY_WITH_TIMEOUT((heard += pedal.heard(), heard.size() >= 2 && !Conversation::Running()), 10000);
    QTest::qWait(500); // anything a second conversation would still send
    heard += pedal.heard();

    QCOMPARE(heard, (QStringList{"0600", "0204"}));
    QCOMPARE(ed.fx->dialogs.messages(), QStringList{});
    QVERIFY(ed.fx->log().contains(QStringLiteral("Not started while another command talks to the pedal: Get FX "
                                                 "Stored on Pedal")));
    QVERIFY(MainUnit::Linked);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
    formMain->menuDisconnect->trigger();
}

// The window manager closes the main window 0.8 s into the wait for a pedal
// that answers 2.5 s late: the wait ends, the pedal hears live off and
// nothing more, no window is left on the screen, the program's event loop
// ends and the port is free for the next editor.
void TestConversationE2E::closedWhileTheEditorWaits()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    ReadyEditor ed(pedal);
    QVERIFY(MainUnit::Linked);
    tell(pedal, "late 2500");
    const QString window = QString::number(formMain->winId());

    QTimer::singleShot(0, formMain, [] { formMain->btnOpenEffect->click(); });
    QTimer::singleShot(800, formMain, [window] {
        QProcess::startDetached(xdotool(), {"windowactivate", "--sync", window, "key", "alt+F4"});
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    const int rc = QApplication::exec();

    QCOMPARE(rc, 0);
    QVERIFY(!D2XXUnit::DeviceOpen);
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
    QTest::qWait(3000); // the late answer, and anything that would follow it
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
