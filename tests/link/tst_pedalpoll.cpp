// The 1 ms poll of what the pedal sends on its own: upload answers, bank and
// effect selections, control reports and settings-memory dumps, read from the
// in-process pedal through the bridge wrapper.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "platform/Guard.h"
#include "platform/LogView.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedEditor.h"
#include "tools/pedal-emulator/InProcessBridge.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

using pedal::Bytes;
using RealTimeFunctions::ProcessPedalMessages;

Q_DECLARE_METATYPE(Bytes)

namespace {

// The editor with the in-process pedal linked; the poll timer is left off so
// that each test runs the poll itself.
struct PollEditor : LinkedEditor {
    // One tick of the poll, through the guard as the timer runs it.
    bool poll() { return Guard::Run([] { ProcessPedalMessages(); }); }
    // Clean Boost uploaded to a pedal that keeps its answer to itself: the
    // editor waits for it, greyed, and the test says what comes.
    void uploadWithoutAnswer()
    {
        MainUnit::SelectedEffectName = QStringLiteral("Clean Boost");
        MainUnit::CategoryName = QStringLiteral("Gain");
        pedal().faults.neverAnswer = true;
        formMain->btnUploadClick();
        formMain->Timer_USB_read->stop();
        pedal().faults.neverAnswer = false;
        QVERIFY(formMain->UploadAwaitsAnswer());
        QVERIFY(!formMain->lstEffects->isEnabled());
    }
};

Bytes text(const char* t)
{
    return Bytes(t, t + std::strlen(t));
}

// A panel built by hand: sliders 0 and 1, a switch at 2, a push button at 3,
// a selector of three options at 4.
void buildPanel()
{
    using namespace FXParameters;
    NumPots = 2;
    NumSwitches = 2;
    NumMultiSwitches = 1;
    NumParams = 5;
    for (int i = 0; i < 2; ++i) {
        auto* s = new QSlider(Qt::Horizontal, formFXParameters);
        s->setRange(0, 1023);
        PotControls[i] = s;
    }
    SwitchControls[2] = new ToggleSwitch(formFXParameters);
    ButtonControls[3] = new QPushButton(QStringLiteral("Tap"), formFXParameters);
    auto* selector = new QComboBox(formFXParameters);
    selector->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    selector->setCurrentIndex(-1);
    MultiSwitchControls[4] = selector;
    MultiSwitchPositions[4] = 3;
}

struct PanelState {
    int slider0, slider1;
    bool switchOn, buttonDown;
    int option;
    bool operator==(const PanelState&) const = default;
};

PanelState panelState()
{
    using namespace FXParameters;
    return {PotControls[0]->value(), PotControls[1]->value(), SwitchControls[2]->isOn(), ButtonControls[3]->isDown(),
            MultiSwitchControls[4]->currentIndex()};
}

char* toString(const PanelState& s)
{
    return QTest::toString(QStringLiteral("sliders %1 %2 switch %3 button %4 option %5")
                               .arg(s.slider0).arg(s.slider1).arg(s.switchOn).arg(s.buttonDown).arg(s.option));
}

int countLines(const QStringList& log, const QString& prefix)
{
    int n = 0;
    for (const QString& l : log) n += l.startsWith(prefix);
    return n;
}

} // namespace

Q_DECLARE_METATYPE(PanelState)

class TestPedalPoll : public QObject {
    Q_OBJECT
private slots:
    void uploadAnswers_data();
    void uploadAnswers();
    void autoRequestIsNotRestarted();
    void bankReports_data();
    void bankReports();
    void effectReportSelectsTheEffect();
    void badSelectionReports_data();
    void badSelectionReports();
    void effectReportOfTheEmptySlot();
    void unreadableReportBeforeTheUploadAnswer();
    void uploadAnswerSettlesTheAlgorithm_data();
    void uploadAnswerSettlesTheAlgorithm();
    void parameterReports_data();
    void parameterReports();
    void settingsDumps_data();
    void settingsDumps();
    void quietBridgeAndFailingQuery();
    void pedalsOwnBoxAfterAnUnreadableOne();
};

