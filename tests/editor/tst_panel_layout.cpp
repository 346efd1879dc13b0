// The parameter panel's build: reading the control layout and the program's
// addresses, and the rows, texts, places, fonts and enabled states of the
// controls it creates.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

using namespace FXParameters;

namespace {

// Algorithm name every install uses unless another is passed; the log and cut messages below
// expect its resource stem to read Fixture_Fx.
const QString kName = QStringLiteral("Fixture Fx");

// Sixteen addresses A000, A001, ... with entry 5 at 0000, then a payload.
QByteArray fixtureProgram()
{
    // Text is a six-character prefix, sixteen four-character addresses and a payload: 6 + 64 + 200
    // = 270 characters, which logOfOneBuild expects to be logged as a content size of 135, half
    // the text length.
    QByteArray text = "000100";
    // Entry i is 0xA000 + i in upper-case hex, so entry 10 is "A00A"; entry 5 is "0000" so that an
    // address outside the A000 run is also checked.
    for (int i = 0; i < 16; ++i) text += i == 5 ? QByteArray("0000") : QByteArray::number(0xA000 + i, 16).toUpper();
    return text + QByteArray(200, '0');
}

// Repeats the rule of fixtureProgram for a single entry, so expected addresses stay in step with
// the program text; address(5) is "0000" and address(11) is "A00B".
QString address(int i) { return i == 5 ? QStringLiteral("0000") : QString::number(0xA000 + i, 16).toUpper(); }

// Makes `layout` the control layout of the selected algorithm.
void install(const QByteArray& layout, const QString& name = kName)
{
    // The layout goes under the stem plus "_ctrls" and the program under the bare stem; both
    // overrides must be in place before build() runs, because the build reads them through
    // SelectedEffectName.
    const QString stem = formMain->format_resource_name(name);
    Resources::SetOverride(stem + "_ctrls", layout);
    Resources::SetOverride(stem, fixtureProgram());
    MainUnit::SelectedEffectName = name;
}

// Builds the panel the way its openers do: close, then show.
void build()
{
    // Closing first makes ShowPanel build a fresh panel instead of reusing a visible one;
    // rebuildStartsClean relies on this to see that nothing of an earlier build is left.
    if (formFXParameters->isVisible()) formFXParameters->close();
    formFXParameters->ShowPanel();
}


// Copies the first n entries of a fixed table into a QList so it compares directly with a
// QStringList; n is clamped to the table size, so n = 20 on a table of 16 yields 16 entries.
template <typename T, size_t N>
QList<T> first(const std::array<T, N>& a, std::uint32_t n)
{
    return QList<T>(a.begin(), a.begin() + qMin<size_t>(n, N));
}

// Sorting makes the comparison independent of creation order; an empty prefix matches every named
// child.
QStringList namesOf(const QList<QWidget*>& widgets, const QString& prefix)
{
    QStringList n;
    for (QWidget* w : widgets)
        if (w->objectName().startsWith(prefix)) n << w->objectName();
    n.sort();
    return n;
}

// Only direct children of the panel count, so widgets inside a combo box or other child do not add
// to the name counts.
QList<QWidget*> panelChildren() { return formFXParameters->findChildren<QWidget*>(Qt::FindDirectChildrenOnly); }

// No line end follows the last line; callers that want one, or mixed ends, build the bytes
// themselves.
QByteArray linesJoined(const QStringList& l, const char* eol = "\r\n") { return l.join(QLatin1String(eol)).toLatin1(); }

// numbered("Band", 3) gives "Band 1", "Band 2", "Band 3"; a different from shifts the first
// number.
QStringList numbered(const QString& stem, int n, int from = 1)
{
    QStringList l;
    for (int k = 0; k < n; ++k) l << QStringLiteral("%1 %2").arg(stem).arg(from + k);
    return l;
}

} // namespace

// Each test gets a fresh EditorFixture from init and loses it in cleanup; cleanup also clears the
// application style sheet that fontsDoNotFollowTheLook sets, so it cannot reach later tests.
class TstPanelLayout : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fixture = new EditorFixture; }
    void cleanup()
    {
        qApp->setStyleSheet(QString());
        delete m_fixture;
    }

    void hexDigits_data();
    void hexDigits();
    void readsLayouts_data();
    void readsLayouts();
    void logOfOneBuild();
    void addressesWhateverTheCount();
    void rebuildStartsClean();
    void missingResourceEndsTheOpener();
    void rowsTextsAndPlaces();
    void switchLineCuts_data();
    void switchLineCuts();
    void enabledStateAtBuild_data();
    void enabledStateAtBuild();
    void bankModeFixesBypassAndPreset();
    void sixteenControlsAndReadbacks();
    void fontsDoNotFollowTheLook();
    void everyShippedLayoutBuilds();
    void fixedBorderWithMinimiseAndHelp();

