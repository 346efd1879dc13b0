// The emulated pedal, byte by byte: every host message gets exactly the answer
// the editor relies on (or none), and the bootloader follows AN3155.
#include "tools/pedal-emulator/PedalModel.h"

#include <QtTest>

using pedal::Bytes;
using pedal::PedalModel;

namespace {

// Spaces are removed before decoding, so "06 00" and "0600" give the same two bytes {0x06, 0x00},
// and adjacent literals can be split anywhere between digits.
Bytes hex(const char* text)
{
    QByteArray b = QByteArray::fromHex(QByteArray(text).replace(' ', ""));
    return Bytes(b.begin(), b.end());
}

// Turns a byte vector into a QByteArray so that text answers can be compared with literals like
// "Upload complete" and printed readably when a comparison fails.
QByteArray qb(const Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// A program as the catalogue helper makes them: destination, length, sixteen
// addresses, then a payload whose bytes 125 and 126 are version and id.
Bytes program(std::size_t length, uint8_t id, uint8_t version, uint8_t destination = 0x00)
{
    // Every byte that is not set below keeps the filler 0x5A.
    Bytes p(length, 0x5A);
    p[0] = destination;
    // The length is big-endian in bytes 1 and 2, and it counts the whole program, header included:
    // 1216 = 0x04C0 gives p[1] = 0x04 and p[2] = 0xC0.
    p[1] = static_cast<uint8_t>(length >> 8);
    p[2] = static_cast<uint8_t>(length & 0xFF);
    // The sixteen addresses fill bytes 3 to 34, high byte first. For i = 1 this writes 0x10, 0x21
    // at bytes 5 and 6, which is the 0x1021 that later tests send values to.
    for (int i = 0; i < 16; ++i) {
        p[3 + 2 * i] = 0x10;
        p[4 + 2 * i] = static_cast<uint8_t>(0x20 + i); // parameter i at address 0x1020 + i
    }
    // Only a program long enough to reach byte 126 gets a version and id, so program(100, ...)
    // carries filler there and has no id of its own.
    if (length > 126) {
        p[125] = version;
        p[126] = id;
    }
    return p;
}

// Splits a decimal answer on '\n', skips the empty piece after the final "\r\n", and chops the
// '\r' from each line: "1\r\n18\r\n" gives {1, 18}.
QList<int> values(const Bytes& answer)
{
    QList<int> out;
    for (const QByteArray& v : qb(answer).split('\n')) {
        if (!v.isEmpty())
            out << v.chopped(1).toInt();
    }
    return out;
}

// Suits only answers that are queued during receive(). Delayed or split answers need tick()
// between receive() and take(), as answerFaults does.
Bytes talk(PedalModel& m, const Bytes& message)
{
    m.receive(message);
    return m.take();
}

// Appends the XOR of every byte. For the address 0x08000010 that is 08 ^ 00 ^ 00 ^ 10 = 0x18.
Bytes withChecksum(Bytes b)
{
    uint8_t cs = 0;
    for (uint8_t x : b)
        cs ^= x;
    b.push_back(cs);
    return b;
}

// The four address bytes go out big-endian, followed by their XOR checksum.
Bytes address(uint32_t a)
{
    return withChecksum({uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
}

} // namespace

class TestPedalModel : public QObject {
    Q_OBJECT

private slots:
    void effectInformation_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QByteArray>("answer");
        // The answer has four decimal lines: 1 when an effect is stored, the effect id, the third
        // constructor value, and the firmware. With no effect stored (-1), the first three lines
        // are 0.
        QTest::newRow("stored") << 18 << 5 << QByteArray("1\r\n18\r\n2\r\n5\r\n");
        QTest::newRow("none stored") << -1 << 5 << QByteArray("0\r\n0\r\n0\r\n5\r\n");
        QTest::newRow("upgrade required") << 18 << 255 << QByteArray("1\r\n18\r\n2\r\n255\r\n");
    }
    void effectInformation()
    {
        QFETCH(int, effect);
        QFETCH(int, firmware);
        QFETCH(QByteArray, answer);
        // The braces follow the options' field order: firmware, effect id, then the third value.
        PedalModel m({uint8_t(firmware), effect, 2});
        QCOMPARE(qb(talk(m, hex("06 00"))), answer);
    }

    void messagesWithoutAnswerAreStored()
    {
        PedalModel m({5, 18, 2});
        // The literals join into one stream of eight messages.
        Bytes all = hex("01 1021 00800000"
                        "03 0C"
                        "04 00FF08FFFFFFFFFFFFFFFFFFFFFFFFFF 02FFFFFF 08 09"
                        "07 0A"
                        "08 01 02"
                        "0A 01 00"
                        "0D 01"
                        "0B 50 00 0000");
        // They may arrive in any pieces: feed them one byte at a time.
        for (uint8_t b : all)
            m.receive(&b, 1);
        // The ticks let any idle timeout pass. None of these messages may produce an answer even
        // then.
        m.tick(1000);
        QCOMPARE(m.available(), std::size_t(0));
        QCOMPARE(m.messages().size(), std::size_t(8));
        QVERIFY(m.discarded().empty());
        const pedal::AppState& s = m.app();
        QCOMPARE(s.valuesByAddress.at(0x1021), 0x00800000u);
        QCOMPARE(s.storeCount, 1);
        QCOMPARE(s.lastStoreParams, 12);
        QCOMPARE(s.assignments[0], uint8_t(0x00));
        QCOMPARE(s.assignments[2], uint8_t(0x08));
        QCOMPARE(s.readbackLeds[0], uint8_t(0x02));
        QCOMPARE(s.bypassControl, uint8_t(8));
        QCOMPARE(s.presetControl, uint8_t(9));
        QCOMPARE(s.midiChannel, uint8_t(10));
        QCOMPARE(s.reverseFlags[2], uint8_t(1));
        QVERIFY(s.live);
        QVERIFY(s.bypass);
        QCOMPARE(s.settingsMemory[0], Bytes(pedal::SettingsMemorySize, 0xFF));
    }

    void valueListFollowsWhatWasSent()
    {
        PedalModel m;
        // The program's id is 0x12 and its parameter 1 sits at 0x1021, where the next line writes.
        QCOMPARE(qb(talk(m, program(1216, 0x12, 3))), QByteArray("Upload complete"));
        m.receive(hex("01 1021 00400000")); // parameter 1 := 512
        m.receive(hex("04 0BFF FFFFFFFFFFFFFFFFFFFFFFFFFFFF 00010203 0A FF"));
        m.receive(hex("08 01 01"));
        m.receive(hex("07 10"));
        // "02 03" asks for three parameters. The answer holds four values per parameter and then
        // 41 more, so 4 * 3 + 41 = 53 lines.
        QList<int> v = values(talk(m, hex("02 03")));
        QCOMPARE(v.size(), 4 * 3 + 41);
        // Parameter 1's four values are the four bytes sent to 0x1021 as decimals: 00 40 00 00
        // gives 0, 64, 0, 0.
        QCOMPARE(v.mid(4, 4), (QList<int>{0, 64, 0, 0}));
        // Index 12 is the first value after the parameters. It starts with the 0B and FF that the
        // 04 message sent first.
        QCOMPARE(v.mid(12, 2), (QList<int>{11, 255}));
        QCOMPARE(v[12 + 16], 10);  // bypass control
        QCOMPARE(v[12 + 17], 255); // preset control
        QCOMPARE(v.mid(12 + 18, 4), (QList<int>{0, 1, 2, 3}));
        // "08 01 01" sets value 1 at index 1. Index 0 was never set and reads 255.
        QCOMPARE(v[12 + 22 + 1], 1);
        QCOMPARE(v[12 + 22 + 0], 255);
        QCOMPARE(v[12 + 38], 0); // preset mode after a preset upload
        // The 0x10 sent with 07 shows as 16.
        QCOMPARE(v[12 + 40], 16);
        // The count byte alone sets the length: 0 parameters give only the 41 trailing values, and
        // 0x10 gives 4 * 16 + 41.
        QCOMPARE(values(talk(m, hex("02 00"))).size(), 41);
        QCOMPARE(values(talk(m, hex("02 10"))).size(), 4 * 16 + 41);
    }

    // The values sent are kept for the algorithm the pedal holds, whether its
    // program came in this run or the pedal had it already (the catalogue's
    // addresses), and after the player chose another on the pedal.
    void valueListOfTheAlgorithmHeld_data()
    {
        QTest::addColumn<int>("startedWith"); // -1: none
        QTest::addColumn<int>("uploaded");    // -1: nothing uploaded
        QTest::addColumn<int>("chosen");      // on the pedal afterwards; -1: none
        QTest::addColumn<QList<int>>("parameter1");
        // Catalogue: algorithm 0x12 has parameter 1 at 0x3001, 0x20 at 0x4001.
        QTest::newRow("stored before, never uploaded") << 0x12 << -1 << -1 << QList<int>{0, 64, 0, 0};
        // 0x2A is not in the catalogue, so the program's own address 0x1021 holds its parameter 1,
        // and 256 gives 00 20 00 00.
        QTest::newRow("uploaded in this run") << -1 << 0x2A << -1 << QList<int>{0, 32, 0, 0};
        // The report switches to 0x20, whose parameter 1 is 0x4001 in the catalogue.
        QTest::newRow("chosen on the pedal after an upload") << -1 << 0x2A << 0x20 << QList<int>{0, 16, 0, 0};
        // 0x30 has no catalogue addresses and nothing was uploaded, so none of the three writes
        // reaches its parameter 1.
        QTest::newRow("not in the catalogue, never uploaded") << 0x30 << -1 << -1 << QList<int>{0, 0, 0, 0};
    }
    void valueListOfTheAlgorithmHeld()
    {
        QFETCH(int, startedWith);
        QFETCH(int, uploaded);
        QFETCH(int, chosen);
        QFETCH(QList<int>, parameter1);
        pedal::Options options;
        options.effectId = startedWith;
        // Parameter i of each catalogued algorithm lives at base + i, so parameter 1 is at 0x3001
        // or 0x4001.
        for (const auto& [id, base] : {std::pair{0x12, 0x3000}, std::pair{0x20, 0x4000}})
            for (int i = 0; i < 16; ++i) options.catalogue[id][std::size_t(i)] = uint16_t(base + i);
        PedalModel m(options);
        if (uploaded >= 0) QCOMPARE(qb(talk(m, program(1216, uint8_t(uploaded), 1))), QByteArray("Upload complete"));
        if (chosen >= 0) m.sendEffectReport(chosen);
        // Drops the upload answer and any effect report, so that the next talk sees only the value
        // list.
        m.take();
        m.receive(hex("01 3001 00400000")); // 512 for 0x12's parameter 1
        m.receive(hex("01 1021 00200000")); // 256 for the uploaded program's
        m.receive(hex("01 4001 00100000")); // 128 for 0x20's
        QCOMPARE(values(talk(m, hex("02 02"))).mid(4, 4), parameter1);
    }

    void uploads_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("bankMode");
        auto b = [](const Bytes& p) { return qb(p); };
        QTest::newRow("preset") << b(program(1216, 0x2A, 4)) << QByteArray("Upload complete") << 0x2A << 0;
        // With destination 0x0F and length 5440 the upload fills a bank rather than a preset.
        QTest::newRow("bank II") << b(program(5440, 0x07, 1, 0x0F)) << QByteArray("Upload complete") << 0x07 << 1;
        Bytes cut = program(1216, 0x2A, 4);
        // The header still announces 1216 bytes, so the last 216 never arrive.
        cut.resize(1000);
        QTest::newRow("cut short") << b(cut) << QByteArray("Upload Failed") << -1 << 0;
        QTest::newRow("too short to hold an id") << b(program(100, 0x2A, 4)) << QByteArray("Upload Failed") << -1 << 0;
        // A declared length of 2 is shorter than the three header bytes that carry it.
        QTest::newRow("length below its own header") << b(hex("00 0002")) << QByteArray("Upload Failed") << -1 << 0;
    }
    void uploads()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        QFETCH(int, effect);
        QFETCH(int, bankMode);
        PedalModel m;
        m.receive(reinterpret_cast<const uint8_t*>(sent.constData()), std::size_t(sent.size()));
        m.tick(1000); // a cut upload fails once the line stays idle
        QCOMPARE(qb(m.take()), answer);
        QCOMPARE(m.app().effectId, effect);
        QCOMPARE(int(m.app().bankMode), bankMode);
        if (bankMode)
            QCOMPARE(m.app().bankOrPreset, uint8_t(1));
        // The pedal then reports what it holds.
        if (effect >= 0)
            QCOMPARE(values(talk(m, hex("06 00"))).mid(0, 2), (QList<int>{1, effect}));
    }