void TestPedalPoll::uploadAnswers_data()
{
    QTest::addColumn<Bytes>("arrival");
    QTest::addColumn<QString>("status");
    QTest::newRow("complete") << text("Upload complete") << "Upload complete";
    QTest::newRow("failed") << text("Upload Failed") << "Upload Failed";
    // Only a report may follow the answer in one read.
    QTest::newRow("complete with CR LF") << text("Upload complete\r\n") << "Upload Status Unknown";
    Bytes thenReport = text("Upload complete");
    for (uint8_t b : {0xAA, 0x00, 0x01, 0x02, 0x00}) thenReport.push_back(b);
    QTest::newRow("complete, then a control report") << thenReport << "Upload complete";
    QTest::newRow("other text") << text("Hello") << "Upload Status Unknown";
    // A report the player made while the upload's question was open.
    QTest::newRow("bank report, then the answer") << text("02Upload Failed") << "Upload Failed";
}

void TestPedalPoll::uploadAnswers()
{
    QFETCH(Bytes, arrival);
    QFETCH(QString, status);
    PollEditor ed;
    ed.uploadWithoutAnswer();
    ed.pedal().sendRaw(arrival);
    QVERIFY(ed.poll());
    QCOMPARE(formMain->lblStatus->text(), status);
    QVERIFY(formMain->TimerAutoRequest->isActive());
    QVERIFY(formMain->btnUpload->isEnabled());
    QVERIFY(formMain->lstEffects->isEnabled());
    QVERIFY(ed.fx.log().contains("Data(ASCII): " + QString::fromLatin1(reinterpret_cast<const char*>(arrival.data()),
                                                                        qsizetype(arrival.size()))));
    QVERIFY(D2XXUnit::ErrorReportEnabled);
}

void TestPedalPoll::autoRequestIsNotRestarted()
{
    PollEditor ed;
    ed.pedal().sendRaw(text("Upload complete"));
    QVERIFY(ed.poll());
    const int first = formMain->TimerAutoRequest->remainingTime();
    QTest::qWait(60);
    ed.pedal().sendControlReport(0, 9, 0);
    QVERIFY(ed.poll());
    QVERIFY(formMain->TimerAutoRequest->isActive());
    QVERIFY2(formMain->TimerAutoRequest->remainingTime() <= first - 40, "a second arrival restarted the request timer");
}

void TestPedalPoll::bankReports_data()
{
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("checked"); // 1-based radio button, 0 none
    QTest::newRow("00 bank I") << 0 << 1;
    QTest::newRow("01 bank II") << 1 << 2;
    QTest::newRow("02 bank III") << 2 << 3;
    QTest::newRow("03 nothing") << 3 << 0;
}

void TestPedalPoll::bankReports()
{
    QFETCH(int, bank);
    QFETCH(int, checked);
    PollEditor ed;
    formMain->lblStatus->setText(QStringLiteral("Status: "));
    ed.pedal().sendBankReport(bank);
    QVERIFY(ed.poll());
    const QRadioButton* buttons[] = {formMain->rdbtnBank1, formMain->rdbtnBank2, formMain->rdbtnBank3};
    for (int b = 0; b < 3; ++b) QCOMPARE(buttons[b]->isChecked(), b + 1 == checked);
    // A selection is recognised: no status and no automatic request.
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Status: "));
    QVERIFY(!formMain->TimerAutoRequest->isActive());
}