private:
    EditorFixture* m_fixture = nullptr;
};

// The sixteen upper-case digits map to their values; lower-case letters, letters past F, a blank,
// an empty text and two characters all expect -1, so only a single upper-case hex character is
// accepted.
void TstPanelLayout::hexDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    const QString digits = QStringLiteral("0123456789ABCDEF");
    // The row is named after the digit itself, so row "B" checks that "B" gives 11.
    for (int v = 0; v < 16; ++v) QTest::newRow(qPrintable(digits.mid(v, 1))) << digits.mid(v, 1) << v;
    QTest::newRow("lower a") << "a" << -1;
    QTest::newRow("lower f") << "f" << -1;
    QTest::newRow("G") << "G" << -1;
    QTest::newRow("blank") << " " << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("two digits") << "12" << -1;
}

void TstPanelLayout::hexDigits()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(formFXParameters->HexDigitToInt(text), value);
}

// Each header character gives a count in the order of the counts column: "1210" means 1 slider, 2
// switch rows, 1 selector and no readback; letters A to F stand for 10 to 15.
void TstPanelLayout::readsLayouts_data()
{
    QTest::addColumn<QByteArray>("layout");
    // Readback LEDs are counted here but are not parameters, so they are left out of NumParams.
    QTest::addColumn<QList<int>>("counts"); // pots, switch rows, selectors, readback LEDs
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("readbacks");
    QTest::addColumn<QList<int>>("buttonRows");

    QTest::newRow("four-digit header") << QByteArray("3000\r\nDrive\r\nTone\r\nLevel") << QList<int>{3, 0, 0, 0}
                                       << QStringList{"Drive", "Tone", "Level"} << QStringList{} << QList<int>{};
    // A header of three characters carries no readback count, so the "Not Read" line after the
    // controls is ignored.
    QTest::newRow("three-character header reads no readback")
        << QByteArray("110\r\nGain\r\nMode:Lo:Hi\r\nNot Read\r\n") << QList<int>{1, 1, 0, 0}
        << QStringList{"Gain", "Mode:Lo:Hi"} << QStringList{} << QList<int>{};
    // Uses LF alone; with five characters, the trailing blank included, the fourth character is
    // still not taken as a readback count, and "Not Read" stays unread.
    QTest::newRow("five characters, a trailing blank") << QByteArray("1101 \nGain\nMode\nNot Read\n")
                                                       << QList<int>{1, 1, 0, 0} << QStringList{"Gain", "Mode"}
                                                       << QStringList{} << QList<int>{};
    // "A" in the first place gives ten sliders, followed by two switch rows.
    QTest::newRow("A sliders, LF")
        << linesJoined(QStringList{"A200"} + numbered("Band", 10) + QStringList{"Lo:Off:On", "Hi:Off:On"}, "\n")
        << QList<int>{10, 2, 0, 0} << numbered("Band", 10) + QStringList{"Lo:Off:On", "Hi:Off:On"} << QStringList{}
        << QList<int>{};
    {
        // CR LF and LF alternating, a line end after the last line.
        QByteArray mixed = "C001\r\n";
        // Twelve sliders from the "C" header, plus one readback from the fourth digit.
        const QStringList bands = numbered("Band", 12);
        // Even k ends with LF and odd k with CR LF, so both kinds of line end occur in a single
        // layout.
        for (int k = 0; k < bands.size(); ++k) mixed += bands[k].toLatin1() + (k % 2 ? "\r\n" : "\n");
        mixed += "Clip\n";
        // The line end after "Clip" adds no readback entry.
        QTest::newRow("C sliders, mixed line ends")
            << mixed << QList<int>{12, 0, 0, 1} << bands << QStringList{"Clip"} << QList<int>{};
    }
    // A lower-case "b" counts as zero switch rows rather than eleven, while the readback digit
    // still reads "Led".
    QTest::newRow("lower-case letter counts as no digit") << QByteArray("2b01\r\nS1\r\nS2\r\nLed")
                                                          << QList<int>{2, 0, 0, 1} << QStringList{"S1", "S2"}
                                                          << QStringList{"Led"} << QList<int>{};
    // "Ta@p:Hit:Hit" at parameter index 1 is the only push button; the @ in the slider and
    // selector names marks nothing, and every name is kept with its @.
    QTest::newRow("at sign anywhere in the switch rows only")
        << QByteArray("1210\r\nTone@Top\r\nTa@p:Hit:Hit\r\nMode:A:B\r\nWave;Si@ne;Tri;Sq;Saw")
        << QList<int>{1, 2, 1, 0} << QStringList{"Tone@Top", "Ta@p:Hit:Hit", "Mode:A:B", "Wave;Si@ne;Tri;Sq;Saw"}
        << QStringList{} << QList<int>{1};
    {
        // More controls than the tables hold and a readback line that is not
        // there: the first sixteen controls in parameter order are kept.
        const QStringList sliders = numbered("Level", 10);
        // "AC21" declares 10 sliders, 12 switch rows and 2 selectors, 24 in all, plus one
        // readback.
        const QStringList switches = numbered("Relay", 12);
        QStringList switchLines;
        for (const QString& s : switches) switchLines << s + ":Open:Closed";
        const QByteArray layout =
            linesJoined(QStringList{"AC21"} + sliders + switchLines + QStringList{"Sig;A;B;C;D", "Out;L;R;Both;None"});
        // The first sixteen are the 10 sliders and 6 switch rows, so both selectors drop out; the
        // readback would follow all 24 declared lines, where none exists, so its name is empty.
        QTest::newRow("24 controls cut to 16") << layout << QList<int>{10, 6, 0, 1} << sliders + switchLines.mid(0, 6)
                                               << QStringList{""} << QList<int>{};
    }
    // Five readbacks are declared but only four are kept, ending at "D".
    QTest::newRow("five readback LEDs cut to 4")
        << QByteArray("1005\r\nGain\r\nA\r\nB\r\nC\r\nD\r\nE") << QList<int>{1, 0, 0, 4} << QStringList{"Gain"}
        << QStringList{"A", "B", "C", "D"} << QList<int>{};
    // Three sliders are declared but one line is present, so the missing names and both readback
    // names are empty strings.
    QTest::newRow("fewer lines than declared") << QByteArray("3002\r\nOnly\r\n") << QList<int>{3, 0, 0, 2}
                                               << QStringList{"Only", "", ""} << QStringList{"", ""} << QList<int>{};
    QTest::newRow("no slider at all") << QByteArray("0100\r\nMode:Lo:Hi") << QList<int>{0, 1, 0, 0}
                                      << QStringList{"Mode:Lo:Hi"} << QStringList{} << QList<int>{};
    // A header shorter than three characters still gives one slider from its only digit, with an
    // empty name.
    QTest::newRow("header only, shorter than three") << QByteArray("1") << QList<int>{1, 0, 0, 0} << QStringList{""}
                                                     << QStringList{} << QList<int>{};
}

