// Device discovery and connection, and the main window's Link and Unlink:
// which bridge is named and opened, what the window shows in each link state,
// and the bootloader check in firmware upgrade mode.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace MainUnit;
using pedal::InProcessBridge;

// Registers pedal::Bytes with Qt's meta-type system, which QFETCH needs so that
// QList<pedal::Bytes> can serve as a data column in closingTheMainWindow_data.
Q_DECLARE_METATYPE(pedal::Bytes)

namespace {

// Linking asks the pedal which algorithm it holds: this one holds Vintage Fuzz.
pedal::Options holdingAnEffect()
{
    // Only the effect identity is set; every other option keeps the default that pedal::Options
    // gives it.
    pedal::Options p;
    p.effectId = 0x12;
    p.effectVersion = 2;
    return p;
}

// The default argument is evaluated on each call, so every attached() call gets a fresh
// holdingAnEffect(). Passing options replaces them whole: linkInFirmwareUpgradeMode's
// {.startInBootloader = true} leaves effectId and effectVersion at their defaults, not 0x12 and 2.
EditorFixture::Options attached(pedal::Options pedalOptions = holdingAnEffect())
{
    EditorFixture::Options o;
    o.pedalAttached = true;
    o.pedal = pedalOptions;
    return o;
}

// Keeps the bridge's FT_OpenEx calls in call order as the serial, with " failed" appended when the
// status is nonzero. Scanning two bridges gives {"AB12", "ZLV00001"}, and a refused open gives
// {"ZLV00001 failed"}. Repeated opens of one serial appear once per call.
QStringList opened(const InProcessBridge& bridge)
{
    QStringList out;
    for (const auto& c : bridge.calls())
        if (c.function == "FT_OpenEx")
            out << QString::fromStdString(c.serial) + (c.status == 0 ? "" : " failed");
    return out;
}

// A prefix match, because such log lines end in a value that changes from run to run, such as a
// handle or a received byte. It is false for an empty log.
bool hasLineStartingWith(const QStringList& log, const QString& prefix)
{
    return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(prefix); });
}

} // namespace

// Each test builds its own EditorFixture on the stack, scoped to that test. The tests read and set
// the program's globals directly: Linked, FirmwareUpgradeMode and the D2XXUnit settings.
class TestConnection : public QObject {
    Q_OBJECT

private slots:
    // At start-up the attached bridge is found and named, but it is opened only when menuConnect
    // links it. The label then gains the " linked" suffix.
    void pedalBridgeAtStartupIsShownAsZelvo()
    {
        EditorFixture fx(attached());
        QCOMPARE(formMain->lblDeviceName->text(), QString("Zelvo"));
        QCOMPARE(formMain->menuSerialNumber->text(), QString("Device Serial: ZLV00001"));
        QCOMPARE(Communication::DeviceSerialNumber, QString("ZLV00001"));
        // Start-up opens nothing and shows nothing.
        QVERIFY(opened(*fx.bridge).isEmpty());
        QVERIFY(fx.dialogs.entries.isEmpty());
        formMain->menuConnect->trigger();
        QCOMPARE(formMain->lblDeviceName->text(), QString("Zelvo linked"));
    }

    // With createForms off, the bridges are installed before CreateForms runs its discovery. The
    // serial menu joins both serials, "AB12" + "ZLV00002" = "AB12ZLV00002". The label and Link use
    // only the bridge listed last.
    void twoBridgesAtStartupTheLastWins()
    {
        EditorFixture::Options o;
        o.createForms = false;
        EditorFixture fx(o);
        InProcessBridge::Install(std::vector<InProcessBridge::Device>{
            {"AB12", "FT232R USB UART", nullptr, true},
            {"ZLV00002", "FT230X Basic UART", nullptr, true},
        });
        CreateForms();
        QCOMPARE(formMain->menuSerialNumber->text(), QString("Device Serial: AB12ZLV00002"));
        QCOMPARE(formMain->lblDeviceName->text(), QString("Zelvo"));
        // Taken from the current backend, on the assumption that it is the InProcessBridge
        // installed above.
        auto bridge = std::static_pointer_cast<InProcessBridge>(ftd2xx::CurrentBackend());
        formMain->Link();
        QCOMPARE(opened(*bridge), QStringList{"ZLV00002"});
    }

