// The demo's road: the editor's "Scan and Link" finds the emulated bridge on
// the pseudo-terminal through the tty backend, links it and unlinks it.
#include "editor/main.h"
#include "link/D2XXUnit.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTimer>

class TestScanLink : public QObject {
    Q_OBJECT

private slots:
    void scanLinkAndUnlinkThroughThePty()
    {
        PtyPedal pedal({"--effect", "18:2", "--pace", "--latency-ms", "2"});
        QVERIFY(pedal.started());
        EditorFixture::Options o;
        o.createForms = false;
        // The paced pty delivers answers at the line's rate: the reads' pauses
        // must really pass for an answer to arrive whole.
        o.realSleep = true;
        EditorFixture fx(o);
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr); // the real tty backend, as the program uses it
        CreateForms();
        qunsetenv("ZELVO_EMULATED_BRIDGES");

        QCOMPARE(formMain->lblDeviceName->text(), QString("Zelvo"));
        formMain->menuScan->trigger();
        QCOMPARE(formMain->lblDeviceName->text(), QString("FT230X Basic UART linked"));
        QVERIFY(MainUnit::Linked);
        QVERIFY(fx.log().contains("FT_Device_String: ZLV00001"));

        // The line works: the pedal answers what the editor writes (the poll
        // is stopped so that it does not take the answer).
        formMain->Timer_USB_read->stop();
        D2XXUnit::OutputBuffer[0] = 0x06;
        D2XXUnit::OutputBuffer[1] = 0x00;
        QCOMPARE(D2XXUnit::WriteFTDevice(2), 2u);
        QTRY_COMPARE(D2XXUnit::GetFTQueueStatus() == 0 ? D2XXUnit::RxQueueBytes : 0u, 13u);
        QCOMPARE(D2XXUnit::ReadFTDevice(), 13u);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(D2XXUnit::InputBuffer), 13), QByteArray("1\r\n18\r\n2\r\n5\r\n"));

        formMain->menuDisconnect->trigger();
        QVERIFY(!MainUnit::Linked);
        QCOMPARE(formMain->lblDeviceName->text(), QString("FT230X Basic UART"));
        QCOMPARE(ftd2xx::OpenHandleCount(), std::size_t(0));
        QVERIFY(pedal.stop());
    }
};

QTEST_MAIN(TestScanLink)
#include "tst_scanlink.moc"
