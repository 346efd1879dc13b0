// The firmware road on the emulated pedal's terminal: a pedal running
// firmware 4 is put into its bootloader from the editor, upgraded to
// Firmware_5 and started again, paced at the line rate.
#include "editor/main.h"
#include "link/D2XXUnit.h"
#include "link/ftd2xx/Backend.h"
#include "maintenance/FirmwareUpgrade.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// An editor whose sleeps pass in real time, after "Scan and Link" to the
// pedal on its terminal.
std::unique_ptr<EditorFixture> scanAndLink(const PtyPedal& pedal)
{
    EditorFixture::Options options;
    options.realSleep = true;
    auto fx = std::make_unique<EditorFixture>(options);
    qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
    ftd2xx::InstallBackend(nullptr);
    formMain->menuScan->trigger();
    return fx;
}

} // namespace

class TestFirmwareE2E : public QObject {
    Q_OBJECT
private slots:
    void firmware4UpgradedToFirmware5();
    void upgradeModeAfterAReport();
    void closingTheEditorInUpgradeMode();
    void unpluggedDuringTheUpgradeSaysLinkAgain();
    void unpluggedWhileTheFirmwareWindowWaits_data();
    void unpluggedWhileTheFirmwareWindowWaits();
};

void TestFirmwareE2E::firmware4UpgradedToFirmware5()
{
    QTemporaryDir dir;
    const QString flashPath = dir.filePath(QStringLiteral("flash.bin"));
    PtyPedal pedal({"--firmware", "4", "--pace", "--latency-ms", "2", "--flash-out", flashPath});
    QVERIFY(pedal.started());

    {
        const auto linked = scanAndLink(pedal);
        EditorFixture& fx = *linked;
        QVERIFY(MainUnit::Linked);
        QCOMPARE(MainUnit::FirmwareVersion, 4u);
        QVERIFY(fx.dialogs.messages().contains(QStringLiteral("A firmware upgrade is required. Upgrade to Firmware 5")));
        fx.dialogs.clear();

        formMain->menuFirmwareUpgradeMode->trigger();
        QCOMPARE(fx.dialogs.messages(),
                 QStringList{"Connection to bootloader succeeded. Release B2(SAVE) button and click OK."});
        QVERIFY(formFirmwareUpgrade->isVisible());
        QCOMPARE(pedal.command("status").left(15), QStringLiteral("mode=bootloader"));

        formFirmwareUpgrade->btnUpgradeFirmware->click();
        QCOMPARE(fx.dialogs.messages().last(), QStringLiteral("Firmware Upgrade Complete, device will now restart"));
        QVERIFY(!formFirmwareUpgrade->isVisible());
        QVERIFY(!MainUnit::FirmwareUpgradeMode);

        // The next link reports the new firmware.
        formMain->menuDisconnect->trigger();
        QVERIFY(!MainUnit::Linked);
        fx.dialogs.clear();
        formMain->menuScan->trigger();
        QVERIFY(MainUnit::Linked);
        QCOMPARE(MainUnit::FirmwareVersion, 5u);
        QVERIFY(!fx.dialogs.messages().contains(QStringLiteral("A firmware upgrade is required. Upgrade to Firmware 5")));
        formMain->menuDisconnect->trigger();
    }
    ftd2xx::InstallBackend(nullptr);
    qunsetenv("ZELVO_EMULATED_BRIDGES");
    QCOMPARE(pedal.command("status"), QStringLiteral("mode=application firmware=5 effect=-1 version=1 bypass=off live=off"));
    QVERIFY(pedal.stop());

    QFile f(flashPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray flash = f.readAll();
    const QByteArray img = Resources::Load(QStringLiteral("Firmware_5"));
    QByteArray expected(128 * 1024, '\xFF');
    expected.replace(0, img.size(), img);
    expected.replace(0x1FC00, 8, QByteArray("\0\0\0\0\0\0\0\x05", 8));
    QCOMPARE(flash.size(), expected.size());
    QVERIFY(flash == expected);
}

// The main window closed while the firmware window is open: the bootloader
// is left with Go, as closing the firmware window leaves it, and hears no
// message of the pedal's application; the pedal runs its firmware again and
// the port is released.
// The player chooses another effect on the pedal while "Upgrade Mode" asks to
// hold B2: the report is read before the Yes acts, so it is not taken for
// the bootloader's answer. Nothing restarts the pedal: it stays in its
// application, out of the bypass the command put it in, and the user is told.
void TestFirmwareE2E::upgradeModeAfterAReport()
{
    PtyPedal pedal({"--effect", "18:1"});
    QVERIFY(pedal.started());
    const auto linked = scanAndLink(pedal);
    EditorFixture& fx = *linked;
    QVERIFY(MainUnit::Linked);
    QTRY_VERIFY(formMain->lblLive->isEnabled());
    formMain->TimerAutoRequest->stop();
    pedal.command(QStringLiteral("heard"));
    fx.dialogs.onQuestion = [&pedal](const QString&) {
        pedal.command(QStringLiteral("effect 2"));
        pedal.command(QStringLiteral("status"));
        // The report is on the editor's side of the line before the Yes.
        QDeadlineTimer deadline(10000);
        while ((D2XXUnit::GetFTQueueStatus(), D2XXUnit::RxQueueBytes == 0) && !deadline.hasExpired())
            QThread::msleep(5);
    };

    formMain->menuFirmwareUpgradeMode->trigger();

    QCOMPARE(fx.dialogs.messages(), QStringList{"The effect on the pedal changed to Warm Overdrive before you answered, "
                                                "so the pedal was not restarted into its bootloader."});
    QVERIFY(pedal.command(QStringLiteral("status")).startsWith(QStringLiteral("mode=application")));
    QCOMPARE(pedal.command(QStringLiteral("heard")), QStringLiteral("heard 0D01 0D00"));
    QVERIFY(!MainUnit::FirmwareUpgradeMode);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Warm Overdrive"));
    QVERIFY(formMain->Timer_USB_read->isActive());
    formMain->menuDisconnect->trigger();
}

void TestFirmwareE2E::closingTheEditorInUpgradeMode()
{
    PtyPedal pedal({"--effect", "18:2", "--pace"});
    QVERIFY(pedal.started());
    const auto linked = scanAndLink(pedal);
    EditorFixture& fx = *linked;
    qunsetenv("ZELVO_EMULATED_BRIDGES");
    QVERIFY(MainUnit::Linked);
    formMain->show();
    formMain->menuFirmwareUpgradeMode->trigger();
    QVERIFY(formFirmwareUpgrade->isVisible());
    QCOMPARE(pedal.command("status").left(15), QStringLiteral("mode=bootloader"));
    pedal.heard();
    fx.dialogs.clear();

    QVERIFY(formMain->close());
    QVERIFY(!D2XXUnit::DeviceOpen);
    QCOMPARE(fx.dialogs.messages(), QStringList{});
    QVERIFY(!fx.log().join('\n').contains(QStringLiteral("NOT ACK")));
    QCOMPARE(pedal.command("status"), QStringLiteral("mode=application firmware=5 effect=18 version=2 bypass=off live=off"));
    QCOMPARE(pedal.heard(), QStringList{});
    ftd2xx::InstallBackend(nullptr);
}

// The cable pulled while the image is being written: no retry or Go goes to
// the dead handle; the editor unlinks and says, once, to link again.
void TestFirmwareE2E::unpluggedDuringTheUpgradeSaysLinkAgain()
{
    PtyPedal pedal({"--firmware", "4", "--pace"});
    QVERIFY(pedal.started());
    const auto linked = scanAndLink(pedal);
    EditorFixture& fx = *linked;
    qunsetenv("ZELVO_EMULATED_BRIDGES");
    QVERIFY(MainUnit::Linked);
    formMain->menuFirmwareUpgradeMode->trigger();
    QVERIFY(formFirmwareUpgrade->isVisible());
    fx.dialogs.clear();

    QTimer::singleShot(1500, [&pedal] { pedal.stop(); });
    formFirmwareUpgrade->btnUpgradeFirmware->click();
    const QStringList shown = fx.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].endsWith(QStringLiteral("The pedal was disconnected: connect it again, choose Scan and Link "
                                              "and start the upgrade again.")),
             qPrintable(shown[0]));
    QVERIFY(!formFirmwareUpgrade->isVisible());
    QVERIFY(!MainUnit::FirmwareUpgradeMode);
    QVERIFY(!MainUnit::Linked);
    QVERIFY(formMain->menuScan->isEnabled());
    QTest::qWait(200); // the bridge's own notice comes after and says nothing more
    QCOMPARE(fx.dialogs.messages().size(), 1);
    ftd2xx::InstallBackend(nullptr);
}