    // Scan shows each description as listed and links each bridge in turn;
    // the one listed last stays open.
    void scanLinksEveryBridgeInTurn()
    {
        EditorFixture::Options o;
        o.createForms = false;
        EditorFixture fx(o);
        auto bridge = InProcessBridge::Install(std::vector<InProcessBridge::Device>{
            {"AB12", "FT232R USB UART", nullptr, true},
            {"ZLV00001", "FT230X Basic UART", nullptr, true},
        });
        CreateForms();
        formMain->menuScan->trigger();
        QCOMPARE(opened(*bridge), (QStringList{"AB12", "ZLV00001"}));
        QCOMPARE(formMain->lblDeviceName->text(), QString("FT230X Basic UART linked"));
        QCOMPARE(formMain->menuSerialNumber->text(), QString("Device Serial: AB12ZLV00001")); // left alone
        // Two bridges were scanned but one handle remains, so AB12 was not left open once ZLV00001
        // was linked.
        QCOMPARE(ftd2xx::OpenHandleCount(), std::size_t(1));
        QStringList log = fx.log();
        // The device count is logged before anything else.
        QCOMPARE(log.first(), QString("FT device count: 2"));
        QVERIFY(log.contains("FT_Device_String: AB12"));
        QVERIFY(log.contains("serial number: ZLV00001"));
        QVERIFY(log.contains("baud rate = 115200"));
    }

    void linkedState()
    {
        EditorFixture fx(attached());
        TformMain* m = formMain;
        m->menuScan->trigger();
        QVERIFY(Linked);
        for (QAction* a : {m->menuDisconnect, m->menuFirmwareUpgradeMode, m->menuMIDI->menuAction(),
                           m->menuMode->menuAction()})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(!m->menuScan->isEnabled());
        QVERIFY(!m->chkFirmwareUpgradeMode->isEnabled());
        // The pedal's effect is selected, so there is something to upload.
        for (QPushButton* b : {m->btnUpload, m->btnRequest, m->btnOpenEffect})
            QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(m->lblStatus->isEnabled());
        QVERIFY(m->Timer_USB_read->isActive());
        QVERIFY(fx.log().contains("firmware upgrade mode: False"));
        const QString handle = fx.log().filter("FT_HANDLE: 0x").value(0);
        // The handle is logged as 16 uppercase hex digits. When no such line exists, value(0)
        // gives an empty string, which fails the match and is printed as the message.
        QVERIFY2(QRegularExpression("^FT_HANDLE: 0x[0-9A-F]{16}$").match(handle).hasMatch(), qPrintable(handle));
        // The recorded normal settings reached the bridge before anything was written.
        bool applied = false;
        // applied follows the most recent FT_SetDataCharacteristics: 8 data bits, stop and parity
        // 0, at 115200. Every FT_Write asserts the latest one. A later call with other settings
        // would fail the next write, and the final check fails when no settings were ever applied.
        for (const auto& c : fx.bridge->calls()) {
            if (c.function == "FT_SetDataCharacteristics")
                applied = c.data == pedal::Bytes({8, 0, 0}) && c.line.baudRate == 115200;
            if (c.function == "FT_Write")
                QVERIFY(applied);
        }
        QVERIFY(applied);
        QVERIFY(fx.dialogs.entries.isEmpty());
        EditorFixture::screenshot(m, QStringLiteral("linked-main"));
    }

    void unlinkReturnsToTheUnlinkedState()
    {
        EditorFixture fx(attached());
        TformMain* m = formMain;
        m->menuScan->trigger();
        m->btnAssign->setEnabled(true);
        m->btnStoreSettingsOnPedal->setEnabled(true);
        m->lblLive->setEnabled(true);
        m->swLive->setOn(true);
        m->menuLoadConfiguration->setEnabled(true);
        // Only what Unlink sends is counted from here on.
        fx.bridge->clearLog();
        m->menuDisconnect->trigger();
        // Live off goes out once, although the switch is turned off as well.
        QCOMPARE(fx.bridge->writes().size(), std::size_t(1));
        QCOMPARE(fx.bridge->writes()[0].data, pedal::Bytes({0x0A, 0x00, 0x00}));
        // The label falls back to the bare description, without " linked".
        QCOMPARE(m->lblDeviceName->text(), QString("FT230X Basic UART"));
        QVERIFY(!Linked);
        QVERIFY(m->menuScan->isEnabled());
        QVERIFY(!m->menuDisconnect->isEnabled());
        for (QPushButton* b : {m->btnUpload, m->btnOpenEffect, m->btnRequest, m->btnAssign, m->btnStoreSettingsOnPedal})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!m->menuMIDI->menuAction()->isEnabled());
        QVERIFY(!m->menuMode->menuAction()->isEnabled());
        QVERIFY(!m->lblLive->isEnabled());
        QVERIFY(!m->swLive->isOn());
        QVERIFY(!m->Timer_USB_read->isActive());
        QVERIFY(m->menuLoadConfiguration->isEnabled()); // the File items keep their state
        QCOMPARE(ftd2xx::OpenHandleCount(), std::size_t(0));

