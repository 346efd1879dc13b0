// Closing the main window while a command waits, on the in-process pedal:
// the command ends at its next step and nothing more of it is sent, an
// upload that the pedal is taking is answered first, and the close tells the
// pedal to leave live mode and ends. What counts is what reaches the pedal.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedEditor.h"

#include <QAction>
#include <QPushButton>
#include <QTest>

#include <functional>

using pedal::Bytes;
using Step = std::function<void()>;
Q_DECLARE_METATYPE(Step)

namespace {

Bytes hex(const char* text)
{
    const QByteArray b = QByteArray::fromHex(text);
    return Bytes(b.begin(), b.end());
}

} // namespace

class TestClosing : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Platform::SetProcessMessagesHook({}); }
    void endedDuringASettingsMemoryPause_data();
    void endedDuringASettingsMemoryPause();
    void closedWhileTheUploadAwaitsItsAnswer_data();
    void closedWhileTheUploadAwaitsItsAnswer();
};

void TestClosing::endedDuringASettingsMemoryPause_data()
{
    QTest::addColumn<Step>("command");
    QTest::addColumn<bool>("unlink"); // Unlink ends it instead of a close
    QTest::addColumn<QList<Bytes>>("sent");
    QTest::addColumn<QList<unsigned>>("pauses");
    const Step erase = [] { formMain->menuEraseSettings->trigger(); };
    const Step read = [] { formPrint->btnReadEEPROM->click(); };
    QTest::newRow("Erase Settings, closed") << erase << false
                                            << QList<Bytes>{hex("0B50000000"), hex("0C5000000000"), hex("0A0000")}
                                            << QList<unsigned>{100, 4000};
    QTest::newRow("Erase Settings, unlinked") << erase << true
                                              << QList<Bytes>{hex("0B50000000"), hex("0C5000000000"), hex("0A0000")}
                                              << QList<unsigned>{100, 4000};
    QTest::newRow("the console's Read, closed") << read << false
                                                << QList<Bytes>{hex("0C5000000000"), hex("0A0000")}
                                                << QList<unsigned>{4000};
}

// The pause after a settings-memory read request keeps its length, but a
// close or Unlink during it ends the command there: the second memory is
// neither erased nor read, and the program does not wait out the pauses.
void TestClosing::endedDuringASettingsMemoryPause()
{
    QFETCH(Step, command);
    QFETCH(bool, unlink);
    QFETCH(QList<Bytes>, sent);
    QFETCH(QList<unsigned>, pauses);
    LinkedEditor ed;
    formMain->show();
    bool ended = false;
    Platform::SetProcessMessagesHook([&] {
        const QList<Bytes> w = ed.writes();
        if (ended || w.isEmpty() || w.last() != hex("0C5000000000")) return;
        ended = true;
        if (unlink) formMain->menuDisconnect->trigger();
        else formMain->close();
    });

    command();

    QVERIFY(ended);
    if (!unlink) QTRY_VERIFY(!formMain->isVisible());
    QCOMPARE(ed.writes(), sent);
    QCOMPARE(ed.fx.sleeps, pauses);
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(!Conversation::Running());
    QVERIFY(!formMain->Timer_USB_read->isActive());
    QVERIFY(ed.fx.dialogs.entries.size() <= 1); // Erase Settings' question
}

void TestClosing::closedWhileTheUploadAwaitsItsAnswer_data()
{
    QTest::addColumn<bool>("answered"); // the answer comes, or its bound passes
    QTest::newRow("the pedal answers") << true;
    QTest::newRow("the upload's bound passes") << false;
}

// The pedal is taking a program when the close comes: nothing is sent to it,
// and the port stays open, until it has answered or the upload's bound has
// passed. A control report that comes meanwhile moves nothing that would
// send back. Then live off, and the program ends.
void TestClosing::closedWhileTheUploadAwaitsItsAnswer()
{
    QFETCH(bool, answered);
    LinkedEditor ed;
    ed.pedal().app().effectId = 0x12;
    ed.pedal().app().effectVersion = 2;
    formMain->getEffectFromPedal();
    formMain->TimerAutoRequest->stop();
    formMain->show();
    QVERIFY(formMain->btnUpload->isEnabled());
    ed.pedal().faults.holdAnswers = true;
    ed.bridge->clearLog();

    formMain->btnUploadClick();
    QVERIFY(formMain->UploadAwaitsAnswer());
    const QList<Bytes> upload = ed.writes();
    QCOMPARE(upload.size(), 2);
    QCOMPARE(upload[0], hex("0D01"));

    QVERIFY(!formMain->close());
    ed.pedal().sendControlReport(0x05, 3, 1); // the switch of Vintage Fuzz's panel
    QTest::qWait(200);
    QVERIFY(formMain->isVisible());
    QCOMPARE(ed.writes(), upload);
    QVERIFY(D2XXUnit::DeviceOpen);

    if (answered) {
        ed.pedal().faults.holdAnswers = false;
        ed.pedal().tick(0);
    } else {
        formMain->TimerUploadAnswer->start(0); // its bound has passed
    }
    QTRY_VERIFY(!formMain->isVisible());
    QCOMPARE(ed.writes(), upload + QList<Bytes>{hex("0A0000")});
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(ed.fx.dialogs.messages().isEmpty());
}

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
