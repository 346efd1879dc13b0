// The service console: the log routine, the view's movements and the buttons.
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/LogView.h"
#include "tests/support/EditorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using PrintConsole::PrintToConsole;

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void designedState();
    void scrollFollowsTheCheckBox();
    void directAppendsNeverMoveTheView();
    void clearKeepsTheCheckBox();
    void upShowsTheFirstLineUntilTheNextLine();
    void manyLinesAppendInOrder();
    void keepsTheNewestLinesUpToItsCapacity();
    void aDumpIsKeptWholeInAFullConsole();
};

namespace {
LogView* memo() { return formPrint->Memo1; }
void fill(int n)
{
    for (int i = 0; i < n; ++i) PrintToConsole(QStringLiteral("line %1").arg(i));
}
bool atEnd() { return memo()->firstVisibleLine() + memo()->visibleLineCount() >= memo()->lineCount(); }
qsizetype sizeOf(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines) size += LogView::lineSize(line);
    return size;
}
// Line i of a long session: its number, then filler to 1000 characters.
QString sessionLine(int i)
{
    const QString head = QStringLiteral("line %1 ").arg(i);
    return head + QString(1000 - head.size(), QLatin1Char('.'));
}
} // namespace

void TestConsole::designedState()
{
    EditorFixture fx;
    QCOMPARE(formPrint->geometry().size(), QSize(506, 676));
    QVERIFY(formPrint->CheckBox1->isChecked());
    QVERIFY(PrintConsole::AutoScroll);
    QVERIFY(!formPrint->btnSend->isVisible() && formPrint->btnSend->isHidden());
    QVERIFY(formPrint->cmbNotePicker->isHidden());
    QVERIFY(formPrint->edtAddress->isHidden() && formPrint->edtData->isHidden());
    QCOMPARE(formPrint->cmbNotePicker->count(), 48);
    QCOMPARE(formPrint->cmbNotePicker->currentText(), QStringLiteral("A1"));
    QCOMPARE(formPrint->cmbI2Caddr->count(), 2);
    QCOMPARE(formPrint->cmbI2Caddr->itemText(1), QStringLiteral("51"));
    QCOMPARE(formPrint->edtQ->text(), QStringLiteral("1.41"));
    QCOMPARE(formPrint->edtBoost->text(), QStringLiteral("0"));
}

void TestConsole::scrollFollowsTheCheckBox()
{
    EditorFixture fx;
    formPrint->show();
    fill(200);
    QVERIFY(atEnd());
    memo()->scrollToTop();
    formPrint->CheckBox1->setChecked(false);
    QVERIFY(!PrintConsole::AutoScroll);
    fill(50);
    QCOMPARE(memo()->firstVisibleLine(), 0);
    formPrint->CheckBox1->setChecked(true);
    QCOMPARE(memo()->firstVisibleLine(), 0);
    PrintToConsole(QStringLiteral("next"));
    QVERIFY(atEnd());
    QCOMPARE(memo()->lines().last(), QStringLiteral("next"));
}

void TestConsole::directAppendsNeverMoveTheView()
{
    EditorFixture fx;
    formPrint->show();
    fill(100);
    const int first = memo()->firstVisibleLine();
    QVERIFY(first > 0);
    for (int i = 0; i < 100; ++i) PrintConsole::AppendDirect(QStringLiteral("direct %1").arg(i));
    QCOMPARE(memo()->firstVisibleLine(), first);
    QCOMPARE(memo()->lineCount(), 200);
    memo()->scrollToTop();
    PrintConsole::AppendDirect(QStringLiteral("direct at top"));
    QCOMPARE(memo()->firstVisibleLine(), 0);
}

void TestConsole::clearKeepsTheCheckBox()
{
    EditorFixture fx;
    fill(10);
    formPrint->CheckBox1->setChecked(false);
    QTest::mouseClick(formPrint->btnClear, Qt::LeftButton);
    QCOMPARE(memo()->lineCount(), 0);
    QVERIFY(!formPrint->CheckBox1->isChecked());
    QVERIFY(!PrintConsole::AutoScroll);
}

void TestConsole::upShowsTheFirstLineUntilTheNextLine()
{
    EditorFixture fx;
    formPrint->show();
    fill(300);
    QTest::mouseClick(formPrint->btnScrollTop, Qt::LeftButton);
    QCOMPARE(memo()->firstVisibleLine(), 0);
    QVERIFY(formPrint->CheckBox1->isChecked());
    PrintToConsole(QStringLiteral("after up"));
    QVERIFY(atEnd());
}