void TstPanelLayout::readsLayouts()
{
    QFETCH(QByteArray, layout);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, names);
    QFETCH(QStringList, readbacks);
    QFETCH(QList<int>, buttonRows);

    install(layout);
    build();
    // All four counts are compared at once so a failure shows the whole row.
    QCOMPARE((QList<int>{int(NumPots), int(NumSwitches), int(NumMultiSwitches), int(NumReadbackLEDs)}), counts);
    QCOMPARE(NumParams, NumPots + NumSwitches + NumMultiSwitches);
    QCOMPARE(first(ParamNames, NumParams), names);
    QCOMPARE(first(ReadbackNames, NumReadbackLEDs), readbacks);
    // All sixteen slots are checked, so a slot set for a row outside buttonRows fails as well.
    for (int i = 0; i < 16; ++i) QCOMPARE(ButtonSlots[i], buttonRows.contains(i));

    // One assignment box and reverse box per control, one box per readback LED.
    const QList<QWidget*> children = panelChildren();
    // One assignment box and one reverse box per parameter, and one box per readback LED, counted
    // by object name prefix.
    QCOMPARE(namesOf(children, "AssignmentBoxes_").size(), int(NumParams));
    QCOMPARE(namesOf(children, "ReverseCheckBoxes_").size(), int(NumParams));
    QCOMPARE(namesOf(children, "ReadbackBoxes_").size(), int(NumReadbackLEDs));
    // A layout that is malformed or cut must still build without a dialog.
    QVERIFY(m_fixture->dialogs.messages().isEmpty());
}

