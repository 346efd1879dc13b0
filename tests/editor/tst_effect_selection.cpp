// Effect selection in the main window and the question for the effect on the
// pedal: the answer's fields and messages, the panel beside the main window,
// the category search, the arrow keys and the click rules.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/RealTimeFunctions.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedPedal.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QLabel>
#include <QTimer>
#include <QtTest>

using namespace MainUnit;

namespace {

// Exact dialog texts the editor must show; tests compare the whole list of messages in order, so a
// wording change in the editor must be made here too.
const QString kUpgrade = QStringLiteral("A firmware upgrade is required. Upgrade to Firmware 5");
const QString kGoToMenu = QStringLiteral("Go to Firmware Upgrade menu and select Firmware Upgrade Mode");
const QString kNoEffect = QStringLiteral("No effect found on pedal");

// Scrolls the row into view first, because visualItemRect of a row outside the viewport lies off
// the visible area. Then it clicks the centre of that rectangle on the viewport, so the list's own
// mouse handling runs. The row must exist, because a -1 from rowOf is passed on unchecked.
void clickRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Gives the row of the first item whose whole text equals the given text, or -1 when no item
// matches.
int rowOf(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}

// The parameter panel must start at the main window's right frame edge, level with its top. It
// must be 420 wide and 25 high per row plus 10; for example, 8 rows give 8*25+10 = 210.
void expectPanelBesideMain(int rows)
{
    QCOMPARE(formFXParameters->pos(), QPoint(formMain->x() + formMain->frameGeometry().width(), formMain->y()));
    QCOMPARE(formFXParameters->size(), QSize(420, rows * 25 + 10));
}

} // namespace

// QtTest runs init before and cleanup after each private slot, so every test gets a new
// EditorFixture. The tests read and set MainUnit globals such as Linked, EffectOnPedalName and
// SelectedEffectName directly.
class TstEffectSelection : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = new EditorFixture;
        // The main window is shown so that clicks, key presses and frameGeometry work on real
        // widget geometry.
        formMain->show();
    }
    void cleanup() { delete m_fixture; }

    void answers_data();
    void answers();
    void shortAnswerFailsOnItsThirdField();
    void effectOnPedalOpensItsPanelAndCategory();
    void effectInNoCategory();
    void versionRequestFollowsThePedal_data();
    void versionRequestFollowsThePedal();
    void noEffectOnPedal();
    void emptySlotHasNoLayout();
    void arrowKeys();
    void clickMatchingThePedal();
    void loadIrOnlyAfterTheImpulseResponseCategory();
    void bankModeRefusesAGreyedRow();
    void liveIsSwitchedOffFirst();

private:
    // Created in init and deleted in cleanup, so it exists only while one test runs.
    EditorFixture* m_fixture = nullptr;
};

// Each row holds a raw CRLF-separated answer of four fields and the dialog messages expected, in
// order. It also holds the last three answer fields as they should land in the globals,
// parseEffectInfo's return, and whether the effect list ends enabled. In these rows, pairs 255,255
// and 0,0 of the first two fields bring the no-effect message. Firmware below 5, or 255, brings
// the two upgrade messages.
void TstEffectSelection::answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QList<std::uint32_t>>("fields"); // number, version, firmware
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("editorEnabled");

    // Nothing stored, but the firmware is current: the result is false, and the editor stays
    // usable.
    QTest::newRow("nothing stored") << "255\r\n255\r\n0\r\n5\r\n" << QStringList{kNoEffect}
                                    << QList<std::uint32_t>{255, 0, 5} << false << true;
    QTest::newRow("old firmware") << "1\r\n18\r\n2\r\n4\r\n" << QStringList{kUpgrade, kGoToMenu}
                                  << QList<std::uint32_t>{18, 2, 4} << false << false;
    // Firmware 255 counts as too old, although it is numerically above 5.
    QTest::newRow("firmware 255") << "1\r\n18\r\n2\r\n255\r\n" << QStringList{kUpgrade, kGoToMenu}
                                  << QList<std::uint32_t>{18, 2, 255} << false << false;
    QTest::newRow("found") << "1\r\n18\r\n2\r\n5\r\n" << QStringList{} << QList<std::uint32_t>{18, 2, 5} << true
                           << true;
    // Text after the last CRLF is ignored, and firmware 6 passes like 5.
    QTest::newRow("newer firmware, trailing bytes") << "1\r\n18\r\n2\r\n6\r\nxyz" << QStringList{}
                                                    << QList<std::uint32_t>{18, 2, 6} << true << true;
    // Both failures together: the no-effect message comes first, then the two upgrade messages.
    QTest::newRow("zero pair with old firmware") << "0\r\n0\r\n0\r\n3\r\n"
                                                 << QStringList{kNoEffect, kUpgrade, kGoToMenu}
                                                 << QList<std::uint32_t>{0, 0, 3} << false << false;
}