// The pedal pulled out while no conversation runs, but the firmware road is
// not over: while "Firmware Upgrade Complete" is still on the screen, or in
// upgrade mode before the upgrade is started. The loss is acted on once the
// box is closed: one message, the window closed, unlinked, ready to link again.
void TestFirmwareE2E::unpluggedWhileTheFirmwareWindowWaits_data()
{
    QTest::addColumn<bool>("upgrade");
    QTest::newRow("complete box open") << true;
    QTest::newRow("upgrade mode, idle") << false;
}

void TestFirmwareE2E::unpluggedWhileTheFirmwareWindowWaits()
{
    QFETCH(bool, upgrade);
    const QString complete = QStringLiteral("Firmware Upgrade Complete, device will now restart");
    const QString disconnected = QStringLiteral("The pedal was disconnected. Connect it again and choose Scan and Link.");
    auto pedal = std::make_unique<PtyPedal>(QStringList{"--firmware", "5"});
    QVERIFY(pedal->started());
    const auto linked = scanAndLink(*pedal);
    EditorFixture& fx = *linked;
    QVERIFY(MainUnit::Linked);
    formMain->menuFirmwareUpgradeMode->trigger();
    QVERIFY(formFirmwareUpgrade->isVisible());
    fx.dialogs.clear();

    if (upgrade) {
        fx.dialogs.onMessage = [&](const QString& text) {
            if (text != complete) return;
            QVERIFY(pedal->stop());
            // The bridge's report arrives while the box is still open.
            QTest::qWait(300);
        };
        formFirmwareUpgrade->btnUpgradeFirmware->click();
        fx.dialogs.onMessage = nullptr;
    } else {
        QVERIFY(pedal->stop());
    }
    QTRY_VERIFY(!D2XXUnit::DeviceOpen);
    QTest::qWait(300);
    const QStringList expected = upgrade ? QStringList{complete, disconnected} : QStringList{disconnected};
    QCOMPARE(fx.dialogs.messages(), expected);
    QVERIFY(!formFirmwareUpgrade->isVisible());
    QVERIFY(!MainUnit::FirmwareUpgradeMode);
    QVERIFY(!formMain->menuFirmwareUpgradeMode->isChecked());
    QVERIFY(!formMain->menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(!MainUnit::Linked);
    QVERIFY(!formMain->lblDeviceName->text().contains(QStringLiteral(" linked")));
    QVERIFY(formMain->menuScan->isEnabled());

    // Plugged in again: Scan and Link talks to the application at 8N1.
    pedal = std::make_unique<PtyPedal>(QStringList{"--firmware", "5", "--effect", "18:1"});
    QVERIFY(pedal->started());
    qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal->path()).toUtf8());
    ftd2xx::InstallBackend(nullptr);
    fx.dialogs.clear();
    formMain->menuScan->trigger();
    qunsetenv("ZELVO_EMULATED_BRIDGES");
    QVERIFY(MainUnit::Linked);
    QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
    QCOMPARE(fx.dialogs.messages(), QStringList{});
    formMain->menuDisconnect->trigger();
    ftd2xx::InstallBackend(nullptr);
}

QTEST_MAIN(TestFirmwareE2E)
#include "tst_firmware_e2e.moc"
