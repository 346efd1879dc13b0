// The embedded catalogue, programs, control layouts and firmware images as
// the editor and the pedal rely on them. The data are generated
// (tools/catalogue/generate.py); this test guards what they must hold
// whatever the generator does.
#include "platform/Resources.h"
#include "tests/support/SetUpTool.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

QByteArray load(const QString& name) { return Resources::Load(name); }

// The naming rule, written out independently of the editor's own.
QString stemOf(QString display)
{
    // The replacements run in this order on the copy, so "Drive + Cab Sim" first becomes
    // "Drive_+_Cab_Sim" and then "Drive_plus_Cab_Sim"; ' ' and '-' both become '_', which is why
    // effectList looks for clashes between stems.
    display.replace(' ', '_').replace('-', '_').replace('+', "plus").replace('X', "mult");
    return display;
}

// Lines whatever the line ends: CRLF and bare CR are first turned into LF, so a file that mixes
// them splits the same way as one that does not.
QStringList linesOf(const QByteArray& text)
{
    QString t = QString::fromLatin1(text);
    t.replace("\r\n", "\n").replace('\r', '\n');
    QStringList l = t.split('\n');
    // Only the empty piece left by a final line end is dropped: "A\r\nB\r\n" and "A\r\nB" both
    // give two lines, while "A\n\n" gives "A" and one empty line.
    if (!l.isEmpty() && l.last().isEmpty() && t.endsWith('\n')) l.removeLast();
    return l;
}

// One category list: its resource name, the ids it must name in this order, and whether the file
// ends with CRLF.
struct Category {
    const char* resource;
    QList<int> ids;
    bool trailingLineEnd;
};

const QList<Category>& categories()
{
    static const QList<Category> c = {
        {"gain", {0x01, 0x02, 0x03, 0x05, 0x07, 0x0D, 0x0E, 0x12, 0x15, 0x16, 0x17, 0x1A, 0x1C, 0x3B, 0x3C, 0x3D, 0x3F}, true},
        {"modulation", {0x08, 0x0B, 0x0F, 0x19, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x28, 0x2E, 0x37, 0x38, 0x3A}, false},
        {"synthesis", {0x06, 0x0A, 0x14, 0x22, 0x2C, 0x30, 0x3E}, true},
        {"filter", {0x04, 0x11, 0x18, 0x39}, false},
        {"dynamic", {0x0C, 0x33}, false},
        {"impulse_response", {0x27, 0x29, 0x2A, 0x2B}, false},
        {"other", {0x10, 0x1B, 0x24, 0x26, 0x31, 0x32, 0x34}, false},
    };
    return c;
}

// Ids whose program must be longer than kBankLimit bytes; any other program must be kBankLimit
// bytes or fewer.
const QSet<int> kLarge = {0x3B, 0x19, 0x2E, 0x06, 0x0A, 0x27, 0x29, 0x2A, 0x2B};
// Ids from 1 to 63 that no category list names; categoryLists requires exactly these and no
// others.
const QSet<int> kUnlisted = {0x09, 0x13, 0x25, 0x2D, 0x2F, 0x35, 0x36};
constexpr int kBankLimit = 5440;

// A control layout cut into its parts by the format's rules.
struct Layout {
    QString header;
    int pots = 0, switches = 0, selectors = 0, readbacks = 0;
    QStringList lines; // header first
    bool hasCrLf = false, hasBareLf = false, endsWithLineEnd = false;
    int controls() const { return pots + switches + selectors; }
};

Layout parseLayout(const QByteArray& raw)
{
    Layout l;
    l.hasCrLf = raw.contains("\r\n");
    // Matches an LF at the start or after any character but CR, so a file can count as both CRLF
    // and bare-LF, which controlLayouts counts as mixed.
    l.hasBareLf = QString::fromLatin1(raw).contains(QRegularExpression("(^|[^\\r])\\n"));
    l.endsWithLineEnd = raw.endsWith('\n') || raw.endsWith('\r');
    l.lines = linesOf(raw);
    l.header = l.lines.value(0);
    // A header character's value is its place in the hex digits; a character outside 0–9 and A–F
    // gives -1.
    auto digit = [&](int k) { return QString("0123456789ABCDEF").indexOf(l.header.mid(k, 1)); };
    l.pots = digit(0);
    l.switches = digit(1);
    l.selectors = digit(2);
    // A three-character header counts no readbacks; controlLayouts requires four characters in any
    // case.
    l.readbacks = l.header.size() == 4 ? digit(3) : 0;
    return l;
}

} // namespace