        // Linked again: " linked" appears once.
        m->menuScan->trigger();
        QCOMPARE(m->lblDeviceName->text(), QString("FT230X Basic UART linked"));
        QVERIFY(Linked);
    }

    void failedCloseKeepsEveryControlLinked()
    {
        EditorFixture fx(attached());
        TformMain* m = formMain;
        m->menuScan->trigger();
        // FT_Close is made to fail, so Unlink has to leave every linked control, the read timer
        // and the label as they were.
        fx.bridge->failures["FT_Close"] = 4;
        m->menuDisconnect->trigger();
        QVERIFY(Linked);
        QCOMPARE(m->lblDeviceName->text(), QString("FT230X Basic UART linked"));
        QVERIFY(m->menuDisconnect->isEnabled());
        QVERIFY(!m->menuScan->isEnabled());
        QVERIFY(m->btnUpload->isEnabled() && m->btnRequest->isEnabled() && m->btnOpenEffect->isEnabled());
        QVERIFY(m->menuMIDI->menuAction()->isEnabled());
        QVERIFY(m->Timer_USB_read->isActive());
        // Live was never turned on in this test, so it stays off.
        QVERIFY(!m->swLive->isOn());
        // With the failures gone, a second Unlink succeeds, which shows that the failed close left
        // the link usable.
        fx.bridge->failures.clear();
        m->menuDisconnect->trigger();
        QVERIFY(!Linked);
    }

    void scanWithNoBridge()
    {
        EditorFixture fx;
        formMain->menuScan->trigger();
        // With no device, the message box and the label both say "No device found", and the log
        // holds only the count line.
        QCOMPARE(fx.dialogs.messages(), QStringList{"No device found"});
        QCOMPARE(formMain->lblDeviceName->text(), QString("No device found"));
        QCOMPARE(fx.log(), QStringList{"FT device count: 0"});
        QVERIFY(opened(*fx.bridge).isEmpty());
        QVERIFY(!Linked);
    }

    void failedOpenChangesNothing()
    {
        EditorFixture fx(attached());
        // The only bridge's open fails, so opened() records "ZLV00001 failed" and none of the
        // linked controls or the timer change.
        fx.bridge->failures["FT_OpenEx"] = 3;
        formMain->menuScan->trigger();
        QCOMPARE(opened(*fx.bridge), QStringList{"ZLV00001 failed"});
        QVERIFY(!Linked);
        QVERIFY(!hasLineStartingWith(fx.log(), "FT_HANDLE: 0x"));
        QCOMPARE(formMain->lblDeviceName->text(), QString("FT230X Basic UART"));
        QVERIFY(formMain->menuScan->isEnabled());
        QVERIFY(!formMain->menuDisconnect->isEnabled());
        QVERIFY(!formMain->btnUpload->isEnabled());
        QVERIFY(!formMain->Timer_USB_read->isActive());
        // Told once, whether the error reports are off (as start-up leaves
        // them) or on (as they are once the poll has run).
        const QStringList box{"Open_USB_Device_By_Serial_Number - Device not opened..."};
        QCOMPARE(fx.dialogs.messages(), box);
        fx.dialogs.clear();
        // Even with error reports on, the second failed scan adds no second box.
        D2XXUnit::ErrorReportEnabled = true;
        formMain->menuScan->trigger();
        QCOMPARE(fx.dialogs.messages(), box);
        QVERIFY(!Linked);
    }

    void serialParams_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("parity");
        QTest::newRow("normal") << 0 << 0;
        QTest::newRow("bootloader") << 2 << 2;
        QTest::newRow("other mode leaves the parity") << 5 << 1;
    }
    void serialParams()
    {
        QFETCH(int, mode);
        QFETCH(int, parity);
        // The state is reset and Parity is set to 1, so that the third row can show that mode 5
        // leaves it at 1. Mode 0 sets 0 and mode 2 sets 2, while baud rate, word length and stop
        // bits are the same in every row.
        D2XXUnit::ResetUnitState();
        D2XXUnit::Parity = 1;
        Communication::SetSerialParams(mode);
        QCOMPARE(D2XXUnit::BaudRate, 115200u);
        QCOMPARE(D2XXUnit::WordLength, 8);
        QCOMPARE(D2XXUnit::StopBits, 0);
        QCOMPARE(int(D2XXUnit::Parity), parity);
    }

    // Armed for a firmware upgrade, a link synchronises with the bootloader at
    // even parity instead of linking the application.
    void linkInFirmwareUpgradeMode()
    {
        EditorFixture fx(attached({.startInBootloader = true}));
        fx.pedal().faults.nack = {0x7F, 0, 0}; // the bootloader refuses the sync
        // The mode is armed, and its menu item is disabled beforehand so that the check at the end
        // shows the failed sync enabling it again.
        FirmwareUpgradeMode = true;
        formMain->menuFirmwareUpgradeMode->setEnabled(false);
        formMain->menuScan->trigger();
        auto writes = fx.bridge->writes();
        QCOMPARE(writes.size(), std::size_t(1));
        QCOMPARE(writes[0].data, pedal::Bytes({0x7F}));
        // The sync byte goes out at even parity, 2, the same value SetSerialParams(2) gives in the
        // serialParams bootloader row.
        QCOMPARE(writes[0].line, (ftd2xx::LineSettings{115200, 8, 0, 2}));
        QCOMPARE(fx.dialogs.messages(), QStringList{"Connection to bootloader failed"});
        QVERIFY(hasLineStartingWith(fx.log(), "received Byte: "));
        QVERIFY(formMain->menuFirmwareUpgradeMode->isEnabled());
        QVERIFY(!Linked);
        QVERIFY(!formMain->Timer_USB_read->isActive());
        // The application link never ran: its "firmware upgrade mode: False" line is absent.
        QVERIFY(!fx.log().contains("firmware upgrade mode: False"));
    }

    void failedOpenInFirmwareUpgradeModeTouchesNoDevice()
    {
        EditorFixture fx(attached());
        // Only the failing open is recorded, so no other call reached the device.
        fx.bridge->failures["FT_OpenEx"] = 2;
        FirmwareUpgradeMode = true;
        formMain->menuScan->trigger();
        QCOMPARE(fx.bridge->calls().size(), std::size_t(1)); // the open, nothing after it
        QCOMPARE(fx.dialogs.messages(), (QStringList{"Open_USB_Device_By_Serial_Number - Device not found...",
                                                     "Connection to bootloader failed"}));
        // Parity is already the bootloader's 2, so it is set before the open is tried.
        QCOMPARE(D2XXUnit::Parity, 2);
    }

    // Closing the main window tells a linked pedal to leave live mode, once;
    // with no bridge open it writes nothing and shows nothing, so the program
    // ends without waiting for an OK.
    void closingTheMainWindow_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("unlink");
        QTest::addColumn<QList<pedal::Bytes>>("writes");
        QTest::newRow("never linked") << false << false << QList<pedal::Bytes>{};
        QTest::newRow("linked") << true << false << QList<pedal::Bytes>{{0x0A, 0x00, 0x00}};
        QTest::newRow("after Unlink") << true << true << QList<pedal::Bytes>{};
    }
    // The close event is sent straight to the main window, as closing it does. Only the data bytes
    // of each write are compared.
    void closingTheMainWindow()
    {
        QFETCH(bool, link);
        QFETCH(bool, unlink);
        QFETCH(QList<pedal::Bytes>, writes);
        EditorFixture fx(attached());
        if (link) formMain->menuScan->trigger();
        if (unlink) formMain->menuDisconnect->trigger();
        D2XXUnit::ErrorReportEnabled = true; // as every pass of the poll leaves it
        fx.bridge->clearLog();
        fx.dialogs.clear();
        QCloseEvent close;
        QApplication::sendEvent(formMain, &close);
        QList<pedal::Bytes> written;
        for (const auto& c : fx.bridge->writes()) written << c.data;
        QCOMPARE(written, writes);
        QVERIFY(fx.dialogs.entries.isEmpty());
    }
};

// QTEST_MAIN builds the application and runs the private slots. The .moc include supplies the
// meta-object code for a Q_OBJECT class that is declared in a .cpp file.
QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
