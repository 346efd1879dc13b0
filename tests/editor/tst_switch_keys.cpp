// The keys on an on/off switch, pressed at its window as a user presses them:
// the arrow keys leave the focus on the switch and send nothing (a slider
// beside it would move on the next press), Space turns it over.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedPedal.h"

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QtTest>

using namespace FXParameters;

namespace {

// A switch between two sliders, so that an arrow key that let the focus go
// would move a slider with the next press. Addresses A000 + i.
const QByteArray kLayout = "2100\r\nLow\r\nHigh\r\nBias:Off:On\r\n";

} // namespace

class TstSwitchKeys : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = new EditorFixture;
        m_pedal = new LinkedPedal(*m_fixture);
        EditorFixture::showPanel(QStringLiteral("Keys Fx"), kLayout);
        for (QSlider* s : {PotControls[0].data(), PotControls[1].data()}) s->setValue(512);
        formMain->lblLive->setEnabled(true); // as the state request leaves it
        m_pedal->clear();
    }
    void cleanup()
    {
        delete m_pedal;
        delete m_fixture;
    }
    void arrowKeysStayOnTheSwitch_data();
    void arrowKeysStayOnTheSwitch();

private:
    EditorFixture* m_fixture = nullptr;
    LinkedPedal* m_pedal = nullptr;
};

void TstSwitchKeys::arrowKeysStayOnTheSwitch_data()
{
    QTest::addColumn<bool>("live"); // the main window's live switch, or the panel's
    QTest::addColumn<QString>("space"); // what Space sends
    QTest::newRow("panel switch") << false << "01A00200800000";
    QTest::newRow("live switch") << true << "0A0100";
}

void TstSwitchKeys::arrowKeysStayOnTheSwitch()
{
    QFETCH(bool, live);
    QFETCH(QString, space);
    ToggleSwitch* sw = live ? formMain->swLive : SwitchControls[2].data();
    QWidget* window = sw->window();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    sw->setFocus(Qt::TabFocusReason);
    QVERIFY(sw->hasFocus());

    // Each key twice: a second press would act on wherever the first one
    // took the focus.
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Up,
                        Qt::Key_Down, Qt::Key_Down}) {
        QTest::keyClick(window->windowHandle(), key);
        QVERIFY2(QApplication::focusWidget() == sw,
                 qPrintable(QStringLiteral("key %1 took the focus to %2")
                                .arg(key, 0, 16)
                                .arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "nothing")));
    }
    QVERIFY(!sw->isOn());
    QCOMPARE(m_pedal->writes(), QStringList{});
    QCOMPARE(PotControls[1]->value(), 512);

    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    QVERIFY(sw->isOn());
    QCOMPARE(m_pedal->writes(), QStringList{space});
}

QTEST_MAIN(TstSwitchKeys)
#include "tst_switch_keys.moc"
