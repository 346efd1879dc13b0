// The main window by keyboard alone: every key is pressed at the window, which
// hands it to whatever has the focus, and what counts is what reaches the
// pedal. No single key may erase, assign, store or upload something the user
// did not choose: the focus stays with the command the user pressed, Return on
// the erase question is No, and the effects list chooses what it shows.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedPedal.h"
#include "tests/support/XServer.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace MainUnit;

namespace {

QString problem;

void press(Qt::Key key)
{
    QTest::keyClick(formMain->windowHandle(), key);
}

// The first byte of each write, as two hex digits: what kind of message went out.
QStringList kinds(const LinkedPedal& pedal)
{
    QStringList out;
    for (const QString& w : pedal.writes()) out << w.left(2);
    return out;
}

} // namespace

class TstKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SETUP_OR_FAIL(problem); }
    void init()
    {
        m_fixture = new EditorFixture;
        formMain->show();
        formMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(formMain));
    }
    void cleanup()
    {
        delete m_fixture;
        m_fixture = nullptr;
    }

    void linkLeavesTheFocusOnRequest();
    void focusStaysWithTheCommandPressed();
    void eraseQuestionDefaultsToNo();
    void commandsSayNoPedalIsLinked_data();
    void commandsSayNoPedalIsLinked();
    void effectsListChoosesWhatItShows();
    void uploadWaitsForAnyMovedHighlight_data();
    void uploadWaitsForAnyMovedHighlight();
    void arrowKeysLeaveTheFocusOnItsButton_data();
    void arrowKeysLeaveTheFocusOnItsButton();
    void categoryListByKeyboard();

private:
    EditorFixture* m_fixture = nullptr;
};

// The link asks for the pedal's effect, which focuses "Request Settings from
// Pedal"; closing the earlier panel disables that button for a moment, and the
// focus must not move on to "Store Settings On Pedal" meanwhile.
void TstKeyboard::linkLeavesTheFocusOnRequest()
{
    LinkedPedal pedal(*m_fixture, 0x12, 2);
    Linked = true;
    formMain->lstGainClick();
    formMain->EnableEditorObjects();
    formMain->effetto_cliccato(formMain->lstEffects->item(0)); // an earlier panel is open
    formMain->lstEffects->setFocus();
    pedal.clear();

    formMain->getEffectFromPedal();
    QCOMPARE(formMain->focusWidget(), formMain->btnRequest);
    pedal.clear();
    press(Qt::Key_Space);
    QCOMPARE(pedal.writes(), QStringList{"0204"});

    formMain->btnOpenEffectClick(); // "Get FX Stored on Pedal" ends the same way
    QCOMPARE(formMain->focusWidget(), formMain->btnRequest);
    pedal.clear();
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    QCOMPARE(kinds(pedal), QStringList{"02"});
    QCOMPARE(pedal.model().app().storeCount, 0);

    // And so does an effect chosen on the pedal itself.
    formMain->lstEffects->setFocus();
    pedal.model().sendEffectReport(0x12);
    RealTimeFunctions::ProcessPedalMessages();
    QCOMPARE(formMain->focusWidget(), formMain->btnRequest);
    formMain->TimerAutoRequest->stop();
}

// A command disables its own button while it runs; the keys that follow
// find the focus on that button again, never on the next one.
void TstKeyboard::focusStaysWithTheCommandPressed()
{
    LinkedPedal pedal(*m_fixture, 0x12, 2);
    Linked = true;
    formMain->getEffectFromPedal();
    formMain->Timer_USB_read->stop();
    QVERIFY(formMain->btnAssign->isEnabled());
    QVERIFY(formMain->btnStoreSettingsOnPedal->isEnabled());

    pedal.clear();
    formMain->btnRequest->setFocus();
    press(Qt::Key_Space);
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    QCOMPARE(kinds(pedal), (QStringList{"02", "02", "02"}));
    QCOMPARE(formMain->focusWidget(), formMain->btnRequest);

    pedal.clear();
    formMain->btnAssign->setFocus();
    press(Qt::Key_Space); // answered Yes
    press(Qt::Key_Space);
    QCOMPARE(kinds(pedal), (QStringList{"04", "04"}));
    QCOMPARE(formMain->focusWidget(), formMain->btnAssign);

    // "Get FX Stored on Pedal" ends where it puts the focus itself: on Request.
    pedal.clear();
    formMain->btnOpenEffect->setFocus();
    press(Qt::Key_Space);
    press(Qt::Key_Space);
    QCOMPARE(kinds(pedal), (QStringList{"06", "02", "02"}));
    QCOMPARE(formMain->focusWidget(), formMain->btnRequest);

    // Tab still moves it, past the disabled ones.
    formMain->btnRequest->setFocus();
    formMain->btnAssign->setEnabled(false);
    press(Qt::Key_Tab);
    QCOMPARE(formMain->focusWidget(), formMain->btnStoreSettingsOnPedal);
}

