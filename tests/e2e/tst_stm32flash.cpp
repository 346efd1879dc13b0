// The emulated bootloader against an independent AN3155 host: stm32flash
// writes an image through the emulator's terminal, verifies it and starts it.
#include "tests/support/PtyPedal.h"
#include "tests/support/SetUpTool.h"

#include <QtTest>

#include <QRandomGenerator>
#include <QStandardPaths>

#include <unistd.h>

class TestStm32flash : public QObject {
    Q_OBJECT

private slots:
    void writeVerifyAndGo_data()
    {
        QTest::addColumn<QStringList>("emulatorOptions");
        QTest::newRow("at once") << QStringList{};
        // Paced at the line rate with a USB latency: stm32flash's own time-outs
        // (500 ms an answer, 1 s a block) must still be met.
        QTest::newRow("paced") << QStringList{"--pace", "--latency-ms", "2"};
    }
    void writeVerifyAndGo()
    {
        QFETCH(QStringList, emulatorOptions);
        QString problem;
        const QString stm32flash = SetUpTool(QStringLiteral("stm32flash"), problem);
        SETUP_OR_FAIL(problem);

        QTemporaryDir dir;
        QByteArray image(40 * 1024, '\0');
        QRandomGenerator rng(1234);
        for (char& c : image)
            c = char(rng.bounded(256));
        QString imagePath = dir.filePath("image.bin");
        QString flashPath = dir.filePath("flash.bin");
        {
            QFile f(imagePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(image);
        }

        PtyPedal pedal(QStringList{"--bootloader", "--firmware", "4", "--flash-out", flashPath} + emulatorOptions);
        QVERIFY(pedal.started());

        QProcess host;
        // In a session of its own, as the emulator is (see PtyPedal): its
        // share of the processor does not shrink with the tests beside it.
        host.setChildProcessModifier([] { ::setsid(); });
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(stm32flash, {"-b", "115200", "-m", "8n1", "-w", imagePath, "-v", "-g", "0x08000000", pedal.path()});
        QVERIFY(host.waitForFinished(120000));
        QByteArray output = host.readAll();
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0, output.right(2000).constData());
        QVERIFY2(output.contains("0x0410"), output.left(1000).constData());

        // Go started the new image; it carries no version record (the pages it
        // covers were erased, the record's page was not, so the old one stays).
        QCOMPARE(pedal.command("status"), QString("mode=application firmware=4 effect=-1 version=1 bypass=off live=off"));
        QVERIFY(pedal.stop());

        QFile f(flashPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray flash = f.readAll();
        QCOMPARE(flash.size(), 128 * 1024);
        QVERIFY(flash.left(image.size()) == image);
        QCOMPARE(flash.mid(image.size(), 1024), QByteArray(1024, '\xFF'));
    }
};

QTEST_GUILESS_MAIN(TestStm32flash)
#include "tst_stm32flash.moc"
