// "Load IR": WAV files turned into the program of an impulse-response algorithm.
#include "editor/ImpulseResponse.h"
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/LogView.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/NotAFile.h"

#include <QAction>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <functional>

using namespace MainUnit;

namespace {

// Stand-in programs of the four algorithms: a recognisable prefix and suffix
// around a slot that holds FF800000 and zeros, as stored.
struct Slot {
    // The effect name exactly as selected in the editor; slotOf and convertedCount look rows up by
    // it.
    QString name;
    // Resource name under which the program text is stored; installPrograms overrides it and
    // catalogueProgramsKeepTheirLength reads the carried text by it.
    QString resource;
    int first; // 1-based first character of the slot
    // 1-based last character of the slot, inclusive, so the slot holds last - first + 1 characters
    // and the suffix starts at 0-based index last.
    int last;
};
// Each slot's length is eight hex characters per converted sample: 7516 - 461 + 1 = 7056 = 882 × 8
// for Cab Sim + EQ, 5624 = 703 × 8 for both drive rows, and 7296 = 912 × 8 for Plain Cab Sim.
const QList<Slot> Slots = {
    {QStringLiteral("Cab Sim + EQ"), QStringLiteral("cab_sim_plus_eq"), 461, 7516},
    {QStringLiteral("Drive + Cab Sim"), QStringLiteral("drive_plus_cab_sim"), 725, 6348},
    {QStringLiteral("Fuzz + Cab Sim"), QStringLiteral("fuzz_plus_cab_sim"), 741, 6364},
    {QStringLiteral("Plain Cab Sim"), QStringLiteral("plain_cab_sim"), 461, 7756},
};

// Builds a program text of exactly first - 1 prefix characters, then the slot, then a
// 320-character suffix, so any shift of the splice shows up in the prefix or suffix comparisons.
QString program(const Slot& s)
{
    QString text = QStringLiteral("00");
    while (text.size() < s.first - 1) text += QStringLiteral("0123456789ABCDEF");
    // The cycled digits overshoot; truncating leaves exactly first - 1 characters, e.g. 460 for a
    // slot starting at 461, so the slot begins at 0-based index first - 1.
    text.truncate(s.first - 1);
    // The slot is FF800000 followed by zeros up to its full length; for Plain Cab Sim that is 7296
    // - 8 = 7288 zeros.
    text += QStringLiteral("FF800000") + QString(s.last - s.first + 1 - 8, QLatin1Char('0'));
    // Forty copies of an 8-character pattern give a 320-character suffix after the slot.
    for (int i = 0; i < 40; ++i) text += QStringLiteral("FEDCBA98");
    return text;
}

// Overrides every algorithm's resource with its built program as Latin-1 bytes, so loads in these
// tests splice into known texts; init calls it before each test.
void installPrograms()
{
    for (const Slot& s : Slots) Resources::SetOverride(s.resource, program(s).toLatin1());
}

// Exact, case-sensitive lookup in Slots; an unknown name stops the test run through qFatal rather
// than returning a dangling reference.
const Slot& slotOf(const QString& name)
{
    for (const Slot& s : Slots)
        if (s.name == name) return s;
    qFatal("no slot");
}

// A sample of channel `ch` in frame `i`: covers both signs, and frame 0 of
// the first channel is the most negative value of the depth.
qint64 sampleValue(int bits, int ch, int i)
{
    // 2 to the power of the depth: 16777216 for 24 bits, 4294967296 for 32 bits.
    const qint64 range = qint64(1) << bits;
    // The first channel's frame 0 is forced to -range/2, e.g. -8388608 at 24 bits, which must
    // convert to FF800000.
    if (i == 0 && ch == 0) return -(range / 2);
    // A multiplicative hash of frame and channel; unsigned arithmetic wraps on overflow, which is
    // intended mixing, and keeps the values reproducible between the file and the expected words.
    const quint64 mixed = (quint64(i) * 2654435761u + quint64(ch) * 40503u + 12345u) * 0x9E3779B97F4A7C15ull;
    // The hash's top `bits` bits give 0 to range - 1; subtracting range/2 moves them into the
    // signed range of that depth, so both signs occur.
    return qint64(mixed >> (64 - bits)) - range / 2;
}

// The pedal's word for a sample: its top 24 bits, sign-extended to 32.
QString expectedWord(int bits, qint64 sample)
{
    // Drops the low bits beyond 24: no shift at 24 bits, eight bits at 32 bits, keeping the sign
    // through the arithmetic shift.
    const qint32 top24 = qint32(sample >> (bits - 24));
    // Casting to unsigned prints negatives in two's complement as eight upper-case hex digits:
    // -8388608 at 24 bits becomes FF800000.
    return QStringLiteral("%1").arg(quint32(top24), 8, 16, QLatin1Char('0')).toUpper();
}

// Describes the WAV file makeWav writes; the defaults give a 24-bit mono PCM file of 1000 frames
// at 48 kHz with the 44-byte canonical header.
struct Wav {
    int bits = 24;
    int channels = 1;
    int frames = 1000;
    // Format code written when the file is not extensible; the float rows set 3 together with 32
    // bits.
    quint16 format = 1;
    // Writes the format code 0xFFFE (65534) and a 22-byte extension carrying valid bits, a channel
    // mask and subFormat.
    bool extensible = false;
    // The 16 bytes appended after the channel mask in the extensible form; the extensible float
    // row replaces them with a value whose first byte is 03.
    QByteArray subFormat = QByteArray::fromHex("0100000000001000800000AA00389B71");
    // Inserts a LIST chunk with an odd 9-byte body between WAVE and fmt, so the reader must skip a
    // padded chunk.
    bool chunkBeforeFmt = false;
    // Inserts a 27-byte LIST chunk, padded to 28, between fmt and data.
    bool chunkBeforeData = false;
    // False writes no data chunk, so the file ends after fmt.
    bool withData = true;
    int sampleRate = 48000;
};

// Little-endian, as every RIFF field is.
void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& b, quint32 v)
{
    for (int k = 0; k < 4; ++k) b.append(char((v >> (8 * k)) & 0xFF));
}
// A chunk is its ID, its 32-bit body size and the body; an odd body gets one zero pad byte that
// the size does not count.
QByteArray chunk(const QByteArray& id, const QByteArray& body)
{
    QByteArray c = id;
    put32(c, quint32(body.size()));
    c += body;
    if (body.size() & 1) c.append('\0');
    return c;
}