// "Erase Settings" in the real question box: Return is No, and nothing goes out.
void TstKeyboard::eraseQuestionDefaultsToNo()
{
    LinkedPedal pedal(*m_fixture);
    Linked = true;
    formMain->EnableEditorObjects();
    Dialogs::SetBackend(nullptr);
    bool asked = false;
    QTimer::singleShot(0, [&asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        asked = box->text().startsWith(QStringLiteral("Are you sure you want to delete all settings?"));
        QVERIFY(box->windowHandle());
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    formMain->menuEraseSettings->trigger();
    Dialogs::SetBackend(&m_fixture->dialogs);
    QVERIFY(asked);
    QCOMPARE(pedal.writes(), QStringList{});

    // The upload's question keeps Yes as its default: nothing is lost by it.
    SelectedEffectName = QStringLiteral("Vintage Fuzz");
    CategoryName = QStringLiteral("Gain");
    formMain->btnUploadClick();
    QCOMPARE(m_fixture->dialogs.entries.last().defaultButton, Dialogs::Answer::Yes);
    formMain->Timer_USB_read->stop();
}

// After Unlink the effects list stays usable, but choosing an effect offers
// none of the commands that need a pedal: each shows that it cannot be used,
// and a key or a trigger on it asks nothing and calls nothing.
void TstKeyboard::commandsSayNoPedalIsLinked_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Erase Settings") << "menuEraseSettings";
    QTest::newRow("Upload Selected Effect") << "btnUpload";
    QTest::newRow("Get FX Stored on Pedal") << "btnOpenEffect";
}

void TstKeyboard::commandsSayNoPedalIsLinked()
{
    QFETCH(QString, command);
    {
        LinkedPedal pedal(*m_fixture, 0x12, 2);
        formMain->Link();
        formMain->menuDisconnect->trigger();
    }
    formMain->lstGainClick();
    formMain->lstEffects->setFocus();
    formMain->lstEffects->setCurrentRow(0);
    press(Qt::Key_Return);
    m_fixture->bridge->clearLog();
    m_fixture->dialogs.clear();
    m_fixture->sleeps.clear();
    QCOMPARE(SelectedEffectName, formMain->lstEffects->item(0)->text());
    if (auto* item = formMain->findChild<QAction*>(command)) {
        QVERIFY(!item->isEnabled());
        item->trigger();
    } else {
        auto* button = formMain->findChild<QPushButton*>(command);
        QVERIFY(!button->isEnabled());
        button->setFocus();
        press(Qt::Key_Space);
    }
    QVERIFY(m_fixture->dialogs.entries.isEmpty());
    QVERIFY(m_fixture->bridge->calls().empty());
    QVERIFY(m_fixture->sleeps.isEmpty());
}

// Up and Down move the highlight only; Return or Space chooses it as a click
// would, and until then the upload, which sends the chosen one, is off.
void TstKeyboard::effectsListChoosesWhatItShows()
{
    LinkedPedal pedal(*m_fixture);
    Linked = true;
    formMain->lstGainClick();
    formMain->EnableEditorObjects();
    QListWidget* list = formMain->lstEffects;
    const QString first = list->item(0)->text();
    const QString second = list->item(1)->text();
    list->setFocus();
    list->setCurrentRow(0);
    press(Qt::Key_Return);
    QCOMPARE(SelectedEffectName, first);
    QCOMPARE(formFXParameters->windowTitle(), first);
    QVERIFY(formMain->btnUpload->isEnabled());
    // The panel opened without taking the keys from the main window (the
    // offscreen platform activates every window shown, so only the X server
    // can tell).
    QTest::qWait(200);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) QCOMPARE(QApplication::activeWindow(), formMain);
    QCOMPARE(formMain->focusWidget(), list);

    press(Qt::Key_Down);
    QCOMPARE(list->currentItem()->text(), second);
    QCOMPARE(SelectedEffectName, first);
    QVERIFY(!formMain->btnUpload->isEnabled());
    formMain->EnableEditorObjects(); // what any report of the pedal does
    QVERIFY(!formMain->btnUpload->isEnabled());

    press(Qt::Key_Space);
    QCOMPARE(SelectedEffectName, second);
    QCOMPARE(formFXParameters->windowTitle(), second);
    QVERIFY(formMain->btnUpload->isEnabled());
    pedal.clear();
    formMain->btnUpload->setFocus();
    press(Qt::Key_Space); // answered Yes
    formMain->Timer_USB_read->stop();
    const QStringList sent = pedal.writes();
    QCOMPARE(sent.size(), 2); // the bypass, then the program
    formMain->read_file_from_stream(formMain->format_resource_name(second));
    QVERIFY(sent[1] == EffectList.value(0));
}