void TstEffectSelection::answers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, messages);
    QFETCH(QList<std::uint32_t>, fields);
    QFETCH(bool, result);
    QFETCH(bool, editorEnabled);
    formMain->SetFirmwareTooOld(editorEnabled); // the other way round before
    // Only log lines written by this parse are compared, so the log is read from its size before
    // the call.
    const qsizetype start = m_fixture->log().size();
    QCOMPARE(formMain->parseEffectInfo(answer), result);
    QCOMPARE(m_fixture->dialogs.messages(), messages);
    // The parsed fields land in MainUnit globals, not in the return value.
    QCOMPARE((QList<std::uint32_t>{EffectNumber, EffectVersion, FirmwareVersion}), fields);
    const QString firmware = QStringLiteral("Firmware Version: %1").arg(fields[2]);
    // Both firmware labels are rewritten in every row, including the rows that fail.
    QCOMPARE(formMain->menuFirmwareVersion->text(), firmware);
    QCOMPARE(formMain->lblFirmwareVersion->text(), firmware);
    QCOMPARE(formMain->lstEffects->isEnabled(), editorEnabled);
    // Four log lines per answer. The hex line is the number zero-padded to 8 upper-case digits, so
    // 18 gives 00000012 and 255 gives 000000FF.
    QCOMPARE(m_fixture->log().mid(start),
             (QStringList{QStringLiteral("effect number DEC: %1").arg(fields[0]),
                          QStringLiteral("effect number HEX: ") + QStringLiteral("%1").arg(fields[0], 8, 16, QLatin1Char('0')).toUpper(),
                          QStringLiteral("effect version: %1").arg(fields[1]),
                          QStringLiteral("firmware version: %1").arg(fields[2])}));
}

// With only two fields, reading the third turns an empty text into an integer and throws
// Rtl::Exception. The first two fields have already been handled by then: the no-effect message is
// shown and EffectNumber is 0.
void TstEffectSelection::shortAnswerFailsOnItsThirdField()
{
    // This call leaves the effect list disabled, so the final check can show that the exception
    // struck before the list's state was set.
    formMain->SetFirmwareTooOld(true);
    try {
        formMain->parseEffectInfo(QStringLiteral("0\r\n0\r\n"));
        QFAIL("no failure");
    } catch (const Rtl::Exception& e) {
        // The message quotes the empty text of the absent third field.
        QCOMPARE(e.message(), QStringLiteral("'' is not a valid integer value"));
    }
    QCOMPARE(m_fixture->dialogs.messages(), QStringList{kNoEffect});
    QCOMPARE(EffectNumber, 0u);
    QVERIFY(!formMain->lstEffects->isEnabled()); // not touched
}