QByteArray makeWav(const Wav& w)
{
    // Bytes per sample: 3 for 24 bits, 4 for 32; 16- and 8-bit files for the refusal rows come out
    // as 2 and 1.
    const int bytes = w.bits / 8;
    QByteArray fmt;
    put16(fmt, w.extensible ? 0xFFFE : w.format);
    put16(fmt, quint16(w.channels));
    put32(fmt, quint32(w.sampleRate));
    // Byte rate is rate × channels × bytes, e.g. 48000 × 1 × 3 = 144000, the value the log test
    // expects.
    put32(fmt, quint32(w.sampleRate * w.channels * bytes));
    put16(fmt, quint16(w.channels * bytes));
    put16(fmt, quint16(w.bits));
    if (w.extensible) {
        // The extension size, 22, followed by valid bits, the channel mask (4 for mono, 3
        // otherwise) and the sub-format.
        put16(fmt, 22);
        put16(fmt, quint16(w.bits));
        put32(fmt, w.channels == 1 ? 4 : 3);
        fmt += w.subFormat;
    }
    QByteArray data;
    data.reserve(qsizetype(w.frames) * w.channels * bytes);
    // Frames are interleaved: each frame writes one sample per channel, channel 0 first.
    for (int i = 0; i < w.frames; ++i)
        for (int ch = 0; ch < w.channels; ++ch) {
            const quint64 v = quint64(sampleValue(w.bits, ch, i));
            // Each sample's low `bytes` bytes of its two's complement, least significant first:
            // -8388608 at 24 bits is written 00 00 80.
            for (int k = 0; k < bytes; ++k) data.append(char((v >> (8 * k)) & 0xFF));
        }
    QByteArray body = "WAVE";
    if (w.chunkBeforeFmt) body += chunk("LIST", QByteArray("INFOIARTx", 9)); // odd size: padded
    body += chunk("fmt ", fmt);
    if (w.chunkBeforeData) body += chunk("LIST", QByteArray(27, 'x'));
    if (w.withData) body += chunk("data", data);
    // The RIFF size is the body after the first eight bytes, i.e. file size - 8, as the log test's
    // "chunk size" line checks.
    QByteArray file = "RIFF";
    put32(file, quint32(body.size()));
    return file + body;
}

// Expected slot text: the first `count` samples of channel 0 only, as 8-digit words, since other
// channels are not used by the splice.
QString expectedSlot(const Wav& w, int count)
{
    QString words;
    for (int i = 0; i < count; ++i) words += expectedWord(w.bits, sampleValue(w.bits, 0, i));
    return words;
}

// Samples each algorithm's slot takes; any name other than the two listed gets 703, which covers
// Drive + Cab Sim and Fuzz + Cab Sim.
int convertedCount(const QString& name)
{
    if (name == QStringLiteral("Cab Sim + EQ")) return 882;
    if (name == QStringLiteral("Plain Cab Sim")) return 912;
    return 703;
}

} // namespace

