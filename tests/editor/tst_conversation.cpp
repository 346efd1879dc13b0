// One conversation with the pedal at a time, on the in-process pedal: a
// command that comes while another one waits for the pedal is dropped, and a
// question answered Yes sends nothing once the pedal's algorithm changed
// while it was open. What counts is what reaches the pedal.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "platform/Platform.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedEditor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using Command = std::function<void()>;
Q_DECLARE_METATYPE(Command)

namespace {

// The editor linked to an in-process pedal that holds Vintage Fuzz (0x12,
// version 2, four parameters): the panel built and filled, every command
// offered, the poll left to the test.
struct PedalOnVintageFuzz : LinkedEditor {
    PedalOnVintageFuzz()
    {
        pedal().app().effectId = 0x12;
        pedal().app().effectVersion = 2;
        MainUnit::Linked = true;
        formMain->getEffectFromPedal();
        formMain->Timer_USB_read->stop();
        bridge->clearLog();
        fx.dialogs.clear();
    }
    // Every write since the last clear, as hex digits.
    QStringList sent() const
    {
        QStringList out;
        for (const pedal::Bytes& w : writes())
            out << QByteArray(reinterpret_cast<const char*>(w.data()), qsizetype(w.size())).toHex().toUpper();
        return out;
    }
    // A configuration of Vintage Fuzz version 2 whose values all differ from
    // the pedal's.
    QString configurationFile() const
    {
        const QString path = QDir(fx.documents()).filePath(QStringLiteral("fuzz.txt"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("\xEF\xBB\xBF" "0012\r02\r04\r00400000\r00400000\r00400000\r00400000\rFF\rFF\rFF\rFF\r0\r0\r0\r0\r");
        return path;
    }
};

} // namespace

class TestConversation : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Platform::SetProcessMessagesHook({}); }
    void commandDuringAWaitIsDropped_data();
    void commandDuringAWaitIsDropped();
    void yesAfterTheAlgorithmChanged_data();
    void yesAfterTheAlgorithmChanged();
    void uploadAfterAControlReport();
    void commandWhileTheUploadAwaitsItsAnswer_data() { commandDuringAWaitIsDropped_data(); }
    void commandWhileTheUploadAwaitsItsAnswer();
    void panelOfAnotherAlgorithmSendsNothing_data();
    void panelOfAnotherAlgorithmSendsNothing();
};

void TestConversation::commandDuringAWaitIsDropped_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("Get FX Stored on Pedal") << Command([] { formMain->btnOpenEffectClick(); });
    QTest::newRow("Request Settings from Pedal") << Command([] { formMain->btnRequestClick(); });
    QTest::newRow("Assign") << Command([] { formMain->btnAssignClick(); });
    QTest::newRow("Store Settings On Pedal") << Command([] { formMain->btnStoreSettingsOnPedalClick(); });
    QTest::newRow("Upload Selected Effect") << Command([] { formMain->btnUploadClick(); });
    QTest::newRow("Scan and Link") << Command([] { formMain->menuScanClick(); });
    QTest::newRow("Link") << Command([] { formMain->menuConnectClick(); });
    QTest::newRow("Load Configuration") << Command([] { formMain->menuLoadConfigurationClick(); });
    QTest::newRow("Save Configuration") << Command([] { formMain->menuSaveConfigurationClick(); });
    QTest::newRow("Load IR") << Command([] { formMain->menuLoadIRClick(); });
    QTest::newRow("Erase Settings") << Command([] { formMain->menuEraseSettingsClick(); });
    QTest::newRow("Upgrade Mode") << Command([] { formMain->menuFirmwareUpgradeModeClick(); });
    QTest::newRow("Upload File") << Command([] { formMain->btnUploadFileClick(); });
    QTest::newRow("console Read") << Command([] { formPrint->btnReadEEPROMClick(); });
    QTest::newRow("console Erase") << Command([] { formPrint->btnEraseEepromClick(); });
    QTest::newRow("console Send") << Command([] {
        formPrint->edtAddress->setText(QStringLiteral("1234"));
        formPrint->edtData->setText(QStringLiteral("00800000"));
        formPrint->btnSendClick();
    });
    QTest::newRow("a click on an effect") << Command([] { formMain->effetto_cliccato(formMain->lstEffects->item(0)); });
    QTest::newRow("the automatic request") << Command([] { formMain->TimerAutoRequestTimer(); });
}

