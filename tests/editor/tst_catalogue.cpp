// The category rows, the listing of a category with the bank-mode rule, the
// resource loader and the naming rule.
#include "editor/main.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"
#include "tests/support/EditorFixture.h"

#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Collects each row's text in row order, so a whole list can be checked against one QStringList in
// a single QCOMPARE.
QStringList rowTexts(QListWidget* list)
{
    QStringList t;
    for (int i = 0; i < list->count(); ++i) t << list->item(i)->text();
    return t;
}

// Returns the indices of rows whose flags lack Qt::ItemIsEnabled, which is how a greyed effect row
// shows; an empty result means every row can be chosen.
QList<int> greyedRows(QListWidget* list)
{
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (!(list->item(i)->flags() & Qt::ItemIsEnabled)) rows << i;
    return rows;
}

// Keeps only the log lines that begin with prefix, in log order, so a test can count one kind of
// line among everything a click writes to the log.
QStringList linesStartingWith(const QStringList& log, const QString& prefix)
{
    QStringList out;
    for (const QString& l : log)
        if (l.startsWith(prefix)) out << l;
    return out;
}

// The message the impulse-response row shows, with CR LF line ends; the tests compare the shown
// message with it character for character.
const QString kHowTo = QStringLiteral(
    "How to load an impulse response:\r\n"
    "1) Select an IR load algorithm in Impulse Response category\r\n"
    "2) Go to File and click Load IR, choose the desired WAV file\r\n"
    "3) Click UPLOAD SELECTED EFFECT button\r\n"
    "Works best with 48kHz sampling rate at a bitrate of 24 or 32 bit");

} // namespace

class TstCatalogue : public QObject {
    Q_OBJECT

private slots:
    void categoryRowsAndTheirClicks();
    void categoryOpensAtTheTop_data();
    void categoryOpensAtTheTop();
    void gainInPresetMode();
    void gainInBankMode();
    void impulseResponseInBankMode();
    void bankLimitIsInclusive();
    void sizeFailuresEndTheClick();
    void resourceNameRule_data();
    void resourceNameRule();
    void loaderSplitsLines_data();
    void loaderSplitsLines();
    void loaderFailures();
};

// Checks the seven category rows in order and that CategoryItems holds the very item objects of
// lstCategory, then clicks each row with the mouse rather than calling its handler.
void TstCatalogue::categoryRowsAndTheirClicks()
{
    EditorFixture f;
    QCOMPARE(rowTexts(formMain->lstCategory),
             (QStringList{"Gain", "Modulation", "Synthesis", "Filter", "Dynamic", "Impulse Response", "Other"}));
    for (int i = 0; i < MainUnit::CategoryCount; ++i)
        QCOMPARE(MainUnit::CategoryItems[i], formMain->lstCategory->item(i));

    // A real click on each row runs its own handler: the caption becomes the
    // category and the rows are the category's list.
    formMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(formMain));
    // Effect counts per category in row order: Gain 17, Modulation 15, Synthesis 7, Filter 4,
    // Dynamic 2, Impulse Response 4, Other 7; categoryOpensAtTheTop indexes the same table by row.
    const QList<int> expectedCounts = {17, 15, 7, 4, 2, 4, 7};
    for (int i = 0; i < MainUnit::CategoryCount; ++i) {
        QListWidget* list = formMain->lstCategory;
        // Clicks the centre of the row's visual rectangle on the viewport, since the list takes
        // mouse clicks only there.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
        QCOMPARE(MainUnit::CategoryName, MainUnit::CategoryNames[i]);
        QCOMPARE(formMain->lstEffects->count(), expectedCounts[i]);
        // Row -1 means no effect is preselected after the list is refilled.
        QCOMPARE(formMain->lstEffects->currentRow(), -1);
    }
    // Only the impulse-response row showed the how-to, once.
    QCOMPARE(f.dialogs.messages(), QStringList{kHowTo});
}

// Each data row opens one category and then another; the second row reopens the same category,
// which must also come back to the top.
void TstCatalogue::categoryOpensAtTheTop_data()
{
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("secondRow");
    QTest::newRow("Gain, then Modulation") << 0 << 1;
    QTest::newRow("Gain, then Gain again") << 0 << 0;
    QTest::newRow("Modulation, then Gain") << 1 << 0;
}