// Drives "Load IR" through the menu action with scripted dialogs and checks the spliced program,
// the log lines and the messages.
class TestImpulseResponse : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void onlyTheFourAlgorithmsLoad();
    void splicesTheFirstChannel_data();
    void splicesTheFirstChannel();
    void catalogueProgramsKeepTheirLength();
    void logLinesInOrderAndSummary();
    void otherChunksAreSkipped();
    void impossibleDataSizesReadToTheEnd();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void unreadableOrHugeFileChangesNothing();
    void onlyARegularFileIsOpened_data();
    void onlyARegularFileIsOpened();
    void cancelledDialogChangesNothing();
    void swapExamples_data();
    void swapExamples();
    void longFileKeepsTheConsoleUsable();
    void largeLoadsLeaveTheConsoleAsTheFirstLeftIt();

private:
    // Owned here; a new fixture is made for each test function and deleted after it.
    EditorFixture* fx = nullptr;
    // One temporary folder for the whole test object; files left by earlier tests remain, and a
    // reused name is overwritten.
    QTemporaryDir dir;
    QString write(const QString& name, const QByteArray& bytes);
    // Selects the effect and category, then triggers the menu; an empty path queues no dialog
    // answer.
    void load(const QString& effect, const QString& path);
};

void TestImpulseResponse::init()
{
    // Fresh fixture first, then the overrides, so every test starts from the built programs.
    fx = new EditorFixture;
    installPrograms();
}

void TestImpulseResponse::cleanup()
{
    delete fx;
    fx = nullptr;
}

// QFile's write-only mode truncates an existing file, so rows reusing a name never keep longer
// earlier contents; failure to open stops the run.
QString TestImpulseResponse::write(const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
    f.write(bytes);
    return path;
}

void TestImpulseResponse::load(const QString& effect, const QString& path)
{
    SelectedEffectName = effect;
    CategoryName = QStringLiteral("Impulse Response");
    // Enabled by hand because these tests never link a pedal, and a disabled action would not run
    // on trigger.
    formMain->menuLoadIR->setEnabled(true);
    // Queued before the trigger so the open dialog shown during the load receives it.
    if (!path.isEmpty()) fx->dialogs.queuePath(path);
    // The whole load runs inside trigger(): the tests read IRAlgorithmHex, the log and the
    // messages right after it returns.
    formMain->menuLoadIR->trigger();
}

void TestImpulseResponse::onlyTheFourAlgorithmsLoad()
{
    for (const Slot& s : Slots) QVERIFY(ImpulseResponse::IsIRAlgorithm(s.name));
    // Matching is exact: an empty name, another case, a trailing space and an unrelated effect are
    // all refused.
    for (const QString& other : {QString(), QStringLiteral("cab sim + eq"), QStringLiteral("Cab Sim + EQ "),
                                 QStringLiteral("Analog Delay")})
        QVERIFY2(!ImpulseResponse::IsIRAlgorithm(other), qPrintable(other));

    // Asked for with another selection, "Load IR" opens no dialog.
    IRAlgorithmHex = QStringLiteral("PREVIOUS");
    // makeWav({}) is the default 24-bit mono file of 1000 frames, valid for any algorithm, so only
    // the selection decides.
    load(QStringLiteral("Analog Delay"), write(QStringLiteral("a.wav"), makeWav({})));
    QCOMPARE(fx->dialogs.messages(), QStringList{ImpulseResponse::NotAnIRAlgorithmMessage()});
    // The one dialog entry is the message; no open dialog was shown.
    QCOMPARE(fx->dialogs.entries.size(), 1);
    QCOMPARE(IRAlgorithmHex, QStringLiteral("PREVIOUS"));
}

void TestImpulseResponse::splicesTheFirstChannel_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("extensible");
    // Frame counts at or above each algorithm's need; 882 for Cab Sim + EQ, 912 and 703 in later
    // rows match the need exactly, with no surplus.
    QTest::newRow("Cab Sim + EQ, 24-bit mono") << "Cab Sim + EQ" << 24 << 1 << 882 << false;
    QTest::newRow("Plain Cab Sim, 24-bit mono") << "Plain Cab Sim" << 24 << 1 << 1000 << false;
    QTest::newRow("Drive + Cab Sim, 750 samples") << "Drive + Cab Sim" << 24 << 1 << 750 << false;
    QTest::newRow("Fuzz + Cab Sim, 32-bit") << "Fuzz + Cab Sim" << 32 << 1 << 800 << false;
    QTest::newRow("24-bit stereo") << "Cab Sim + EQ" << 24 << 2 << 900 << false;
    QTest::newRow("32-bit, 4 channels") << "Plain Cab Sim" << 32 << 4 << 912 << false;
    // Extensible PCM with exactly the 703 frames Drive + Cab Sim needs.
    QTest::newRow("extensible PCM 24-bit stereo") << "Drive + Cab Sim" << 24 << 2 << 703 << true;
}

