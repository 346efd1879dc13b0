// The console's settings-memory commands and raw send against the in-process
// pedal: the log lines, the exact bytes on the wire, the purges and pauses.
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "tests/support/EditorFixture.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using pedal::Bytes;

namespace {

// A linked pedal whose settings memories hold known content; the log of
// bridge calls, the sleeps and the dialogs start empty.
struct Linked {
    // The lambda builds the fixture's options in place, so the fixture starts with a pedal
    // attached.
    EditorFixture fx{[] {
        EditorFixture::Options o;
        o.pedalAttached = true;
        return o;
    }()};
    Linked()
    {
        // Linking comes first; the memories, the bridge log, the sleeps and the dialogs are reset
        // after it, so the link's own traffic never shows in a test.
        formMain->menuConnect->trigger();
        // The poll would read the pedal's answers; these tests look at them
        // where the pedal sent them.
        formMain->Timer_USB_read->stop();
        // Each memory gets a different fill, 0x5A in the first and 0xA5 in the second, so a
        // command aimed at one address can be told apart from one aimed at the other.
        fx.pedal().app().settingsMemory[0].assign(pedal::SettingsMemorySize, 0x5A);
        fx.pedal().app().settingsMemory[1].assign(pedal::SettingsMemorySize, 0xA5);
        fx.bridge->clearLog();
        fx.sleeps.clear();
        fx.dialogs.entries.clear();
    }
    // The bridge calls after the link, as "FT_Write 0B5100..." and "FT_Purge 2".
    QStringList calls() const
    {
        QStringList out;
        // Only FT_Write and FT_Purge calls are kept; every other bridge call is dropped. Written
        // bytes become upper-case hex.
        for (const auto& c : fx.bridge->calls()) {
            if (c.function == "FT_Write")
                out << QStringLiteral("FT_Write ") + QByteArray(reinterpret_cast<const char*>(c.data.data()),
                                                                static_cast<qsizetype>(c.data.size()))
                                                         .toHex()
                                                         .toUpper();
            else if (c.function == "FT_Purge")
                out << QStringLiteral("FT_Purge %1").arg(c.argument);
        }
        return out;
    }
};

// Also true for an empty buffer, since std::all_of finds no mismatch there.
bool allBytes(const Bytes& mem, uint8_t value)
{
    return std::all_of(mem.begin(), mem.end(), [value](uint8_t b) { return b == value; });
}

} // namespace

class TestSettingsMemory : public QObject {
    Q_OBJECT
private slots:
    void addressStartsAt50();
    void eraseSendsFiveBytesAfterAPurgeThenPauses();
    void readSendsSixBytesWithoutPurgeThenPauses();
    void rawSendWritesTheLiveParameterMessage();
    void rawSendRefusesFieldsThatAreNotWhole_data();
    void rawSendRefusesFieldsThatAreNotWhole();
};

void TestSettingsMemory::addressStartsAt50()
{
    Linked l;
    // With the default address 50, erase sends 0B, then 50, then three zero bytes, giving
    // 0B50000000, after a purge with argument 2.
    QCOMPARE(formPrint->cmbI2Caddr->currentText(), QStringLiteral("50"));
    formPrint->btnEraseEeprom->click();
    QCOMPARE(l.fx.log().last(), QStringLiteral("erase message: 0B50000000"));
    QCOMPARE(l.calls(), (QStringList{QStringLiteral("FT_Purge 2"), QStringLiteral("FT_Write 0B50000000")}));
}

void TestSettingsMemory::eraseSendsFiveBytesAfterAPurgeThenPauses()
{
    Linked l;
    // Index 1 selects address 51, so the message becomes 0B51000000.
    formPrint->cmbI2Caddr->setCurrentIndex(1);
    formPrint->btnEraseEeprom->click();
    QCOMPARE(l.fx.log().last(), QStringLiteral("erase message: 0B51000000"));
    QCOMPARE(l.calls(), (QStringList{QStringLiteral("FT_Purge 2"), QStringLiteral("FT_Write 0B51000000")}));
    // Erase pauses once, for 100.
    QCOMPARE(l.fx.sleeps, QList<unsigned>{100});
    // Only the memory at 51 turns to 0xFF; the memory at 50 keeps its 0x5A fill.
    QVERIFY(allBytes(l.fx.pedal().app().settingsMemory[1], 0xFF));
    QVERIFY(allBytes(l.fx.pedal().app().settingsMemory[0], 0x5A));
    QVERIFY(l.fx.dialogs.entries.isEmpty());
}

