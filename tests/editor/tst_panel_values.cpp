// The parameter panel's values, reports and assignments: what each control
// sends, how the pedal's value list sets the controls and the boxes, and the
// echo rules around a state request and a control report.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/RealTimeFunctions.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedPedal.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using namespace FXParameters;

namespace {

// Drives the effect-parameter panel through an EditorFixture and a LinkedPedal. It checks the hex
// messages each control sends, how a received value list is read back into sliders, switches,
// selectors and boxes, and when a change is sent or held back. ValueList builds the received byte
// block, and apply feeds it through the four receive methods in order with
// MainUnit::RequestInProgress raised. liveMessage rebuilds the expected live-value message. The
// panel's controls and value arrays are globals from FXParameters, so the tests read and set them
// directly.
const QString kName = QStringLiteral("Values Fx");

// Two sliders, a switch, a push button and a selector of three options
// (parameters 0 to 4), and one readback LED. Addresses A000 + i.
const QByteArray kLayout = "2211\r\nGain\r\nLevel\r\nMode:Off:On\r\nTap:Tap@\r\nShape;Sine;Square;Saw\r\nLamp\r\n";

// Builds the panel under kName from a layout. Tests call it again mid-test to rebuild, with
// kLayout or with a layout of their own.
void build(const QByteArray& layout = kLayout) { EditorFixture::showPanel(kName, layout); }

// A value list for the built panel: values, then the fields after them.
struct ValueList {
    // Raw parameter values, where missing entries encode as 0. The byte fields below default to
    // 255 where the list leaves them out, but mode, number and midi default to 0.
    QList<std::uint32_t> values;
    QList<int> assignments;
    int bypass = 255, preset = 255;
    QList<int> leds;
    QList<int> reverse;
    int mode = 0, number = 0, midi = 0;