void TstPanelLayout::logOfOneBuild()
{
    install("3000\r\nDrive\r\nTone\r\nLevel");
    // Only log lines written from here on are compared, which keeps earlier output of the fixture
    // out of the check.
    qsizetype before = m_fixture->log().size();
    build();
    // The three counts and the names come first, then the resource name, the program text and its
    // size, 270 / 2 = 135.
    QStringList expected = {"num of pots: 3", "num of switches: 0", "num of multi switch: 0", "num of readbacks: 0",
                            "Drive", "Tone", "Level", "resource name: Fixture_Fx",
                            "content: " + QString::fromLatin1(fixtureProgram()),
                            "file content size: " + QString::number(fixtureProgram().size() / 2)};
    // All sixteen addresses are logged although the layout declares three controls.
    for (int i = 0; i < 16; ++i) expected << "parameter address: " + address(i);
    QCOMPARE(m_fixture->log().mid(before), expected);

    // A three-character header logs no readback count. Switches log their off
    // and on texts, selectors the text after the label and each option, push
    // buttons nothing.
    install("121\r\nGain\r\nTap:Hit:Hit@\r\nMode:Lo:Hi\r\nWave;Sine;Tri;Sq;Saw\r\nNot Read");
    // Closed before calling ShowPanel directly, so the panel is rebuilt, as in build().
    formFXParameters->close();
    before = m_fixture->log().size();
    formFXParameters->ShowPanel();
    const QStringList log = m_fixture->log().mid(before);
    // Header "121" has no readback count, so the first seven lines are three counts and four
    // names.
    QCOMPARE(log.mid(0, 7), (QStringList{"num of pots: 1", "num of switches: 2", "num of multi switch: 1", "Gain",
                                         "Tap:Hit:Hit@", "Mode:Lo:Hi", "Wave;Sine;Tri;Sq;Saw"}));
    // Skips the resource name, content and size lines and the sixteen address lines; the push
    // button then logs nothing, the switch its off and on texts, and the selector its option text
    // followed by each option.
    QCOMPARE(log.mid(7 + 3 + 16), (QStringList{"Lo", "Hi", "Sine;Tri;Sq;Saw", "Sine", "Tri", "Sq", "Saw"}));

    // The cut of an oversized layout is logged, and so is a missing line.
    install("F301\r\n" + linesJoined(numbered("S", 15) + QStringList{"A:0:1", "B:0:1", "C:0:1"}));
    formFXParameters->close();
    before = m_fixture->log().size();
    formFXParameters->ShowPanel();
    const QStringList cut = m_fixture->log().mid(before);
    // "F3" declares 15 sliders and 3 switch rows, 18 controls, of which the first 16 are shown.
    QVERIFY(cut.contains("Fixture_Fx_ctrls declares 18 controls; the panel shows the first 16"));
    QVERIFY(cut.contains("Fixture_Fx_ctrls has no line 20; its label stays empty"));
}

void TstPanelLayout::addressesWhateverTheCount()
{
    install("1000\r\nGain");
    build();
    // A single parameter, yet all sixteen addresses are still read from the program.
    QCOMPARE(NumParams, 1u);
    for (int i = 0; i < 16; ++i) QCOMPARE(ParamAddresses[i], address(i));
    // After a build EffectList holds the program, not the layout.
    QCOMPARE(MainUnit::EffectList, QStringList{QString::fromLatin1(fixtureProgram())});

    // A program too short for its address table gives short addresses.
    Resources::SetOverride("fixture_fx", "000100A001");
    // With the program shortened to "000100A001" only one address follows the prefix: entry 0
    // becomes "A001" and the rest are empty.
    formFXParameters->close();
    formFXParameters->ShowPanel();
    QCOMPARE(ParamAddresses[0], QStringLiteral("A001"));
    QCOMPARE(ParamAddresses[1], QString());
}

void TstPanelLayout::rebuildStartsClean()
{
    // Sliders A and B come first, so "Tap:Hit:Hit@" is parameter 2 and becomes a push button.
    install("2200\r\nA\r\nB\r\nTap:Hit:Hit@\r\nMode:Lo:Hi\r\n");
    build();
    QVERIFY(ButtonSlots[2]);
    // A pressed state is set by hand so the rebuild can be seen to clear it.
    ButtonStates[2] = 1;
    QVERIFY(formFXParameters->findChild<QPushButton*>("ButtonControls_2"));

    // A different name also gives a different resource stem, so the second build reads only its
    // own layout.
    install("1000\r\nOther", QStringLiteral("Second Fx"));
    build();
    QCOMPARE(NumParams, 1u);
    QCOMPARE(ParamNames[0], QStringLiteral("Other"));
    // Every one of the sixteen slots and states must be cleared, not only those the new layout
    // uses.
    for (int i = 0; i < 16; ++i) {
        QVERIFY(!ButtonSlots[i]);
        QCOMPARE(ButtonStates[i], std::uint8_t(0));
    }
    // Nothing of the first build is left in the window.
    QCOMPARE(namesOf(panelChildren(), ""),
             (QStringList{"AssignmentBoxes_0", "BypassBox", "BypassLabel", "ParamLabels_0", "PotControls_0",
                          "PresetBox", "PresetLabel", "ReverseCheckBoxes_0", "SeparatorLine"}));
}