void TestImpulseResponse::splicesTheFirstChannel()
{
    QFETCH(QString, effect);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(bool, extensible);
    Wav w;
    w.bits = bits;
    w.channels = channels;
    w.frames = frames;
    w.extensible = extensible;
    load(effect, write(QStringLiteral("ir.wav"), makeWav(w)));

    const Slot& s = slotOf(effect);
    const QString stored = program(s);
    // Built from channel 0 of the same file, so stereo and four-channel rows show that only the
    // first channel is used.
    const QString slot = expectedSlot(w, convertedCount(effect));
    // Cross-checks the Slots table against convertedCount before comparing the program.
    QCOMPARE(slot.size(), s.last - s.first + 1);
    QCOMPARE(IRAlgorithmHex.size(), stored.size());
    // The first - 1 characters before the slot must be untouched.
    QCOMPARE(IRAlgorithmHex.left(s.first - 1), stored.left(s.first - 1));
    QCOMPARE(IRAlgorithmHex.mid(s.first - 1, slot.size()), slot);
    // mid(s.last) starts just after the 1-based last slot character, i.e. the 320-character
    // suffix.
    QCOMPARE(IRAlgorithmHex.mid(s.last), stored.mid(s.last));
    // The most negative sample of the depth is full scale below zero.
    QVERIFY(slot.startsWith(QStringLiteral("FF800000")));
    // A successful load records which effect the program was prepared for.
    QCOMPARE(ImpulseResponse::PreparedForEffect, effect);
    QCOMPARE(fx->dialogs.messages().size(), 1);
    // The single message is the file summary, not an error.
    QVERIFY(fx->dialogs.messages().first().startsWith(QStringLiteral("Selected file data:\n")));
    // Resource loads leave the program in the list, as every load does.
    QCOMPARE(EffectList.value(0), stored);
}

void TestImpulseResponse::catalogueProgramsKeepTheirLength()
{
    // The table's slots against the programs the editor carries.
    Resources::ClearOverrides();
    Wav w;
    const QString path = write(QStringLiteral("ir.wav"), makeWav(w));
    for (const Slot& s : Slots) {
        // Overrides are cleared, so this is the program the editor carries; trimmed removes
        // whitespace around the stored text before comparing.
        const QString stored = QString::fromLatin1(Resources::Load(s.resource)).trimmed();
        // Each carried program has FF800000 exactly where the table places the slot.
        QVERIFY2(stored.mid(s.first - 1, 8) == QStringLiteral("FF800000"), qPrintable(s.name));
        load(s.name, path);
        const QString slot = expectedSlot(w, convertedCount(s.name));
        // The whole result is prefix + converted slot + suffix, which holds only if the table's
        // first and last match the carried program.
        QCOMPARE(IRAlgorithmHex, stored.left(s.first - 1) + slot + stored.mid(s.last));
        QCOMPARE(IRAlgorithmHex.size(), stored.size());
    }
    // All four loads run on one fixture, so one summary message per algorithm accumulates.
    QCOMPARE(fx->dialogs.messages().size(), Slots.size());
}

void TestImpulseResponse::logLinesInOrderAndSummary()
{
    Wav w;
    w.frames = 900;
    const QByteArray bytes = makeWav(w);
    const QString path = write(QStringLiteral("room.wav"), bytes);
    // Only lines logged by this load are compared.
    const int before = fx->log().size();
    load(QStringLiteral("Cab Sim + EQ"), path);

    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    // The canonical header is 44 bytes, 88 hex characters, so the rest is exactly the data chunk's
    // samples.
    const QString audio = hex.mid(88);
    QStringList expected = {
        path,
        QStringLiteral("room.wav"),
        QString::number(bytes.size()),
        hex,
        QStringLiteral("ID: RIFF"),
        QStringLiteral("chunk size: %1").arg(bytes.size() - 8),
        QStringLiteral("Subchunk ID: fmt "),
        QStringLiteral("Subchink size: 16"),
        QStringLiteral("Audio format: 1"),
        QStringLiteral("Num_of_channels: 1"),
        QStringLiteral("Sample_Rate: 48000"),
        QStringLiteral("Byte_Rate: 144000"),
        QStringLiteral("Block align: 3"),
        QStringLiteral("Bits_per_sample: 24"),
        QStringLiteral("subchunk2size: 2700"),
        QStringLiteral("Audio data: ") + audio,
        QStringLiteral("irdata: ") + audio.left(882 * 6),
    };
    // 882 × 6 hex characters is 882 samples of three bytes; each converted word is then logged on
    // its own line, followed by the joined slot and the final program.
    const QString slot = expectedSlot(w, 882);
    for (int i = 0; i < 882; ++i) expected << slot.mid(i * 8, 8);
    expected << QStringLiteral("irdata swapped endianess: ") + slot << IRAlgorithmHex;
    QCOMPARE(fx->log().mid(before), expected);
    // The summary names the file, its byte size, its rate and its depth.
    QCOMPARE(fx->dialogs.messages(),
             QStringList{QStringLiteral("Selected file data:\nName: room.wav\nSize: %1\nSample rate: 48000\nBits per sample: 24")
                             .arg(bytes.size())});
    // The filter the dialog was given.
    QVERIFY(fx->dialogs.entries.first().extra.endsWith(QStringLiteral("|Wave Files (*.wav)|*.wav")));
}