    void settingsMemory()
    {
        PedalModel m;
        // A dump is the byte 0xAB followed by all 16384 bytes of the chosen memory. Memory 0x51
        // starts with some bytes other than FF.
        Bytes dump = talk(m, hex("0C 51 0000 0000"));
        QCOMPARE(dump.size(), std::size_t(1 + 16384));
        QCOMPARE(dump[0], uint8_t(0xAB));
        QVERIFY(std::any_of(dump.begin() + 1, dump.end(), [](uint8_t b) { return b != 0xFF; }));
        // The erase is silent. Only the next dump shows every byte back at FF.
        QVERIFY(talk(m, hex("0B 51 00 0000")).empty());
        dump = talk(m, hex("0C 51 0000 0000"));
        QVERIFY(std::all_of(dump.begin() + 1, dump.end(), [](uint8_t b) { return b == 0xFF; }));

        // With eraseFails[0] set, erasing memory 0x50 leaves its contents as they were.
        m.faults.eraseFails[0] = true;
        m.receive(hex("0B 50 00 0000"));
        dump = talk(m, hex("0C 50 0000 0000"));
        QVERIFY(std::any_of(dump.begin() + 1, dump.end(), [](uint8_t b) { return b != 0xFF; }));
        // Selector 0x52 gets no answer at all.
        QVERIFY(talk(m, hex("0C 52 0000 0000")).empty());
    }

