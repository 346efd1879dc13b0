// The waiting reads and the parsing of the pedal's value list.
#include "editor/main.h"
#include "link/Communication.h"
#include "link/PrintConsole.h"
#include "tests/support/LinkedPedal.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using Communication::ReceivedValues;

// Each test builds a fresh EditorFixture, and most link an in-process pedal through LinkedPedal. A
// test sends a request with send(), then calls ReceiveText or ReceiveStateValues. It then checks
// the global ReceivedValues, the log lines added since the call and the sleeps the fixture
// recorded.
class TestWaitingReads : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the pedal's answer text, ReceivedValues before parsing, the list expected
    // after, and the log lines parsing must add.
    void parse_data();
    void parse();
    void failingQueueQueryEndsBothReads();
    void answerInTwoPiecesIsOneAnswer();
    void valueListReadsAreTenMillisecondsApart();
    void textAnswerIsReturnedWhole();
    void bootloaderAcknowledgeWithoutSleeps();
    void vanishedPedalEndsTheRead();
    void silentPedalEndsAfterTheTimeOut();
};

namespace {
// Each int is truncated to its low byte, so the rows can list values as plain decimal numbers.
QVector<std::uint8_t> bytes(std::initializer_list<int> v)
{
    QVector<std::uint8_t> out;
    for (int x : v) out << std::uint8_t(x);
    return out;
}
} // namespace

void TestWaitingReads::parse_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QVector<std::uint8_t>>("before");
    QTest::addColumn<QVector<std::uint8_t>>("after");
    QTest::addColumn<QStringList>("log");

    // "5\r\n12\r\n" ends two values at their CRs, giving 5 and 12; the log prints them as
    // two-digit hex, so 12 shows as 0C.
    QTest::newRow("two values") << QByteArray("5\r\n12\r\n") << QVector<std::uint8_t>{} << bytes({5, 12})
                                << QStringList{"num of bytes received: 2", "receive array size: 2", "0: 05", "1: 0C"};
    // 300 mod 256 = 44, which is 0x2C in the log.
    QTest::newRow("above 255 keeps the low byte")
        << QByteArray("300\r\n") << QVector<std::uint8_t>{} << bytes({44})
        << QStringList{"num of bytes received: 1", "receive array size: 1", "0: 2C"};
    // The rejected "1234" still takes a slot, so the count stays 3 and slot 1 copies slot 0's 7.
    QTest::newRow("too long repeats the value before")
        << QByteArray("7\r\n1234\r\n9\r\n") << QVector<std::uint8_t>{} << bytes({7, 7, 9})
        << QStringList{"num of bytes received: 3", "receive array size: 3", "0: 07", "1: 07", "2: 09"};
    QTest::newRow("empty text repeats the value before")
        << QByteArray("128\r\n\r\n") << QVector<std::uint8_t>{} << bytes({128, 128})
        << QStringList{"num of bytes received: 2", "receive array size: 2", "0: 80", "1: 80"};
    // With no CR no value is counted, yet the log still lists the three kept entries.
    QTest::newRow("no CR keeps the old list")
        << QByteArray("5\n12") << bytes({1, 2, 3}) << bytes({1, 2, 3})
        << QStringList{"num of bytes received: 0", "receive array size: 3", "0: 01", "1: 02", "2: 03"};
    // CR alone ends a value; no LF is needed.
    QTest::newRow("CR alone") << QByteArray("5\r12\r") << QVector<std::uint8_t>{} << bytes({5, 12})
                              << QStringList{"num of bytes received: 2", "receive array size: 2", "0: 05", "1: 0C"};
    // The list is replaced as a whole: its size falls from 3 to 1 rather than overwriting slot 0.
    QTest::newRow("a shorter answer replaces a longer one")
        << QByteArray("9\r\n") << bytes({1, 2, 3}) << bytes({9})
        << QStringList{"num of bytes received: 1", "receive array size: 1", "0: 09"};
    // The trailing "33" has no CR, so it is dropped.
    QTest::newRow("bytes after the last CR form no value")
        << QByteArray("1\r\n2\r\n33") << QVector<std::uint8_t>{} << bytes({1, 2})
        << QStringList{"num of bytes received: 2", "receive array size: 2", "0: 01", "1: 02"};
}