void TestImpulseResponse::otherChunksAreSkipped()
{
    Wav plain;
    // The plain file's result is the reference the tagged file must reproduce.
    load(QStringLiteral("Plain Cab Sim"), write(QStringLiteral("plain.wav"), makeWav(plain)));
    const QString reference = IRAlgorithmHex;

    Wav w;
    w.chunkBeforeFmt = true;
    w.chunkBeforeData = true;
    const int before = fx->log().size();
    load(QStringLiteral("Plain Cab Sim"), write(QStringLiteral("tagged.wav"), makeWav(w)));
    // Extra LIST chunks before fmt and before data change nothing in the program.
    QCOMPARE(IRAlgorithmHex, reference);
    const QStringList log = fx->log().mid(before);
    // Log entry 6 names the first chunk met after WAVE, while entry 7 and the format lines after
    // it report the fmt chunk's values.
    QCOMPARE(log.at(6), QStringLiteral("Subchunk ID: LIST"));
    QCOMPARE(log.at(7), QStringLiteral("Subchink size: 16"));
    // The format lines still come from fmt, here the 24 bits of entry 13.
    QCOMPARE(log.at(13), QStringLiteral("Bits_per_sample: 24"));
    // Only the samples are audio data, never the other chunks' bytes.
    QCOMPARE(log.at(15).size(), QStringLiteral("Audio data: ").size() + 1000 * 6);
}

// Interrupted recorders and streaming tools leave a data size that cannot be
// true: the samples run to the end of the file, exactly as with the right size.
void TestImpulseResponse::impossibleDataSizesReadToTheEnd()
{
    Wav w;
    // A LIST before data moves the data header off the canonical offset, so the size field is
    // found by searching for "data".
    w.chunkBeforeData = true;
    const QByteArray good = makeWav(w);
    load(QStringLiteral("Plain Cab Sim"), write(QStringLiteral("good.wav"), good));
    const QString reference = IRAlgorithmHex;
    QVERIFY(!reference.isEmpty());
    const qsizetype field = good.indexOf("data") + 4;
    // Zero, the largest 32-bit value and the whole file's size all cannot be true for this file.
    for (quint32 size : {0u, 0xFFFFFFFFu, quint32(good.size())}) {
        QByteArray file = good.left(field);
        put32(file, size);
        // Only the four size bytes change; the samples and everything else stay as in the good
        // file.
        file += good.mid(field + 4);
        // Cleared each pass so a match shows this pass's load, not a leftover result or message.
        IRAlgorithmHex.clear();
        fx->dialogs.clear();
        load(QStringLiteral("Plain Cab Sim"), write(QStringLiteral("sized.wav"), file));
        QCOMPARE(IRAlgorithmHex, reference);
        QCOMPARE(fx->dialogs.messages().size(), 1);
        QVERIFY2(fx->dialogs.messages()[0].startsWith(QStringLiteral("Selected file data:\n")),
                 qPrintable(fx->dialogs.messages()[0]));
    }
}