    void strayBytesAreDroppedAndTheNextMessageUnderstood()
    {
        PedalModel m({5, 3, 1});
        // FF and 09 start no message the model knows. They are set aside in discarded(), and 06 00
        // right after them is answered normally.
        QCOMPARE(qb(talk(m, hex("FF 09 06 00"))), QByteArray("1\r\n3\r\n1\r\n5\r\n"));
        QCOMPARE(m.discarded(), hex("FF 09"));
        // A message that stops half-way is dropped once the line stays idle.
        m.receive(hex("01 10"));
        m.tick(1000);
        QCOMPARE(qb(talk(m, hex("06 00"))), QByteArray("1\r\n3\r\n1\r\n5\r\n"));
    }

    void answerFaults()
    {
        PedalModel late({5, 3, 1});
        // The answer is released on the fifth tick, not the fourth.
        late.faults.answerDelayTicks = 5;
        late.receive(hex("06 00"));
        late.tick(4);
        QCOMPARE(late.available(), std::size_t(0));
        late.tick();
        QCOMPARE(qb(late.take()), QByteArray("1\r\n3\r\n1\r\n5\r\n"));

        PedalModel split({5, 3, 1});
        // The first two lines come at once, and the rest follows pieceGapTicks ticks later.
        split.faults.answerInTwoPieces = true;
        split.faults.pieceGapTicks = 3;
        split.receive(hex("06 00"));
        QCOMPARE(qb(split.take()), QByteArray("1\r\n3\r\n"));
        split.tick(3);
        QCOMPARE(qb(split.take()), QByteArray("1\r\n5\r\n"));

        PedalModel mute({5, 3, 1});
        // Neither query is answered, however long the line stays idle.
        mute.faults.neverAnswer = true;
        mute.receive(hex("06 00 02 03"));
        mute.tick(1000);
        QCOMPARE(mute.available(), std::size_t(0));

        // A held answer waits, and a report made after it waits behind it.
        PedalModel held({5, 3, 1});
        held.faults.holdAnswers = true;
        held.receive(hex("06 00"));
        held.sendBankReport(1);
        held.tick(1000);
        QCOMPARE(held.available(), std::size_t(0));
        held.faults.holdAnswers = false;
        // Releasing the hold sends the queue in order: the query's answer first, then the bank
        // report "01".
        held.tick(0);
        QCOMPARE(qb(held.take()), QByteArray("1\r\n3\r\n1\r\n5\r\n01"));

        // A failing upload leaves the algorithm the pedal held.
        PedalModel failing({5, 3, 1});
        failing.faults.uploadsFail = true;
        // A hand-built program of 200 bytes: byte 1 stays 0, so byte 2 alone gives the length, and
        // the id sits at ProgramIdOffset.
        Bytes program(200, 0x00);
        program[2] = 200;
        program[pedal::ProgramIdOffset] = 0x12;
        failing.receive(program);
        QCOMPARE(qb(failing.take()), QByteArray("Upload Failed"));
        QCOMPARE(failing.app().effectId, 3);
    }