class TstCatalogueData : public QObject {
    Q_OBJECT

    QStringList names; // index = id

private slots:
    void initTestCase();
    void effectList();
    void categoryLists();
    void programs();
    void impulseResponseSlots();
    void controlLayouts();
    void firmwareImages();
    void generatorOutputIsCommitted();
};

void TstCatalogueData::initTestCase()
{
    const QByteArray raw = load("effect_list");
    QVERIFY(!raw.isEmpty());
    const QStringList lines = QString::fromLatin1(raw).split("\r\n");
    // Everything after the first colon, so "0:empty" gives "empty".
    for (const QString& l : lines) names << l.section(':', 1);
}

void TstCatalogueData::effectList()
{
    const QByteArray raw = load("effect_list");
    // 63 CRLF pairs, with no other CR or LF and no final line end, give exactly 64 lines, ids 0 to
    // 0x3F.
    QCOMPARE(raw.count("\r\n"), 63);
    QCOMPARE(raw.count('\n'), 63);
    QCOMPARE(raw.count('\r'), 63);
    QVERIFY(!raw.endsWith('\n'));
    QVERIFY(!raw.startsWith("\xEF\xBB\xBF"));
    for (char c : raw) QVERIFY2(uchar(c) < 0x80, "plain ASCII");

    const QStringList lines = QString::fromLatin1(raw).split("\r\n");
    QCOMPARE(lines.size(), 64);
    QCOMPARE(lines[0], QString("0:empty"));
    QSet<QString> stems;
    for (int k = 0; k < 64; ++k) {
        const QString prefix = QString::number(k, 16).toUpper() + ':';
        QVERIFY2(lines[k].startsWith(prefix), qPrintable(lines[k]));
        const QString name = lines[k].mid(prefix.size());
        QVERIFY2(!name.isEmpty(), qPrintable(lines[k]));
        QVERIFY2(!name.contains('X'), qPrintable(name));
        // Stems are compared in lower case, so two names differing only in case, or in ' ' against
        // '-', clash.
        QVERIFY2(!stems.contains(stemOf(name).toLower()), qPrintable(name));
        stems << stemOf(name).toLower();
    }
    QCOMPARE(names[0x27], QString("Cab Sim + EQ"));
    QCOMPARE(names[0x29], QString("Drive + Cab Sim"));
    QCOMPARE(names[0x2A], QString("Fuzz + Cab Sim"));
    QCOMPARE(names[0x2B], QString("Plain Cab Sim"));
    // The rule's replacements all occur in shipped names.
    for (QChar c : {QChar(' '), QChar('-'), QChar('+')}) {
        bool found = false;
        // mid(1) leaves out the "empty" entry for id 0.
        for (const QString& n : names.mid(1)) found = found || n.contains(c);
        QVERIFY2(found, qPrintable(QString("no name holds '%1'").arg(c)));
    }
    // A program or layout name must not clash with another resource either.
    for (const Category& c : categories()) QVERIFY(!stems.contains(c.resource));
}

void TstCatalogueData::categoryLists()
{
    QSet<int> listed;
    for (const Category& c : categories()) {
        const QByteArray raw = load(c.resource);
        QCOMPARE(raw.endsWith("\r\n"), c.trailingLineEnd);
        // With both counts equal to the CRLF count, every CR and every LF belongs to a CRLF pair.
        QCOMPARE(raw.count('\n'), raw.count("\r\n"));
        QCOMPARE(raw.count('\r'), raw.count("\r\n"));
        QStringList lines = QString::fromLatin1(raw).split("\r\n");
        // Splitting after a final CRLF leaves one empty piece, which is not a name.
        if (c.trailingLineEnd) lines.removeLast();
        QStringList expected;
        for (int id : c.ids) expected << names[id];
        QCOMPARE(lines, expected);
        for (int id : c.ids) listed << id;
    }
    QSet<int> all;
    for (int id = 1; id < 64; ++id) all << id;
    // Set difference: ids 1 to 63 that no list names.
    QCOMPARE(all - listed, kUnlisted);
}