void TestImpulseResponse::badFilesChangeNothing_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    Wav w;
    Wav f = w;
    f.bits = 32;
    f.format = 3;
    // Floating-point data at 32 bits is refused by its format code 3.
    QTest::newRow("float") << "Cab Sim + EQ" << makeWav(f) << "audio format is 3 (floating point)";
    Wav ef = w;
    ef.extensible = true;
    ef.bits = 32;
    ef.subFormat = QByteArray::fromHex("0300000000001000800000AA00389B71");
    // In the extensible form the reported format is 65534 (0xFFFE), not the sub-format.
    QTest::newRow("extensible float") << "Cab Sim + EQ" << makeWav(ef) << "audio format is 65534";
    Wav s16 = w;
    s16.bits = 16;
    QTest::newRow("16-bit") << "Plain Cab Sim" << makeWav(s16) << "has 16 bits per sample";
    Wav s8 = w;
    s8.bits = 8;
    QTest::newRow("8-bit") << "Plain Cab Sim" << makeWav(s8) << "has 8 bits per sample";
    Wav shortFile = w;
    shortFile.frames = 700;
    // 700 samples against the 703 this algorithm needs; the message states both.
    QTest::newRow("Drive + Cab Sim, 700 samples") << "Drive + Cab Sim" << makeWav(shortFile)
                                                  << "holds 700 samples; \"Drive + Cab Sim\" needs at least 703";
    Wav stereo = w;
    stereo.channels = 2;
    stereo.frames = 911;
    // 911 stereo frames hold 1822 values in all, yet count as 911 samples against the 912 needed,
    // because only one channel is used.
    QTest::newRow("stereo, one frame short") << "Plain Cab Sim" << makeWav(stereo) << "holds 911 samples";
    Wav noData = w;
    noData.withData = false;
    QTest::newRow("no data chunk") << "Cab Sim + EQ" << makeWav(noData) << "no \"data\" chunk";
    // Thirty bytes end inside the fmt body, which runs from byte 20 to byte 36.
    QTest::newRow("cut in the header") << "Cab Sim + EQ" << makeWav(w).left(30) << "\"fmt \" chunk is incomplete";
    // The data chunk still claims 1000 samples, but only 881 are present after the 44-byte header,
    // and the message counts those.
    QTest::newRow("cut in the data") << "Cab Sim + EQ" << makeWav(w).left(44 + 881 * 3) << "holds 881 samples";
    QTest::newRow("not RIFF") << "Cab Sim + EQ" << QByteArray("ID3\x03 not a wave file at all") << "not a WAV file";
    QTest::newRow("empty") << "Cab Sim + EQ" << QByteArray() << "not a WAV file";
}

void TestImpulseResponse::badFilesChangeNothing()
{
    QFETCH(QString, effect);
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    // Sentinel values set before the load; a refused load must leave both as they were.
    IRAlgorithmHex = QStringLiteral("PREVIOUS");
    ImpulseResponse::PreparedForEffect = QStringLiteral("Plain Cab Sim");
    load(effect, write(QStringLiteral("bad.wav"), file));
    QCOMPARE(IRAlgorithmHex, QStringLiteral("PREVIOUS"));
    QCOMPARE(ImpulseResponse::PreparedForEffect, QStringLiteral("Plain Cab Sim"));
    const QStringList messages = fx->dialogs.messages();
    QCOMPARE(messages.size(), 1);
    // Every refusal shares this prefix; the row's reason is checked inside the message.
    QVERIFY2(messages.first().startsWith(QStringLiteral("Cannot load the impulse response: ")), qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(reason), qPrintable(messages.first()));
}

void TestImpulseResponse::unreadableOrHugeFileChangesNothing()
{
    IRAlgorithmHex = QStringLiteral("PREVIOUS");
    // A path that was never written: the failure is in opening the file.
    load(QStringLiteral("Cab Sim + EQ"), dir.filePath(QStringLiteral("gone.wav")));
    QCOMPARE(fx->dialogs.messages().size(), 1);
    QVERIFY(fx->dialogs.messages().first().startsWith(QStringLiteral("Cannot open file \"")));

    // A WAV header in front of 33 MiB of silence (sparse on disk).
    const QString huge = write(QStringLiteral("huge.wav"), makeWav({}));
    {
        QFile f(huge);
        // Resizing extends the file with zeros to 33 MiB, just over the 32 MiB limit.
        QVERIFY(f.resize(33 * 1024 * 1024));
    }
    load(QStringLiteral("Cab Sim + EQ"), huge);
    // The fixture is shared within the test, so this is the second message.
    QCOMPARE(fx->dialogs.messages().size(), 2);
    QVERIFY(fx->dialogs.messages().last().contains(QStringLiteral("larger than 32 MiB")));
    QCOMPARE(IRAlgorithmHex, QStringLiteral("PREVIOUS"));
}