void TestPedalPoll::effectReportSelectsTheEffect()
{
    PollEditor ed;
    formMain->read_file_from_stream(QStringLiteral("effect_list"));
    const QString line = MainUnit::EffectList.value(42);
    const QString name = line.mid(line.indexOf(':') + 1);
    QVERIFY(!name.isEmpty());
    MainUnit::EffectNumber = 0x12; // what the pedal held before
    MainUnit::EffectVersion = 3;
    ed.pedal().app().effectVersion = 7;

    ed.pedal().sendEffectReport(42); // "12A"
    QVERIFY(ed.poll());
    QCOMPARE(MainUnit::SelectedEffectName, name);
    QCOMPARE(MainUnit::EffectOnPedalName, name);
    QCOMPARE(MainUnit::EffectNumber, 42u);
    QVERIFY(MainUnit::EffectMatchesPedal);
    QVERIFY(ed.fx.log().contains("effect from list: " + name));
    QVERIFY(formFXParameters->isVisible());
    // The version of the earlier algorithm is not this one's.
    QCOMPARE(formFXParameters->windowTitle(), name);
    QCOMPARE(formFXParameters->pos(), QPoint(formMain->x() + formMain->width(), formMain->y()));
    QCOMPARE(formFXParameters->height(),
             int(FXParameters::NumParams + FXParameters::NumReadbackLEDs + 4) * 25 + 10);
    QVERIFY(FXParameters::NumParams > 0);
    QVERIFY(formMain->btnRequest->isEnabled());
    // The category that lists it is selected with the effect, and the
    // automatic request follows.
    QVERIFY(formMain->lstEffects->count() > 0);
    QCOMPARE(formMain->lstEffects->currentItem()->text(), name);
    QVERIFY(formMain->TimerAutoRequest->isActive());
    QVERIFY(ed.fx.dialogs.messages().isEmpty());

    // The request asks the pedal for the version first.
    ed.bridge->clearLog();
    formMain->TimerAutoRequest->stop();
    formMain->doAutomaticRequest();
    const QList<Bytes> sent = ed.writes();
    QVERIFY(sent.size() >= 2);
    QCOMPARE(sent[0], (Bytes{0x06, 0x00}));
    QCOMPARE(sent[1], (Bytes{0x02, static_cast<uint8_t>(FXParameters::NumParams)}));
    QCOMPARE(MainUnit::EffectVersion, 7u);
    QCOMPARE(formFXParameters->windowTitle(), name + " v7");
}

void TestPedalPoll::badSelectionReports_data()
{
    QTest::addColumn<Bytes>("arrival");
    QTest::addColumn<QString>("message");
    QTest::newRow("effect id not hex") << text("1ZZ") << "'$ZZ' is not a valid integer value";
    QTest::newRow("effect without id") << text("1") << "'$' is not a valid integer value";
    QTest::newRow("bank not decimal") << text("0A") << "'A' is not a valid integer value";
    QTest::newRow("effect past the catalogue") << text("1FF") << "List index out of bounds (255)";
}

void TestPedalPoll::badSelectionReports()
{
    QFETCH(Bytes, arrival);
    QFETCH(QString, message);
    PollEditor ed;
    formMain->lblStatus->setText(QStringLiteral("Status: "));
    ed.pedal().sendRaw(arrival);
    QVERIFY(!ed.poll());
    QCOMPARE(ed.fx.dialogs.messages(), QStringList{message});
    // The rest of the tick is skipped.
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Status: "));
    QVERIFY(MainUnit::SelectedEffectName.isEmpty());
    QVERIFY(!D2XXUnit::ErrorReportEnabled);
    // The next tick that completes sets it again.
    QVERIFY(ed.poll());
    QVERIFY(D2XXUnit::ErrorReportEnabled);
}

// The report is told, and the upload's answer still ends the upload: the
// editor is never left greyed under "Uploading...".
void TestPedalPoll::unreadableReportBeforeTheUploadAnswer()
{
    PollEditor ed;
    ed.uploadWithoutAnswer();
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
    ed.pedal().sendRaw(text("1ZZUpload complete"));
    QVERIFY(!ed.poll());
    QCOMPARE(ed.fx.dialogs.messages(), QStringList{"'$ZZ' is not a valid integer value"});
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload complete"));
    QVERIFY(formMain->TimerAutoRequest->isActive());
    QVERIFY(formMain->btnUpload->isEnabled());
    QVERIFY(formMain->lstEffects->isEnabled());
    QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("Clean Boost"));
}

