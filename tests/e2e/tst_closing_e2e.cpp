// Closing the editor with the window manager at the moments where a close
// used to wait long or leave the pedal unsafe: during Erase Settings, a
// firmware upgrade, Upgrade Mode's wait for the bootloader and an upload's
// wait for its answer. The editor runs its event loop as the program does,
// on the emulated pedal's terminal through the tty backend, in an X server
// of the test's own under a window manager. What counts is what the pedal
// heard and where it was left, what the user read, and that the program
// ended and let go of the port.
#include "editor/main.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "link/ftd2xx/Backend.h"
#include "link/ftd2xx/ftd2xx.h"
#include "maintenance/FirmwareUpgrade.h"
#include "platform/LogView.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"
#include "tests/support/ScannedEditor.h"
#include "tests/support/WindowManagerClose.h"
#include "tests/support/XServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace {

QString problem;

// Runs the program's event loop, as the program does, from `start` on. At
// every turn of a wait or a pause of the editor, and every few milliseconds
// in between, `closeWhen` is asked, and the first time it holds the window
// manager closes the main window; `meanwhile` runs at each of those turns
// once it has. The loop's result: 0 once the editor ended it, 99 when it had
// not ended a minute on (98: the window was never on the screen).
int RunUntilClosed(const std::function<void()>& start, const std::function<bool()>& closeWhen,
                   const std::function<void()>& meanwhile = {})
{
    if (!QTest::qWaitForWindowExposed(formMain)) return 98;
    bool asked = false;
    const auto turn = [&] {
        if (!asked && closeWhen()) {
            asked = true;
            RequestClose(formMain);
        } else if (asked && meanwhile) {
            meanwhile();
        }
    };
    Platform::SetProcessMessagesHook([&] {
        turn();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, turn);
    ticks.start(5);
    QTimer::singleShot(0, formMain, start);
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    const int rc = QApplication::exec();
    Platform::SetProcessMessagesHook({});
    return rc;
}

// The port is released: the next program can open it.
bool PortFree()
{
    FT_HANDLE next = nullptr;
    if (FT_OpenEx(const_cast<char*>("ZLV00001"), FT_OPEN_BY_SERIAL_NUMBER, &next) != FT_OK) return false;
    FT_Close(next);
    return true;
}

bool NoWindowLeft()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return false;
    return true;
}

} // namespace

class TestClosingE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SETUP_OR_FAIL(problem); }
    void cleanup()
    {
        Platform::SetProcessMessagesHook({});
        ftd2xx::InstallBackend(nullptr);
        FirmwareUpgrade::SyncAnswerOnCloseMs = 1000;
    }

    void eraseSettingsReadsBothDumpsTogether();
    void closedDuringEraseSettings();
    void closedDuringTheUpgrade();
    void closedDuringUpgradeModesWait_data();
    void closedDuringUpgradeModesWait();
    void closedWhileThePedalTakesAnUpload();
};

// With its pauses letting the window's events through, Erase Settings still
// leaves both dumps to the poll until it is over: they are read together, in
// one read, and "Memory Erased" says so once for both memories.
void TestClosingE2E::eraseSettingsReadsBothDumpsTogether()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    SettledEditor ed(pedal);

    formMain->menuEraseSettings->trigger();

    QTRY_COMPARE_WITH_TIMEOUT(ed.shown(), QStringList{"Memory Erased"}, 10000);
    QCOMPARE(pedal.heard(), (QStringList{"0B50000000", "0C5000000000", "0B51000000", "0C5100000000"}));
    QTest::qWait(500); // anything more the poll would make of the dumps
    QCOMPARE(ed.shown(), QStringList{"Memory Erased"});
    QCOMPARE(ed.fx->log().filter(QRegularExpression(QStringLiteral("^Data\\(ASCII\\): "))).size(), 1);
    formMain->menuDisconnect->trigger();
}

