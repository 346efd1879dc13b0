// The waiting reads and the parsing of the pedal's value list.
#include "editor/main.h"
#include "link/Communication.h"
#include "link/PrintConsole.h"
#include "tests/support/EditorFixture.h"

#include <QTest>
#include <QTimer>

using Communication::ReceivedValues;

class TestWaitingReads : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void failingQueueQueryEndsBothReads();
};

namespace {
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

    QTest::newRow("two values") << QByteArray("5\r\n12\r\n") << QVector<std::uint8_t>{} << bytes({5, 12})
                                << QStringList{"num of bytes received: 2", "receive array size: 2", "0: 05", "1: 0C"};
    QTest::newRow("above 255 keeps the low byte")
        << QByteArray("300\r\n") << QVector<std::uint8_t>{} << bytes({44})
        << QStringList{"num of bytes received: 1", "receive array size: 1", "0: 2C"};
    QTest::newRow("too long repeats the value before")
        << QByteArray("7\r\n1234\r\n9\r\n") << QVector<std::uint8_t>{} << bytes({7, 7, 9})
        << QStringList{"num of bytes received: 3", "receive array size: 3", "0: 07", "1: 07", "2: 09"};
    QTest::newRow("empty text repeats the value before")
        << QByteArray("128\r\n\r\n") << QVector<std::uint8_t>{} << bytes({128, 128})
        << QStringList{"num of bytes received: 2", "receive array size: 2", "0: 80", "1: 80"};
    QTest::newRow("no CR keeps the old list")
        << QByteArray("5\n12") << bytes({1, 2, 3}) << bytes({1, 2, 3})
        << QStringList{"num of bytes received: 0", "receive array size: 3", "0: 01", "1: 02", "2: 03"};
    QTest::newRow("CR alone") << QByteArray("5\r12\r") << QVector<std::uint8_t>{} << bytes({5, 12})
                              << QStringList{"num of bytes received: 2", "receive array size: 2", "0: 05", "1: 0C"};
    QTest::newRow("a shorter answer replaces a longer one")
        << QByteArray("9\r\n") << bytes({1, 2, 3}) << bytes({9})
        << QStringList{"num of bytes received: 1", "receive array size: 1", "0: 09"};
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
    ReceivedValues = before;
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
    formMain->Timer1->stop();
    ReceivedValues = bytes({4, 5, 6});
    const qsizetype start = fx.log().size();

    QCOMPARE(Communication::ReceiveText(), QByteArray());
    QVERIFY(formMain->Timer1->isActive());
    Communication::ReceiveStateValues();
    QCOMPARE(ReceivedValues, bytes({4, 5, 6}));
    QCOMPARE(fx.log().mid(start), QStringList{});
    QVERIFY(fx.sleeps.isEmpty());
}

QTEST_MAIN(TestWaitingReads)
#include "tst_waitingreads.moc"