void TstCatalogueData::programs()
{
    // smallest starts far above any allowed size so that the first program replaces it.
    int largest = 0, smallest = 1 << 30, atLimit = 0, zeroAddresses = 0;
    for (int id = 1; id < 64; ++id) {
        const QString stem = stemOf(names[id]);
        const QByteArray text = load(stem);
        // The whole resource must be pairs of upper-case hex digits, with no line end; an empty
        // one fails too.
        QVERIFY2(QRegularExpression("^([0-9A-F]{2})+$").match(QString::fromLatin1(text)).hasMatch(),
                 qPrintable(stem + ": not one line of upper-case hex"));
        const QByteArray p = QByteArray::fromHex(text);
        const int size = p.size();
        QCOMPARE(uchar(p[0]), uchar(0x00));
        // Bytes 1 and 2, high byte first, give the decoded length: 0x15 and 0x40 give 5440.
        QCOMPARE((uchar(p[1]) << 8) | uchar(p[2]), size);
        QVERIFY2(size >= 1216 && size <= 9472, qPrintable(stem));
        // Exactly kBankLimit bytes counts as not large.
        QVERIFY2((size > kBankLimit) == kLarge.contains(id), qPrintable(stem));
        largest = qMax(largest, size);
        smallest = qMin(smallest, size);
        if (size == kBankLimit) ++atLimit;

        QVERIFY(uchar(p[125]) >= 1 && uchar(p[125]) <= 9);
        QCOMPARE(int(uchar(p[126])), id);
        const Layout l = parseLayout(load(stem + "_ctrls"));
        // The header may count more than 16 controls, but byte 127 never holds more than 16.
        const int count = qMin(l.controls(), 16);
        QCOMPARE(int(uchar(p[127])), count);
        for (int i = 0; i < 16; ++i) {
            // Sixteen big-endian 16-bit addresses at bytes 3 to 34; each one past the control
            // count must be zero, and across all programs exactly one within the count is zero.
            const int address = (uchar(p[3 + 2 * i]) << 8) | uchar(p[4 + 2 * i]);
            if (i >= count)
                QVERIFY2(address == 0, qPrintable(stem + ": address past the control count"));
            else if (address == 0)
                ++zeroAddresses;
        }
    }
    QCOMPARE(smallest, 1216);
    QCOMPARE(largest, 9472);
    QCOMPARE(atLimit, 1);
    QCOMPARE(zeroAddresses, 1);
}

void TstCatalogueData::impulseResponseSlots()
{
    struct Slot { int id, first, last; };
    for (const Slot& s : {Slot{0x27, 461, 7516}, Slot{0x29, 725, 6348}, Slot{0x2A, 741, 6364}, Slot{0x2B, 461, 7756}}) {
        const QByteArray text = load(stemOf(names[s.id]));
        QVERIFY(text.size() > s.last);
        // first and last are 1-based, inclusive places in the hex text: 461 to 7516 gives 7056
        // characters, 882 eight-character words.
        const QByteArray slot = text.mid(s.first - 1, s.last - s.first + 1);
        QCOMPARE(slot.size() % 8, 0);
        QVERIFY(slot.startsWith("FF800000"));
        int zeroWords = 0;
        for (int k = 0; k < slot.size(); k += 8) zeroWords += slot.mid(k, 8) == "00000000";
        // At least nine words in ten are all zero, checked in integers: 882 words need 794.
        QVERIFY2(zeroWords * 10 >= (slot.size() / 8) * 9, "slot mostly silent");
    }
}