void TestPedalPoll::uploadAnswerSettlesTheAlgorithm_data()
{
    QTest::addColumn<Bytes>("arrival");
    QTest::addColumn<int>("holds");       // what the pedal then holds: catalogue id...
    QTest::addColumn<int>("version");     // ...and version
    QTest::addColumn<QString>("name");    // what the editor takes it to hold
    QTest::addColumn<QStringList>("asked"); // what the automatic request then sends
    // The pedal held Vintage Fuzz (0x12, version 2); Clean Boost (id 1, three
    // parameters) was uploaded. Warm Overdrive (id 2) has five parameters.
    const QStringList cleanBoost{"0600", "0203"}, warmOverdrive{"0600", "0205"};
    QTest::newRow("complete") << text("Upload complete") << 1 << 4 << "Clean Boost" << cleanBoost;
    QTest::newRow("report, then complete") << text("12Upload complete") << 1 << 4 << "Clean Boost" << cleanBoost;
    QTest::newRow("complete, then report") << text("Upload complete12") << 2 << 3 << "Warm Overdrive" << warmOverdrive;
    // The panel is Clean Boost's, which the pedal does not hold: no request
    // is sized for it.
    QTest::newRow("failed") << text("Upload Failed") << 0x12 << 2 << "Vintage Fuzz" << QStringList{};
    QTest::newRow("report, then failed") << text("12Upload Failed") << 2 << 3 << "Warm Overdrive" << warmOverdrive;
    QTest::newRow("failed, then report") << text("Upload Failed12") << 2 << 3 << "Warm Overdrive" << warmOverdrive;
}

// Once "Upload complete" arrives the pedal holds the uploaded algorithm,
// whatever it reported before; the editor's record, its panel and the
// automatic request follow what the pedal holds.
void TestPedalPoll::uploadAnswerSettlesTheAlgorithm()
{
    QFETCH(Bytes, arrival);
    QFETCH(int, holds);
    QFETCH(int, version);
    QFETCH(QString, name);
    QFETCH(QStringList, asked);
    PollEditor ed;
    ed.pedal().app().effectId = 0x12;
    ed.pedal().app().effectVersion = 2;
    MainUnit::Linked = true;
    formMain->getEffectFromPedal();
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
    formMain->lstGainClick();
    formMain->effetto_cliccato(formMain->lstEffects->findItems(QStringLiteral("Clean Boost"), Qt::MatchExactly).value(0));
    QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("Clean Boost"));
    ed.pedal().faults.neverAnswer = true; // the answer is the test's
    formMain->btnUploadClick();
    formMain->Timer_USB_read->stop();
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
    ed.pedal().faults.neverAnswer = false;
    ed.pedal().app().effectId = holds;
    ed.pedal().app().effectVersion = static_cast<uint8_t>(version);

    ed.pedal().sendRaw(arrival);
    QVERIFY(ed.poll());
    QCOMPARE(MainUnit::EffectOnPedalName, name);
    formMain->read_file_from_stream(QStringLiteral("effect_list"));
    QCOMPARE(MainUnit::DisplayNameOf(MainUnit::EffectList.value(int(MainUnit::EffectNumber))), name);
    QCOMPARE(MainUnit::EffectMatchesPedal, MainUnit::SelectedEffectName == name);
    // A panel of another algorithm than the pedal's sends nothing; the
    // pedal's own waits for its settings.
    QVERIFY(FXParameters::PotControls[0]);
    QVERIFY(!FXParameters::PotControls[0]->isEnabled());
    QVERIFY(formMain->TimerAutoRequest->isActive());

    ed.bridge->clearLog();
    formMain->TimerAutoRequest->stop();
    formMain->doAutomaticRequest();
    QStringList sent;
    for (const Bytes& w : ed.writes())
        sent << QByteArray(reinterpret_cast<const char*>(w.data()), qsizetype(w.size())).toHex().toUpper();
    QCOMPARE(sent, asked);
    QCOMPARE(FXParameters::PotControls[0]->isEnabled(), MainUnit::EffectMatchesPedal);
    QCOMPARE(int(MainUnit::EffectVersion), version);
    if (!asked.isEmpty()) QCOMPARE(formFXParameters->windowTitle(), name + " v" + QString::number(version));
    QVERIFY(ed.fx.dialogs.messages().isEmpty());
}

void TestPedalPoll::effectReportOfTheEmptySlot()
{
    PollEditor ed;
    ed.pedal().sendEffectReport(0);
    ed.poll();
    QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("empty"));
    QCOMPARE(ed.fx.dialogs.messages().size(), 1);
    QVERIFY2(ed.fx.dialogs.messages().first().contains("not found"), qPrintable(ed.fx.dialogs.messages().first()));
    QVERIFY(!formMain->TimerAutoRequest->isActive());
}

