// The tty backend against the emulator on a pseudo-terminal: listed from
// ZELVO_EMULATED_BRIDGES, opened by serial number, written, queried, read and
// purged; the same code reached through a sysfs entry, as a real ttyUSB is; and
// its receive buffer, which keeps whatever the pedal sends while nobody reads.
#include "link/ftd2xx/TtyBackend.h"
#include "link/ftd2xx/ftd2xx.h"
#include "tests/support/PtyPedal.h"
#include "tools/pedal-emulator/PedalModel.h"

#include <QtTest>

#include <QDir>

#include <atomic>
#include <cstring>

namespace {

// Bytes the pedal sends as one burst, each telling its place.
QByteArray burst(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 256) & 0xFF);
    return b;
}

void send(PtyPedal& pedal, const QByteArray& bytes)
{
    pedal.command("raw " + QString::fromLatin1(bytes.toHex()));
}

int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A backend with the emulator as its only bridge.
std::shared_ptr<ftd2xx::TtyBackend> emulatedOnly(const PtyPedal& pedal)
{
    return std::make_shared<ftd2xx::TtyBackend>("/nonexistent", "/dev",
                                                std::vector<ftd2xx::EmulatedBridge>{{"ZLV00001", pedal.path().toStdString()}});
}

// Waits until `want` bytes are queued (or the deadline passes); the answer
// comes from another process, so real time has to pass. Querying the queue
// reads nothing: what arrives meanwhile stays in the bridge's buffer.
DWORD waitQueued(FT_HANDLE h, DWORD want, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    DWORD n = 0;
    while (!deadline.hasExpired()) {
        if (FT_GetQueueStatus(h, &n) != FT_OK)
            return DWORD(-1);
        if (n >= want)
            break;
        QThread::msleep(2);
    }
    return n;
}

QByteArray readAll(FT_HANDLE h)
{
    DWORD n = 0;
    FT_GetQueueStatus(h, &n);
    QByteArray buf(int(n), '\0');
    DWORD got = 0;
    if (FT_Read(h, buf.data(), n, &got) != FT_OK)
        return "read failed";
    buf.truncate(int(got));
    return buf;
}

FT_HANDLE openLinked(const char* serial)
{
    FT_HANDLE h = nullptr;
    if (FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &h) != FT_OK)
        return nullptr;
    FT_SetBaudRate(h, 115200);
    FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    return h;
}

} // namespace