// The list scrolled to its end (End, as a user reaches the last rows) and
// another category chosen: its list starts at its first row, none hidden above.
void TstCatalogue::categoryOpensAtTheTop()
{
    QFETCH(int, firstRow);
    QFETCH(int, secondRow);
    EditorFixture f;
    formMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(formMain));
    QListWidget* categories = formMain->lstCategory;
    QListWidget* effects = formMain->lstEffects;
    const auto clickCategory = [&](int row) {
        QTest::mouseClick(categories->viewport(), Qt::LeftButton, {},
                          categories->visualItemRect(categories->item(row)).center());
    };
    clickCategory(firstRow);
    effects->setFocus();
    // End selects the last row and scrolls down; the horizontal bar is pushed to its end as well,
    // so both bars start away from zero.
    QTest::keyClick(effects, Qt::Key_End);
    effects->horizontalScrollBar()->setValue(effects->horizontalScrollBar()->maximum());
    // QTRY_ keeps trying, since the scroll may only take effect after events have been processed.
    QTRY_VERIFY(effects->verticalScrollBar()->value() > 0);

    clickCategory(secondRow);
    // Waits until the second category's rows are in, taking its count from the same table the
    // first test uses.
    QTRY_COMPARE(effects->count(), QList<int>({17, 15, 7, 4, 2, 4, 7})[secondRow]);
    // Laid out and painted as the user sees it.
    QTest::qWait(50);
    QCOMPARE(effects->verticalScrollBar()->value(), 0);
    QCOMPARE(effects->horizontalScrollBar()->value(), 0);
    // The pixel at the viewport's top left must hit row 0, and row 0 must lie wholly inside the
    // viewport, not partly scrolled off.
    QCOMPARE(effects->indexAt(QPoint(2, 2)).row(), 0);
    QVERIFY(effects->viewport()->rect().contains(effects->visualItemRect(effects->item(0))));
}

// In preset mode a Gain click replaces whatever rows were there, measures no program (the log does
// not grow), greys nothing and leaves the selected effect name alone.
void TstCatalogue::gainInPresetMode()
{
    EditorFixture f;
    MainUnit::SelectedEffectName = QStringLiteral("Tremolo");
    const qsizetype logBefore = f.log().size();
    // A leftover row: a count of 17 afterwards shows the click cleared the list before filling it.
    formMain->lstEffects->addItem(QStringLiteral("left over"));
    formMain->lstGainClick();

    QCOMPARE(formMain->lstEffects->count(), 17);
    QCOMPARE(formMain->lstEffects->item(0)->text(), QStringLiteral("Clean Boost"));
    QCOMPARE(formMain->lstEffects->item(16)->text(), QStringLiteral("Power Amp Sag"));
    QVERIFY(greyedRows(formMain->lstEffects).isEmpty());
    QCOMPARE(f.log().size(), logBefore);
    QCOMPARE(MainUnit::CategoryName, QStringLiteral("Gain"));
    QVERIFY(!formMain->btnOpenEffect->isEnabled()); // it asks a pedal, and none is linked
    QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("Tremolo"));
    QVERIFY(f.dialogs.messages().isEmpty());
}

// In bank mode every Gain program is measured, giving one "resource name:" log line per row, 17 in
// all, and a size line only for the one program over the limit.
void TstCatalogue::gainInBankMode()
{
    EditorFixture f;
    MainUnit::BankMode = true;
    const qsizetype logBefore = f.log().size();
    formMain->lstGainClick();

    QCOMPARE(formMain->lstEffects->count(), 17);
    // Row 13 is id 0x3B, the only program of the list above 5440 bytes.
    QCOMPARE(greyedRows(formMain->lstEffects), QList<int>{13});
    const QStringList log = f.log().mid(logBefore);
    QCOMPARE(linesStartingWith(log, "resource name: ").size(), 17);
    QCOMPARE(linesStartingWith(log, "size of "), QStringList{"size of Dual Amp Stack exceeds 5440 bytes"});
    // Each size line follows the measuring of its own program.
    const qsizetype at = log.indexOf("size of Dual Amp Stack exceeds 5440 bytes");
    // QStringList::value returns an empty string when the index is out of range, so a missing size
    // line (at -1) fails here instead of reading outside the list.
    QCOMPARE(log.value(at - 1), QStringLiteral("resource name: Dual_Amp_Stack"));
    // The category list stays in EffectList while programs are measured.
    QCOMPARE(MainUnit::EffectList.size(), 17);
}