// A pipe, a socket, a device or a folder picked in the dialog is refused
// before it is opened: a pipe would hold the editor until another program
// writes to it.
void TestImpulseResponse::onlyARegularFileIsOpened_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"a named pipe", "a socket", "a character device", "a folder"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestImpulseResponse::onlyARegularFileIsOpened()
{
    QFETCH(QString, kind);
    IRAlgorithmHex = QStringLiteral("PREVIOUS");
    // Creates the row's kind of entry in the temporary folder; the kind text reappears in the
    // expected message.
    const NotAFile picked(kind, dir.path());
    load(QStringLiteral("Cab Sim + EQ"), picked.path());
    // A pipe with no writer would block the reader, so this checks the load decided from the
    // entry's type alone.
    QVERIFY2(!picked.readerWaited(), "the load waited on the pipe for a writer");
    QCOMPARE(fx->dialogs.messages(),
             QStringList{QStringLiteral("Cannot load the impulse response: \"%1\" is not a regular file but %2; nothing "
                                        "was read from it.")
                             .arg(picked.path(), kind)});
    QCOMPARE(IRAlgorithmHex, QStringLiteral("PREVIOUS"));
    // A refused load does not set the prepared effect.
    QVERIFY(ImpulseResponse::PreparedForEffect.isEmpty());
}

void TestImpulseResponse::cancelledDialogChangesNothing()
{
    IRAlgorithmHex = QStringLiteral("PREVIOUS");
    // Snapshot of the log before the load; a cancelled dialog must log nothing.
    const QStringList log = fx->log();
    load(QStringLiteral("Cab Sim + EQ"), QString());
    QCOMPARE(fx->dialogs.entries.size(), 1);
    // Exactly one open dialog was shown and, with no queued path, answered without a file.
    QCOMPARE(fx->dialogs.entries.first().kind, ScriptedDialogs::Entry::Open);
    QCOMPARE(fx->log(), log);
    QCOMPARE(IRAlgorithmHex, QStringLiteral("PREVIOUS"));
    QVERIFY(ImpulseResponse::PreparedForEffect.isEmpty());
    // The impulse-response window is not shown for a cancelled load.
    QVERIFY(formImpulseResponse->isHidden());
}

void TestImpulseResponse::swapExamples_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("word");
    // Samples are little-endian hex text: 56 34 12 is 0x123456, written as 00123456.
    QTest::newRow("24: 56 34 12") << "563412" << 24 << "00123456";
    QTest::newRow("24: 00 00 80") << "000080" << 24 << "FF800000";
    QTest::newRow("24: FF FF FF") << "FFFFFF" << 24 << "FFFFFFFF";
    QTest::newRow("24: FF FF 7F") << "FFFF7F" << 24 << "007FFFFF";
    // At 32 bits 11 22 33 44 is 0x44332211, whose top 24 bits give 00443322.
    QTest::newRow("32: 11 22 33 44") << "11223344" << 32 << "00443322";
    QTest::newRow("32: 00 00 00 80") << "00000080" << 32 << "FF800000";
    // Sixteen-bit samples are not converted: the result is empty.
    QTest::newRow("16 bits") << "3412" << 16 << "";
}

void TestImpulseResponse::swapExamples()
{
    QFETCH(QString, sample);
    QFETCH(int, bits);
    QFETCH(QString, word);
    SelectedEffectName = QStringLiteral("Drive + Cab Sim");
    // The row's sample followed by 702 zero samples of the same width, 703 in all for Drive + Cab
    // Sim.
    const QString text = sample + QString((703 - 1) * sample.size(), QLatin1Char('0'));
    const QString result = ImpulseResponse::SwapIREndianness(text, bits);
    QCOMPARE(result.left(8), word);
    // 703 words of eight characters, or nothing for the refused depth.
    QCOMPARE(result.size(), word.isEmpty() ? 0 : 703 * 8);
    // Each word is logged, so the first word is the 703rd line from the log's end.
    if (!word.isEmpty()) QCOMPARE(fx->log().at(fx->log().size() - 703), word);

    // A text one sample short fails as a conversion before anything returns.
    if (!word.isEmpty()) {
        bool failed = false;
        try {
            // One sample fewer than the selected algorithm needs must throw, with no partial
            // result returned.
            ImpulseResponse::SwapIREndianness(text.left(text.size() - sample.size()), bits);
        } catch (const Rtl::Exception& e) {
            failed = e.message().contains(QStringLiteral("is not a valid integer value"));
        }
        QVERIFY(failed);
    }
}