void TstEffectSelection::effectOnPedalOpensItsPanelAndCategory()
{
    // The pedal holds effect 0x12 with version 2, as the hex log line and the window title
    // confirm.
    LinkedPedal pedal(*m_fixture, 0x12, 2);
    pedal.model().app().midiChannel = 3;
    Linked = true;
    formMain->getEffectFromPedal();
    QCOMPARE(EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
    QCOMPARE(SelectedEffectName, EffectOnPedalName);
    QVERIFY(EffectMatchesPedal);
    QVERIFY(m_fixture->log().contains("effect number HEX: 00000012"));
    QVERIFY(m_fixture->log().contains("effetto ottenuto dalla lista: Vintage Fuzz"));
    // The effect found on the pedal opens its parameter panel and selects its row in category 0 in
    // one step.
    QVERIFY(formFXParameters->isVisible());
    QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Vintage Fuzz v2"));
    expectPanelBesideMain(4 + 0 + 4); // three sliders and a switch, no readback LED
    QCOMPARE(formMain->lstCategory->currentRow(), 0);
    QCOMPARE(formMain->lstEffects->count(), EffectList.size());
    QCOMPARE(formMain->lstEffects->currentItem()->text(), QStringLiteral("Vintage Fuzz"));
    // The USB read timer runs only once a state request has gone out; the no-category case leaves
    // it off.
    QVERIFY(formMain->Timer_USB_read->isActive());
    // The state request followed and enabled the panel.
    QCOMPARE(pedal.writes(), (QStringList{"0600", "0204"}));
    // An enabled first slider and the logged MIDI channel show that the state answer was read and
    // applied.
    QVERIFY(FXParameters::PotControls[0]->isEnabled());
    QVERIFY(m_fixture->log().contains("MIDI channel: 3"));
    // The whole exchange ends inside getEffectFromPedal, leaving no request pending.
    QVERIFY(!RequestInProgress);
}

// An effect listed in no category still gets its panel, titled with name and version. The effect
// list stays empty, only the effect question is written, and no state request or read timer
// follows, so the panel stays disabled.
void TstEffectSelection::effectInNoCategory()
{
    LinkedPedal pedal(*m_fixture, 0x09, 1);
    formMain->getEffectFromPedal();
    QCOMPARE(EffectOnPedalName, QStringLiteral("Factory Test"));
    QVERIFY(formFXParameters->isVisible());
    QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Factory Test v1"));
    QCOMPARE(formMain->lstEffects->count(), 0);
    QVERIFY(!formMain->Timer_USB_read->isActive());
    QCOMPARE(pedal.writes(), QStringList{"0600"});
    QVERIFY(!FXParameters::PotControls[0]->isEnabled());
}

void TstEffectSelection::versionRequestFollowsThePedal_data()
{
    QTest::addColumn<bool>("report"); // the pedal reports the new effect, or only its answer names it
    QTest::newRow("a report while the version is asked") << true;
    QTest::newRow("the answer names another effect") << false;
}

// The pedal reported Clean Boost; before the automatic request asks its
// version, the player has chosen Warm Overdrive on the pedal. Whether the
// pedal's report of it comes during the question or only its answer names
// it, the editor follows Warm Overdrive, with the version the answer gives,
// and the state request that follows is sized for Warm Overdrive (five
// parameters), not for Clean Boost (three).
void TstEffectSelection::versionRequestFollowsThePedal()
{
    QFETCH(bool, report);
    LinkedPedal pedal(*m_fixture, 0x12, 2);
    formMain->getEffectFromPedal();
    // Starting point: the pedal reports effect 1 at version 4, and ProcessPedalMessages makes
    // Clean Boost current.
    pedal.model().app().effectVersion = 4;
    pedal.model().sendEffectReport(1);
    RealTimeFunctions::ProcessPedalMessages();
    QCOMPARE(EffectOnPedalName, QStringLiteral("Clean Boost"));
    // The automatic request is stopped so each TimerAutoRequestTimer tick is driven by hand;
    // clear() empties the record of writes.
    formMain->TimerAutoRequest->stop();
    pedal.clear();

    pedal.model().app().effectVersion = 3;
    pedal.model().faults.answerDelayTicks = 5; // the report comes first
    // With report, a report of effect 2 is queued; without it, only the pedal's own effect id
    // changes, so only the answer names the new effect.
    if (report) pedal.model().sendEffectReport(2);
    else pedal.model().app().effectId = 2;
    formMain->TimerAutoRequestTimer();

    // The first tick sends only the effect question; the state request waits for the next tick.
    QCOMPARE(pedal.writes(), QStringList{"0600"});
    QCOMPARE(EffectOnPedalName, QStringLiteral("Warm Overdrive"));
    QCOMPARE(EffectVersion, 3u);
    QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Warm Overdrive v3"));
    QVERIFY(formMain->TimerAutoRequest->isActive());
    // That raw data line is logged only when the queued report was processed while the question
    // was pending.
    QCOMPARE(m_fixture->log().contains(QStringLiteral("Data(ASCII): 102")), report);
    pedal.clear();
    // The second tick sends the state request, sized for the effect the answer named.
    formMain->TimerAutoRequestTimer();
    QCOMPARE(pedal.writes(), QStringList{"0205"});
    QVERIFY(FXParameters::PotControls[0]->isEnabled());
}

void TstEffectSelection::noEffectOnPedal()
{
    // A pedal with no effect on it; before asking, the test builds a live panel for Blues Drive as
    // if the pedal still held it.
    LinkedPedal pedal(*m_fixture);
    Linked = true;
    // The panel of the algorithm the pedal held before, live.
    EffectOnPedalName = QStringLiteral("Blues Drive");
    formMain->lstGainClick();
    clickRow(formMain->lstEffects, rowOf(formMain->lstEffects, "Blues Drive"));
    QSlider* slider = FXParameters::PotControls[0];
    QVERIFY(slider->isEnabled());
    // The read timer is started so the check below shows that the no-effect answer stops it.
    formMain->Timer_USB_read->start();
    pedal.clear();
    formMain->getEffectFromPedal();
    QCOMPARE(m_fixture->dialogs.messages(), QStringList{kNoEffect});
    QVERIFY(!formMain->btnRequest->isEnabled());
    QVERIFY(formMain->btnOpenEffect->isEnabled()); // the question may be asked again
    QVERIFY(!formMain->Timer_USB_read->isActive());
    QVERIFY(formMain->lstEffects->isEnabled()); // the editor is usable
    // The fixture records each sleep the editor asks for; a sleep of 100 must be among them.
    QVERIFY(m_fixture->sleeps.contains(100));
    // Nothing on the pedal: its old panel sends nothing more.
    QVERIFY(!EffectMatchesPedal);
    QVERIFY(EffectOnPedalName.isEmpty());
    QVERIFY(formFXParameters->isVisible());
    QVERIFY(!slider->isEnabled());
    // Neither a key press nor a click on the disabled slider may write, so the effect question
    // stays the only write.
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
    QCOMPARE(pedal.writes(), QStringList{"0600"});
    // Clicking the old algorithm again builds no live panel either.
    clickRow(formMain->lstEffects, rowOf(formMain->lstEffects, "Blues Drive"));
    QVERIFY(!FXParameters::PotControls[0]->isEnabled());
    QVERIFY(!formMain->btnRequest->isEnabled());
}

void TstEffectSelection::emptySlotHasNoLayout()
{
    // Effect 0 takes the name "empty"; getEffectFromPedal throws after setting that name and
    // before starting the read timer.
    LinkedPedal pedal(*m_fixture, 0, 2);
    QVERIFY_THROWS_EXCEPTION(Rtl::Exception, formMain->getEffectFromPedal());
    QCOMPARE(EffectOnPedalName, QStringLiteral("empty"));
    QVERIFY(!formMain->Timer_USB_read->isActive());
}

void TstEffectSelection::arrowKeys()
{
    // Seventeen rows are added directly, without a category click, so no effect names are behind
    // them.
    for (int i = 0; i < 17; ++i) formMain->lstEffects->addItem(QStringLiteral("Row %1").arg(i));
    QListWidget* list = formMain->lstEffects;
    list->setFocus();
    list->setCurrentRow(0);
    // Up on row 0 and Down on the last row keep the row and only log the key; moves inside the
    // list change the current row by one.
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(m_fixture->log().last(), QStringLiteral("arrow up pressed"));
    list->setCurrentRow(3);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 4);
    list->setCurrentRow(16);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 16);
    QCOMPARE(m_fixture->log().last(), QStringLiteral("arrow down pressed"));
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentRow(), 15);
    QVERIFY(SelectedEffectName.isEmpty()); // keys do not select an effect
    QVERIFY(!formFXParameters->isVisible());
}