void TstPanelLayout::missingResourceEndsTheOpener()
{
    // Fills EffectList first, so its size after the failed build can be checked.
    formMain->read_file_from_stream("gain");
    MainUnit::SelectedEffectName = QStringLiteral("Nothing Here");
    // ShowPanel is expected to throw Rtl::Exception with the missing resource's name; reaching
    // QFAIL means nothing was thrown.
    try {
        formFXParameters->ShowPanel();
        QFAIL("the build needs the layout");
    } catch (const Rtl::Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Resource Nothing_Here_ctrls not found"));
    }
    // The failed build is expected to leave EffectList at 17 entries and to show no dialog.
    QCOMPARE(MainUnit::EffectList.size(), 17);
    QVERIFY(m_fixture->dialogs.messages().isEmpty());

    // A plain show reports the failure itself.
    formFXParameters->close();
    // Through show() the same failure appears as a single dialog message, recorded by the fixture,
    // instead of an exception.
    formFXParameters->show();
    QCOMPARE(m_fixture->dialogs.messages(), QStringList{"Resource Nothing_Here_ctrls not found"});
}

void TstPanelLayout::rowsTextsAndPlaces()
{
    // With the selected algorithm on the pedal the controls are built enabled, as
    // enabledStateAtBuild checks.
    MainUnit::EffectMatchesPedal = true;
    install("1211\r\nGain\r\nMode:Lo:Hi\r\nTap:Hit:Hit@\r\nWave Shape;A;B;C;D\r\nLed");
    build();

    QSlider* slider = PotControls[0];
    QCOMPARE(slider->objectName(), QStringLiteral("PotControls_0"));
    // Row i lies at y = 10 + 25 * i, so rows 0 to 3 are at 10, 35, 60 and 85; labels take x 10 to
    // 160.
    QCOMPARE(slider->geometry(), QRect(160, 10, 100, 20));
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 1023);
    // The slider spans 0 to 1023 and starts at 0.
    QCOMPARE(slider->value(), 0);
    QCOMPARE(ParamLabels[0]->text(), QStringLiteral("Gain"));
    QCOMPARE(ParamLabels[0]->toolTip(), QStringLiteral("Gain"));
    QCOMPARE(ParamLabels[0]->geometry(), QRect(10, 10, 150, 20));

    ToggleSwitch* sw = SwitchControls[1];
    QCOMPARE(sw->objectName(), QStringLiteral("SwitchControls_1"));
    // The switch sits at x 190, inside the span of its state label from 120 to 220.
    QCOMPARE(sw->geometry(), QRect(190, 35, 40, 20));
    QVERIFY(!sw->isOn());
    QCOMPARE(ParamLabels[1]->text(), QStringLiteral("Mode"));
    // Unlike slider labels, a switch label gets no tooltip.
    QVERIFY(ParamLabels[1]->toolTip().isEmpty());
    QCOMPARE(StateLabels[1]->text(), QStringLiteral("Lo"));
    QCOMPARE(StateLabels[1]->geometry(), QRect(120, 35, 100, 20));
    QCOMPARE(OffTexts[1], QStringLiteral("Lo"));
    QCOMPARE(OnTexts[1], QStringLiteral("Hi"));

    QPushButton* button = ButtonControls[2];
    QCOMPARE(button->objectName(), QStringLiteral("ButtonControls_2"));
    QCOMPARE(button->text(), QStringLiteral("Tap"));
    QVERIFY(!button->isCheckable());
    QCOMPARE(button->geometry(), QRect(190, 60, 50, 20));
    QVERIFY(!SwitchControls[2]);
    QCOMPARE(ParamLabels[2]->text(), QStringLiteral("Tap"));
    QCOMPARE(StateLabels[2]->text(), QStringLiteral("Hit"));
    QCOMPARE(OffTexts[2], QStringLiteral("Hit"));
    // The state label is created after its control and lies over it.
    const QList<QWidget*> order = panelChildren();
    // A later child is drawn above an earlier sibling, so the state label covers the button.
    QVERIFY(order.indexOf(StateLabels[2]) > order.indexOf(button));

    QComboBox* selector = MultiSwitchControls[3];
    QCOMPARE(selector->objectName(), QStringLiteral("MultiSwitchControls_3"));
    QCOMPARE(selector->geometry(), QRect(160, 85, 100, 20));
    QCOMPARE(selector->count(), 4);
    QCOMPARE(selector->itemText(3), QStringLiteral("D"));
    // No option is selected at build, while MultiSwitchPositions holds the option count.
    QCOMPARE(selector->currentIndex(), -1);
    QCOMPARE(MultiSwitchPositions[3], 4);
    QCOMPARE(ParamLabels[3]->text(), QStringLiteral("Wave Shape"));
    // The selector label wraps within 100 pixels instead of the 150 other labels get.
    QVERIFY(ParamLabels[3]->wordWrap());
    QCOMPARE(ParamLabels[3]->pos(), QPoint(10, 85));
    QCOMPARE(ParamLabels[3]->width(), 100);

    for (int i = 0; i < 4; ++i) {
        QComboBox* box = AssignmentBoxes[i];
        QCOMPARE(box->objectName(), QStringLiteral("AssignmentBoxes_%1").arg(i));
        QCOMPARE(box->geometry(), QRect(300, 10 + 25 * i, 70, 20));
        // Twelve entries followed by "--", with none selected.
        QCOMPARE(box->count(), 13);
        QCOMPARE(box->itemText(12), QStringLiteral("--"));
        QCOMPARE(box->currentIndex(), -1);
        QCheckBox* rev = ReverseCheckBoxes[i];
        QCOMPARE(rev->geometry(), QRect(380, 10 + 25 * i, 20, 20));
        QVERIFY(rev->text().isEmpty());
        QVERIFY(!rev->isChecked());
        QCOMPARE(rev->toolTip(), QStringLiteral("Toggle the Reverse function for the current parameter"));
    }
    // 4 x 24.5 = 98
    QCOMPARE(SeparatorLine->geometry(), QRect(280, 10, 1, 98));

    // Bypass and preset rows follow the last parameter row: 10 + 25 * 4 = 110, then 135, with
    // readbacks from 160; the separator height 98 is 4 * 24.5.
    const QString hint = QStringLiteral("FS = footswitch short press - FL = footswitch long press - RMT = remote switch");
    QCOMPARE(BypassBox->geometry(), QRect(300, 110, 70, 20));
    QCOMPARE(BypassBox->count(), 4);
    QCOMPARE(BypassBox->currentIndex(), -1);
    QCOMPARE(BypassBox->toolTip(), hint);
    QCOMPARE(BypassLabel->text(), QStringLiteral("Bypass Toggle"));
    QCOMPARE(BypassLabel->toolTip(), QStringLiteral("Bypass Toggle"));
    QCOMPARE(BypassLabel->geometry(), QRect(10, 110, 150, 20));
    QCOMPARE(PresetBox->geometry(), QRect(300, 135, 70, 20));
    QCOMPARE(PresetBox->toolTip(), hint);
    QCOMPARE(PresetBox->currentIndex(), -1);
    QCOMPARE(PresetLabel->text(), QStringLiteral("Preset Change"));
    QCOMPARE(PresetLabel->toolTip(), QStringLiteral("Preset Change"));

    QCOMPARE(ReadbackBoxes[0]->objectName(), QStringLiteral("ReadbackBoxes_0"));
    QCOMPARE(ReadbackBoxes[0]->geometry(), QRect(300, 160, 70, 20));
    // The readback box holds five entries and starts with none selected.
    QCOMPARE(ReadbackBoxes[0]->count(), 5);
    QCOMPARE(ReadbackBoxes[0]->currentIndex(), -1);
    QCOMPARE(ReadbackLabels[0]->text(), QStringLiteral("Led"));
    QCOMPARE(ReadbackLabels[0]->toolTip(), QStringLiteral("Led"));
    QCOMPARE(ReadbackLabels[0]->geometry(), QRect(10, 160, 150, 20));
}