void TestImpulseResponse::longFileKeepsTheConsoleUsable()
{
    formPrint->show();
    Wav w;
    w.channels = 2;
    w.frames = 240000; // 5 seconds at 48 kHz
    // 240000 stereo frames of three bytes are 1,440,000 data bytes, so the file's hex line is
    // about 2.88 million characters.
    const QByteArray bytes = makeWav(w);
    const int before = formPrint->Memo1->lineCount();
    load(QStringLiteral("Cab Sim + EQ"), write(QStringLiteral("long.wav"), bytes));
    // Cab Sim + EQ's slot starts at 0-based index 460; channel 0 of the stereo file fills it.
    QCOMPARE(IRAlgorithmHex.mid(460, 8 * 882), expectedSlot(w, 882));

    // The file as one hex line of about 2.9 million characters, kept whole.
    const QString& hexLine = formPrint->Memo1->lines().at(before + 3);
    QVERIFY(hexLine.size() > 2'800'000);
    QCOMPARE(hexLine, QString::fromLatin1(bytes.toHex().toUpper()));
    // The view follows the log to its end and still paints and scrolls.
    QCOMPARE(formPrint->Memo1->firstVisibleLine() + formPrint->Memo1->visibleLineCount(), formPrint->Memo1->lineCount());
    QVERIFY(!formPrint->grab().isNull());
    formPrint->Memo1->scrollToTop();
    QCOMPARE(formPrint->Memo1->firstVisibleLine(), 0);
    QVERIFY(!formPrint->grab().isNull());
    // The very long line must not stretch the horizontal scroll range to its own width.
    QVERIFY(formPrint->Memo1->horizontalScrollBar()->maximum() < 100000);
    PrintConsole::PrintToConsole(QStringLiteral("after"));
    // The console still appends after the long load.
    QCOMPARE(formPrint->Memo1->lines().last(), QStringLiteral("after"));
    EditorFixture::screenshot(formPrint, QStringLiteral("console-after-long-ir"));
}

// A file whose hex text alone is larger than the whole console: its load's
// log is kept whole, from its path and size on, the two hex lines shortened
// to a quarter of the console with a note of what was left out; a second and
// third load of it do the same, older lines going first.
void TestImpulseResponse::largeLoadsLeaveTheConsoleAsTheFirstLeftIt()
{
    Wav w;
    // 3,000,000 mono frames of three bytes plus the 44-byte header; its hex text is twice the byte
    // count.
    w.frames = 3'000'000; // 9 MB
    const QByteArray bytes = makeWav(w);
    // The hex line alone exceeds the console's whole capacity.
    QVERIFY(bytes.size() * 2 > PrintConsole::LogCapacity);
    const QString path = write(QStringLiteral("large.wav"), bytes);
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    // Each shortened line may use at most a quarter of the capacity.
    const qsizetype limit = PrintConsole::LogCapacity / 4;
    const QString slot = expectedSlot(w, 882);
    for (int run = 1; run <= 3; ++run) {
        PrintConsole::PrintToConsole(QStringLiteral("before load %1").arg(run));
        load(QStringLiteral("Cab Sim + EQ"), path);
        const QStringList kept = formPrint->Memo1->lines();
        qsizetype size = 0;
        for (const QString& line : kept) size += LogView::lineSize(line);
        // After each load the kept lines together fit within the capacity, older lines having been
        // dropped.
        QVERIFY2(size <= PrintConsole::LogCapacity, qPrintable(QStringLiteral("load %1 left %2").arg(run).arg(size)));
        // This run's marker line must survive, so the whole log of this load is kept after it.
        const qsizetype at = kept.lastIndexOf(QStringLiteral("before load %1").arg(run));
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("load %1 took the line before it").arg(run)));
        const QStringList load = kept.mid(at + 1);
        QCOMPARE(load.mid(0, 3), (QStringList{path, QStringLiteral("large.wav"), QString::number(bytes.size())}));
        // The shortened hex line ends in a note; keptChars is where the kept hex stops.
        const qsizetype keptChars = load[3].indexOf(QStringLiteral(" ... ("));
        QVERIFY(hex.startsWith(load[3].left(keptChars)));
        // The note counts exactly the hex characters left out.
        QCOMPARE(load[3].mid(keptChars), QStringLiteral(" ... (%1 characters left out)").arg(hex.size() - keptChars));
        // The shortened line fills the quarter limit to within four size units.
        QVERIFY(LogView::lineSize(load[3]) <= limit && LogView::lineSize(load[3]) > limit - 4);
        QCOMPARE(load[4], QStringLiteral("ID: RIFF"));
        QCOMPARE(load[15], LogView::shortened(QStringLiteral("Audio data: ") + hex.mid(88), limit));
        // The irdata line, 882 × 6 = 5292 characters, and everything after it stay whole.
        QStringList tail{QStringLiteral("irdata: ") + hex.mid(88, 882 * 6)};
        for (int i = 0; i < 882; ++i) tail << slot.mid(i * 8, 8);
        tail << QStringLiteral("irdata swapped endianess: ") + slot << IRAlgorithmHex;
        QCOMPARE(load.mid(16), tail);
    }
    // After the third load the slot still holds the first channel's converted samples.
    QCOMPARE(IRAlgorithmHex.mid(460, 8 * 882), slot);
}

QTEST_MAIN(TestImpulseResponse)
#include "tst_impulseresponse.moc"
