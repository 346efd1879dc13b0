// The bridge library's own rules: listing flags, open by serial number, the
// handle table (no call on a handle that is not open), and the backends that
// stand behind it (sysfs enumeration, emulated bridges, the in-process pedal).
#include "link/ftd2xx/TtyBackend.h"
#include "link/ftd2xx/ftd2xx.h"
#include "tools/pedal-emulator/InProcessBridge.h"

#include <QtTest>

#include <cstring>

using pedal::InProcessBridge;

namespace {

// With FT_LIST_BY_INDEX, FT_ListDevices takes the device index in its pointer argument, so the
// integer is widened to uintptr_t and then cast.
PVOID indexArg(DWORD i)
{
    return reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(i));
}

QString listText(DWORD index, DWORD what, FT_STATUS* status = nullptr)
{
    char buffer[FT_LIST_TEXT_SIZE];
    // The 'X' filler makes untouched bytes visible: on failure the buffer holds no terminator, so
    // only four characters are read, which gives "XXXX" when nothing was written; on success the
    // text is read up to its terminator.
    std::memset(buffer, 'X', sizeof buffer);
    FT_STATUS s = FT_ListDevices(indexArg(index), buffer, FT_LIST_BY_INDEX | what);
    if (status)
        *status = s;
    if (s != FT_OK)
        return QString::fromLatin1(buffer, 4);
    return QString::fromLatin1(buffer);
}

FT_HANDLE openSerial(const char* serial, FT_STATUS* status = nullptr)
{
    FT_HANDLE h = nullptr;
    // FT_OpenEx takes a non-const pointer, hence the cast; the handle stays null unless the open
    // writes one, and the status is returned only when a place for it is given.
    FT_STATUS s = FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &h);
    if (status)
        *status = s;
    return h;
}

} // namespace