    void unsolicitedReports()
    {
        PedalModel m;
        // A bank report is two decimal digits, and an effect report is "1" followed by the id in
        // hex. A control report is 0xAA, kind, index and a big-endian value, so 512 is sent as 02
        // 00.
        m.sendBankReport(2);
        QCOMPARE(qb(m.take()), QByteArray("02"));
        m.sendEffectReport(0x2A);
        QCOMPARE(qb(m.take()), QByteArray("12A"));
        QCOMPARE(m.app().effectId, 0x2A);
        m.sendControlReport(0x00, 0x01, 512);
        QCOMPARE(m.take(), hex("AA 00 01 02 00"));
    }

    void bootloaderEntryNeedsItsPayload()
    {
        PedalModel m;
        // A payload that differs from the accepted one only in its last byte leaves the
        // application running.
        m.receive(hex("05 A75EC319B26DF1"));
        QCOMPARE(m.mode(), pedal::Mode::Application);
        m.faults.saveButtonHeld = false;
        m.receive(hex("05 A75EC319B26DF0"));
        QCOMPARE(m.mode(), pedal::Mode::Application);
        m.faults.saveButtonHeld = true;
        // These make the application live and bypassed, so that the check after Go shows a fresh
        // start.
        m.receive(hex("0D 01 0A 01 00"));
        m.receive(hex("05 A75EC319B26DF0"));
        QCOMPARE(m.mode(), pedal::Mode::Bootloader);
        QVERIFY(m.take().empty()); // the application answers nothing
        // Until the sync byte the bootloader ignores everything.
        QVERIFY(talk(m, hex("00 FF")).empty());
        // 0x7F is the sync byte and is acknowledged with 0x79.
        QCOMPARE(talk(m, hex("7F")), hex("79"));
        // Go starts the firmware afresh: neither bypassed nor live.
        QCOMPARE(talk(m, hex("21 DE")), hex("79"));
        QCOMPARE(talk(m, address(0x08000000)), hex("79"));
        QCOMPARE(m.mode(), pedal::Mode::Application);
        QVERIFY(!m.app().bypass);
        QVERIFY(!m.app().live);
    }

