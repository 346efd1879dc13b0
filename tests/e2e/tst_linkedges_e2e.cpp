// The edges of a link on the emulated pedal's terminal, through the tty
// backend as the program runs it: Unlink while something still means to talk
// to the pedal, a pedal that never answers, and a pedal that goes away while
// the editor waits for its answer. Each ends with at most one message, and
// never with a box of the bridge library or a conversion error.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/ftd2xx/Backend.h"
#include "platform/Dialogs.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"
#include "tests/support/ScannedEditor.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString Disconnected = QStringLiteral("The pedal was disconnected. Connect it again and choose Scan and Link.");

// A command to the emulator, taken by the time this returns (its status
// answer comes after it).
void tell(PtyPedal& pedal, const QString& command)
{
    pedal.command(command);
    pedal.command(QStringLiteral("status"));
}

void expectUnlinked()
{
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(!MainUnit::Linked);
    QVERIFY(!formMain->lblDeviceName->text().contains(QStringLiteral(" linked")));
    QVERIFY(formMain->menuScan->isEnabled());
    QVERIFY(!formMain->menuDisconnect->isEnabled());
    for (QPushButton* b : {formMain->btnUpload, formMain->btnOpenEffect, formMain->btnRequest, formMain->btnAssign,
                           formMain->btnStoreSettingsOnPedal})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(!formMain->Timer_USB_read->isActive());
    QVERIFY(!formMain->TimerAutoRequest->isActive());
    QVERIFY(!QGuiApplication::overrideCursor());
}

} // namespace