class TestFtd2xx : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test slot and removes the backend that the test installed, so the next slot
    // starts from its own Install.
    void cleanup() { ftd2xx::InstallBackend(nullptr); }

    void listingFlags()
    {
        auto bridge = InProcessBridge::Install(std::vector<InProcessBridge::Device>{
            {"AB12", "FT230X Basic UART", nullptr, true},
            {std::string(70, 'S'), "Other bridge", nullptr, true},
        });
        // The count starts at 99, so a call that left it unchanged would fail the comparison.
        DWORD count = 99;
        QCOMPARE(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QCOMPARE(count, DWORD(2));
        QCOMPARE(listText(0, FT_OPEN_BY_SERIAL_NUMBER), QString("AB12"));
        QCOMPARE(listText(0, FT_OPEN_BY_DESCRIPTION), QString("FT230X Basic UART"));
        // A text never overruns the 64-byte buffer.
        QCOMPARE(listText(1, FT_OPEN_BY_SERIAL_NUMBER), QString(63, 'S'));
        FT_STATUS s;
        // Index 2 lies past the two devices, so it gives not-found and the buffer keeps its
        // filler.
        QCOMPARE(listText(2, FT_OPEN_BY_SERIAL_NUMBER, &s), QString("XXXX"));
        QCOMPARE(s, FT_DEVICE_NOT_FOUND);

        // Once device 0 is marked detached, the count drops to 1: only attached devices are
        // counted.
        bridge->devices()[0].attached = false;
        QCOMPARE(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        QCOMPARE(count, DWORD(1));
    }

    void openBySerialNumber()
    {
        auto bridge = InProcessBridge::Install();
        FT_STATUS s;
        // Serial matching is exact: a prefix of the serial, or the serial in lowercase, is not
        // found, and opening by description through FT_OpenEx is refused with invalid arguments.
        QCOMPARE((openSerial("ZLV0000", &s), s), FT_DEVICE_NOT_FOUND);
        QCOMPARE((openSerial("zlv00001", &s), s), FT_DEVICE_NOT_FOUND);
        FT_HANDLE h = nullptr;
        QCOMPARE(FT_OpenEx(const_cast<char*>("ZLV00001"), FT_OPEN_BY_DESCRIPTION, &h), FT_INVALID_ARGS);
        h = openSerial("ZLV00001", &s);
        QCOMPARE(s, FT_OK);
        QVERIFY(h != nullptr);
        // The handle table holds one entry while the handle is open and none after a successful
        // close.
        QCOMPARE(ftd2xx::OpenHandleCount(), std::size_t(1));
        QCOMPARE(FT_Close(h), FT_OK);
        QCOMPARE(ftd2xx::OpenHandleCount(), std::size_t(0));
    }

    // Null, never opened, closed: status 1, and the device sees nothing.
    void noCallOnAHandleThatIsNotOpen()
    {
        auto bridge = InProcessBridge::Install();
        // Three handles are checked: null, one that was opened and then closed, and a value that
        // no open ever returned; the log is cleared after the close so that only calls made in the
        // loop would count.
        FT_HANDLE closed = openSerial("ZLV00001");
        QCOMPARE(FT_Close(closed), FT_OK);
        bridge->clearLog();
        for (FT_HANDLE h : {FT_HANDLE(nullptr), closed, reinterpret_cast<FT_HANDLE>(std::uintptr_t(0x1234))}) {
            uint8_t buf[4] = {1, 2, 3, 4};
            DWORD n = 77;
            QCOMPARE(FT_Write(h, buf, 2, &n), FT_INVALID_HANDLE);
            QCOMPARE(FT_Read(h, buf, 2, &n), FT_INVALID_HANDLE);
            QCOMPARE(FT_GetQueueStatus(h, &n), FT_INVALID_HANDLE);
            QCOMPARE(FT_SetBaudRate(h, 115200), FT_INVALID_HANDLE);
            QCOMPARE(FT_SetDataCharacteristics(h, 8, 0, 0), FT_INVALID_HANDLE);
            QCOMPARE(FT_Purge(h, FT_PURGE_RX), FT_INVALID_HANDLE);
            QCOMPARE(FT_Close(h), FT_INVALID_HANDLE);
        }
        QVERIFY(bridge->calls().empty());
        QVERIFY(bridge->pedal().messages().empty());
    }

    void failedCloseKeepsTheHandleOpen()
    {
        auto bridge = InProcessBridge::Install();
        FT_HANDLE h = openSerial("ZLV00001");
        // A failed close keeps the handle in the table, so the queue query still works; after a
        // successful retry the handle is refused.
        bridge->failures["FT_Close"] = FT_IO_ERROR;
        QCOMPARE(FT_Close(h), FT_IO_ERROR);
        DWORD n;
        QCOMPARE(FT_GetQueueStatus(h, &n), FT_OK);
        bridge->failures.clear();
        QCOMPARE(FT_Close(h), FT_OK);
        QCOMPARE(FT_GetQueueStatus(h, &n), FT_INVALID_HANDLE);
    }

    void installingABackendClosesWhatWasOpen()
    {
        auto first = InProcessBridge::Install();
        FT_HANDLE h = openSerial("ZLV00001");
        // Installing the second bridge closes the handle opened on the first, and that close is
        // the first bridge's last recorded call.
        auto second = InProcessBridge::Install();
        DWORD n;
        QCOMPARE(FT_GetQueueStatus(h, &n), FT_INVALID_HANDLE);
        QCOMPARE(first->calls().back().function, std::string("FT_Close"));
    }

    // The in-process pedal hears only what is sent at the line settings its side
    // expects, and the record shows them for every call.
    void inProcessBridgeRecordsLineSettings()
    {
        auto bridge = InProcessBridge::Install({.firmware = 5, .effectId = 3, .effectVersion = 1});
        FT_HANDLE h = openSerial("ZLV00001");
        uint8_t info[] = {0x06, 0x00};
        DWORD n = 0;
        // At the baud rate in force right after the open, the pedal does not take the request:
        // nothing is queued and the bytes appear in lost().
        QCOMPARE(FT_Write(h, info, 2, &n), FT_OK); // still 9600 baud
        QCOMPARE(n, DWORD(2));
        QCOMPARE(FT_GetQueueStatus(h, &n), FT_OK);
        QCOMPARE(n, DWORD(0));
        QCOMPARE(bridge->lost(), pedal::Bytes({0x06, 0x00}));

        QCOMPARE(FT_SetBaudRate(h, 115200), FT_OK);
        QCOMPARE(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
        uint8_t entry[] = {0x05, 0xA7, 0x5E, 0xC3, 0x19, 0xB2, 0x6D, 0xF0, 0x7F};
        QCOMPARE(FT_Write(h, entry, 8, &n), FT_OK);
        QCOMPARE(FT_Write(h, entry + 8, 1, &n), FT_OK); // 7F at 8N1: the bootloader does not hear it
        // Only the repeated last byte, sent with even parity, is heard, and the single answer byte
        // is read back.
        QCOMPARE(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_EVEN), FT_OK);
        QCOMPARE(FT_Write(h, entry + 8, 1, &n), FT_OK);
        QCOMPARE(FT_GetQueueStatus(h, &n), FT_OK);
        QCOMPARE(n, DWORD(1));
        uint8_t buf[8] = {};
        QCOMPARE(FT_Read(h, buf, 8, &n), FT_OK);
        QCOMPARE(n, DWORD(1));
        QCOMPARE(buf[0], uint8_t(0x79));

        std::vector<pedal::BridgeCall> w = bridge->writes();
        // The four writes are the request, the eight bytes, the last byte without parity, and the
        // last byte with even parity, each recorded with the settings in force when it was sent.
        QCOMPARE(w.size(), std::size_t(4));
        QCOMPARE(w[3].data, pedal::Bytes({0x7F}));
        QCOMPARE(w[3].line, (ftd2xx::LineSettings{115200, 8, 0, FT_PARITY_EVEN}));
        QCOMPARE(w[2].line.parity, FT_PARITY_NONE);
        QCOMPARE(FT_Close(h), FT_OK);
    }

    void readTakesAtMostWhatIsAskedAndPurgeDrops()
    {
        auto bridge = InProcessBridge::Install({.firmware = 5, .effectId = 18, .effectVersion = 2});
        FT_HANDLE h = openSerial("ZLV00001");
        FT_SetBaudRate(h, 115200);
        FT_SetDataCharacteristics(h, 8, 0, 0);
        uint8_t info[] = {0x06, 0x00};
        DWORD n;
        FT_Write(h, info, 2, &n);
        FT_GetQueueStatus(h, &n);
        QCOMPARE(n, DWORD(13));
        char buf[32] = {};
        // Of the 13 queued bytes the read takes only the 3 asked for; the purge drops the
        // remaining 10, so the next read returns 0 with status OK.
        QCOMPARE(FT_Read(h, buf, 3, &n), FT_OK);
        QCOMPARE(QByteArray(buf, int(n)), QByteArray("1\r\n"));
        QCOMPARE(FT_Purge(h, FT_PURGE_RX), FT_OK);
        FT_GetQueueStatus(h, &n);
        QCOMPARE(n, DWORD(0));
        QCOMPARE(FT_Read(h, buf, 32, &n), FT_OK);
        QCOMPARE(n, DWORD(0));
        FT_Close(h);
    }

    void vanishedPedalFailsTheQueueQuery()
    {
        auto bridge = InProcessBridge::Install();
        FT_HANDLE h = openSerial("ZLV00001");
        // A vanished pedal makes the queue query and the write fail with an IO error, yet the
        // handle can still be closed.
        bridge->pedal().faults.vanished = true;
        DWORD n;
        QCOMPARE(FT_GetQueueStatus(h, &n), FT_IO_ERROR);
        uint8_t b = 0;
        QCOMPARE(FT_Write(h, &b, 1, &n), FT_IO_ERROR);
        QCOMPARE(FT_Close(h), FT_OK);
    }

    void emulatedBridgeSpec_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("parsed");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one") << "ZLV00001=/dev/pts/4" << QStringList{"ZLV00001|/dev/pts/4"};
        QTest::newRow("two") << "A=/dev/pts/1,B=/dev/pts/2" << QStringList{"A|/dev/pts/1", "B|/dev/pts/2"};
        // The spec is a comma-separated list of serial=path pairs; an entry with no '=', an empty
        // serial, an empty path, or nothing between commas is skipped, and an empty spec gives no
        // bridges.
        QTest::newRow("malformed skipped") << "=x,noequals,C=,D=/dev/pts/3," << QStringList{"D|/dev/pts/3"};
    }
    void emulatedBridgeSpec()
    {
        QFETCH(QString, spec);
        QFETCH(QStringList, parsed);
        QStringList got;
        for (const auto& b : ftd2xx::ParseEmulatedBridges(spec.toStdString()))
            got << QString::fromStdString(b.serial + "|" + b.path);
        QCOMPARE(got, parsed);
    }

    // A sysfs tree as the kernel lays it out for ftdi_sio: only vendor 0403
    // counts, in the order of the tty numbers, emulated bridges after them.
    void sysfsEnumeration()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        // Each device directory gets idVendor, serial and product files (serial only when given),
        // an interface directory holding the tty, and a sys/class/tty/<tty>/device link back to
        // that tty.
        auto usbDevice = [&](const QString& name, const QString& vendor, const QString& serial,
                             const QString& product, const QString& tty) {
            QString dev = "sys/devices/pci0000:00/usb1/" + name;
            QString port = dev + "/" + name + ":1.0/" + tty;
            root.mkpath(port);
            auto write = [&](const QString& file, const QString& text) {
                QFile f(root.filePath(dev + "/" + file));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write((text + "\n").toUtf8());
            };
            write("idVendor", vendor);
            if (!serial.isNull())
                write("serial", serial);
            write("product", product);
            root.mkpath("sys/class/tty/" + tty);
            QVERIFY(QFile::link(root.filePath(port), root.filePath("sys/class/tty/" + tty + "/device")));
        };
        usbDevice("1-2", "0403", "ZLV0B", "FT230X Basic UART", "ttyUSB10");
        usbDevice("1-1", "0403", "ZLV0A", "FT232R USB UART", "ttyUSB2");
        usbDevice("1-3", "067b", "PL2303", "USB-Serial Controller", "ttyUSB0");
        usbDevice("1-4", "0403", QString(), "FT230X Basic UART", "ttyUSB3");
        // A tty with no device link, like this one, and the device with the other vendor are both
        // left out of the list.
        root.mkpath("sys/class/tty/ttyS0");

        ftd2xx::TtyBackend backend(root.filePath("sys").toStdString(), root.filePath("dev").toStdString(),
                                   ftd2xx::ParseEmulatedBridges("ZLV00001=/dev/null"));
        QStringList got;
        for (const auto& d : backend.listDevices())
            got << QString::fromStdString(d.serial + "|" + d.description);
        // The devices come in numeric tty order 2, 3, 10, not in string order, which would put
        // ttyUSB10 first; the device without a serial file is listed with an empty serial, and the
        // emulated bridge comes last.
        QCOMPARE(got, (QStringList{"ZLV0A|FT232R USB UART", "|FT230X Basic UART", "ZLV0B|FT230X Basic UART",
                                   "ZLV00001|FT230X Basic UART"}));

        // The emulated path is not a terminal: refused; a listed node that is
        // missing cannot be opened; an unknown serial is not found.
        std::unique_ptr<ftd2xx::Port> port;
        // The dev directory is never created, so the listed ZLV0A node is missing and cannot be
        // opened; /dev/null exists but is not a terminal.
        QCOMPARE(backend.open("ZLV00001", port), FT_DEVICE_NOT_OPENED);
        QCOMPARE(backend.open("ZLV0A", port), FT_DEVICE_NOT_OPENED);
        QCOMPARE(backend.open("NOPE", port), FT_DEVICE_NOT_FOUND);
        // After all three failed opens, port is still empty.
        QVERIFY(!port);
    }
};

QTEST_GUILESS_MAIN(TestFtd2xx)
#include "tst_ftd2xx.moc"
