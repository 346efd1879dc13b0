// The upload road through the tty backend and the pty pedal emulator: an
// algorithm chosen in the lists is uploaded, the pedal's answer arrives through
// the 1 ms poll, the automatic request fills the panel; then the player selects
// an effect on the pedal and the editor follows it.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/ftd2xx/Backend.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

class TestUploadE2E : public QObject {
    Q_OBJECT

private slots:
    void uploadThenFollowThePedal()
    {
        PtyPedal pedal({"--pace", "--latency-ms", "2", "--latency-timer-ms", "16"});
        QVERIFY(pedal.started());
        EditorFixture::Options o;
        o.createForms = false;
        o.realSleep = true; // the pauses give the pedal its time, as in the program
        EditorFixture fx(o);
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr);
        CreateForms();
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        formMain->show();
        formMain->menuScan->trigger();
        QVERIFY(MainUnit::Linked);
        QVERIFY(formMain->Timer_USB_read->isActive());
        fx.dialogs.clear(); // the pedal holds no algorithm yet, and says so

        // Choose the first algorithm of "Gain".
        formMain->EnableEditorObjects(true);
        QListWidgetItem* gain = formMain->lstCategory->item(0);
        QTest::mouseClick(formMain->lstCategory->viewport(), Qt::LeftButton, {},
                          formMain->lstCategory->visualItemRect(gain).center());
        QVERIFY(formMain->lstEffects->count() > 0);
        QListWidgetItem* effect = formMain->lstEffects->item(0);
        const QString name = effect->text();
        QTest::mouseClick(formMain->lstEffects->viewport(), Qt::LeftButton, {},
                          formMain->lstEffects->visualItemRect(effect).center());
        QCOMPARE(MainUnit::SelectedEffectName, name);

        QTest::mouseClick(formMain->btnUpload, Qt::LeftButton);
        QCOMPARE(fx.dialogs.questions().last(), QStringLiteral("Upload the selected effect?"));
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
        QTRY_COMPARE_WITH_TIMEOUT(formMain->lblStatus->text(), QStringLiteral("Upload complete"), 10000);
        QVERIFY(formMain->btnUpload->isEnabled());
        QVERIFY(formMain->TimerAutoRequest->isActive());
        EditorFixture::screenshot(formMain, QStringLiteral("upload-complete"));
        QVERIFY(pedal.command("status").contains("mode=application"));

        // Two seconds later the automatic request brings the pedal's values
        // into the panel and enables it.
        QVERIFY(formFXParameters->isVisible());
        QVERIFY(!formMain->lblLive->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(formMain->lblLive->isEnabled(), 5000);
        QVERIFY(!formMain->TimerAutoRequest->isActive());
        QVERIFY(FXParameters::AssignmentBoxes[0]->isEnabled());
        QVERIFY2(fx.dialogs.messages().isEmpty(), qPrintable(fx.dialogs.messages().join(" | ")));

        // The player selects catalogue line 42 on the pedal.
        formMain->read_file_from_stream(QStringLiteral("effect_list"));
        const QString line = MainUnit::EffectList.value(42);
        const QString other = line.mid(line.indexOf(':') + 1);
        pedal.command("effect 42");
        QTRY_COMPARE_WITH_TIMEOUT(MainUnit::SelectedEffectName, other, 3000);
        QVERIFY(MainUnit::EffectMatchesPedal);
        QVERIFY(formFXParameters->windowTitle().startsWith(other + " v"));
        QVERIFY(fx.log().contains("effect from list: " + other));
        EditorFixture::screenshot(formFXParameters, QStringLiteral("panel-after-pedal-selection"));
        QTRY_VERIFY_WITH_TIMEOUT(formMain->lstEffects->currentItem() &&
                                     formMain->lstEffects->currentItem()->text() == other, 3000);

        formMain->menuDisconnect->trigger();
        QVERIFY(pedal.stop());
    }
};

QTEST_MAIN(TestUploadE2E)
#include "tst_upload_e2e.moc"