void TstEffectSelection::clickMatchingThePedal()
{
    // The pedal holds Blues Drive by name only, so a click on that row makes the panel live and a
    // click on another row does not.
    LinkedPedal pedal(*m_fixture);
    Linked = true;
    EffectOnPedalName = QStringLiteral("Blues Drive");
    formMain->lstGainClick();
    // Listing the category alone does not enable the request button, even when the pedal's effect
    // is listed.
    QVERIFY(!formMain->btnRequest->isEnabled());
    clickRow(formMain->lstEffects, rowOf(formMain->lstEffects, "Blues Drive"));
    QCOMPARE(SelectedEffectName, QStringLiteral("Blues Drive"));
    QVERIFY(EffectMatchesPedal);
    QVERIFY(formMain->btnRequest->isEnabled());
    // "Assign" keeps its state: with no panel shown, the editor's commands
    // were enabled without it.
    QVERIFY(!formMain->btnAssign->isEnabled());
    QVERIFY(formMain->btnGetFXInfo->isEnabled());
    QVERIFY(formFXParameters->isVisible());
    QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Blues Drive"));
    // For this effect, the panel's rows are NumParams plus NumReadbackLEDs plus 4.
    expectPanelBesideMain(int(FXParameters::NumParams + FXParameters::NumReadbackLEDs) + 4);
    // The log line "efx index :" has no space before the row number.
    QVERIFY(m_fixture->log().contains(QStringLiteral("efx index :%1").arg(rowOf(formMain->lstEffects, "Blues Drive"))));
    QVERIFY(m_fixture->log().contains("selected effect name: Blues Drive"));
    QVERIFY(FXParameters::PotControls[0]->isEnabled());

    // Another effect rebuilds the panel under its own name with disabled controls. Request, assign
    // and store go off, while upload and open stay on.
    clickRow(formMain->lstEffects, rowOf(formMain->lstEffects, "Clean Boost"));
    QVERIFY(!EffectMatchesPedal);
    QVERIFY(!formMain->btnRequest->isEnabled());
    QVERIFY(!formMain->btnAssign->isEnabled());
    QVERIFY(!formMain->btnStoreSettingsOnPedal->isEnabled());
    QVERIFY(formMain->btnUpload->isEnabled());
    QVERIFY(formMain->btnOpenEffect->isEnabled());
    QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Clean Boost"));
    QVERIFY(!FXParameters::PotControls[0]->isEnabled());

    // Back to the pedal's own algorithm while the panel is open: the panel's
    // close must not leave the request button disabled.
    QVERIFY(formFXParameters->isVisible());
    clickRow(formMain->lstEffects, rowOf(formMain->lstEffects, "Blues Drive"));
    QVERIFY(EffectMatchesPedal);
    QVERIFY(formMain->btnRequest->isEnabled());
}