class TestTtyBridge : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        ftd2xx::InstallBackend(nullptr);
    }

    void emulatedBridgeRoundTrip()
    {
        PtyPedal pedal({"--effect", "18:2", "--firmware", "5"});
        QVERIFY2(pedal.started(), qPrintable(PtyPedal::program()));
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr); // the default backend reads the variable afresh

        DWORD count = 0;
        QCOMPARE(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QVERIFY(count >= 1);
        char text[FT_LIST_TEXT_SIZE];
        DWORD last = count - 1; // emulated bridges come after any real one
        QCOMPARE(FT_ListDevices(reinterpret_cast<PVOID>(std::uintptr_t(last)), text,
                                FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER), FT_OK);
        QCOMPARE(QByteArray(text), QByteArray("ZLV00001"));
        QCOMPARE(FT_ListDevices(reinterpret_cast<PVOID>(std::uintptr_t(last)), text,
                                FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION), FT_OK);
        QCOMPARE(QByteArray(text), QByteArray("FT230X Basic UART"));

        FT_HANDLE h = openLinked("ZLV00001");
        QVERIFY(h);
        // Even parity is accepted although the pty drops it.
        QCOMPARE(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_EVEN), FT_OK);
        QCOMPARE(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
        QCOMPARE(FT_SetBaudRate(h, 12345), FT_INVALID_BAUD_RATE);

        // Nothing queued: a read returns at once with nothing.
        char buf[16];
        DWORD got = 99;
        QCOMPARE(FT_Read(h, buf, sizeof buf, &got), FT_OK);
        QCOMPARE(got, DWORD(0));

        uint8_t info[] = {0x06, 0x00};
        DWORD written = 0;
        QCOMPARE(FT_Write(h, info, 2, &written), FT_OK);
        QCOMPARE(written, DWORD(2));
        const QByteArray answer("1\r\n18\r\n2\r\n5\r\n");
        QCOMPARE(waitQueued(h, DWORD(answer.size())), DWORD(answer.size()));
        QCOMPARE(readAll(h), answer);

        // A value list, purged unread once it has all come (as long as the
        // same pedal's answer is).
        uint8_t request[] = {0x02, 0x03};
        FT_Write(h, request, 2, &written);
        pedal::PedalModel same({5, 18, 2});
        same.receive(request, 2);
        const DWORD valueList = DWORD(same.take().size());
        QCOMPARE(waitQueued(h, valueList), valueList);
        QCOMPARE(FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
        QCOMPARE(waitQueued(h, 1, 100), DWORD(0));

        // Unsolicited reports reach the host.
        pedal.command("bank 2");
        QCOMPARE(waitQueued(h, 2), DWORD(2));
        QCOMPARE(readAll(h), QByteArray("02"));
        pedal.command("control 0 1 512");
        QCOMPARE(waitQueued(h, 5), DWORD(5));
        QCOMPARE(readAll(h), QByteArray::fromHex("AA00010200"));

        // A whole program in one write reaches the pedal.
        QByteArray program(1216, '\x5A');
        program[0] = 0;
        program[1] = char(1216 >> 8);
        program[2] = char(1216 & 0xFF);
        program[125] = 7;
        program[126] = 0x2A;
        QCOMPARE(FT_Write(h, program.data(), DWORD(program.size()), &written), FT_OK);
        QCOMPARE(written, DWORD(program.size()));
        QCOMPARE(waitQueued(h, 15), DWORD(15));
        QCOMPARE(readAll(h), QByteArray("Upload complete"));
        QCOMPARE(pedal.command("status"), QString("mode=application firmware=5 effect=42 version=7 bypass=off live=off"));

        // The emulator goes away: the queue query fails, so waiting reads end.
        QVERIFY(pedal.stop());
        QCOMPARE(waitQueued(h, 1, 10000), DWORD(-1));
        QCOMPARE(FT_Close(h), FT_OK);
    }

    // The bridge keeps what arrives while the caller sleeps, as the bridge
    // maker's library does: a tty alone holds about 4 KiB.
    void burstArrivesWhileTheCallerSleeps()
    {
        PtyPedal pedal({"--pace"});
        QVERIFY(pedal.started());
        ftd2xx::InstallBackend(emulatedOnly(pedal));
        FT_HANDLE h = openLinked("ZLV00001");
        QVERIFY(h);
        // 1.42 s on the line: the caller reads nothing until it has all come.
        const QByteArray dump = burst(16385);
        send(pedal, dump);
        QCOMPARE(waitQueued(h, DWORD(dump.size()), 30000), DWORD(dump.size()));
        QCOMPARE(readAll(h), dump);

        // A receive purge drops what is buffered; the line goes on working.
        // All of it, more than a tty holds, waits in the bridge's buffer.
        send(pedal, burst(6000));
        DWORD queued = waitQueued(h, 6000, 30000);
        QCOMPARE(queued, DWORD(6000));
        QCOMPARE(FT_Purge(h, FT_PURGE_RX), FT_OK);
        QCOMPARE(FT_GetQueueStatus(h, &queued), FT_OK);
        QCOMPARE(queued, DWORD(0));
        pedal.command("bank 2");
        QCOMPARE(waitQueued(h, 2), DWORD(2));
        QCOMPARE(readAll(h), QByteArray("02"));
        QCOMPARE(FT_Close(h), FT_OK);
    }

    // Closing while bytes stream in neither hangs nor leaves the reader behind;
    // a bridge that goes away under an open handle is told once and fails
    // every later call quietly.
    void closeAndVanishUnderAnOpenHandle()
    {
        PtyPedal pedal({"--pace"});
        QVERIFY(pedal.started());
        ftd2xx::InstallBackend(emulatedOnly(pedal));
        const int threadsBefore = threadCount();

        FT_HANDLE h = openLinked("ZLV00001");
        QVERIFY(h);
        QCOMPARE(threadCount(), threadsBefore + 1);
        send(pedal, burst(16385));
        QThread::msleep(300);
        QCOMPARE(FT_Close(h), FT_OK);
        QCOMPARE(threadCount(), threadsBefore);

        PtyPedal second;
        QVERIFY(second.started());
        ftd2xx::InstallBackend(emulatedOnly(second));
        h = openLinked("ZLV00001");
        QVERIFY(h);
        std::atomic<int> gone{0}, arrivals{0};
        QCOMPARE(FT_SetEventCallback(h, FT_EVENT_RXCHAR | FT_EVENT_DEVICE_GONE, [&](DWORD e) {
                     if (e & FT_EVENT_DEVICE_GONE) ++gone;
                     if (e & FT_EVENT_RXCHAR) ++arrivals;
                 }), FT_OK);
        second.command("bank 1");
        QTRY_VERIFY(arrivals.load() > 0);
        QCOMPARE(readAll(h), QByteArray("01"));
        QVERIFY(second.stop());
        QTRY_COMPARE(gone.load(), 1);
        QThread::msleep(100);
        QCOMPARE(gone.load(), 1);
        DWORD queued = 0;
        QCOMPARE(FT_GetQueueStatus(h, &queued), FT_IO_ERROR);
        char buf[8];
        DWORD got = 0;
        QCOMPARE(FT_Read(h, buf, sizeof buf, &got), FT_IO_ERROR);
        QCOMPARE(FT_Close(h), FT_OK);
        QCOMPARE(threadCount(), threadsBefore);
    }

    // The caller that finds the device gone hears it before its call returns,
    // even while the reader thread is busy: a failure it sees can always be
    // told from an ordinary one.
    void goneIsToldBeforeTheFailingCallReturns_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("queue status") << false;
        QTest::newRow("write") << true;
    }
    void goneIsToldBeforeTheFailingCallReturns()
    {
        QFETCH(bool, write);
        PtyPedal pedal;
        QVERIFY(pedal.started());
        ftd2xx::InstallBackend(emulatedOnly(pedal));
        FT_HANDLE h = openLinked("ZLV00001");
        QVERIFY(h);
        std::atomic<int> gone{0}, arrivals{0};
        // The reader is held up in its report of the first arrival.
        QCOMPARE(FT_SetEventCallback(h, FT_EVENT_RXCHAR | FT_EVENT_DEVICE_GONE, [&](DWORD e) {
                     if (e & FT_EVENT_DEVICE_GONE) ++gone;
                     if ((e & FT_EVENT_RXCHAR) && arrivals++ == 0) QThread::msleep(1500);
                 }), FT_OK);
        pedal.command("bank 1");
        QTRY_VERIFY(arrivals.load() > 0);
        QCOMPARE(readAll(h), QByteArray("01"));
        QVERIFY(pedal.stop());
        FT_STATUS status = FT_OK;
        QDeadlineTimer deadline(10000);
        while (status == FT_OK && !deadline.hasExpired()) {
            DWORD n = 0;
            char byte = 0x02;
            status = write ? FT_Write(h, &byte, 1, &n) : FT_GetQueueStatus(h, &n);
            if (status == FT_OK) QThread::msleep(1);
        }
        QCOMPARE(status, FT_IO_ERROR);
        QCOMPARE(gone.load(), 1);
        QThread::msleep(1600);
        QCOMPARE(gone.load(), 1); // and once only
        QCOMPARE(FT_Close(h), FT_OK);
    }

    // One program at a time, as the bridge library opens a device: a second
    // open fails while the first keeps working, and succeeds once it closes.
    void secondOpenOfAnOpenBridgeFails()
    {
        PtyPedal pedal;
        QVERIFY(pedal.started());
        ftd2xx::InstallBackend(emulatedOnly(pedal));
        FT_HANDLE first = openLinked("ZLV00001");
        QVERIFY(first);
        FT_HANDLE second = nullptr;
        QCOMPARE(FT_OpenEx(const_cast<char*>("ZLV00001"), FT_OPEN_BY_SERIAL_NUMBER, &second), FT_DEVICE_NOT_OPENED);
        QVERIFY(!second);
        // A second backend, as a second editor has its own.
        ftd2xx::TtyBackend other("/nonexistent", "/dev", {{"ZLV00001", pedal.path().toStdString()}});
        std::unique_ptr<ftd2xx::Port> port;
        QCOMPARE(other.open("ZLV00001", port), FT_DEVICE_NOT_OPENED);
        QVERIFY(!port);

        pedal.command("bank 1");
        QCOMPARE(waitQueued(first, 2), DWORD(2));
        QCOMPARE(readAll(first), QByteArray("01"));
        QCOMPARE(FT_Close(first), FT_OK);
        QCOMPARE(other.open("ZLV00001", port), FT_OK);
        QVERIFY(port);
        port->close();
    }

    // A buffer that fills drops what comes after and says so, once.
    void fullBufferIsReportedOnce()
    {
        PtyPedal pedal;
        QVERIFY(pedal.started());
        auto backend = emulatedOnly(pedal);
        backend->setReceiveBufferLimit(4096);
        ftd2xx::InstallBackend(backend);
        FT_HANDLE h = openLinked("ZLV00001");
        QVERIFY(h);
        std::atomic<int> overflows{0};
        FT_SetEventCallback(h, FT_EVENT_RX_OVERFLOW, [&](DWORD e) {
            if (e & FT_EVENT_RX_OVERFLOW) ++overflows;
        });
        const QByteArray first = burst(10000);
        send(pedal, first);
        QTRY_COMPARE(overflows.load(), 1);
        send(pedal, burst(3000));
        QThread::msleep(200);
        QCOMPARE(overflows.load(), 1);
        QCOMPARE(readAll(h), first.left(4096));
        QCOMPARE(FT_Close(h), FT_OK);
    }

    // The real-hardware road: a ttyUSB entry in sysfs with vendor 0403, its
    // device node here a link to the emulator's terminal.
    void sysfsBridgeRoundTrip()
    {
        PtyPedal pedal({"--effect", "3:1"});
        QVERIFY(pedal.started());
        QTemporaryDir dir;
        QDir root(dir.path());
        QString port = "sys/devices/usb1/1-1/1-1:1.0/ttyUSB0";
        QVERIFY(root.mkpath(port) && root.mkpath("sys/class/tty/ttyUSB0") && root.mkpath("dev"));
        for (auto [file, text] : {std::pair{"idVendor", "0403"}, {"serial", "DK0ABCDE"}, {"product", "FT230X Basic UART"}}) {
            QFile f(root.filePath(QString("sys/devices/usb1/1-1/") + file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(text) + "\n");
        }
        QVERIFY(QFile::link(root.filePath(port), root.filePath("sys/class/tty/ttyUSB0/device")));
        QVERIFY(QFile::link(pedal.path(), root.filePath("dev/ttyUSB0")));
        ftd2xx::InstallBackend(std::make_shared<ftd2xx::TtyBackend>(root.filePath("sys").toStdString(),
                                                                    root.filePath("dev").toStdString(),
                                                                    std::vector<ftd2xx::EmulatedBridge>{}));
        DWORD count = 0;
        FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
        QCOMPARE(count, DWORD(1));
        FT_HANDLE h = openLinked("DK0ABCDE");
        QVERIFY(h);
        uint8_t info[] = {0x06, 0x00};
        DWORD written = 0;
        FT_Write(h, info, 2, &written);
        QCOMPARE(waitQueued(h, 12), DWORD(12));
        QCOMPARE(readAll(h), QByteArray("1\r\n3\r\n1\r\n5\r\n"));
        QCOMPARE(FT_Close(h), FT_OK);
    }
};

QTEST_GUILESS_MAIN(TestTtyBridge)
#include "tst_ttybridge.moc"