void TestPedalPoll::parameterReports_data()
{
    QTest::addColumn<Bytes>("report");
    QTest::addColumn<PanelState>("expected");
    QTest::addColumn<QString>("logged"); // the value line, or empty for none

    const PanelState start{0, 0, false, false, -1};
    QTest::newRow("kind 0 moves slider 1") << Bytes{0xAA, 0x00, 0x01, 0x02, 0x00} << PanelState{0, 512, false, false, -1}
                                           << "00000200";
    QTest::newRow("kind 4 at 1024 shows at the end")
        << Bytes{0xAA, 0x04, 0x00, 0x04, 0x00} << PanelState{1023, 0, false, false, -1} << "00000400";
    QTest::newRow("kind 0B, no log line") << Bytes{0xAA, 0x0B, 0x01, 0x04, 0x00} << PanelState{0, 1023, false, false, -1}
                                          << "";
    QTest::newRow("kind 5 turns the switch on") << Bytes{0xAA, 0x05, 0x02, 0x00, 0x01}
                                                << PanelState{0, 0, true, false, -1} << "";
    QTest::newRow("switch kind on a slider slot") << Bytes{0xAA, 0x05, 0x01, 0x00, 0x01} << start << "";
    QTest::newRow("slider kind on a switch slot") << Bytes{0xAA, 0x00, 0x02, 0x02, 0x00} << start << "";
    QTest::newRow("push button keeps its look") << Bytes{0xAA, 0x08, 0x03, 0x00, 0x01} << start << "";
    QTest::newRow("selector at 1024") << Bytes{0xAA, 0x02, 0x04, 0x04, 0x00} << PanelState{0, 0, false, false, 2} << "";
    QTest::newRow("selector at 341") << Bytes{0xAA, 0x0B, 0x04, 0x01, 0x55} << PanelState{0, 0, false, false, 1} << "";
    QTest::newRow("selector past its range") << Bytes{0xAA, 0x00, 0x04, 0xFF, 0xFF} << PanelState{0, 0, false, false, 2}
                                             << "";
    QTest::newRow("index past the parameters") << Bytes{0xAA, 0x00, 0x05, 0x02, 0x00} << start << "";
    QTest::newRow("index far out") << Bytes{0xAA, 0x05, 0xFF, 0x00, 0x01} << start << "";
    QTest::newRow("unknown kind") << Bytes{0xAA, 0x0C, 0x01, 0x02, 0x00} << start << "";
    QTest::newRow("short report") << Bytes{0xAA, 0x00, 0x01} << start << "";
}

void TestPedalPoll::parameterReports()
{
    QFETCH(Bytes, report);
    QFETCH(PanelState, expected);
    QFETCH(QString, logged);
    PollEditor ed;
    buildPanel();
    QList<bool> updatingSeen;
    for (QObject* o : std::initializer_list<QObject*>{FXParameters::PotControls[0], FXParameters::PotControls[1]})
        QObject::connect(static_cast<QSlider*>(o), &QSlider::valueChanged, o,
                         [&] { updatingSeen << RealTimeFunctions::UpdatingFromDevice; });

    ed.pedal().sendRaw(report);
    QVERIFY(ed.poll());
    QCOMPARE(panelState(), expected);
    // A slider moved by the pedal knows it, and the flag is down afterwards.
    QVERIFY(!updatingSeen.contains(false));
    QVERIFY(!RealTimeFunctions::UpdatingFromDevice);
    const QStringList log = ed.fx.log();
    if (logged.isEmpty()) QVERIFY(log.last().startsWith("Data(ASCII): "));
    else QCOMPARE(log.last(), logged);
    // A control report is no upload answer.
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload Status Unknown"));
    QVERIFY(formMain->TimerAutoRequest->isActive());
    QVERIFY(ed.bridge->written().empty());
}