void TestWaitingReads::parse()
{
    QFETCH(QByteArray, answer);
    QFETCH(QVector<std::uint8_t>, before);
    QFETCH(QVector<std::uint8_t>, after);
    QFETCH(QStringList, log);
    EditorFixture fx;
    // The row's starting list is seeded so that rows that keep the old list can show it.
    ReceivedValues = before;
    // Only lines logged by ParseStateValues are compared, not the fixture's earlier output.
    const qsizetype start = fx.log().size();
    Communication::ParseStateValues(answer);
    QCOMPARE(ReceivedValues, after);
    QCOMPARE(fx.log().mid(start), log);
}

// With no bridge open every queue query fails: both reads end at once,
// nothing is read, parsed or logged, and Timer1 runs.
void TestWaitingReads::failingQueueQueryEndsBothReads()
{
    EditorFixture fx;
    // Stopped first so the isActive check below proves the failed read restarted it.
    formMain->Timer1->stop();
    ReceivedValues = bytes({4, 5, 6});
    const qsizetype start = fx.log().size();

    QCOMPARE(Communication::ReceiveText(), QByteArray());
    QVERIFY(formMain->Timer1->isActive());
    Communication::ReceiveStateValues();
    QCOMPARE(ReceivedValues, bytes({4, 5, 6}));
    QCOMPARE(fx.log().mid(start), QStringList{});
    // No sleeps means the reads gave up before any wait.
    QVERIFY(fx.sleeps.isEmpty());
}

namespace {
// The message goes through the editor's own output buffer, so its length must fit that buffer.
void send(std::initializer_list<std::uint8_t> message)
{
    std::copy(message.begin(), message.end(), D2XXUnit::OutputBuffer);
    D2XXUnit::WriteFTDevice(std::uint32_t(message.size()));
}

// Polls that found the queue empty return no data and are not counted.
int readsWithData(const LinkedPedal& pedal)
{
    int n = 0;
    for (const auto& c : pedal.bridge->calls())
        if (c.function == "FT_Read" && !c.data.empty()) ++n;
    return n;
}
} // namespace

void TestWaitingReads::answerInTwoPiecesIsOneAnswer()
{
    EditorFixture fx;
    LinkedPedal pedal(fx);
    // Channel 7 must come back as the last of the 53 values.
    pedal.model().app().midiChannel = 7;
    pedal.model().faults.answerInTwoPieces = true;
    pedal.model().faults.pieceGapTicks = 3;
    send({0x02, 0x03});
    Communication::ReceiveStateValues();
    // Two reads with data, yet one list of 53: the pieces were joined into one answer.
    QCOMPARE(readsWithData(pedal), 2);
    QCOMPARE(ReceivedValues.size(), 53);
    QCOMPARE(ReceivedValues[52], std::uint8_t(7));
    QVERIFY(!pedal.model().holdsBackAnswers());
}

// Each read, the last and empty one included, is followed by 10 ms; the
// transmit queue is purged once the first byte is there, the receive queue at
// the end.
void TestWaitingReads::valueListReadsAreTenMillisecondsApart()
{
    EditorFixture fx;
    LinkedPedal pedal(fx);
    send({0x02, 0x01});
    pedal.clear();
    Communication::ReceiveStateValues();
    // Two 10 ms sleeps match one read with data plus the final empty read.
    QCOMPARE(fx.sleeps, (QList<unsigned>{10, 10}));
    QCOMPARE(ReceivedValues.size(), 45);
    QStringList purges;
    for (const auto& c : pedal.bridge->calls())
        if (c.function == "FT_Purge") purges << QString::number(c.argument);
    QCOMPARE(purges, (QStringList{"2", "1"}));
    QVERIFY(fx.log().contains("num of bytes received: 45"));
}