    // Lays out NumParams four-byte values, then 16 assignment bytes, bypass and preset, 4 LED
    // bytes, 16 reverse bytes, and the mode, number and MIDI bytes. The size is therefore 4 *
    // NumParams + 41, which is 61 with five parameters.
    QVector<std::uint8_t> bytes() const
    {
        const int n = int(NumParams);
        QVector<std::uint8_t> v;
        for (int i = 0; i < n; ++i) {
            // Each value is shifted left by 13 and written big-endian. For example, 1024 becomes
            // 0x00800000 and is sent as 00 80 00 00, while 512 is sent as 00 40 00 00.
            const std::uint32_t shifted = values.value(i) << 13;
            v << std::uint8_t(shifted >> 24) << std::uint8_t(shifted >> 16) << std::uint8_t(shifted >> 8)
              << std::uint8_t(shifted);
        }
        for (int i = 0; i < 16; ++i) v << std::uint8_t(assignments.value(i, 255));
        v << std::uint8_t(bypass) << std::uint8_t(preset);
        for (int j = 0; j < 4; ++j) v << std::uint8_t(leds.value(j, 255));
        for (int i = 0; i < 16; ++i) v << std::uint8_t(reverse.value(i, 255));
        v << std::uint8_t(mode) << std::uint8_t(number) << std::uint8_t(midi);
        return v;
    }
};

// Stores the bytes where the panel reads them, then runs the receive steps in the panel's order
// with a request flagged in progress, so controls moved by the list send nothing back. The flag is
// lowered afterwards so that later test steps do send.
void apply(const ValueList& list)
{
    Communication::ReceivedValues = list.bytes();
    MainUnit::RequestInProgress = true;
    formFXParameters->update_FXParameters();
    formFXParameters->receive_assignments_from_device();
    formFXParameters->receive_reverse_data_from_device();
    formFXParameters->receive_mode();
    MainUnit::RequestInProgress = false;
}

// Expected live message: 01, the address A000 + i in hex, then the value shifted left by 13 as
// eight upper-case hex digits. For i = 4 and 341, the shifted value is 0x2AA000, giving
// 01A004002AA000.
QString liveMessage(int i, std::uint32_t value)
{
    return QStringLiteral("01%1%2").arg(0xA000 + i, 4, 16).arg(value << 13, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TstPanelValues : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a new fixture, a pedal and a panel built from kLayout. The pedal's record is
    // cleared after the build so only the test's own writes are compared.
    void init()
    {
        m_fixture = new EditorFixture;
        m_pedal = new LinkedPedal(*m_fixture);
        build();
        m_pedal->clear();
    }
    // The pedal is deleted before the fixture it was constructed from.
    void cleanup()
    {
        delete m_pedal;
        delete m_fixture;
    }

    void eachControlSendsItsValue();
    void clickAtTheCentreOfEachControl_data();
    void clickAtTheCentreOfEachControl();
    void pushButtonAlternates();
    void echoRules();
    void valueListSetsControlsAndBoxes();
    void selectorOptionsFromValues_data();
    void selectorOptionsFromValues();
    void codesOutsideTheirCoding();
    void dashOnATickedReverseBoxTurnsItOff();
    void modeAndNumber();
    void shortValueListIsAbsent();
    void selectorWithoutOptions();
    void closedPanelIsNotTouched();
    void bypassMessage();
    void configurationPushesSend();

private:
    EditorFixture* m_fixture = nullptr;
    LinkedPedal* m_pedal = nullptr;
};

void TstPanelValues::eachControlSendsItsValue()
{
    EditorFixture& fx = *m_fixture;
    PotControls[0]->setValue(1023);
    SwitchControls[2]->setOn(true);
    MultiSwitchControls[4]->setCurrentIndex(1);
    MultiSwitchControls[4]->setCurrentIndex(2);
    MultiSwitchControls[4]->setCurrentIndex(0);
    // The slider at 1023 sends 1023 << 13 = 0x7FE000, and the switch on is sent as 1024, giving
    // 0x800000. The selector's three options send 0, 341 and 682, so moving it to 1, then 2, then
    // 0 yields the last three messages.
    QCOMPARE(m_pedal->writes(), (QStringList{"01A000007FE000", "01A00200800000", liveMessage(4, 341),
                                             liveMessage(4, 682), "01A00400000000"}));
    QCOMPARE(liveMessage(4, 682), QStringLiteral("01A00400554000"));
    QVERIFY(fx.log().contains("data sent pot 0: 01A000007FE000"));
    QVERIFY(fx.log().contains("data sent switch 2: 01A00200800000"));
    QVERIFY(fx.log().contains("data sent multiswitch 4: 01A004002AA000"));
    QCOMPARE(fx.sleeps, QList<unsigned>{1}); // only the slider pauses
    // The state label follows the switch both ways, using the texts from the layout's Mode:Off:On
    // line.
    QCOMPARE(StateLabels[2]->text(), QStringLiteral("On"));
    SwitchControls[2]->setOn(false);
    QCOMPARE(StateLabels[2]->text(), QStringLiteral("Off"));
}

void TstPanelValues::clickAtTheCentreOfEachControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("sent"); // the message's start; empty: a list opens
    QTest::newRow("slider") << "PotControls_0" << "01A000";
    QTest::newRow("switch") << "SwitchControls_2" << "01A00200800000";
    QTest::newRow("push button") << "ButtonControls_3" << "01A00300800000";
    // A reverse box click sends 08 01 followed by the parameter index, here 02.
    QTest::newRow("reverse check box") << "ReverseCheckBoxes_2" << "080102";
    // Rows with an empty start are combo boxes. A click opens their list, which is checked,
    // closed, and must not have sent anything.
    QTest::newRow("selector") << "MultiSwitchControls_4" << "";
    QTest::newRow("assignment box") << "AssignmentBoxes_2" << "";
    QTest::newRow("bypass box") << "BypassBox" << "";
    QTest::newRow("preset box") << "PresetBox" << "";
    QTest::newRow("readback box") << "ReadbackBoxes_0" << "";
}

// A user's click at the middle of what the control shows: it goes through
// the window, so a label lying over the control would take it.
void TstPanelValues::clickAtTheCentreOfEachControl()
{
    QFETCH(QString, control);
    QFETCH(QString, sent);
    formFXParameters->setFixedSize(420, 260); // the width its openers give it
    QVERIFY(QTest::qWaitForWindowExposed(formFXParameters));
    auto* w = formFXParameters->findChild<QWidget*>(control);
    QVERIFY(w);
    w->setEnabled(true); // reverse boxes are enabled by the value list
    // The centre is mapped into window coordinates because the click is delivered to the window,
    // not the widget, so whatever lies topmost at that point receives it.
    const QPoint centre = w->mapTo(formFXParameters, w->rect().center());
    QTest::mouseClick(formFXParameters->windowHandle(), Qt::LeftButton, {}, centre);
    if (sent.isEmpty()) {
        auto* box = qobject_cast<QComboBox*>(w);
        QVERIFY(box);
        QTRY_VERIFY(box->view()->isVisible());
        box->hidePopup();
        QCOMPARE(m_pedal->writes(), QStringList{});
        return;
    }
    // Exactly one message is expected, compared by its start because the slider's value depends on
    // where its centre falls.
    QCOMPARE(m_pedal->writes().size(), 1);
    QVERIFY2(m_pedal->writes().first().startsWith(sent), qPrintable(m_pedal->writes().first()));
}

void TstPanelValues::pushButtonAlternates()
{
    // Two clicks alternate the button between 1024 and 0 on the wire.
    QTest::mouseClick(ButtonControls[3], Qt::LeftButton);
    QTest::mouseClick(ButtonControls[3], Qt::LeftButton);
    QCOMPARE(m_pedal->writes(), (QStringList{"01A00300800000", "01A00300000000"}));
    QVERIFY(m_fixture->log().contains("data sent button 3: 01A00300800000"));
    QVERIFY(m_fixture->log().contains("data sent button 3: 01A00300000000"));
    // The button keeps no keyboard focus after being clicked.
    QVERIFY(!ButtonControls[3]->hasFocus());
    build(); // a new build starts from "off" again
    m_pedal->clear();
    ButtonControls[3]->click();
    QCOMPARE(m_pedal->writes(), QStringList{"01A00300800000"});
}

void TstPanelValues::echoRules()
{
    // A state request sends nothing back.
    MainUnit::RequestInProgress = true;
    PotControls[1]->setValue(300);
    SwitchControls[2]->setOn(true);
    MultiSwitchControls[4]->setCurrentIndex(1);
    // Even a push button click is silent while a request is in progress.
    ButtonControls[3]->click();
    AssignmentBoxes[0]->setCurrentIndex(0);
    ReverseCheckBoxes[0]->setChecked(true);
    QCOMPARE(m_pedal->writes(), QStringList{});
    QCOMPARE(Assignment[0], 0); // the box handlers still record
    // ReverseFlags[0] is still 0 after the tick made during the request.
    QCOMPARE(ReverseFlags[0], std::uint8_t(0));
    MainUnit::RequestInProgress = false;

    // A control report moves a slider silently, but a switch or a selector
    // it moves sends its value back.
    RealTimeFunctions::UpdatingFromDevice = true;
    PotControls[1]->setValue(400);
    SwitchControls[2]->setOn(false);
    MultiSwitchControls[4]->setCurrentIndex(2);
    RealTimeFunctions::UpdatingFromDevice = false;
    // Only the switch, now off at 0, and the selector at index 2, sending 682, appear. The
    // slider's move to 400 is absent.
    QCOMPARE(m_pedal->writes(), (QStringList{"01A00200000000", liveMessage(4, 682)}));

    // Setting a control to the state it holds sends nothing.
    m_pedal->clear();
    PotControls[1]->setValue(400);
    SwitchControls[2]->setOn(false);
    MultiSwitchControls[4]->setCurrentIndex(2);
    // Box 0 was already ticked in the request block above, so this is no change either.
    ReverseCheckBoxes[0]->setChecked(true);
    QCOMPARE(m_pedal->writes(), QStringList{});
}

void TstPanelValues::valueListSetsControlsAndBoxes()
{
    EditorFixture& fx = *m_fixture;
    ReverseCheckBoxes[3]->setChecked(true);
    ReverseFlags[3] = 1;
    // Box 2 is moved off the dash so that the list's 255 has to move it back.
    AssignmentBoxes[2]->setCurrentIndex(0);
    BypassBox->setCurrentIndex(0);
    m_pedal->clear();
    const qsizetype start = fx.log().size();

    ValueList list;
    // 1024 exceeds the slider's range, 1 turns the switch on, and 682 picks the selector's third
    // option.
    list.values = {1024, 512, 1, 0, 682};
    // Code 255 is the dash. Codes past the fifth keep the 255 default, so Assignment[5] reads 255.
    list.assignments = {0, 11, 255, 8, 5};
    list.bypass = 9;
    list.preset = 255;
    list.leds = {2};
    list.reverse = {1, 255, 255, 7, 1};
    apply(list);

    QCOMPARE(ParamValues, (QVector<std::int32_t>{1024, 512, 1, 0, 682}));
    // The slider tops out at 1023, while ParamValues keeps the received 1024.
    QCOMPARE(PotControls[0]->value(), 1023);
    QCOMPARE(PotControls[1]->value(), 512);
    QVERIFY(SwitchControls[2]->isOn());
    QCOMPARE(StateLabels[2]->text(), QStringLiteral("On"));
    QCOMPARE(MultiSwitchControls[4]->currentIndex(), 2);
    QCOMPARE(AssignmentBoxes[0]->currentText(), QStringLiteral("KI"));
    QCOMPARE(AssignmentBoxes[1]->currentText(), QStringLiteral("EXP"));
    QCOMPARE(AssignmentBoxes[2]->currentText(), QStringLiteral("--"));
    // The dash on assignment 2 leaves its reverse box disabled.
    QVERIFY(!ReverseCheckBoxes[2]->isEnabled());
    QCOMPARE(Assignment[2], 255);
    QCOMPARE(Assignment[4], 5);
    QCOMPARE(Assignment[5], 255);
    QCOMPARE(BypassBox->currentText(), QStringLiteral("FL"));
    QCOMPARE(BypassAssignment, std::uint8_t(9));
    // The bypass code is logged as two hex digits.
    QVERIFY(fx.log().mid(start).contains("BypassAssignment: 09"));
    QCOMPARE(PresetBox->currentText(), QStringLiteral("--"));
    QCOMPARE(PresetAssignment, std::uint8_t(255));
    QCOMPARE(ReadbackBoxes[0]->currentText(), QStringLiteral("RED"));
    QCOMPARE(ReadbackLEDAssignment[0], 2);
    QCOMPARE(ReadbackLEDAssignment[1], 255);
    QVERIFY(ReverseCheckBoxes[0]->isChecked());
    QVERIFY(!ReverseCheckBoxes[1]->isChecked());
    QVERIFY(ReverseCheckBoxes[3]->isChecked()); // 7 leaves it
    QCOMPARE(ReverseFlags[0], std::uint8_t(1));
    QCOMPARE(ReverseFlags[3], std::uint8_t(1));
    // The log carries the received list's byte count, as bytes() computes it.
    QVERIFY(fx.log().mid(start).contains(QString::number(list.bytes().size())));
    // After the list is applied, the request button is enabled again.
    QVERIFY(formMain->btnRequest->isEnabled());
    QCOMPARE(m_pedal->writes(), QStringList{});

    formFXParameters->EnableRevCheckBoxes();
    // One log line per reverse box, in order. Only box 2, assigned the dash, reports False.
    QCOMPARE(fx.log().mid(fx.log().size() - 5), (QStringList{"True", "True", "False", "True", "True"}));
    QVERIFY(ReverseCheckBoxes[1]->isEnabled());
    QVERIFY(!ReverseCheckBoxes[2]->isEnabled());
}

void TstPanelValues::selectorOptionsFromValues_data()
{
    QTest::addColumn<std::uint32_t>("value");
    QTest::addColumn<int>("option");
    // The boundaries sit at 341 and 682: 340 still maps to option 0, and 1024 stays on option 2.
    QTest::newRow("0") << 0u << 0;
    QTest::newRow("340") << 340u << 0;
    QTest::newRow("341") << 341u << 1;
    QTest::newRow("682") << 682u << 2;
    QTest::newRow("1024") << 1024u << 2;
}

void TstPanelValues::selectorOptionsFromValues()
{
    QFETCH(std::uint32_t, value);
    QFETCH(int, option);
    // The selector starts on a different option so the list has to move it.
    MultiSwitchControls[4]->setCurrentIndex(option == 0 ? 1 : 0);
    ValueList list;
    list.values = {0, 0, 0, 0, value};
    apply(list);
    QCOMPARE(MultiSwitchControls[4]->currentIndex(), option);
}

// Codes outside the codings: the box shows no choice, the variable the raw
// code; a bypass code 11 means "--".
void TstPanelValues::codesOutsideTheirCoding()
{
    ValueList list;
    list.assignments = {13};
    list.bypass = 11;
    list.preset = 42;
    list.leds = {9};
    apply(list);
    // An index of -1 means the box has no entry selected.
    QCOMPARE(AssignmentBoxes[0]->currentIndex(), -1);
    QCOMPARE(Assignment[0], 13);
    QCOMPARE(BypassBox->currentText(), QStringLiteral("--"));
    QCOMPARE(PresetBox->currentIndex(), -1);
    QCOMPARE(ReadbackBoxes[0]->currentIndex(), -1);
    QCOMPARE(ReadbackLEDAssignment[0], 9);
}

void TstPanelValues::dashOnATickedReverseBoxTurnsItOff()
{
    // Giving box 1 a real code enables its reverse box.
    AssignmentBoxes[1]->setCurrentIndex(0);
    QVERIFY(ReverseCheckBoxes[1]->isEnabled());
    ReverseCheckBoxes[1]->setChecked(true);
    QCOMPARE(ReverseFlags[1], std::uint8_t(1));
    // Index 12 is the dash. Choosing it clears the tick and sends 08 FF with the index, after the
    // tick's earlier 08 01 01.
    AssignmentBoxes[1]->setCurrentIndex(12);
    QCOMPARE(m_pedal->writes(), (QStringList{"080101", "08FF01"}));
    QVERIFY(m_fixture->log().contains("080101"));
    QVERIFY(!ReverseCheckBoxes[1]->isChecked());
    QVERIFY(!ReverseCheckBoxes[1]->isEnabled());
    QCOMPARE(ReverseFlags[1], std::uint8_t(0));
    QCOMPARE(Assignment[1], 255);
    // The pedal model records FF for the cleared flag, while the panel's ReverseFlags holds 0.
    QCOMPARE(m_pedal->model().app().reverseFlags[1], std::uint8_t(0xFF));
}

void TstPanelValues::modeAndNumber()
{
    EditorFixture& fx = *m_fixture;
    qsizetype start = fx.log().size();
    ValueList list;
    list.mode = 1;
    list.number = 2;
    apply(list);
    QStringList lines = fx.log().mid(start);
    QVERIFY(lines.indexOf("Mode: Bank") < lines.indexOf("Bank Num: 2"));
    // This rules out a missing Mode line, whose -1 would let the ordering check above pass.
    QVERIFY(lines.indexOf("Mode: Bank") >= 0);

    start = fx.log().size();
    list.mode = 0;
    list.number = 3;
    apply(list);
    lines = fx.log().mid(start);
    QVERIFY(lines.contains("Mode: Preset") && lines.contains("Preset Num: 3"));

    start = fx.log().size();
    // Mode 2 is neither preset nor bank, so neither mode line is logged.
    list.mode = 2;
    apply(list);
    lines = fx.log().mid(start);
    QVERIFY(!lines.contains("Mode: Preset") && !lines.contains("Mode: Bank"));
}

// A value list shorter than the panel needs: what it holds is applied; for
// the rest the panel keeps the values it had.
void TstPanelValues::shortValueListIsAbsent()
{
    AssignmentBoxes[0]->setCurrentIndex(3);
    ReverseCheckBoxes[0]->setChecked(true);
    // Parameter 1's 77 is the value that has to survive the short list.
    ParamValues = {5, 77, 0, 0, 0};
    // Six bytes: 00 40 00 00 is 0x400000 >> 13 = 512 for parameter 0. The two bytes left are too
    // few for parameter 1, and none reach the assignment or reverse fields.
    Communication::ReceivedValues = {0, 0x40, 0, 0, 0, 0};
    MainUnit::RequestInProgress = true;
    formFXParameters->update_FXParameters();
    formFXParameters->receive_assignments_from_device();
    formFXParameters->receive_reverse_data_from_device();
    formFXParameters->receive_mode();
    MainUnit::RequestInProgress = false;
    QCOMPARE(PotControls[0]->value(), 512);
    QCOMPARE(PotControls[1]->value(), 77);
    QCOMPARE(AssignmentBoxes[0]->currentIndex(), 3);
    QCOMPARE(Assignment[0], 3);
    QVERIFY(ReverseCheckBoxes[0]->isChecked());

    // An empty list also leaves the slider where it was, including when ShowMIDIChannel runs with
    // nothing received.
    Communication::ReceivedValues.clear();
    formFXParameters->update_FXParameters();
    Communication::ShowMIDIChannel();
    QCOMPARE(PotControls[0]->value(), 512);
}

void TstPanelValues::selectorWithoutOptions()
{
    // Parameter 1 is a selector named Empty with no options listed, so the panel gives it zero
    // positions.
    build("1010\r\nGain\r\nEmpty\r\n");
    QCOMPARE(MultiSwitchPositions[1], 0);
    m_pedal->clear();
    // With zero positions, the change handler sends value 0.
    formFXParameters->MultiSwitchOnChange(MultiSwitchControls[1]);
    QCOMPARE(m_pedal->writes(), QStringList{"01A00100000000"});
    ParamValues = {0, 1024};
    // A value of 1024 selects nothing when there are no options.
    formFXParameters->setItems();
    QCOMPARE(MultiSwitchControls[1]->currentIndex(), -1);
}

void TstPanelValues::closedPanelIsNotTouched()
{
    formMain->btnRequest->setEnabled(true);
    formMain->btnAssign->setEnabled(true);
    // Closing disables the main window's request and assign buttons and leaves the global control
    // pointers null.
    formFXParameters->close();
    QVERIFY(!formMain->btnRequest->isEnabled());
    QVERIFY(!formMain->btnAssign->isEnabled());
    QVERIFY(PotControls[0].isNull() && BypassBox.isNull() && ReverseCheckBoxes[0].isNull());

    ValueList list;
    list.values = {100, 200, 1, 0, 341};
    list.assignments = {1, 2, 3, 4, 5};
    list.reverse = {1, 1, 1, 1, 1};
    list.mode = 0;
    // Every receive, enable and set step runs against the closed panel. None of them may reach a
    // control or send a message.
    MainUnit::RequestInProgress = true;
    Communication::ReceivedValues = list.bytes();
    formFXParameters->update_FXParameters();
    formFXParameters->receive_assignments_from_device();
    formFXParameters->receive_reverse_data_from_device();
    formFXParameters->receive_mode();
    formFXParameters->EnableDisableControls(true);
    formFXParameters->EnableRevCheckBoxes();
    formFXParameters->DisableBypassAndPresetAssignInBankMode();
    MainUnit::RequestInProgress = false;
    formFXParameters->setItems();
    formFXParameters->setParameterAssignments();
    formFXParameters->setReverseParameters();
    formFXParameters->setReadbackLEDs();
    FXParameters::EnableFXComponents(false);
    // The current parameter set outlives the controls.
    QCOMPARE(ParamValues, (QVector<std::int32_t>{100, 200, 1, 0, 341}));
    QCOMPARE(Assignment[2], 3);
    QCOMPARE(ReverseFlags[4], std::uint8_t(1));
    QCOMPARE(m_pedal->writes(), QStringList{});
}

void TstPanelValues::bypassMessage()
{
    // Bypass sends 0D followed by 01 or 00, with none of the pause a slider takes.
    formFXParameters->bypass(true);
    formFXParameters->bypass(false);
    QCOMPARE(m_pedal->writes(), (QStringList{"0D01", "0D00"}));
    QVERIFY(m_fixture->sleeps.isEmpty());
}

// Loading a configuration sets neither flag: every control that changes sends.
void TstPanelValues::configurationPushesSend()
{
    // Readback box 0 starts on a real entry so that moving it to the dash later counts as a
    // change.
    ReadbackBoxes[0]->setCurrentIndex(0);
    // Against the built panel, slider 0 moves to 10, switch 2 turns on at 1024, and the selector
    // moves to option 1 at 341. Slider 1 and button 3 stay at 0 and send nothing.
    ParamValues = {10, 0, 1024, 0, 341};
    Assignment = {1, 255, 2, 3, 4};
    // The flags for parameters 0 and 2 produce 080100 and 080102.
    ReverseFlags = {1, 0, 1, 0, 0};
    ReadbackLEDAssignment = {255};
    m_pedal->clear();
    formFXParameters->setItems();
    formFXParameters->setParameterAssignments();
    formFXParameters->setReverseParameters();
    formFXParameters->setReadbackLEDs();
    QCOMPARE(m_pedal->writes(), (QStringList{liveMessage(0, 10), "01A00200800000", liveMessage(4, 341), "080100", "080102"}));
    QCOMPARE(AssignmentBoxes[1]->currentText(), QStringLiteral("--"));
    QCOMPARE(ReadbackBoxes[0]->currentText(), QStringLiteral("--"));
    // Once the box shows the dash, its handler stores 4 in ReadbackLEDAssignment[0].
    QCOMPARE(ReadbackLEDAssignment[0], 4);
}

// Runs every private slot as a test under a QApplication, which the widgets need.
QTEST_MAIN(TstPanelValues)
#include "tst_panel_values.moc"
