// The pedal state request: its message, the order of its steps, the MIDI
// channel, and how it ends when the pedal does not answer.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedPedal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace FXParameters;

namespace {

const QString kName = QStringLiteral("Request Fx");

QByteArray layoutOf(int sliders)
{
    QByteArray text = QByteArray::number(sliders, 16).toUpper() + "00";
    for (int i = 0; i < sliders; ++i) text += "\r\nKnob " + QByteArray::number(i);
    return text;
}

void build(const QByteArray& layout)
{
    const QString stem = formMain->format_resource_name(kName);
    QByteArray program = "000100";
    for (int i = 0; i < 16; ++i) program += QByteArray::number(0xB000 + i, 16).toUpper();
    Resources::SetOverride(stem + "_ctrls", layout);
    Resources::SetOverride(stem, program + QByteArray(100, '0'));
    // The pedal holds it; no pedal is linked yet, and the panel is built disabled.
    MainUnit::SelectedEffectName = MainUnit::EffectOnPedalName = kName;
    MainUnit::EffectMatchesPedal = true;
    formFXParameters->ShowPanel();
}

// The channel menu's items, when the menu's builder has not made them.
void ensureMidiItems()
{
    for (int c = 0; c < 17; ++c)
        if (!MainUnit::MIDIItems[c]) {
            MainUnit::MIDIItems[c] = new QAction(c == 0 ? QStringLiteral("OMNI") : QString::number(c), formMain);
            MainUnit::MIDIItems[c]->setCheckable(true);
        }
}

QList<int> tickedMidiItems()
{
    QList<int> ticked;
    for (int c = 0; c < 17; ++c)
        if (MainUnit::MIDIItems[c]->isChecked()) ticked << c;
    return ticked;
}

void request()
{
    MainUnit::RequestInProgress = true;
    Communication::RequestPedalState();
    MainUnit::RequestInProgress = false;
}

// What an answered request leaves enabled.
void verifyReenabled()
{
    QVERIFY(formMain->btnAssign->isEnabled());
    QVERIFY(formMain->btnStoreSettingsOnPedal->isEnabled());
    QVERIFY(formMain->btnRequest->isEnabled());
    QVERIFY(formMain->Timer_USB_read->isActive());
    QVERIFY(formMain->lblLive->isEnabled());
    QVERIFY(PotControls[0]->isEnabled());
    QVERIFY(AssignmentBoxes[0]->isEnabled());
}

} // namespace

class TstStateRequest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = new EditorFixture;
        ensureMidiItems();
    }
    void cleanup()
    {
        Platform::SetProcessMessagesHook({});
        delete m_fixture;
    }

    void messageAndChannelPosition_data();
    void messageAndChannelPosition();
    void channelTicks_data();
    void channelTicks();
    void stepsOfOneRequest();
    void bankModeFixesBypassAndPreset();
    void unansweredRequestAppliesNothing_data();
    void unansweredRequestAppliesNothing();
    void noSecondRequestInsideTheFirst();

private:
    EditorFixture* m_fixture = nullptr;
};

void TstStateRequest::messageAndChannelPosition_data()
{
    QTest::addColumn<int>("sliders"); // 0: no panel was ever built
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("values");
    QTest::newRow("three") << 3 << "0203" << 53;
    QTest::newRow("twelve") << 12 << "020C" << 89;
    QTest::newRow("none") << 0 << "0200" << 41;
}

void TstStateRequest::messageAndChannelPosition()
{
    QFETCH(int, sliders);
    QFETCH(QString, message);
    QFETCH(int, values);
    if (sliders) build(layoutOf(sliders));
    LinkedPedal pedal(*m_fixture);
    pedal.model().app().midiChannel = 9;
    request();
    QCOMPARE(pedal.writes(), QStringList{message});
    QCOMPARE(Communication::ReceivedValues.size(), values);
    QCOMPARE(int(Communication::ReceivedValues[values - 1]), 9);
    QCOMPARE(tickedMidiItems(), QList<int>{9});
    QVERIFY(m_fixture->log().contains("MIDI channel: 9"));
}

void TstStateRequest::channelTicks_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QList<int>>("ticked");
    QTest::newRow("0") << 0 << QList<int>{0};
    QTest::newRow("255") << 255 << QList<int>{0};
    QTest::newRow("1") << 1 << QList<int>{1};
    QTest::newRow("16") << 16 << QList<int>{16};
    QTest::newRow("17") << 17 << QList<int>{};
}

void TstStateRequest::channelTicks()
{
    QFETCH(int, channel);
    QFETCH(QList<int>, ticked);
    MainUnit::MIDIItems[5]->setChecked(true);
    Communication::ReceivedValues = QVector<std::uint8_t>(41, 0);
    Communication::ReceivedValues[40] = std::uint8_t(channel);
    Communication::ShowMIDIChannel();
    QCOMPARE(tickedMidiItems(), ticked);
    QCOMPARE(m_fixture->log().last(), QStringLiteral("MIDI channel: %1").arg(channel));
}