void TestSettingsMemory::readSendsSixBytesWithoutPurgeThenPauses()
{
    Linked l;
    formPrint->cmbI2Caddr->setCurrentIndex(0);
    formPrint->btnReadEEPROM->click();
    // A read is 0C, then 50, then four zero bytes. It is logged without a prefix and written with
    // no purge before it.
    QCOMPARE(l.fx.log().last(), QStringLiteral("0C5000000000"));
    QCOMPARE(l.calls(), QStringList{QStringLiteral("FT_Write 0C5000000000")});
    QCOMPARE(l.fx.sleeps, QList<unsigned>{4000});
    // The pedal answered with its dump, which waits for the poll.
    const Bytes& dump = l.fx.pedal().answers().back();
    // The dump is 16385 bytes: a lead byte 0xAB, then 16384 bytes that all match the memory's 0x5A
    // fill.
    QCOMPARE(dump.size(), std::size_t{16385});
    QCOMPARE(dump[0], uint8_t{0xAB});
    QVERIFY(allBytes(Bytes(dump.begin() + 1, dump.end()), 0x5A));

    // Erase, then read: the dump shows the erased memory.
    formPrint->cmbI2Caddr->setCurrentIndex(1);
    formPrint->btnEraseEeprom->click();
    formPrint->btnReadEEPROM->click();
    const Bytes& erased = l.fx.pedal().answers().back();
    QCOMPARE(erased.size(), std::size_t{16385});
    QVERIFY(allBytes(Bytes(erased.begin() + 1, erased.end()), 0xFF));
    // Sleeps add up across commands: 4000 for the first read, 100 for the erase, 4000 for the
    // second read.
    QCOMPARE(l.fx.sleeps, (QList<unsigned>{4000, 100, 4000}));
}

void TestSettingsMemory::rawSendWritesTheLiveParameterMessage()
{
    Linked l;
    formPrint->edtAddress->setText(QStringLiteral("1234"));
    formPrint->edtData->setText(QStringLiteral("00800000"));
    formPrint->btnSend->click();
    // Raw send joins 01, the address 1234 and the data 00800000. The pedal then holds 0x00800000
    // at 0x1234, and no pause follows.
    QCOMPARE(l.fx.log().last(), QStringLiteral("01123400800000"));
    QCOMPARE(l.calls(), QStringList{QStringLiteral("FT_Write 01123400800000")});
    QVERIFY(l.fx.sleeps.isEmpty());
    QCOMPARE(l.fx.pedal().app().valuesByAddress.at(0x1234), 0x00800000u);
    // Either letter case is taken; the log shows the message as typed.
    formPrint->edtData->setText(QStringLiteral("007fe000"));
    formPrint->btnSend->click();
    QCOMPARE(l.fx.log().last(), QStringLiteral("011234007fe000"));
    // calls() always upper-cases its hex, so this line checks the bytes sent, not the case the
    // user typed.
    QCOMPARE(l.calls().last(), QStringLiteral("FT_Write 011234007FE000"));
}

void TestSettingsMemory::rawSendRefusesFieldsThatAreNotWhole_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("data");
    // Each row breaks the rule that the address is exactly 4 hex digits and the data exactly 8:
    // wrong length, a non-hex letter, blanks, or empty fields.
    QTest::newRow("as designed") << QStringLiteral("addr") << QStringLiteral("data");
    QTest::newRow("three-digit address") << QStringLiteral("123") << QStringLiteral("00800000");
    QTest::newRow("five-digit address") << QStringLiteral("12345") << QStringLiteral("00800000");
    QTest::newRow("seven-digit data") << QStringLiteral("1234") << QStringLiteral("0080000");
    QTest::newRow("not hex") << QStringLiteral("12G4") << QStringLiteral("00800000");
    QTest::newRow("blanks") << QStringLiteral("12 34") << QStringLiteral("00 80 00 00");
    QTest::newRow("empty") << QString() << QString();
}

void TestSettingsMemory::rawSendRefusesFieldsThatAreNotWhole()
{
    QFETCH(QString, address);
    QFETCH(QString, data);
    Linked l;
    const QStringList logBefore = l.fx.log();
    formPrint->edtAddress->setText(address);
    formPrint->edtData->setText(data);
    formPrint->btnSend->click();
    // A refused send writes nothing, adds no log line, and shows exactly one dialog naming both
    // lengths.
    QVERIFY(l.calls().isEmpty());
    QCOMPARE(l.fx.log(), logBefore);
    QCOMPARE(l.fx.dialogs.messages().size(), 1);
    QVERIFY2(l.fx.dialogs.messages()[0].contains(QStringLiteral("4 hexadecimal digits")) &&
                 l.fx.dialogs.messages()[0].contains(QStringLiteral("8")),
             qPrintable(l.fx.dialogs.messages()[0]));
}

QTEST_MAIN(TestSettingsMemory)
#include "tst_settingsmemory.moc"
