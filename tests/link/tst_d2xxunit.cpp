// The bridge wrapper: failure texts under each label, the 49-character serial,
// reads that land at offset 0 and never clear the rest, writes of exactly the
// count, and no device call while no bridge is open.
#include "link/D2XXUnit.h"
#include "tests/support/EditorFixture.h"

#include <QTest>

#include <cstring>

using namespace D2XXUnit;

namespace {

// Builds fixture options with no forms but with the emulated pedal attached, passing any pedal
// options through, so these tests drive the wrapper alone while failure dialogs are still captured
// in fx.dialogs.
EditorFixture::Options noForms(pedal::Options pedalOptions = {})
{
    EditorFixture::Options o;
    o.createForms = false;
    o.pedalAttached = true;
    o.pedal = pedalOptions;
    return o;
}

// Open the emulated bridge at the pedal's line settings, as ConnectDevice does.
void openPedal()
{
    // The open has to come first because the setters act on the handle it stores; SetFTBaudRate
    // and SetFTDataCharacteristics take no arguments and read these globals, so the globals are
    // assigned before the calls.
    QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("ZLV00001")), 0u);
    BaudRate = 115200;
    WordLength = 8;
    StopBits = 0;
    Parity = 0;
    SetFTBaudRate();
    SetFTDataCharacteristics();
}

} // namespace

class TestD2XXUnit : public QObject {
    Q_OBJECT

private slots:
    // Statuses 1 to 17 pick texts[s - 1], each placed after the label given to ReportFTError;
    // status 18 lies past the table and expects a generic text that names the number.
    void reportTexts_data()
    {
        QTest::addColumn<uint>("status");
        QTest::addColumn<QString>("text");
        const char* texts[] = {
            " - Invalid handle...", " - Device not found...", " - Device not opened...",
            " - General IO error...", " - Insufficient resources...", " - Invalid parameter...",
            " - Invalid baud rate...", " Device not opened for erase...", " Device not opened for write...",
            " - Failed to write...", " - EEPROM read failed...", " - EEPROM write failed...",
            " - EEPROM erase failed...", " - EEPROM not present...", " - EEPROM not programmed...",
            " - Invalid arguments...", " - Other error ...",
        };
        for (uint s = 1; s <= 17; ++s)
            QTest::addRow("status %u", s) << s << QString("FT_Write") + texts[s - 1];
        QTest::newRow("status 18") << 18u << QString("FT_Write - Unknown error (status 18)...");
    }
    // Each row reports one status under the label "FT_Write" and expects exactly one dialog
    // message, so a status that shows no dialog or two fails its row.
    void reportTexts()
    {
        QFETCH(uint, status);
        QFETCH(QString, text);
        EditorFixture fx(noForms());
        ReportFTError(QStringLiteral("FT_Write"), status);
        QCOMPARE(fx.dialogs.messages(), QStringList{text});
    }

    // Status 0 counts as success and shows nothing; once ErrorReportEnabled is cleared, even a
    // failing status (4 here) shows nothing.
    void noReportForSuccessOrWithTheSwitchOff()
    {
        EditorFixture fx(noForms());
        ReportFTError(QStringLiteral("FT_Close"), 0);
        ErrorReportEnabled = false;
        ReportFTError(QStringLiteral("FT_Close"), 4);
        QVERIFY(fx.dialogs.entries.isEmpty());
    }

    // GetFTDeviceCount returns a status (0) and leaves the count in DeviceCount; the serial and
    // description queries both write the shared FT_Device_String, so each successful query
    // replaces the text of the one before.
    void listingFillsCountAndText()
    {
        EditorFixture fx(noForms());
        QCOMPARE(GetFTDeviceCount(), 0u);
        QCOMPARE(DeviceCount, 1u);
        QCOMPARE(GetFTDeviceSerialNo(0), 0u);
        QCOMPARE(FT_Device_String, QByteArray("ZLV00001"));
        QCOMPARE(GetFTDeviceDescription(0), 0u);
        QCOMPARE(FT_Device_String, QByteArray("FT230X Basic UART"));
        // A failed query leaves the text read before, and says so under its label.
        QCOMPARE(GetFTDeviceSerialNo(5), 2u);
        QCOMPARE(FT_Device_String, QByteArray("FT230X Basic UART"));
        QCOMPARE(fx.dialogs.messages(), QStringList{"GetFTDeviceSerialNo - Device not found..."});
    }