void TestConsole::manyLinesAppendInOrder()
{
    EditorFixture fx;
    formPrint->show();
    for (int k = 0; k < 16384; ++k) PrintToConsole(QStringLiteral("%1: FF").arg(k));
    QCOMPARE(memo()->lineCount(), 16384);
    QCOMPARE(memo()->lines().at(16383), QStringLiteral("16383: FF"));
    QVERIFY(atEnd());
    // A single line of millions of characters is kept whole.
    const QString huge(4'000'000, QLatin1Char('A'));
    PrintToConsole(huge);
    QCOMPARE(memo()->lines().last().size(), huge.size());
    EditorFixture::screenshot(formPrint, QStringLiteral("console-long-lines"));
}

// As a terminal's scrollback: the newest lines whose sizes add up to at most
// the capacity, each exactly as logged, the view staying on what it shows.
void TestConsole::keepsTheNewestLinesUpToItsCapacity()
{
    EditorFixture fx;
    formPrint->show();
    formPrint->CheckBox1->setChecked(false);
    const int perLine = static_cast<int>(LogView::lineSize(sessionLine(0)));
    const int fit = static_cast<int>(PrintConsole::LogCapacity / perLine);
    for (int i = 0; i < fit; ++i) PrintToConsole(sessionLine(i));
    QCOMPARE(memo()->lineCount(), fit);
    memo()->verticalScrollBar()->setValue(5000);
    const int logged = fit + 2000;
    for (int i = fit; i < logged; ++i) PrintToConsole(sessionLine(i));

    const QStringList kept = memo()->lines();
    const qsizetype size = sizeOf(kept);
    QCOMPARE(memo()->keptSize(), size);
    QVERIFY(size <= PrintConsole::LogCapacity);
    QVERIFY(size + perLine > PrintConsole::LogCapacity); // not one line more would fit
    const int first = logged - static_cast<int>(kept.size());
    for (int k = 0; k < kept.size(); ++k)
        if (kept[k] != sessionLine(first + k)) QFAIL(qPrintable(QStringLiteral("kept line %1 differs").arg(k)));
    // The view still shows the line it showed before older lines went.
    QCOMPARE(memo()->lines().at(memo()->firstVisibleLine()), sessionLine(5000));

    // A line larger than all the console keeps is kept shortened to a quarter
    // of it, with a note of what was left out; the newest lines before it
    // stay, as many as fit beside it, and what comes after it is kept too.
    const QString huge = QStringLiteral("hex ") + QString(PrintConsole::LogCapacity, QLatin1Char('A'));
    PrintToConsole(huge);
    PrintToConsole(QStringLiteral("after"));
    const QStringList now = memo()->lines();
    QCOMPARE(now.last(), QStringLiteral("after"));
    const QString& cut = now.at(now.size() - 2);
    const qsizetype limit = PrintConsole::LogCapacity / 4;
    QVERIFY(LogView::lineSize(cut) <= limit && LogView::lineSize(cut) > limit - 4);
    const qsizetype keptChars = cut.indexOf(QStringLiteral(" ... ("));
    QVERIFY(huge.startsWith(cut.left(keptChars)));
    QCOMPARE(cut.mid(keptChars), QStringLiteral(" ... (%1 characters left out)").arg(huge.size() - keptChars));
    QCOMPARE(now.at(now.size() - 3), sessionLine(logged - 1));
    QVERIFY(now.size() - 2 > fit / 2);
    const int firstKept = logged - static_cast<int>(now.size() - 2);
    QCOMPARE(now.first(), sessionLine(firstKept));
    QVERIFY(sizeOf(now) <= PrintConsole::LogCapacity);
    QVERIFY(sizeOf(now) + perLine > PrintConsole::LogCapacity);
}

// A settings-memory dump (16,384 lines in one step) is kept whole when the
// console is already full.
void TestConsole::aDumpIsKeptWholeInAFullConsole()
{
    EditorFixture fx;
    formPrint->show();
    const int perLine = static_cast<int>(LogView::lineSize(sessionLine(0)));
    for (int i = 0; i <= PrintConsole::LogCapacity / perLine; ++i) PrintToConsole(sessionLine(i));
    QStringList dump;
    for (int k = 0; k < 16384; ++k) dump << QStringLiteral("%1: FF").arg(k);
    PrintConsole::PrintLinesToConsole(dump);
    QCOMPARE(memo()->lines().mid(memo()->lineCount() - 16384), dump);
    QVERIFY(memo()->lines().first().startsWith(QStringLiteral("line ")));
    QVERIFY(sizeOf(memo()->lines()) <= PrintConsole::LogCapacity);
    QVERIFY(atEnd());
}

QTEST_MAIN(TestConsole)
#include "tst_console.moc"