// "Get FX Stored on Pedal" waits for a pedal that answers late; a command
// that comes meanwhile (a click, a key, a menu, a timer) neither sends, asks,
// opens a dialog nor changes the selection: the pedal hears the one
// conversation, its question and the state request that follows it.
void TestConversation::commandDuringAWaitIsDropped()
{
    QFETCH(Command, command);
    PedalOnVintageFuzz ed;
    ed.fx.dialogs.queuePath(ed.configurationFile());
    ed.pedal().faults.answerDelayTicks = 20;
    bool fired = false;
    Platform::SetProcessMessagesHook([&] {
        if (std::exchange(fired, true)) return;
        command();
    });
    const qsizetype logged = ed.fx.log().size();

    formMain->btnOpenEffectClick();

    QVERIFY(fired);
    QCOMPARE(ed.sent(), (QStringList{"0600", "0204"}));
    QCOMPARE(ed.fx.dialogs.entries.size(), 0);
    QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("Vintage Fuzz"));
    const QStringList log = ed.fx.log().mid(logged);
    QVERIFY(!log.contains(QStringLiteral("efx index :0")));
    QVERIFY(!Conversation::Running());
}

void TestConversation::yesAfterTheAlgorithmChanged_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("pollRuns");       // the poll ticks while the question is open
    QTest::addColumn<QString>("outcome");     // what the message says was not done
    QTest::addColumn<QStringList>("sentAfter"); // what the pedal hears once the question is open
    QTest::newRow("Assign") << Command([] { formMain->btnAssignClick(); }) << true << "nothing was sent to the pedal"
                            << QStringList{};
    QTest::newRow("Erase Settings") << Command([] { formMain->menuEraseSettingsClick(); }) << true
                                    << "nothing was erased" << QStringList{};
    // The command put the pedal in bypass before it asked, and takes it out.
    QTest::newRow("Upgrade Mode") << Command([] { formMain->menuFirmwareUpgradeModeClick(); }) << true
                                  << "the pedal was not restarted into its bootloader" << QStringList{"0D00"};
    // The poll is stopped while the upload's question is open: the report is
    // read once the question is answered.
    QTest::newRow("Upload Selected Effect") << Command([] { formMain->btnUploadClick(); }) << false
                                            << "nothing was uploaded" << QStringList{};
    // The box that says the file was read is the last one before it is applied.
    QTest::newRow("Load Configuration") << Command([] { formMain->menuLoadConfigurationClick(); }) << true
                                        << "the configuration was not applied" << QStringList{};
}

// The player selects Warm Overdrive on the pedal while the question is open;
// the Yes then sends nothing that was made for Vintage Fuzz, and says why.
void TestConversation::yesAfterTheAlgorithmChanged()
{
    QFETCH(Command, command);
    QFETCH(bool, pollRuns);
    QFETCH(QString, outcome);
    QFETCH(QStringList, sentAfter);
    PedalOnVintageFuzz ed;
    ed.fx.dialogs.queuePath(ed.configurationFile());
    qsizetype sentBefore = -1;
    auto playerTurnsThePedal = [&](const QString&) {
        if (sentBefore >= 0) return;
        sentBefore = ed.sent().size();
        ed.pedal().sendEffectReport(2);
        if (pollRuns) formMain->Timer_USB_readTimer();
    };
    ed.fx.dialogs.onQuestion = playerTurnsThePedal;
    ed.fx.dialogs.onMessage = [&](const QString& text) {
        if (text.startsWith(QStringLiteral("File loaded successfully: "))) playerTurnsThePedal(text);
    };

    command();

    QVERIFY(sentBefore >= 0);
    QCOMPARE(ed.sent().mid(sentBefore), sentAfter);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Warm Overdrive"));
    QCOMPARE(ed.fx.dialogs.messages().last(),
             "The effect on the pedal changed to Warm Overdrive before you answered, so " + outcome + ".");
    QVERIFY(!MainUnit::FirmwareUpgradeMode);
}