// A switch line splits at its first two colons into label, off and on; a missing part copies the
// one before it, and semicolons are plain text.
void TstPanelLayout::switchLineCuts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cut");
    QTest::newRow("label, off, on") << "Mode:Lo:Hi" << QStringList{"Mode", "Lo", "Hi"};
    QTest::newRow("label only") << "Boost" << QStringList{"Boost", "Boost", "Boost"};
    QTest::newRow("one colon: on equals off") << "Mode:Lo" << QStringList{"Mode", "Lo", "Lo"};
    // Only the first two colons split, so the on text keeps the rest, "b:c".
    QTest::newRow("colons in the on text") << "T:a:b:c" << QStringList{"T", "a", "b:c"};
    QTest::newRow("semicolon is text") << "A;B:x;y:z" << QStringList{"A;B", "x;y", "z"};
}

void TstPanelLayout::switchLineCuts()
{
    QFETCH(QString, line);
    QFETCH(QStringList, cut);
    // Header "1100" puts a slider at index 0, so the line under test is parameter 1.
    install(QByteArray("1100\r\nGain\r\n") + line.toLatin1());
    build();
    QCOMPARE((QStringList{ParamLabels[1]->text(), OffTexts[1], OnTexts[1]}), cut);
    // A new switch is off, so its state label shows the off text.
    QCOMPARE(StateLabels[1]->text(), cut[1]);
}