void TstEffectSelection::loadIrOnlyAfterTheImpulseResponseCategory()
{
    formMain->lstIRClick();
    QVERIFY(formMain->lstEffects->count() > 0);
    // The menu is switched off by hand so that its being enabled afterwards can only come from the
    // click on an IR row; a row click after lstGainClick switches it off again.
    formMain->menuLoadIR->setEnabled(false);
    clickRow(formMain->lstEffects, 0);
    QVERIFY(formMain->menuLoadIR->isEnabled());
    formMain->lstGainClick();
    clickRow(formMain->lstEffects, 0);
    QVERIFY(!formMain->menuLoadIR->isEnabled());
}

void TstEffectSelection::bankModeRefusesAGreyedRow()
{
    LinkedPedal pedal(*m_fixture);
    Linked = true;
    SelectedEffectName = QStringLiteral("Clean Boost");
    BankMode = true;
    int greyed = -1;
    // The loop walks the categories in order, calling each one's click handler, until a row
    // without Qt::ItemIsEnabled appears. Every k from 6 upward goes to lstOtherClick.
    for (int k = 0; k < CategoryCount && greyed < 0; ++k) {
        formMain->lstCategory->setCurrentRow(k);
        switch (k) {
        case 0: formMain->lstGainClick(); break;
        case 1: formMain->lstModulationClick(); break;
        case 2: formMain->lstSynthesisClick(); break;
        case 3: formMain->lstFilterClick(); break;
        case 4: formMain->lstDynamicClick(); break;
        case 5: formMain->lstIRClick(); break;
        default: formMain->lstOtherClick(); break;
        }
        for (int r = 0; r < formMain->lstEffects->count(); ++r)
            if (!(formMain->lstEffects->item(r)->flags() & Qt::ItemIsEnabled)) {
                greyed = r;
                break;
            }
    }
    QVERIFY2(greyed >= 0, "the catalogue has a program too large for a bank");
    // The panel is shown and the editor objects are enabled so that the refusal can be seen hiding
    // and disabling them.
    formFXParameters->show();
    formMain->EnableEditorObjects();
    QVERIFY(formMain->btnUpload->isEnabled());
    m_fixture->dialogs.clear();
    clickRow(formMain->lstEffects, greyed);
    QCOMPARE(m_fixture->dialogs.messages(), QStringList{"This effect is not available in Bank Mode"});
    QVERIFY(!formFXParameters->isVisible());
    QVERIFY(!formMain->btnUpload->isEnabled());
    QVERIFY(!formMain->btnStoreSettingsOnPedal->isEnabled());
    // The refused row leaves the previous selection name unchanged.
    QCOMPARE(SelectedEffectName, QStringLiteral("Clean Boost"));
}

void TstEffectSelection::liveIsSwitchedOffFirst()
{
    LinkedPedal pedal(*m_fixture);
    // The category is listed before Linked is set.
    formMain->lstGainClick();
    Linked = true;
    formMain->lblLive->setEnabled(true);
    // Live is switched on together with its label, so the click must turn both off.
    formMain->swLive->setOn(true);
    pedal.clear();
    clickRow(formMain->lstEffects, 0);
    // Live off goes out once: turning the switch off does not send it again.
    QCOMPARE(pedal.writes().filter(QStringLiteral("0A0000")), QStringList{QStringLiteral("0A0000")});
    QVERIFY(!formMain->swLive->isOn());
    QVERIFY(!formMain->lblLive->isEnabled());
}

// Builds the application and runs each private slot as a test.
QTEST_MAIN(TstEffectSelection)
#include "tst_effect_selection.moc"