void TstStateRequest::stepsOfOneRequest()
{
    build(layoutOf(3));
    LinkedPedal pedal(*m_fixture);
    auto& app = pedal.model().app();
    app.program.assign(40, 0);
    for (int i = 0; i < 16; ++i) {
        app.program[3 + 2 * i] = 0xB0;
        app.program[4 + 2 * i] = std::uint8_t(i);
    }
    app.valuesByAddress[0xB001] = 700u << 13;
    app.assignments[0] = 2;
    app.reverseFlags[0] = 1;
    QVERIFY(!formMain->btnAssign->isEnabled()); // the panel holds no settings of the pedal yet
    request();

    QStringList order;
    for (const auto& c : pedal.bridge->calls())
        if (c.function == "FT_Purge" || c.function == "FT_Write") order << QString::fromStdString(c.function);
    QCOMPARE(order.mid(0, 2), (QStringList{"FT_Purge", "FT_Write"}));
    QCOMPARE(m_fixture->sleeps.first(), 200u);
    QCOMPARE(PotControls[1]->value(), 700);
    QCOMPARE(AssignmentBoxes[0]->currentText(), QStringLiteral("KIII"));
    QVERIFY(ReverseCheckBoxes[0]->isChecked());
    verifyReenabled();
    QVERIFY(ReverseCheckBoxes[0]->isEnabled());
    QVERIFY(!ReverseCheckBoxes[1]->isEnabled()); // no assignment
    QCOMPARE(pedal.writes(), QStringList{"0203"}); // nothing echoed back
}

void TstStateRequest::bankModeFixesBypassAndPreset()
{
    MainUnit::BankMode = true;
    build(layoutOf(3));
    LinkedPedal pedal(*m_fixture);
    pedal.model().app().bankMode = 1;
    pedal.model().app().bypassControl = 10;
    pedal.model().app().presetControl = 255;
    request();
    QCOMPARE(BypassBox->currentText(), QStringLiteral("FS"));
    QCOMPARE(PresetBox->currentText(), QStringLiteral("FL"));
    QVERIFY(!BypassBox->isEnabled());
    QVERIFY(!PresetBox->isEnabled());
    QCOMPARE(BypassAssignment, std::uint8_t(8));
    QCOMPARE(PresetAssignment, std::uint8_t(9));
}

// A request that gets no answer (no bridge open, or a pedal that stays
// silent until the time-out) applies nothing: an earlier answer's values are
// not news. The panel and the buttons stay as they were; with no bridge open
// nothing is asked at all, otherwise the log says why nothing changed.
void TstStateRequest::unansweredRequestAppliesNothing_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("polling");
    QTest::newRow("no bridge open") << false << false;
    QTest::newRow("silent pedal") << true << true;
}

void TstStateRequest::unansweredRequestAppliesNothing()
{
    QFETCH(bool, open);
    QFETCH(bool, polling);
    build(layoutOf(3));
    // As a report of it leaves the panel: its settings not read yet.
    formMain->RecordEffectOnPedal(0x30, kName);
    std::unique_ptr<LinkedPedal> pedal;
    if (open) {
        pedal = std::make_unique<LinkedPedal>(*m_fixture);
        pedal->model().faults.neverAnswer = true;
    }
    Communication::ReceiveTimeoutMs = 100;
    QVector<std::uint8_t> previous(53, 0);
    previous[5] = 0x40; // parameter 1 at 512
    Communication::ReceivedValues = previous;
    PotControls[1]->setValue(100);
    formMain->btnAssign->setEnabled(false);
    formMain->btnStoreSettingsOnPedal->setEnabled(false);
    formMain->btnRequest->setEnabled(true);
    if (polling) formMain->Timer_USB_read->start();
    else formMain->Timer_USB_read->stop();

    MainUnit::RequestInProgress = true;
    QVERIFY(!Communication::RequestPedalState());
    MainUnit::RequestInProgress = false;

    QCOMPARE(Communication::ReceivedValues, previous);
    QCOMPARE(PotControls[1]->value(), 100);
    QVERIFY(!PotControls[1]->isEnabled());
    QVERIFY(!formMain->btnAssign->isEnabled());
    QVERIFY(!formMain->btnStoreSettingsOnPedal->isEnabled());
    QVERIFY(formMain->btnRequest->isEnabled());
    QCOMPARE(formMain->Timer_USB_read->isActive(), polling);
    QCOMPARE(m_fixture->log().contains(QStringLiteral("The pedal did not answer the state request")), open);
    if (!open) QVERIFY(m_fixture->bridge->calls().empty());
}

// The request's wait lets the timer of the automatic request and another
// click on "Request Settings from Pedal" through; neither starts a second
// request inside the first, and the automatic one comes after it.
void TstStateRequest::noSecondRequestInsideTheFirst()
{
    build(layoutOf(3));
    LinkedPedal pedal(*m_fixture);
    pedal.model().faults.answerDelayTicks = 5;
    int nested = 0;
    Platform::SetProcessMessagesHook([&] {
        if (nested++ != 0) return;
        formMain->btnRequestClick();
        formMain->TimerAutoRequestTimer();
    });
    formMain->btnRequestClick();
    Platform::SetProcessMessagesHook({});
    QCOMPARE(pedal.writes(), QStringList{"0203"});
    QCOMPARE(Communication::ReceivedValues.size(), 53);
    QVERIFY(formMain->TimerAutoRequest->isActive()); // its turn comes
    formMain->TimerAutoRequestTimer();
    QCOMPARE(pedal.writes(), (QStringList{"0203", "0203"}));
}

QTEST_MAIN(TstStateRequest)
#include "tst_staterequest.moc"