    void bootloaderInformationCommands()
    {
        PedalModel m({.startInBootloader = true});
        QCOMPARE(talk(m, hex("7F")), hex("79"));
        // Each answer is framed by 0x79 bytes. Get lists 00 01 02 11 21 31 43, the commands these
        // tests use.
        QCOMPARE(talk(m, hex("00 FF")), hex("79 07 31 00 01 02 11 21 31 43 79"));
        QCOMPARE(talk(m, hex("01 FE")), hex("79 31 00 00 79"));
        QCOMPARE(talk(m, hex("02 FD")), hex("79 01 04 10 79"));
        // The complement is right here (0x44 ^ 0xBB = 0xFF), yet the command is refused.
        QCOMPARE(talk(m, hex("44 BB")), hex("1F")); // extended erase: not this device
        // 0x31 ^ 0xCF = 0xFE rather than 0xFF, so the command is refused.
        QCOMPARE(talk(m, hex("31 CF")), hex("1F")); // bad complement
    }

    void bootloaderEraseWriteReadGo()
    {
        PedalModel m({.firmware = 4, .startInBootloader = true});
        // flash() is indexed from the start of flash, 0x08000000, so the address 0x08000010 is
        // flash()[0x10].
        m.flash()[0x100] = 0x00; // something to erase
        QCOMPARE(talk(m, hex("7F")), hex("79"));
        // Global erase, as the editor does it.
        QCOMPARE(talk(m, hex("43 BC")), hex("79"));
        QCOMPARE(talk(m, hex("FF 00")), hex("79"));
        QCOMPARE(m.flash(), Bytes(pedal::FlashSize, 0xFF));

        // Write 4 bytes at 0x08000010.
        QCOMPARE(talk(m, hex("31 CE")), hex("79"));
        QCOMPARE(talk(m, address(0x08000010)), hex("79"));
        // A count byte of 03 means four data bytes. The checksum covers the count and the data.
        QCOMPARE(talk(m, withChecksum(hex("03 DE AD BE EF"))), hex("79"));
        QCOMPARE(m.flash()[0x10], uint8_t(0xDE));
        // A bad data checksum is refused and nothing is written.
        m.receive(hex("31 CE"));
        m.receive(address(0x08000020));
        m.take();
        // One byte, 0x12, with checksum 00, where the XOR of 00 and 12 is 0x12, so the checksum is
        // wrong.
        QCOMPARE(talk(m, hex("00 12 00")), hex("1F"));
        QCOMPARE(m.flash()[0x20], uint8_t(0xFF));
        // Outside flash: refused at the address.
        QCOMPARE(talk(m, hex("31 CE")), hex("79"));
        // 0x08020000 lies beyond the emulated flash, and the refusal comes before any data is
        // sent.
        QCOMPARE(talk(m, address(0x08020000)), hex("1F"));

        // Read them back.
        QCOMPARE(talk(m, hex("11 EE")), hex("79"));
        QCOMPARE(talk(m, address(0x08000010)), hex("79"));
        QCOMPARE(talk(m, hex("03 FC")), hex("79 DE AD BE EF"));

        // Page erase of page 0 only.
        m.flash()[0x400] = 0x00;
        QCOMPARE(talk(m, hex("43 BC")), hex("79"));
        // Count 0 means one page, and page number 0 follows. Offset 0x10 is erased, while 0x400 is
        // left alone.
        QCOMPARE(talk(m, withChecksum(hex("00 00"))), hex("79"));
        QCOMPARE(m.flash()[0x10], uint8_t(0xFF));
        QCOMPARE(m.flash()[0x400], uint8_t(0x00));

        // Writing over unerased flash only clears bits.
        m.receive(hex("31 CE"));
        m.receive(address(0x08000400));
        // Writing 0xF0 over 0x00 gives 0x00 & 0xF0 = 0x00.
        m.receive(withChecksum(hex("00 F0")));
        QCOMPARE(m.flash()[0x400], uint8_t(0x00));

        // The version record, as the editor writes it, then Go.
        m.take();
        m.receive(hex("31 CE"));
        // The address is 0x0801FC00, and its checksum is 08 ^ 01 ^ FC ^ 00 = 0xF5.
        m.receive(hex("08 01 FC 00 F5"));
        // Eight data bytes ending in 05, with checksum 07 ^ 05 = 0x02. The three 0x79 bytes
        // acknowledge the command, the address and the data.
        QCOMPARE(talk(m, hex("07 00 00 00 00 00 00 00 05 02")), hex("79 79 79"));
        QCOMPARE(talk(m, hex("21 DE")), hex("79"));
        QCOMPARE(talk(m, hex("08 00 00 00 08")), hex("79"));
        QCOMPARE(m.mode(), pedal::Mode::Application);
        // After Go the application reports firmware 5, the last data byte of the record.
        QCOMPARE(m.app().firmware, uint8_t(5));
        QCOMPARE(values(talk(m, hex("06 00"))).value(3), 5);
    }