// Closed during the pause after the first memory's read request: nothing of
// the second memory goes out, the pedal hears live off, and the program ends
// without waiting out the pauses.
void TestClosingE2E::closedDuringEraseSettings()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    SettledEditor ed(pedal);

    const int rc = RunUntilClosed([] { formMain->menuEraseSettings->trigger(); },
                                  [] { return formPrint->Memo1->lines().contains(QStringLiteral("0C5000000000")); });

    QCOMPARE(rc, 0);
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(NoWindowLeft());
    QCOMPARE(pedal.heard(), (QStringList{"0B50000000", "0C5000000000", "0A0000"}));
    QVERIFY(pedal.command(QStringLiteral("status")).startsWith(QStringLiteral("mode=application ")));
    QVERIFY(PortFree());
}

// Closed while the firmware is being written: the firmware window's question
// is asked; on Yes the upgrade ends once the bootloader command under way is
// over, the pedal stays in its bootloader (Go would start half an image), and
// the user reads so and how to upgrade it again. Nothing goes to the pedal's
// application. Then the way the user reads is taken, with the pedal left on:
// the editor started again, Upgrade Mode, Scan and Link, Upgrade Firmware.
void TestClosingE2E::closedDuringTheUpgrade()
{
    QTemporaryDir dir;
    const QString flashPath = dir.filePath(QStringLiteral("flash.bin"));
    PtyPedal pedal({"--effect", "18:2", "--flash-out", flashPath});
    QVERIFY(pedal.started());
    auto ed = std::make_unique<SettledEditor>(pedal);
    formMain->menuFirmwareUpgradeMode->trigger();
    QVERIFY(formFirmwareUpgrade->isVisible());
    QVERIFY(pedal.command(QStringLiteral("status")).startsWith(QStringLiteral("mode=bootloader ")));
    pedal.heard();
    ed->fx->dialogs.clear();

    bool unlinkOffered = true;
    const int rc = RunUntilClosed([] { formFirmwareUpgrade->btnUpgradeFirmware->click(); },
                                  [&] {
                                      unlinkOffered = formMain->menuDisconnect->isEnabled();
                                      return formFirmwareUpgrade->ProgressBar1->value() >= 10;
                                  });

    QCOMPARE(rc, 0);
    QVERIFY(!unlinkOffered);
    QCOMPARE(ed->fx->dialogs.questions(), QStringList{FirmwareUpgrade::IncompleteFirmwareCloseQuestion()});
    QCOMPARE(ed->shown(), QStringList{FirmwareUpgrade::LeftInBootloaderMessage()});
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(NoWindowLeft());
    QVERIFY(pedal.command(QStringLiteral("status")).startsWith(QStringLiteral("mode=bootloader ")));
    QCOMPARE(pedal.heard(), QStringList{});
    QVERIFY(PortFree());

    ed.reset();
    EditorFixture::Options options;
    options.realSleep = true;
    EditorFixture again(options);
    formMain->show();
    formMain->menuFirmwareUpgradeMode->trigger(); // armed: nothing linked yet
    ScannedEditor::scan(pedal);
    QCOMPARE(again.dialogs.messages(), QStringList{"Connection to bootloader succeeded, ready for firmware upgrade"});
    QVERIFY(formFirmwareUpgrade->isVisible());
    formFirmwareUpgrade->btnUpgradeFirmware->click();
    QCOMPARE(again.dialogs.messages().last(), QStringLiteral("Firmware Upgrade Complete, device will now restart"));
    QVERIFY(pedal.command(QStringLiteral("status")).startsWith(QStringLiteral("mode=application firmware=5 ")));
    formMain->menuDisconnect->trigger();
    QVERIFY(pedal.stop());

    // The flash holds the whole image and its version record.
    QFile f(flashPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray img = Resources::Load(QStringLiteral("Firmware_5"));
    const QByteArray flash = f.readAll();
    QVERIFY(flash.startsWith(img));
    QCOMPARE(flash.mid(0x1FC00, 8), QByteArray("\0\0\0\0\0\0\0\x05", 8));
}

void TestClosingE2E::closedDuringUpgradeModesWait_data()
{
    QTest::addColumn<bool>("enters"); // the player holds B2: the pedal restarts into its bootloader
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("the pedal in its bootloader") << true << QStringList{"0D01", "05A75EC319B26DF0"};
    QTest::newRow("B2 not held") << false << QStringList{"0D01", "05A75EC319B26DF0", "0D00", "0A0000"};
}

// Closed after Upgrade Mode's Yes, while the bootloader's answer to 7F is
// awaited: the pedal is left as a No leaves it. A bootloader (whose answer is
// held until the close has come) hears Go and starts the firmware; a pedal
// that stayed in its application leaves the bypass. Either way it runs its
// firmware, neither bypassed nor live, and the user is asked nothing.
void TestClosingE2E::closedDuringUpgradeModesWait()
{
    QFETCH(bool, enters);
    QFETCH(QStringList, heard);
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    SettledEditor ed(pedal);
    if (enters) {
        pedal.command(QStringLiteral("hold on"));
        // However slow the machine, the close looks for the held answer.
        FirmwareUpgrade::SyncAnswerOnCloseMs = 60000;
    } else {
        pedal.command(QStringLiteral("b2 released"));
    }
    pedal.command(QStringLiteral("status"));

    bool released = false;
    const int rc = RunUntilClosed([] { formMain->menuFirmwareUpgradeMode->trigger(); },
                                  [] { return formMain->BootloaderEntryUnsettled(); },
                                  [&] {
                                      if (enters && Platform::Closing() && !std::exchange(released, true))
                                          pedal.command(QStringLiteral("hold off"));
                                  });

    QCOMPARE(rc, 0);
    QCOMPARE(ed.fx->dialogs.questions().size(), 1); // "To enter Firmware Upgrade Mode ..."
    QCOMPARE(ed.shown(), QStringList{});
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(NoWindowLeft());
    QCOMPARE(pedal.heard(), heard);
    const QString status = pedal.command(QStringLiteral("status"));
    QVERIFY2(status.startsWith(QStringLiteral("mode=application ")) && status.endsWith(QStringLiteral(" bypass=off live=off")),
             qPrintable(status));
    QVERIFY(PortFree());
}

// Closed while the pedal takes an upload (its answer held): the editor sends
// nothing and keeps the port until the answer has come, then live off, and
// ends.
void TestClosingE2E::closedWhileThePedalTakesAnUpload()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    SettledEditor ed(pedal);
    QVERIFY(formMain->btnUpload->isEnabled());
    pedal.command(QStringLiteral("hold on"));
    pedal.command(QStringLiteral("status"));

    QStringList heardBeforeTheAnswer;
    QElapsedTimer closing;
    const int rc = RunUntilClosed([] { formMain->btnUpload->click(); },
                                  [] { return formMain->UploadAwaitsAnswer(); },
                                  [&] {
                                      if (!Platform::Closing() || !heardBeforeTheAnswer.isEmpty()) return;
                                      // The close has come: a while for anything it would send.
                                      if (!closing.isValid()) closing.start();
                                      if (!closing.hasExpired(300)) return;
                                      heardBeforeTheAnswer = pedal.heard();
                                      pedal.command(QStringLiteral("hold off"));
                                  });

    QCOMPARE(rc, 0);
    QCOMPARE(heardBeforeTheAnswer.size(), 2);
    QCOMPARE(heardBeforeTheAnswer[0], QStringLiteral("0D01"));
    QVERIFY(heardBeforeTheAnswer[1].startsWith(QStringLiteral("00"))); // the program
    QCOMPARE(pedal.heard(), QStringList{"0A0000"});
    QVERIFY(pedal.command(QStringLiteral("status")).contains(QStringLiteral(" effect=18 ")));
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(NoWindowLeft());
    QVERIFY(PortFree());
}

// In an X server with a window manager, which closes windows as a desktop does.
int main(int argc, char* argv[])
{
    XServer x(true);
    problem = x.problem();
    int rc = 0;
    {
        QApplication app(argc, argv);
        TestClosingE2E test;
        rc = QTest::qExec(&test, argc, argv);
    }
    return rc;
}

#include "tst_closing_e2e.moc"