void TestWaitingReads::textAnswerIsReturnedWhole()
{
    EditorFixture fx;
    // The 18 and 2 given here reappear inside the text answer below.
    LinkedPedal pedal(fx, 18, 2);
    send({0x06, 0x00});
    const qsizetype start = fx.log().size();
    QCOMPARE(Communication::ReceiveText(), QByteArray("1\r\n18\r\n2\r\n5\r\n"));
    // 13 is the length of "1\r\n18\r\n2\r\n5\r\n": 1+2+2+2+1+2+1+2.
    QCOMPARE(fx.log().mid(start), (QStringList{"num of bytes received: 13", "stringa_totale: 1\r\n18\r\n2\r\n5\r\n"}));
    // Text reads wait 100 ms where value-list reads wait 10.
    QCOMPARE(fx.sleeps, (QList<unsigned>{100, 100}));
}

void TestWaitingReads::bootloaderAcknowledgeWithoutSleeps()
{
    EditorFixture fx({.pedal = {.startInBootloader = true}});
    LinkedPedal pedal(fx);
    // The line and mode are switched as during an upgrade, so the read takes the bootloader's
    // path.
    Communication::SetSerialParams(Communication::BootloaderLineSettings);
    D2XXUnit::SetFTDataCharacteristics();
    MainUnit::FirmwareUpgradeMode = true;
    send({0x7F});
    const qsizetype start = fx.log().size();
    // The single answer byte comes back as its hex text.
    QCOMPARE(Communication::ReceiveText(), QByteArray("79"));
    QCOMPARE(fx.log().mid(start), (QStringList{"num of bytes received: 1", "stringa_totale: 79"}));
    QVERIFY(fx.sleeps.isEmpty());
}

void TestWaitingReads::vanishedPedalEndsTheRead()
{
    EditorFixture fx;
    LinkedPedal pedal(fx);
    ReceivedValues = bytes({1, 2});
    send({0x02, 0x00});
    // Set after the send, so the request reached the pedal but the read finds it gone.
    pedal.model().faults.vanished = true;
    QCOMPARE(Communication::ReceiveText(), QByteArray());
    Communication::ReceiveStateValues();
    QCOMPARE(ReceivedValues, bytes({1, 2}));
}

// A pedal that never answers: the read gives up after the time-out as after a
// failing queue query, and the next exchange works.
void TestWaitingReads::silentPedalEndsAfterTheTimeOut()
{
    EditorFixture fx;
    LinkedPedal pedal(fx, 3, 1);
    // The default is confirmed before the change, so a value left over from elsewhere would show.
    QCOMPARE(Communication::ReceiveTimeoutMs, Communication::DefaultReceiveTimeoutMs);
    // 200 ms keeps the time-out short enough for a test.
    Communication::ReceiveTimeoutMs = 200;
    pedal.model().faults.neverAnswer = true;
    formMain->Timer1->stop();
    ReceivedValues = bytes({9});
    send({0x06, 0x00});
    QCOMPARE(Communication::ReceiveText(), QByteArray());
    // The value-list read also ends empty and keeps the seeded {9}.
    send({0x02, 0x00});
    Communication::ReceiveStateValues();
    QCOMPARE(ReceivedValues, bytes({9}));
    QVERIFY(formMain->Timer1->isActive());
    // A longer wait of the caller's own.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Communication::ReceiveText(400), QByteArray());
    // At least 400 ms elapsed, so the argument overrode the 200 ms setting.
    QVERIFY(clock.elapsed() >= 400);

    pedal.model().faults.neverAnswer = false;
    send({0x06, 0x00});
    // The 3 and 1 passed to LinkedPedal appear in the answer, showing a normal exchange after the
    // time-outs.
    QCOMPARE(Communication::ReceiveText(), QByteArray("1\r\n3\r\n1\r\n5\r\n"));
}

// The class is declared in this file with Q_OBJECT, so its moc output is included here.
QTEST_MAIN(TestWaitingReads)
#include "tst_waitingreads.moc"