void TstPanelLayout::enabledStateAtBuild_data()
{
    QTest::addColumn<bool>("onPedal");
    QTest::newRow("selected algorithm on the pedal") << true;
    QTest::newRow("another algorithm on the pedal") << false;
}

// Controls are enabled only when the selected algorithm matches the pedal; labels and the
// separator are enabled either way, and reverse boxes are disabled in both cases.
void TstPanelLayout::enabledStateAtBuild()
{
    QFETCH(bool, onPedal);
    MainUnit::EffectMatchesPedal = onPedal;
    install("1211\r\nGain\r\nMode:Lo:Hi\r\nTap:Hit:Hit@\r\nWave;A;B;C;D\r\nLed");
    build();
    const QList<QWidget*> controls = {PotControls[0],      SwitchControls[1],  ButtonControls[2],
                                      MultiSwitchControls[3], AssignmentBoxes[0], AssignmentBoxes[3],
                                      BypassBox,           PresetBox,          ReadbackBoxes[0]};
    for (QWidget* w : controls) QVERIFY2(w->isEnabled() == onPedal, qPrintable(w->objectName()));
    const QList<QWidget*> neverDisabled = {ParamLabels[0], ParamLabels[3], StateLabels[1],   StateLabels[2],
                                           BypassLabel,    PresetLabel,    ReadbackLabels[0], SeparatorLine};
    for (QWidget* w : neverDisabled) QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    for (int i = 0; i < 4; ++i) QVERIFY(!ReverseCheckBoxes[i]->isEnabled());
}

// In bank mode the preset row becomes Bank Select, bypass and preset are fixed to FS and FL and
// disabled, while assignment boxes stay enabled.
void TstPanelLayout::bankModeFixesBypassAndPreset()
{
    MainUnit::EffectMatchesPedal = true;
    MainUnit::BankMode = true;
    install("1000\r\nGain");
    build();
    QCOMPARE(PresetLabel->text(), QStringLiteral("Bank Select"));
    QCOMPARE(PresetLabel->toolTip(), QStringLiteral("Bank Select"));
    QCOMPARE(BypassBox->currentText(), QStringLiteral("FS"));
    QCOMPARE(PresetBox->currentText(), QStringLiteral("FL"));
    QVERIFY(!BypassBox->isEnabled());
    QVERIFY(!PresetBox->isEnabled());
    QVERIFY(AssignmentBoxes[0]->isEnabled());

    // Also usable on its own while the panel is closed.
    formFXParameters->close();
    // Passes if the call returns without failing while no panel is built.
    formFXParameters->DisableBypassAndPresetAssignInBankMode();
}

void TstPanelLayout::sixteenControlsAndReadbacks()
{
    QString options;
    for (int k = 0; k < 16; ++k) options += QStringLiteral(";Opt %1").arg(k);
    // "E114" gives 14 sliders, one switch row, one selector with sixteen options and four
    // readbacks, sixteen parameters in all.
    install(linesJoined(QStringList{"E114"} + numbered("S", 14) + QStringList{"Mode:Lo:Hi", "Many" + options} +
                        numbered("Led", 4)));
    build();
    QCOMPARE(NumParams, 16u);
    // 16 * 24.5 = 392; bypass then sits at 10 + 25 * 16 = 410, preset at 435 and readbacks from
    // 460.
    QCOMPARE(SeparatorLine->height(), 392);
    QCOMPARE(MultiSwitchControls[15]->count(), 16);
    QCOMPARE(MultiSwitchControls[15]->itemText(15), QStringLiteral("Opt 15"));
    QCOMPARE(MultiSwitchControls[15]->currentIndex(), -1);
    QCOMPARE(MultiSwitchPositions[15], 16);
    QCOMPARE(BypassBox->y(), 410);
    QCOMPARE(PresetBox->y(), 435);
    for (int j = 0; j < 4; ++j) {
        QCOMPARE(ReadbackBoxes[j]->y(), 460 + 25 * j);
        QCOMPARE(ReadbackLabels[j]->y(), 460 + 25 * j);
    }
}