// The player turns a knob while "Upload the selected effect?" is open: the
// report is read once the question is answered, the algorithm is unchanged,
// and the upload goes out; the state request that the report would bring
// waits for the upload's answer instead of going out during the upload.
void TestConversation::uploadAfterAControlReport()
{
    PedalOnVintageFuzz ed;
    ed.fx.dialogs.onQuestion = [&](const QString&) { ed.pedal().sendControlReport(0, 0, 512); };
    formMain->btnUploadClick();
    const QStringList sent = ed.sent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0], QStringLiteral("0D01"));
    QVERIFY(sent[1].startsWith(QStringLiteral("001160"))); // Vintage Fuzz's program
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
    QVERIFY(!formMain->TimerAutoRequest->isActive());
    QVERIFY(ed.fx.dialogs.messages().isEmpty());
}

// The upload is written and its answer not yet read: the pedal takes the
// program, and what a command would send or wait for meanwhile would reach
// it mid-upload or take its answer. Nothing goes out until the answer has
// come; then the commands work again.
void TestConversation::commandWhileTheUploadAwaitsItsAnswer()
{
    QFETCH(Command, command);
    PedalOnVintageFuzz ed;
    ed.fx.dialogs.queuePath(ed.configurationFile());
    formMain->btnUploadClick();
    formMain->Timer_USB_read->stop();
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
    const qsizetype sent = ed.sent().size();
    ed.fx.dialogs.clear();

    command();

    QCOMPARE(ed.sent().mid(sent), QStringList{});
    QCOMPARE(ed.fx.dialogs.entries.size(), 0);
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
    formMain->Timer_USB_readTimer();
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload complete"));
    QVERIFY(!Conversation::Busy());
}

void TestConversation::panelOfAnotherAlgorithmSendsNothing_data()
{
    QTest::addColumn<Command>("command");
    QTest::newRow("Request Settings from Pedal") << Command([] { formMain->btnRequestClick(); });
    QTest::newRow("Assign") << Command([] { formMain->btnAssignClick(); });
    QTest::newRow("Store Settings On Pedal") << Command([] { formMain->btnStoreSettingsOnPedalClick(); });
    QTest::newRow("Save Configuration") << Command([] { formMain->menuSaveConfigurationClick(); });
    QTest::newRow("Load Configuration") << Command([] { formMain->menuLoadConfigurationClick(); });
    QTest::newRow("a slider") << Command([] { FXParameters::PotControls[0]->setValue(700); });
    QTest::newRow("the automatic request") << Command([] { formMain->TimerAutoRequestTimer(); });
}

// The panel shows Clean Boost, chosen and not uploaded (or whose upload
// failed), while the pedal holds Vintage Fuzz. Each command sized for the
// panel's algorithm, and each of its controls, sends nothing and asks
// nothing, however it is reached.
void TestConversation::panelOfAnotherAlgorithmSendsNothing()
{
    QFETCH(Command, command);
    PedalOnVintageFuzz ed;
    ed.fx.dialogs.queuePath(ed.configurationFile());
    formMain->lstGainClick();
    QListWidgetItem* boost = formMain->lstEffects->findItems(QStringLiteral("Clean Boost"), Qt::MatchExactly).value(0);
    formMain->lstEffects->setCurrentItem(boost);
    formMain->effetto_cliccato(boost);
    QVERIFY(!MainUnit::EffectMatchesPedal);
    ed.bridge->clearLog();
    ed.fx.dialogs.entries.clear();

    command();

    QCOMPARE(ed.sent(), QStringList{});
    QCOMPARE(ed.fx.dialogs.entries.size(), 0);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
}

QTEST_MAIN(TestConversation)
#include "tst_conversation.moc"