void TstCatalogueData::controlLayouts()
{
    // Sets of the values seen, so that both ends of each range are shown to occur.
    QSet<int> potCounts, readbackCounts, optionCounts;
    int withoutColon = 0, buttons = 0, bareLf = 0, mixed = 0, unterminated = 0, oversized = 0;
    for (int id = 1; id < 64; ++id) {
        const QString name = stemOf(names[id]) + "_ctrls";
        const Layout l = parseLayout(load(name));
        // Four upper-case hex digits, so no count read from the header is -1 beyond this point.
        QVERIFY2(QRegularExpression("^[0-9A-F]{4}$").match(l.header).hasMatch(), qPrintable(name));
        if (l.hasBareLf && !l.hasCrLf) ++bareLf;
        if (l.hasBareLf && l.hasCrLf) ++mixed;
        if (!l.endsWithLineEnd) ++unterminated;
        potCounts << l.pots;
        readbackCounts << l.readbacks;
        QVERIFY2(l.pots >= 1, qPrintable(name));
        QVERIFY2(l.readbacks <= 4, qPrintable(name));

        // The oversized layout's header counts 10 + 12 + 2 controls and one readback, 26 lines in
        // all, yet only 25 are there.
        if (l.controls() > 16) {
            // The one layout beyond the format's limits: its readback line is missing.
            ++oversized;
            QCOMPARE(l.pots, 10);
            QCOMPARE(l.switches, 12);
            QCOMPARE(l.selectors, 2);
            QCOMPARE(l.readbacks, 1);
            QCOMPARE(l.lines.size(), 1 + 24);
        } else {
            QCOMPARE(l.lines.size(), 1 + l.controls() + l.readbacks);
        }
        // The bound on lines.size() keeps a short layout from being read past its end.
        for (int i = 1; i <= l.controls() && i < l.lines.size(); ++i) {
            const QString line = l.lines[i];
            QVERIFY2(!line.isEmpty(), qPrintable(name));
            // Control lines follow the header counts in order: pots, then switches, then
            // selectors.
            if (i <= l.pots) {
                QVERIFY2(!line.contains(';') && !line.contains('@'), qPrintable(line));
            } else if (i <= l.pots + l.switches) {
                QVERIFY2(!line.contains(';'), qPrintable(line));
                if (!line.contains(':')) ++withoutColon;
                else QVERIFY2(line.count(':') == 2, qPrintable(line));
                if (line.contains('@')) {
                    ++buttons;
                    QVERIFY2(line.endsWith('@') && line.count('@') == 1, qPrintable(line));
                }
            } else {
                // A selector's separators counted; its text neither starts nor ends with one.
                const int options = line.count(';');
                QVERIFY2(options >= 4 && options <= 16, qPrintable(line));
                QVERIFY2(!line.startsWith(';') && !line.endsWith(';'), qPrintable(line));
                optionCounts << options;
            }
        }
    }
    QVERIFY(potCounts.contains(10));
    QVERIFY(potCounts.contains(12));
    QCOMPARE(readbackCounts, (QSet<int>{0, 1, 2, 3, 4}));
    QVERIFY(optionCounts.contains(4));
    QVERIFY(optionCounts.contains(16));
    QCOMPARE(withoutColon, 2);
    QVERIFY(buttons > 0);
    QVERIFY(bareLf > 0);
    QVERIFY(mixed > 0);
    QVERIFY(unterminated > 0);
    QCOMPARE(oversized, 1);
}

void TstCatalogueData::firmwareImages()
{
    // Expected byte length of firmware_1 to firmware_5, in order.
    const int sizes[] = {41252, 41396, 41420, 41356, 41712};
    for (int n = 1; n <= 5; ++n) {
        const QByteArray image = load(QString("firmware_%1").arg(n));
        QCOMPARE(image.size(), sizes[n - 1]);
        // Word k is the four bytes from 4k, read little-endian.
        auto word = [&](int k) { return qFromLittleEndian<quint32>(image.constData() + 4 * k); };
        QCOMPARE(word(0), quint32(0x20005000));
        // Word 1 with its lowest bit cleared must fall inside the span of the image's size
        // starting at 0x08000000.
        const quint32 reset = word(1) & ~1u;
        QVERIFY(reset >= 0x08000000 && reset < 0x08000000u + quint32(image.size()));
    }
}

void TstCatalogueData::generatorOutputIsCommitted()
{
    // Without the source tree the generator cannot be run, so the slot is skipped, not failed.
    const QString source = qEnvironmentVariable("ZELVO_SOURCE_DIR");
    if (source.isEmpty()) QSKIP("needs the source tree");
    QString problem;
    SetUpTool(QStringLiteral("python3"), problem);
    SETUP_OR_FAIL(problem);
    QProcess p;
    // The generator's check mode must finish within 60 seconds and exit 0; anything it wrote to
    // stderr becomes the failure message.
    p.start("python3", {source + "/tools/catalogue/generate.py", "--check"});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

QTEST_GUILESS_MAIN(TstCatalogueData)
#include "tst_catalogue_data.moc"