// In bank mode all four impulse-response rows are greyed, the how-to message still shows once, and
// the open button stays disabled.
void TstCatalogue::impulseResponseInBankMode()
{
    EditorFixture f;
    MainUnit::BankMode = true;
    formMain->btnOpenEffect->setEnabled(false);
    formMain->lstIRClick();
    QCOMPARE(rowTexts(formMain->lstEffects),
             (QStringList{"Cab Sim + EQ", "Drive + Cab Sim", "Fuzz + Cab Sim", "Plain Cab Sim"}));
    QCOMPARE(greyedRows(formMain->lstEffects), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(f.dialogs.messages(), QStringList{kHowTo});
    QVERIFY(!formMain->btnOpenEffect->isEnabled());
    QCOMPARE(MainUnit::CategoryName, QStringLiteral("Impulse Response"));
}

// The overrides make Gain list three programs. A program's size is its character count halved:
// 10880 characters give exactly 5440 bytes and stay enabled, while 10882 give 5441 and are greyed.
void TstCatalogue::bankLimitIsInclusive()
{
    EditorFixture f;
    Resources::SetOverride("gain", "Exact Fit\r\nOne Over\r\nSmall");
    Resources::SetOverride("exact_fit", QByteArray(2 * 5440, '0'));
    Resources::SetOverride("one_over", QByteArray(2 * 5441, '0'));
    // An odd character count is halved rounding down.
    Resources::SetOverride("small", QByteArray(2 * 5440 + 1, '0'));
    MainUnit::BankMode = true;
    formMain->lstGainClick();
    QCOMPARE(greyedRows(formMain->lstEffects), QList<int>{1});
    // 10881 characters halve to 5440, so Small stays enabled and only row 1, One Over, is greyed.
    QCOMPARE(formMain->get_effect_size("Small"), std::uint16_t(5440));

    // Back in preset mode the next click measures nothing and greys nothing.
    MainUnit::BankMode = false;
    // Cleared so the next click starts from an empty list.
    formMain->lstEffects->clear();
    const qsizetype logBefore = f.log().size();
    formMain->lstGainClick();
    QVERIFY(greyedRows(formMain->lstEffects).isEmpty());
    QCOMPARE(f.log().size(), logBefore);
}

// A failed measurement throws out of the click. The row already added stays, so the count is 1 and
// Never Listed is never reached.
void TstCatalogue::sizeFailuresEndTheClick()
{
    EditorFixture f;
    MainUnit::BankMode = true;
    Resources::SetOverride("gain", "Missing One\r\nNever Listed");
    try {
        formMain->lstGainClick();
        QFAIL("a listed algorithm without a program cannot be measured");
    } catch (const Rtl::Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Resource Missing_One not found"));
    }
    QCOMPARE(formMain->lstEffects->count(), 1);

    // The program resource now exists but holds no lines, so reading its first line throws an
    // index error instead.
    Resources::SetOverride("missing_one", QByteArray());
    try {
        formMain->lstGainClick();
        QFAIL("an empty program has no line to measure");
    } catch (const Rtl::Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("List index out of bounds (0)"));
    }
}

// Names for format_resource_name: " + " becomes "_plus_", a bare "+" becomes "plus", dash and
// blank both become "_", the upper-case X of "Two-Step X" becomes "mult" while the lower-case x of
// "Box x2" stays, and letter case is kept.
void TstCatalogue::resourceNameRule_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("resource");
    QTest::newRow("plus between blanks") << "Alpha + Beta" << "Alpha_plus_Beta";
    QTest::newRow("plus alone") << "Alpha+Beta" << "AlphaplusBeta";
    QTest::newRow("dash and upper X") << "Two-Step X" << "Two_Step_mult";
    QTest::newRow("dash like blank") << "Two-Step" << "Two_Step";
    QTest::newRow("blank like dash") << "Two Step" << "Two_Step";
    QTest::newRow("lower x stays") << "Box x2" << "Box_x2";
    QTest::newRow("case kept") << "Cab Sim + EQ" << "Cab_Sim_plus_EQ";
    QTest::newRow("caption") << "Impulse Response" << "Impulse_Response";
}

void TstCatalogue::resourceNameRule()
{
    EditorFixture f;
    QFETCH(QString, display);
    QFETCH(QString, resource);
    QCOMPARE(formMain->format_resource_name(display), resource);
}

// Line ends: CR LF, a lone LF and a lone CR each end one line, while LF then CR counts as two. A
// final line end adds no empty line, empty content gives no lines, and a lone CR LF gives one
// empty line.
void TstCatalogue::loaderSplitsLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF, last without") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("CR LF after the last") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF alone") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR alone") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("empty lines inside stay") << QByteArray("a\r\n\r\n\nb") << QStringList{"a", "", "", "b"};
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("empty resource") << QByteArray() << QStringList{};
    QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList{""};
}

void TstCatalogue::loaderSplitsLines()
{
    EditorFixture f;
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    // The override is registered in lower case and then read under two other casings, so both
    // readers must find resources whatever their case.
    Resources::SetOverride("fixture", content);
    // read_file_from_stream fills EffectList and read_file_from_stream2 fills SizeList; the test
    // expects both to split lines the same way.
    formMain->read_file_from_stream("FixTure");
    QCOMPARE(MainUnit::EffectList, lines);
    formMain->read_file_from_stream2("FIXTURE");
    QCOMPARE(MainUnit::SizeList, lines);
}

void TstCatalogue::loaderFailures()
{
    EditorFixture f;
    // The catalogue read through the loader: line 0x3F is the last of 64.
    formMain->read_file_from_stream("Effect_List");
    // 64 lines, from "0:empty" up to index 63, whose prefix 3F is 63 in hex.
    QCOMPARE(MainUnit::EffectList.size(), 64);
    QCOMPARE(MainUnit::EffectList[0], QStringLiteral("0:empty"));
    QVERIFY(MainUnit::EffectList[63].startsWith("3F:"));

    // A missing resource is the caller's failure and leaves the list alone.
    try {
        // No resource by that name exists, so the call throws Rtl::Exception, and the message
        // quotes the name as it was asked for.
        formMain->read_file_from_stream("empty_ctrls");
        QFAIL("id 0 has no layout");
    } catch (const Rtl::Exception& e) {
        QCOMPARE(e.message(), QStringLiteral("Resource empty_ctrls not found"));
    }
    QCOMPARE(MainUnit::EffectList.size(), 64);
    QVERIFY(f.dialogs.messages().isEmpty());
}

QTEST_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