void TstPanelLayout::fontsDoNotFollowTheLook()
{
    // An application style sheet that tries to force a serif, 30 px, italic, bold font onto every
    // widget.
    qApp->setStyleSheet("* { font-family: \"DejaVu Serif\"; font-size: 30px; font-style: italic; font-weight: bold; }");
    install("1111\r\nGain\r\nMode:Lo:Hi\r\nWave;A;B;C;D\r\nLed");
    build();
    struct Case {
        QWidget* w;
        int size;
    };
    // Index 2 is the selector with its label; the expected design sizes are 12 for labels, 10 for
    // state labels and 11 for assignment and readback items.
    for (const Case& c : {Case{ParamLabels[0], 12}, Case{StateLabels[1], 10}, Case{ParamLabels[2], 12},
                          Case{MultiSwitchControls[2], 12}, Case{AssignmentBoxes[0], 11}, Case{BypassBox, 11},
                          Case{PresetLabel, 12}, Case{ReadbackBoxes[0], 11}, Case{ReadbackLabels[0], 11}}) {
        // Polishing applies the style sheet first, so the font read next is the one the widget
        // would show.
        c.w->ensurePolished();
        const QFont f = c.w->font();
        QVERIFY2(f.family() == "Arial", qPrintable(c.w->objectName() + " " + f.family()));
        QCOMPARE(f.pixelSize(), Platform::DesignFont("Arial", c.size).pixelSize());
        QVERIFY(!f.italic());
        QVERIFY(!f.bold());
    }
    // Selector options carry their own font in Qt::FontRole, which must also keep to Arial at size
    // 12.
    const QFont option = MultiSwitchControls[2]->itemData(3, Qt::FontRole).value<QFont>();
    QCOMPARE(option.family(), QStringLiteral("Arial"));
    QCOMPARE(option.pixelSize(), Platform::DesignFont("Arial", 12).pixelSize());
}

void TstPanelLayout::everyShippedLayoutBuilds()
{
    MainUnit::EffectMatchesPedal = true;
    // Loads the catalogue; entry id holds a name after its first colon, taken by section(':', 1),
    // and ids 1 to 63 are built in turn.
    formMain->read_file_from_stream("effect_list");
    const QStringList catalogue = MainUnit::EffectList;
    for (int id = 1; id < 64; ++id) {
        const QString name = catalogue[id].section(':', 1);
        MainUnit::SelectedEffectName = name;
        build();
        QVERIFY2(NumParams >= 1 && NumParams <= 16, qPrintable(name));
        QVERIFY(NumPots >= 1);
        QVERIFY(NumReadbackLEDs <= 4);
        for (std::uint32_t i = 0; i < NumParams; ++i) {
            QVERIFY2(!ParamLabels[i]->text().isEmpty(), qPrintable(name));
            QVERIFY(AssignmentBoxes[i]);
        }
        // Selectors follow the sliders and switches, and each must offer between 4 and 16 options.
        for (std::uint32_t i = NumPots + NumSwitches; i < NumParams; ++i)
            QVERIFY2(MultiSwitchPositions[i] >= 4 && MultiSwitchPositions[i] <= 16, qPrintable(name));
        // One layout is saved as a picture for a person to inspect; the check does not depend on
        // it.
        if (name == "Dual Amp Stack") EditorFixture::screenshot(formFXParameters, "panel-dual-amp-stack");
    }
    QVERIFY(m_fixture->dialogs.messages().isEmpty());
}

void TstPanelLayout::fixedBorderWithMinimiseAndHelp()
{
    install("1000\r\nGain");
    build();
    const Qt::WindowFlags flags = formFXParameters->windowFlags();
    // The panel keeps a system menu, a minimise button and a help button, but offers no maximise.
    for (Qt::WindowType hint : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint, Qt::WindowContextHelpButtonHint})
        QVERIFY(flags.testFlag(hint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The user cannot resize it; its openers still size it.
    formFXParameters->setFixedSize(420, 160);
    formFXParameters->resize(800, 900);
    QCOMPARE(formFXParameters->size(), QSize(420, 160));
    QCOMPARE(formFXParameters->minimumSize(), formFXParameters->maximumSize());
    formFXParameters->showMaximized();
    QCOMPARE(formFXParameters->size(), QSize(420, 160));
}

// QTEST_MAIN provides main(), and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TstPanelLayout)
#include "tst_panel_layout.moc"
