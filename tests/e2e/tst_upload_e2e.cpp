// The upload road through the tty backend and the pty pedal emulator: an
// algorithm chosen in the lists is uploaded, the pedal's answer arrives through
// the 1 ms poll, the automatic request fills the panel; then the player selects
// an effect on the pedal and the editor follows it.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/ftd2xx/Backend.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"
#include "tests/support/ScannedEditor.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

class TestUploadE2E : public QObject {
    Q_OBJECT

private slots:
    void uploadReplacesThePedalsAlgorithm();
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
        QTRY_VERIFY_WITH_TIMEOUT(formMain->lblLive->isEnabled(), 15000);
        QVERIFY(!formMain->TimerAutoRequest->isActive());
        QVERIFY(FXParameters::AssignmentBoxes[0]->isEnabled());
        QVERIFY2(fx.dialogs.messages().isEmpty(), qPrintable(fx.dialogs.messages().join(" | ")));

        // The player selects catalogue line 42 on the pedal.
        formMain->read_file_from_stream(QStringLiteral("effect_list"));
        const QString line = MainUnit::EffectList.value(42);
        const QString other = line.mid(line.indexOf(':') + 1);
        pedal.command("effect 42");
        QTRY_COMPARE_WITH_TIMEOUT(MainUnit::SelectedEffectName, other, 15000);
        QVERIFY(MainUnit::EffectMatchesPedal);
        // Its version follows once the automatic request has asked the pedal.
        QCOMPARE(formFXParameters->windowTitle(), other);
        QTRY_VERIFY_WITH_TIMEOUT(formFXParameters->windowTitle().startsWith(other + " v"), 15000);
        QVERIFY(fx.log().contains("effect from list: " + other));
        EditorFixture::screenshot(formFXParameters, QStringLiteral("panel-after-pedal-selection"));
        QTRY_VERIFY_WITH_TIMEOUT(formMain->lstEffects->currentItem() &&
                                     formMain->lstEffects->currentItem()->text() == other, 3000);

        formMain->menuDisconnect->trigger();
        QVERIFY(pedal.stop());
    }
};

// The pedal holds Vintage Fuzz (0x12, version 2); Clean Boost is uploaded.
// From "Upload complete" on, the editor takes the pedal to hold Clean Boost:
// it asks its version, sizes the state request for its three parameters, its
// sliders send Clean Boost's addresses, and a saved configuration names it.
void TestUploadE2E::uploadReplacesThePedalsAlgorithm()
{
    PtyPedal pedal({"--effect", "18:2"});
    QVERIFY(pedal.started());
    ScannedEditor ed(pedal);
    EditorFixture& fx = *ed.fx;
    QVERIFY(MainUnit::Linked);
    QTRY_VERIFY_WITH_TIMEOUT(formMain->lblLive->isEnabled(), 15000);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));

    QListWidgetItem* clean = formMain->lstEffects->findItems(QStringLiteral("Clean Boost"), Qt::MatchExactly).value(0);
    QVERIFY(clean);
    QTest::mouseClick(formMain->lstEffects->viewport(), Qt::LeftButton, {},
                      formMain->lstEffects->visualItemRect(clean).center());
    pedal.heard();
    QTest::mouseClick(formMain->btnUpload, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(formMain->lblStatus->text(), QStringLiteral("Upload complete"), 10000);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Clean Boost"));
    QCOMPARE(MainUnit::EffectNumber, 1u);
    QTRY_COMPARE_WITH_TIMEOUT(formFXParameters->windowTitle(), QStringLiteral("Clean Boost v4"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(formMain->lblLive->isEnabled(), 15000);
    QStringList heard = pedal.heard();
    QCOMPARE(heard.size(), 4);
    QCOMPARE(heard[0], QStringLiteral("0D01"));
    QVERIFY(heard[1].startsWith(QStringLiteral("0006B0"))); // Clean Boost's program
    QCOMPARE(heard.mid(2), (QStringList{"0600", "0203"}));

    const QString program = QString::fromLatin1(Resources::Load(QStringLiteral("clean_boost")));
    FXParameters::PotControls[0]->setValue(512);
    QCOMPARE(pedal.heard(), QStringList{"01" + program.mid(6, 4) + "00400000"});

    const QString path = QDir(fx.documents()).filePath(QStringLiteral("boost.txt"));
    fx.dialogs.queuePath(path);
    formMain->menuSaveConfiguration->trigger();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("\xEF\xBB\xBF" "0001\r04\r03\r"));

    formMain->menuDisconnect->trigger();
}

QTEST_MAIN(TestUploadE2E)
#include "tst_upload_e2e.moc"