void TestPedalPoll::settingsDumps_data()
{
    QTest::addColumn<QList<int>>("reads");       // memories read, answers queued together
    QTest::addColumn<QList<int>>("notErased");   // byte k (of the whole sequence) left other than FF
    QTest::addColumn<int>("shortBy");            // bytes missing from the last dump
    QTest::addColumn<bool>("erasedBox");
    QTest::newRow("one dump all FF") << QList<int>{0} << QList<int>{} << 0 << true;
    QTest::newRow("one byte other") << QList<int>{0} << QList<int>{5000} << 0 << false;
    QTest::newRow("two dumps all FF") << QList<int>{0, 1} << QList<int>{} << 0 << true;
    QTest::newRow("second dump not erased") << QList<int>{0, 1} << QList<int>{16384 + 16000} << 0 << false;
    QTest::newRow("cut dump") << QList<int>{0} << QList<int>{} << 100 << false;
}

void TestPedalPoll::settingsDumps()
{
    QFETCH(QList<int>, reads);
    QFETCH(QList<int>, notErased);
    QFETCH(int, shortBy);
    QFETCH(bool, erasedBox);
    PollEditor ed;
    for (auto& m : ed.pedal().app().settingsMemory) std::fill(m.begin(), m.end(), 0xFF);
    for (int k : notErased) ed.pedal().app().settingsMemory[k / 16384][k % 16384] = 0x12;
    Bytes all;
    for (int m : reads) {
        all.push_back(0xAB);
        all.insert(all.end(), ed.pedal().app().settingsMemory[m].begin(), ed.pedal().app().settingsMemory[m].end());
    }
    all.resize(all.size() - shortBy);
    formPrint->show();
    ed.pedal().sendRaw(all);
    QVERIFY(ed.poll());
    // The console follows the dump to its last line, as it does line by line.
    LogView* memo = formPrint->Memo1;
    QCOMPARE(memo->firstVisibleLine() + memo->visibleLineCount() >= memo->lineCount(), true);

    const QStringList log = ed.fx.log();
    const int lines = int(reads.size()) * 16384 - shortBy;
    QCOMPARE(countLines(log, "0: "), int(reads.size()));
    QCOMPARE(log.size() - log.indexOf("0: FF"), lines);
    QCOMPARE(log.last(), QStringLiteral("%1: FF").arg(16383 - shortBy));
    for (int k : notErased) QVERIFY(log.contains(QStringLiteral("%1: 12").arg(k % 16384)));
    QCOMPARE(ed.fx.dialogs.messages(), erasedBox ? QStringList{"Memory Erased"} : QStringList{});
}

// An unreadable report's box and, a moment later, "Memory Erased": the
// spacing that keeps a flood of unreadable reports from stacking boxes does
// not swallow the pedal's own message. The next unreadable one still waits.
void TestPedalPoll::pedalsOwnBoxAfterAnUnreadableOne()
{
    PollEditor ed;
    ed.pedal().sendRaw(text("1ZZ"));
    formMain->Timer_USB_readTimer();
    Bytes dump{0xAB};
    dump.resize(1 + 16384, 0xFF);
    ed.pedal().sendRaw(dump);
    formMain->Timer_USB_readTimer();
    ed.pedal().sendRaw(text("1ZZ"));
    formMain->Timer_USB_readTimer();
    QCOMPARE(ed.fx.dialogs.messages(), (QStringList{"'$ZZ' is not a valid integer value", "Memory Erased"}));
    QVERIFY(ed.fx.log().contains(QStringLiteral("Not shown so soon after the last message: '$ZZ' is not a valid integer value")));
}

void TestPedalPoll::quietBridgeAndFailingQuery()
{
    PollEditor ed;
    formMain->lblStatus->setText(QStringLiteral("Status: "));
    const int lines = int(ed.fx.log().size());
    QVERIFY(ed.poll());
    ed.bridge->failures["FT_GetQueueStatus"] = 4;
    ed.pedal().sendRaw(text("Upload complete"));
    QVERIFY(ed.poll());
    // Nothing was logged or shown, and USB errors are reported again between ticks.
    QCOMPARE(int(ed.fx.log().size()), lines);
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Status: "));
    QVERIFY(ed.fx.dialogs.messages().isEmpty());
    QVERIFY(D2XXUnit::ErrorReportEnabled);
}

QTEST_MAIN(TestPedalPoll)
#include "tst_pedalpoll.moc"