    void longSerialIsOpenedAsItsFirst49Characters()
    {
        // The emulated device is given only the first 49 characters, so the open can succeed only
        // if the wrapper cuts the 60-character serial to that length; OpenSerialNumber and the
        // last recorded bridge call must both hold that cut text.
        const QString serial = QString("ZLV").repeated(20); // 60 characters
        EditorFixture fx(noForms());
        fx.bridge->devices()[0].serial = serial.left(49).toStdString();
        QCOMPARE(Open_USB_Device_By_Serial_Number(serial), 0u);
        QCOMPARE(QByteArray(OpenSerialNumber), serial.left(49).toLatin1());
        QVERIFY(FTDeviceHandle != nullptr);
        QCOMPARE(fx.bridge->calls().back().serial, serial.left(49).toStdString());
    }

    void readLandsAtOffsetZeroAndKeepsTheRest()
    {
        EditorFixture fx(noForms());
        openPedal();
        // What an earlier 100-byte answer left.
        std::memset(InputBuffer, 0xEE, 100);
        // Nothing is queued yet: the read returns 0 bytes and leaves byte 0 as it was.
        QCOMPARE(ReadFTDevice(), 0u);
        QCOMPARE(InputBuffer[0], uint8_t(0xEE));

        // Each report arrives as five bytes, for example (0x00, 0x01, 0x0200) as AA 00 01 02 00,
        // and one read gathers both reports.
        fx.pedal().sendControlReport(0x00, 0x01, 0x0200); // 10 bytes with the next one
        fx.pedal().sendControlReport(0x0B, 0x02, 0x0400);
        QCOMPARE(ReadFTDevice(), 10u);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(InputBuffer), 10),
                 QByteArray::fromHex("AA00010200AA0B020400"));
        // Bytes past the returned count keep their old 0xEE, so a caller has to go by the count
        // and not by the buffer's contents; the final read returns 0 because the previous one
        // drained the queue.
        for (int i = 10; i < 100; ++i)
            QCOMPARE(InputBuffer[i], uint8_t(0xEE));
        QCOMPARE(ReadFTDevice(), 0u);
    }

    void writeSendsExactlyTheCount()
    {
        EditorFixture fx(noForms());
        openPedal();
        // The 0x55 filler would show up in the recorded write if any byte past the count were
        // sent; only the two bytes set here appear, at the line settings chosen in openPedal, and
        // the pedal's bypass flag is set afterwards.
        std::memset(OutputBuffer, 0x55, sizeof OutputBuffer);
        OutputBuffer[0] = 0x0D;
        OutputBuffer[1] = 0x01;
        QCOMPARE(WriteFTDevice(2), 2u);
        auto writes = fx.bridge->writes();
        QCOMPARE(writes.size(), std::size_t(1));
        QCOMPARE(writes[0].data, pedal::Bytes({0x0D, 0x01}));
        QCOMPARE(writes[0].line, (ftd2xx::LineSettings{115200, 8, 0, 0}));
        QVERIFY(fx.pedal().app().bypass);
    }

    void queueStatusAndPurges()
    {
        EditorFixture fx(noForms({.firmware = 5, .effectId = 18, .effectVersion = 2}));
        openPedal();
        OutputBuffer[0] = 0x06;
        OutputBuffer[1] = 0x00;
        // This request makes the emulated pedal queue a 13-byte answer, which GetFTQueueStatus
        // reports in RxQueueBytes; after both purges the count is 0.
        WriteFTDevice(2);
        QCOMPARE(GetFTQueueStatus(), 0u);
        QCOMPARE(RxQueueBytes, 13u);
        QCOMPARE(PurgeFTReceive(), 0u);
        QCOMPARE(PurgeFTTransmit(), 0u);
        GetFTQueueStatus();
        QCOMPARE(RxQueueBytes, 0u);
        // The recorded FT_Purge arguments show the receive purge passing 1 and the transmit purge
        // 2, in call order.
        QStringList purges;
        for (const auto& c : fx.bridge->calls())
            if (c.function == "FT_Purge")
                purges << QString::number(c.argument);
        QCOMPARE(purges, (QStringList{"1", "2"}));
    }

    // Before the first open and after a close no call reaches the library;
    // the wrappers answer "invalid handle" under their labels.
    void noDeviceCallWithoutAnOpenBridge()
    {
        EditorFixture fx(noForms());
        // With no handle, the read and write wrappers return 0 bytes and the others return status
        // 1; each one reports under its own label, in the order of the calls.
        auto everyCall = [] {
            QCOMPARE(WriteFTDevice(2), 0u);
            QCOMPARE(ReadFTDevice(), 0u);
            QCOMPARE(GetFTQueueStatus(), 1u);
            QCOMPARE(SetFTBaudRate(), 1u);
            QCOMPARE(SetFTDataCharacteristics(), 1u);
            QCOMPARE(PurgeFTReceive(), 1u);
            QCOMPARE(PurgeFTTransmit(), 1u);
            QCOMPARE(CloseFTDevice(), 1u);
        };
        everyCall();
        QVERIFY(fx.bridge->calls().empty());
        QCOMPARE(fx.dialogs.messages(),
                 (QStringList{"FT_Write - Invalid handle...", "FT_Read - Invalid handle...",
                              "FT_GetQueueStatus - Invalid handle...", "FT_SetBaudRate - Invalid handle...",
                              "FT_SetDataCharacteristics - Invalid handle...", "FT_Purge RX - Invalid handle...",
                              "FT_Purge TX - Invalid handle...", "FT_Close - Invalid handle..."}));

        openPedal();
        void* handle = FTDeviceHandle;
        QCOMPARE(CloseFTDevice(), 0u);
        QCOMPARE(FTDeviceHandle, handle); // the close leaves the value in place
        fx.bridge->clearLog();
        ErrorReportEnabled = false;
        // With reports switched off, only the absence of any library call is checked after the
        // close.
        everyCall();
        QVERIFY(fx.bridge->calls().empty());
    }

    void failuresOfTheDevice()
    {
        EditorFixture fx(noForms());
        openPedal();
        // A forced close failure with status 4 is reported, but the bridge stays open.
        fx.bridge->failures["FT_Close"] = 4;
        QCOMPARE(CloseFTDevice(), 4u);
        QCOMPARE(fx.dialogs.messages(), QStringList{"FT_Close - General IO error..."});
        // Still open: the next calls reach the pedal.
        QCOMPARE(GetFTQueueStatus(), 0u);

        fx.dialogs.clear();
        // Once the pedal has vanished, the queue query returns status 4 and the read returns 0
        // bytes; each of them reports under its label.
        fx.pedal().faults.vanished = true;
        QCOMPARE(GetFTQueueStatus(), 4u);
        QCOMPARE(ReadFTDevice(), 0u);
        QCOMPARE(fx.dialogs.messages(),
                 (QStringList{"FT_GetQueueStatus - General IO error...", "FT_Read - General IO error..."}));

        fx.dialogs.clear();
        fx.bridge->failures.clear();
        // An unknown serial gives status 2, reported as not found under the open wrapper's label.
        QCOMPARE(Open_USB_Device_By_Serial_Number(QStringLiteral("NOPE")), 2u);
        QCOMPARE(fx.dialogs.messages(), QStringList{"Open_USB_Device_By_Serial_Number - Device not found..."});
    }
};

QTEST_MAIN(TestD2XXUnit)
#include "tst_d2xxunit.moc"
