// The firmware road on the emulated pedal's terminal: a pedal running
// firmware 4 is put into its bootloader from the editor, upgraded to
// Firmware_5 and started again, paced at the line rate.
#include "editor/main.h"
#include "link/ftd2xx/Backend.h"
#include "maintenance/FirmwareUpgrade.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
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
    void unpluggedDuringTheUpgradeSaysLinkAgain();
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
    QCOMPARE(pedal.command("status"), QStringLiteral("mode=application firmware=5 effect=-1 version=1"));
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

QTEST_MAIN(TestFirmwareE2E)
#include "tst_firmware_e2e.moc"