// The list's own keys move the highlight as the arrows do, and the upload
// waits for the highlighted effect to be chosen just the same.
void TstKeyboard::uploadWaitsForAnyMovedHighlight_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from"); // the row chosen before the key: 0 the first, -1 the last
    QTest::newRow("End") << int(Qt::Key_End) << 0;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0;
    QTest::newRow("Home") << int(Qt::Key_Home) << -1;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << -1;
    QTest::newRow("a letter") << 0 << 0; // the first letter of the last row's name
}

void TstKeyboard::uploadWaitsForAnyMovedHighlight()
{
    QFETCH(int, key);
    QFETCH(int, from);
    LinkedPedal pedal(*m_fixture);
    Linked = true;
    formMain->lstGainClick();
    formMain->EnableEditorObjects();
    QListWidget* list = formMain->lstEffects;
    const int last = list->count() - 1;
    QVERIFY(last > 0);
    list->setFocus();
    list->setCurrentRow(from < 0 ? last : from);
    press(Qt::Key_Return);
    const QString chosen = SelectedEffectName;
    QVERIFY(formMain->btnUpload->isEnabled());

    if (key) {
        press(Qt::Key(key));
    } else {
        const QString letter = list->item(last)->text().left(1);
        QVERIFY(!chosen.startsWith(letter));
        QTest::keyClick(formMain->windowHandle(), letter.at(0).toLatin1());
    }
    QVERIFY(list->currentItem()->text() != chosen);
    QCOMPARE(SelectedEffectName, chosen);
    QVERIFY(!formMain->btnUpload->isEnabled());
    formMain->EnableEditorObjects(); // what any report of the pedal does
    QVERIFY(!formMain->btnUpload->isEnabled());

    // Chosen, it is the one the upload sends.
    const QString shown = list->currentItem()->text();
    press(Qt::Key_Return);
    QCOMPARE(SelectedEffectName, shown);
    QVERIFY(formMain->btnUpload->isEnabled());
}

// The arrow keys never walk the focus along the window's push buttons:
// after a link the focus is on "Request Settings from Pedal", and no arrow
// brings it to "Store Settings On Pedal", where Space would overwrite what the
// pedal holds. Tab still moves it.
void TstKeyboard::arrowKeysLeaveTheFocusOnItsButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Down") << int(Qt::Key_Down);
    QTest::newRow("Up") << int(Qt::Key_Up);
    QTest::newRow("Right") << int(Qt::Key_Right);
    QTest::newRow("Left") << int(Qt::Key_Left);
}

void TstKeyboard::arrowKeysLeaveTheFocusOnItsButton()
{
    QFETCH(int, key);
    LinkedPedal pedal(*m_fixture, 0x12, 2);
    Linked = true;
    formMain->getEffectFromPedal();
    formMain->Timer_USB_read->stop();
    QCOMPARE(formMain->focusWidget(), formMain->btnRequest);
    QVERIFY(formMain->btnStoreSettingsOnPedal->isEnabled());
    pedal.clear();
    for (QPushButton* button : {formMain->btnOpenEffect, formMain->btnRequest, formMain->btnAssign,
                                formMain->btnStoreSettingsOnPedal, formMain->btnUpload}) {
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        button->setFocus();
        press(Qt::Key(key));
        press(Qt::Key(key));
        QCOMPARE(formMain->focusWidget(), button);
    }
    formMain->btnRequest->setFocus();
    press(Qt::Key(key));
    press(Qt::Key(key));
    press(Qt::Key_Space);
    QCOMPARE(kinds(pedal), QStringList{"02"});
    QCOMPARE(pedal.model().app().storeCount, 0);
    formMain->Timer_USB_read->stop();
    press(Qt::Key_Tab);
    QCOMPARE(formMain->focusWidget(), formMain->btnAssign);
}

// The category list takes the focus too: a keyboard alone reaches an
// algorithm of any category.
void TstKeyboard::categoryListByKeyboard()
{
    formMain->EnableEditorObjects();
    formMain->lstCategory->setFocus();
    formMain->lstCategory->setCurrentRow(0);
    press(Qt::Key_Down);
    QCOMPARE(formMain->lstCategory->currentRow(), 1);
    QCOMPARE(formMain->lstEffects->count(), 0); // the arrow only moves the highlight
    press(Qt::Key_Return);
    QCOMPARE(CategoryName, QStringLiteral("Modulation"));
    QVERIFY(formMain->lstEffects->count() > 0);
    press(Qt::Key_Tab);
    QCOMPARE(formMain->focusWidget(), formMain->lstEffects);
}

// In an X server with a window manager, where a window that is shown may take
// the keys from another.
int main(int argc, char* argv[])
{
    XServer x(true);
    problem = x.problem();
    QApplication app(argc, argv);
    TstKeyboard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard.moc"