class TestLinkEdgesE2E : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ftd2xx::InstallBackend(nullptr); }

    // The pedal speaks (a report of its effect, an upload's answer), which
    // schedules a state request two seconds later; Unlink comes first and
    // takes the request with it.
    void unlinkSoonAfterThePedalSpeaks_data()
    {
        QTest::addColumn<QString>("said");
        QTest::newRow("effect report") << "effect 18";
        QTest::newRow("upload answer") << "upload complete";
    }
    void unlinkSoonAfterThePedalSpeaks()
    {
        QFETCH(QString, said);
        PtyPedal pedal({"--effect", "18:1"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QVERIFY(MainUnit::Linked);
        QVERIFY(ed.shown().isEmpty());
        pedal.command(said);
        QTRY_VERIFY(formMain->TimerAutoRequest->isActive());
        formMain->menuDisconnect->trigger();
        QTest::qWait(formMain->TimerAutoRequest->interval() + 500);
        QCOMPARE(ed.shown(), QStringList{});
        QVERIFY(!ed.fx->log().contains(QStringLiteral("The pedal did not answer the state request")));
        expectUnlinked();
    }

    // Unlink while a state request waits for a pedal that answers late: the
    // wait ends there, with nothing more asked of the closed bridge.
    void unlinkDuringTheStateRequestsWait()
    {
        PtyPedal pedal({"--effect", "18:1"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QVERIFY(MainUnit::Linked);
        tell(pedal, "late 2000");
        QTimer::singleShot(500, formMain, [] { formMain->menuDisconnect->trigger(); });
        formMain->btnRequest->click();
        QCOMPARE(ed.shown(), QStringList{});
        QVERIFY(!ed.fx->log().contains(QStringLiteral("The pedal did not answer the state request")));
        expectUnlinked();
    }

    // Unlink while an upload waits for its answer ends the wait as a lost
    // pedal does, and the next link starts clean.
    void unlinkDuringTheUploadsWait()
    {
        PtyPedal pedal({"--effect", "18:1"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QVERIFY(MainUnit::Linked);
        formMain->TimerAutoRequest->stop();
        tell(pedal, "late 3000");
        formMain->btnUpload->click();
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
        QVERIFY(!formMain->lstEffects->isEnabled());
        formMain->menuDisconnect->trigger();
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload Status Unknown"));
        QVERIFY(formMain->lstEffects->isEnabled());
        QVERIFY(formMain->lstCategory->isEnabled());
        expectUnlinked();

        QTest::qWait(3500); // the late answer comes to a closed bridge
        tell(pedal, "late 0");
        ScannedEditor::scan(pedal);
        QVERIFY(MainUnit::Linked);
        QVERIFY(formMain->btnUpload->isEnabled());
        QVERIFY(formMain->btnRequest->isEnabled());
        QCOMPARE(ed.shown(), QStringList{});
        formMain->menuDisconnect->trigger();
    }

    // A bridge whose pedal says nothing (its firmware did not start): one
    // message that says so, and the editor unlinked, ready for the next try.
    void silentPedalIsUnlinked()
    {
        PtyPedal pedal({"--effect", "18:1", "--silent"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QCOMPARE(ed.shown(), QStringList{QStringLiteral(
                                 "The pedal on %1 did not answer. Check that it is powered; if its firmware upgrade "
                                 "did not complete, use Firmware Upgrade > Upgrade Mode before linking.")
                                                             .arg(pedal.path())});
        expectUnlinked();
        QVERIFY(formMain->menuFirmwareUpgradeMode->isEnabled());

        tell(pedal, "silent off");
        ed.fx->dialogs.clear();
        ScannedEditor::scan(pedal);
        QVERIFY(MainUnit::Linked);
        QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
        QCOMPARE(ed.shown(), QStringList{});
        formMain->menuDisconnect->trigger();
    }

    // A pedal that stops answering while it is linked: "Get FX Stored on
    // Pedal" unlinks it, and the live switch goes off with the link;
    // "Request Settings from Pedal" keeps the link and says that nothing came.
    void pedalStopsAnswering_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("unlinks");
        QTest::newRow("Get FX Stored on Pedal")
            << "btnOpenEffect"
            << "The pedal on %1 did not answer. Check that it is powered; if its firmware upgrade did not complete, "
               "use Firmware Upgrade > Upgrade Mode before linking."
            << true;
        QTest::newRow("Request Settings from Pedal")
            << "btnRequest"
            << "The pedal did not answer the request for its settings. Check that it is powered and connected, then "
               "try again."
            << false;
    }
    void pedalStopsAnswering()
    {
        QFETCH(QString, command);
        QFETCH(QString, told);
        QFETCH(bool, unlinks);
        PtyPedal pedal({"--effect", "18:1"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QVERIFY(MainUnit::Linked);
        QTRY_VERIFY(formMain->lblLive->isEnabled()); // the automatic request has been answered
        formMain->TimerAutoRequest->stop();
        QTest::mouseClick(formMain->swLive, Qt::LeftButton);
        QVERIFY(formMain->swLive->isOn());
        QCOMPARE(formMain->lblLive->text(), QStringLiteral("Live ON"));
        tell(pedal, "silent on");
        formMain->findChild<QPushButton*>(command)->click();
        QCOMPARE(ed.shown(), QStringList{told.arg(pedal.path())});
        if (unlinks) {
            expectUnlinked();
            QVERIFY(!formMain->swLive->isOn());
            QCOMPARE(formMain->lblLive->text(), QStringLiteral("Live OFF"));
        } else {
            QVERIFY(MainUnit::Linked);
            QVERIFY(formMain->btnRequest->isEnabled());
            QVERIFY(formMain->Timer_USB_read->isActive());
            // The automatic request stays quiet about a pedal that did not answer.
            ed.fx->dialogs.clear();
            formMain->doAutomaticRequest();
            QCOMPARE(ed.shown(), QStringList{});
            formMain->menuDisconnect->trigger();
        }
    }

    // The pedal's effect report and the upload's answer in one read (the
    // player turned to another effect while the upload was on its way): the
    // answer ends the upload, and the pedal holds what was uploaded.
    void reportAndUploadAnswerInOneRead()
    {
        PtyPedal pedal({"--effect", "18:1"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QVERIFY(MainUnit::Linked);
        QTRY_VERIFY(formMain->lblLive->isEnabled());
        QListWidgetItem* boost = formMain->lstEffects->findItems(QStringLiteral("Clean Boost"), Qt::MatchExactly).value(0);
        formMain->lstEffects->setCurrentItem(boost); // as a click on it does
        formMain->effetto_cliccato(boost);
        tell(pedal, "silent on"); // the pedal's own answer to the upload does not come
        formMain->btnUpload->click();
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
        QVERIFY(!formMain->lstEffects->isEnabled());
        // "12" and "Upload complete", sent together: one USB packet.
        tell(pedal, "raw 3132" + QByteArray("Upload complete").toHex());
        QTRY_COMPARE(formMain->lblStatus->text(), QStringLiteral("Upload complete"));
        QVERIFY(ed.fx->log().contains(QStringLiteral("Data(ASCII): 12Upload complete")));
        QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Clean Boost"));
        QCOMPARE(MainUnit::EffectNumber, 1u);
        QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Clean Boost"));
        QVERIFY(formMain->lstEffects->isEnabled());
        QVERIFY(formMain->btnRequest->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        QVERIFY(formMain->TimerAutoRequest->isActive());
        QCOMPARE(ed.shown(), QStringList{});
        formMain->menuDisconnect->trigger();
    }

    // The pedal goes while Link waits for its bootloader's first answer:
    // the link ends there, told once, and nothing of a linked pedal is left.
    void lostDuringTheBootloaderWait()
    {
        PtyPedal pedal({"--bootloader", "--silent"});
        QVERIFY(pedal.started());
        EditorFixture::Options options;
        options.realSleep = true;
        EditorFixture fx(options);
        formMain->show();
        formMain->menuFirmwareUpgradeMode->trigger(); // armed before the link
        QVERIFY(MainUnit::FirmwareUpgradeMode);
        // Unplugged, and the loss handled, inside the wait.
        QTimer::singleShot(300, formMain, [&pedal] {
            pedal.stop();
            QTRY_VERIFY(D2XXUnit::DeviceLost());
            QCoreApplication::processEvents();
        });
        ScannedEditor::scan(pedal);
        // The bridge's reader marks the loss before its notice reaches the
        // window, which may then come after the wait has ended.
        QTRY_COMPARE_WITH_TIMEOUT(fx.dialogs.messages(), QStringList{Disconnected}, 10000);
        QVERIFY(!MainUnit::FirmwareUpgradeMode);
        expectUnlinked();
        QVERIFY(!formMain->menuMIDI->menuAction()->isEnabled());
        QVERIFY(!formMain->menuMode->menuAction()->isEnabled());
        QVERIFY(!formMain->btnOpenEffect->isEnabled());
        QVERIFY(!fx.log().contains(QStringLiteral("firmware upgrade mode: False")));
        qunsetenv("ZELVO_EMULATED_BRIDGES");
    }

    // A pedal that floods the line with reports the editor cannot read: one
    // box says so, the rest go to the console, and once that box is closed
    // no other comes for a while, so that Unlink can be reached.
    void floodingPedalCostsOneBox()
    {
        PtyPedal pedal({"--effect", "18:1"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QVERIFY(MainUnit::Linked);
        QTRY_VERIFY(formMain->lblLive->isEnabled());
        formMain->TimerAutoRequest->stop();
        Dialogs::SetBackend(nullptr); // the real boxes, each with an event loop of its own
        // Every box that opens is counted; the first is closed after a second,
        // any later one at once.
        QPointer<QMessageBox> current;
        int boxes = 0;
        QElapsedTimer shownFor, sinceClosed;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (box != current) {
                current = box;
                ++boxes;
                shownFor.start();
            }
            if (boxes > 1 || shownFor.elapsed() > 1000) {
                box->reject();
                if (!sinceClosed.isValid()) sinceClosed.start();
            }
        });
        watcher.start(10);
        QTimer flood;
        QObject::connect(&flood, &QTimer::timeout, [&pedal] { pedal.command(QStringLiteral("raw 315A5A")); }); // "1ZZ"
        flood.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(sinceClosed.isValid(), 10000);
        QTest::qWait(2000); // the flood goes on
        flood.stop();
        watcher.stop();
        Dialogs::SetBackend(&ed.fx->dialogs);
        QCOMPARE(boxes, 1);
        const QStringList log = ed.fx->log();
        QVERIFY(std::any_of(log.begin(), log.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("Not shown while another message is open: '$ZZ"));
        }));
        QVERIFY(std::any_of(log.begin(), log.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("Not shown so soon after the last message: '$ZZ"));
        }));
        // Whatever the flood left queued is read, and the window takes clicks.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(formMain->lstEffects->isEnabled());
        QVERIFY(formMain->btnRequest->isEnabled());
        formMain->menuDisconnect->trigger();
        QVERIFY(!MainUnit::Linked);
    }

    // The player selects another effect on the pedal while "Assign
    // parameters?" is open (the poll reads it under the box): the Yes sends
    // nothing made for the earlier effect, and the user is told why.
    void yesAfterThePedalChangedItsEffect()
    {
        PtyPedal pedal({"--effect", "18:2"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QVERIFY(MainUnit::Linked);
        QTRY_VERIFY(formMain->lblLive->isEnabled());
        formMain->TimerAutoRequest->stop();
        pedal.heard();
        Dialogs::SetBackend(nullptr);
        bool turned = false;
        QStringList told;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (box->text() != QStringLiteral("Assign parameters?")) {
                told << box->text();
                box->accept();
            } else if (!std::exchange(turned, true)) {
                pedal.command(QStringLiteral("effect 2"));
            } else if (MainUnit::EffectOnPedalName == QStringLiteral("Warm Overdrive")) {
                box->button(QMessageBox::Yes)->click();
            }
        });
        answerer.start(20);
        formMain->btnAssign->click();
        answerer.stop();
        Dialogs::SetBackend(&ed.fx->dialogs);
        formMain->TimerAutoRequest->stop(); // the report's request is not this test's
        QCOMPARE(told, QStringList{QStringLiteral("The effect on the pedal changed to Warm Overdrive before you "
                                                  "answered, so nothing was sent to the pedal.")});
        QCOMPARE(pedal.heard(), QStringList{});
        formMain->menuDisconnect->trigger();
    }

    // The pedal answers "Upload Failed": it still holds Clean Boost, and the
    // panel shows Blues Drive, which was not uploaded. Nothing of Blues Drive
    // reaches the pedal: Request, Assign, Store, the configuration files and
    // the panel's controls cannot be used, and what the user tries on them
    // sends nothing.
    void uploadFailedLeavesTheOtherPanelInert()
    {
        PtyPedal pedal({"--effect", "1:4"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QTRY_VERIFY(formMain->lblLive->isEnabled());
        QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Clean Boost"));
        tell(pedal, "uploads fail");
        QListWidget* list = formMain->lstEffects;
        QListWidgetItem* blues = list->findItems(QStringLiteral("Blues Drive"), Qt::MatchExactly).value(0);
        QVERIFY(blues);
        list->scrollToItem(blues);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(blues).center());
        QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("Blues Drive"));
        QTest::mouseClick(formMain->btnUpload, Qt::LeftButton);
        QTRY_COMPARE(formMain->lblStatus->text(), QStringLiteral("Upload Failed"));
        // The request the answer schedules is not made for Blues Drive.
        QTRY_VERIFY_WITH_TIMEOUT(!formMain->TimerAutoRequest->isActive(), 10000);
        pedal.heard();

        for (QPushButton* b : {formMain->btnRequest, formMain->btnAssign, formMain->btnStoreSettingsOnPedal}) {
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QVERIFY(!formMain->menuSaveConfiguration->isEnabled());
        QVERIFY(!formMain->menuLoadConfiguration->isEnabled());
        QSlider* gain = FXParameters::PotControls[0];
        QVERIFY(gain && !gain->isEnabled());
        QTest::mouseClick(gain, Qt::LeftButton, {}, QPoint(gain->width() - 2, gain->height() / 2));
        QTest::keyClick(gain, Qt::Key_End);
        QTest::qWait(300); // anything a click would still send
        QCOMPARE(pedal.heard(), QStringList{});
        QVERIFY(pedal.command(QStringLiteral("status")).contains(QStringLiteral("effect=1 ")));
        QCOMPARE(ed.shown(), QStringList{});
        // The upload and the question for the pedal's effect stay offered.
        QVERIFY(formMain->btnUpload->isEnabled());
        QVERIFY(formMain->btnOpenEffect->isEnabled());
        formMain->menuDisconnect->trigger();
    }

    // The pedal goes away while an upload (to a bank) waits for its answer:
    // the editor is left as Unlink leaves it, and nothing that needs a pedal
    // can be used, the bank buttons and the mode and MIDI menus among them.
    void lostDuringTheUploadsWait()
    {
        PtyPedal pedal({"--effect", "1:4"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QTRY_VERIFY(formMain->lblLive->isEnabled());
        formMain->menuModeBank->trigger();
        QVERIFY(formMain->lblBankNum->isEnabled());
        formMain->lstGainClick();
        QListWidgetItem* boost = formMain->lstEffects->item(0);
        formMain->lstEffects->setCurrentItem(boost);
        formMain->effetto_cliccato(boost);
        tell(pedal, "silent on");
        QTest::mouseClick(formMain->btnUpload, Qt::LeftButton);
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));

        pedal.stop();
        QTRY_VERIFY(!D2XXUnit::DeviceOpen);
        QCOMPARE(ed.shown(), QStringList{Disconnected});
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload Status Unknown"));
        expectUnlinked();
        QVERIFY(!formMain->lblBankNum->isEnabled());
        QVERIFY(!formMain->rdbtnBank2->isEnabled());
        QVERIFY(!formMain->menuMode->menuAction()->isEnabled());
        QVERIFY(!formMain->menuMIDI->menuAction()->isEnabled());
        QVERIFY(!formMain->menuEraseSettings->isEnabled());
        QVERIFY(!formMain->lblLive->isEnabled());
        QVERIFY(!FXParameters::PotControls[0]->isEnabled());
    }

    // The pedal never answers an upload: the wait ends once the program's
    // time on the line, twice over, and the pedal's time to store it have
    // passed, with "Upload Status Unknown", and the commands come back.
    void unansweredUploadEnds()
    {
        PtyPedal pedal({"--effect", "18:1"});
        QVERIFY(pedal.started());
        ScannedEditor ed(pedal);
        QTRY_VERIFY(formMain->lblLive->isEnabled());
        formMain->TimerAutoRequest->stop();
        tell(pedal, "silent on");
        QTest::mouseClick(formMain->btnUpload, Qt::LeftButton);
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
        QVERIFY(!formMain->btnOpenEffect->isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(formMain->lblStatus->text(), QStringLiteral("Upload Status Unknown"), 60000);
        QVERIFY(!QGuiApplication::overrideCursor());
        for (QWidget* w : {static_cast<QWidget*>(formMain->btnUpload), static_cast<QWidget*>(formMain->btnOpenEffect),
                           static_cast<QWidget*>(formMain->lstEffects), static_cast<QWidget*>(formMain->lstCategory)})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        tell(pedal, "silent off");
        pedal.heard();
        QTest::mouseClick(formMain->btnOpenEffect, Qt::LeftButton);
        QCOMPARE(pedal.heard().value(0), QStringLiteral("0600"));
        QCOMPARE(ed.shown(), QStringList{});
        formMain->menuDisconnect->trigger();
    }

    // The pedal pulled out while the editor waits for its answer: the
    // disconnect message is all the user sees, whoever notices first.
    void unpluggedDuringAWait_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("Request Settings from Pedal") << "btnRequest";
        QTest::newRow("Get FX Stored on Pedal") << "btnOpenEffect";
    }
    void unpluggedDuringAWait()
    {
        QFETCH(QString, command);
        for (int run = 0; run < 3; ++run) {
            PtyPedal pedal({"--effect", "18:1"});
            QVERIFY(pedal.started());
            ScannedEditor ed(pedal);
            QVERIFY(MainUnit::Linked);
            tell(pedal, "late 2000");
            QTimer::singleShot(300 + 100 * run, formMain, [&pedal] { pedal.stop(); });
            formMain->findChild<QPushButton*>(command)->click();
            QTRY_VERIFY(!D2XXUnit::DeviceOpen);
            QTest::qWait(300);
            QCOMPARE(ed.shown(), QStringList{Disconnected});
            expectUnlinked();
        }
    }
};

QTEST_MAIN(TestLinkEdgesE2E)
#include "tst_linkedges_e2e.moc"