    void goWithoutUpgradeKeepsTheFirmware()
    {
        PedalModel m({.firmware = 4, .startInBootloader = true});
        // Sync, Go and address earn three acks. No record was written, so the firmware stays 4.
        m.receive(hex("7F 21 DE 08 00 00 00 08"));
        QCOMPARE(m.take(), hex("79 79 79"));
        QCOMPARE(m.app().firmware, uint8_t(4));
    }

    void nackKnob_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<QByteArray>("answers");
        // The sync is the very first byte, so the answer is a refusal and nothing more.
        QTest::newRow("sync") << 0x7F << 0 << 0 << QByteArray::fromHex("1F");
        // Sync and the erase command are acknowledged, and the 0xFF code of the global erase is
        // refused.
        QTest::newRow("erase code") << 0x43 << 1 << 0 << QByteArray::fromHex("79 79 1F");
        // Sync takes one ack, the erase two and the first write three. The second write's command
        // and address take two more, so eight 0x79 bytes come before the refused data.
        QTest::newRow("second write's data") << 0x31 << 2 << 2 << QByteArray::fromHex("79 79 79 79 79 79 79 79 1F");
    }
    void nackKnob()
    {
        QFETCH(int, command);
        QFETCH(int, phase);
        QFETCH(int, occurrence);
        QFETCH(QByteArray, answers);
        PedalModel m({.startInBootloader = true});
        m.faults.nack = {command, phase, occurrence};
        Bytes write = hex("31 CE");
        Bytes a = address(0x08000000);
        write.insert(write.end(), a.begin(), a.end());
        Bytes data = withChecksum(hex("00 AA"));
        write.insert(write.end(), data.begin(), data.end());
        Bytes conversation = hex("7F 43 BC FF 00");
        // The same one-byte write of 0xAA at 0x08000000 is sent twice.
        for (int i = 0; i < 2; ++i)
            conversation.insert(conversation.end(), write.begin(), write.end());
        m.receive(conversation);
        // Only the answers up to the refusal are compared. What follows it is not checked.
        QCOMPARE(qb(m.take()).left(answers.size()), answers);
    }
};

// The model needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPedalModel)
#include "tst_pedalmodel.moc"
