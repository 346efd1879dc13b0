// The console's hidden note frequency and filter coefficient tool. Its
// numbers are written with the regional decimal separator: the expected texts
// are given with "." and compared in the running locale's own form (a
// second run of this test sets a German locale, whose separator is ",").
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/LogView.h"
#include "tests/support/EditorFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

using namespace PrintConsole;

class TestNoteTool : public QObject {
    Q_OBJECT
private slots:
    void workedExampleRightAfterStartup();
    void noteFrequency_data();
    void noteFrequency();
    void boostAndCutHeaders_data();
    void boostAndCutHeaders();
    void badQKeepsThePreviousValue_data();
    void badQKeepsThePreviousValue();
    void coefficientTooLargeIsRefused();
    void fieldsActWhenEditingEnds();
};

namespace {
void calc() { formPrint->btnGetNoteFrequency->click(); }
// What a user does: the field holds the text, then Return ends the editing.
void enter(QLineEdit* field, const QString& text)
{
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}
QStringList lastLines(const EditorFixture& fx, int n) { return fx.log().mid(fx.log().size() - n); }
// A text with numbers such as 2.5 as the tool writes it in this locale.
QString local(QString text) { return text.replace(QLatin1Char('.'), QLocale::system().decimalPoint()); }
} // namespace

void TestNoteTool::workedExampleRightAfterStartup()
{
    EditorFixture fx;
    // The fields show 1.41 and 0, but the tool starts from Q 11 and a 6 dB cut.
    QCOMPARE(formPrint->edtQ->text(), QStringLiteral("1.41"));
    QCOMPARE(formPrint->edtBoost->text(), QStringLiteral("0"));
    QCOMPARE(NoteOffset, -12.0);
    const int before = fx.log().size();
    calc();
    QCOMPARE(fx.log().size(), before + 6);
    QCOMPARE(lastLines(fx, 6), (QStringList{
                                   QStringLiteral("A1_6db_cut_Q11 : array[0..19] of string ="),
                                   QStringLiteral("('00', '7F', 'F8', '73', "),
                                   QStringLiteral("'FF', '00', '1F', 'FA', "),
                                   QStringLiteral("'00', '7F', 'E9', '46', "),
                                   QStringLiteral("'00', 'FF', 'E0', '06', "),
                                   QStringLiteral("'FF', '80', '1E', '48');"),
                               }));
    QCOMPARE(NoteFrequency, 55.0);
    QVERIFY(fx.dialogs.messages().isEmpty());
}

void TestNoteTool::noteFrequency_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<double>("hz");
    QTest::newRow("A2 reference") << "A2" << 110.0;
    QTest::newRow("A4") << "A4" << 440.0;
    QTest::newRow("C4") << "C4" << 261.6255653005986;
    QTest::newRow("G#5 last") << "G#5" << 830.6093951598903;
}

void TestNoteTool::noteFrequency()
{
    QFETCH(QString, note);
    QFETCH(double, hz);
    EditorFixture fx;
    formPrint->cmbNotePicker->setCurrentText(note);
    QCOMPARE(formPrint->cmbNotePicker->currentText(), note);
    calc();
    QCOMPARE(NoteFrequency, hz);
    QVERIFY(fx.log().at(fx.log().size() - 6).startsWith(note + QStringLiteral("_6db_cut_Q11 ")));
    // b1 = -2 cos(w0) / a0 is negative for every note of the picker.
    QVERIFY(fx.log().at(fx.log().size() - 4).startsWith(QStringLiteral("'FF', ")));
}

void TestNoteTool::boostAndCutHeaders_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("b0");
    // No boost is a boost of 0, and the filter passes everything: b0 is exactly 1.0.
    QTest::newRow("0") << "0" << "boost: 0" << "A1_0db_boost_Q11 : array[0..19] of string ="
                       << "('00', '80', '00', '00', ";
    QTest::newRow("-6") << "-6" << "boost: -6" << "A1_6db_cut_Q11 : array[0..19] of string ="
                        << "('00', '7F', 'F8', '73', ";
    QTest::newRow("2.5") << "2.5" << "boost: 2.5" << "A1_2.5db_boost_Q11 : array[0..19] of string =" << QString();
}

void TestNoteTool::boostAndCutHeaders()
{
    QFETCH(QString, typed);
    QFETCH(QString, logged);
    QFETCH(QString, header);
    QFETCH(QString, b0);
    EditorFixture fx;
    enter(formPrint->edtBoost, QStringLiteral("1"));
    enter(formPrint->edtBoost, typed);
    QCOMPARE(fx.log().last(), local(logged));
    calc();
    // The header's "[0..19]" is no number of the tool's.
    QCOMPARE(fx.log().at(fx.log().size() - 6), local(header.section(QLatin1Char(' '), 0, 0)) + QLatin1Char(' ') +
                                                   header.section(QLatin1Char(' '), 1));
    if (!b0.isEmpty()) QCOMPARE(fx.log().at(fx.log().size() - 5), b0);
}

void TestNoteTool::badQKeepsThePreviousValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a number") << "1.4x" << "'1.4x' is not a valid floating point value";
    QTest::newRow("empty") << "" << "'' is not a valid floating point value";
    // %1 is the value that stays, in the locale's form.
    QTest::newRow("zero") << "0" << "Q must be above 0; it stays %1.";
    QTest::newRow("negative") << "-2" << "Q must be above 0; it stays %1.";
}

void TestNoteTool::badQKeepsThePreviousValue()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    EditorFixture fx;
    enter(formPrint->edtQ, QStringLiteral("1.411"));
    enter(formPrint->edtQ, QStringLiteral("1.41"));
    QCOMPARE(fx.log().last(), local(QStringLiteral("Q: 1.41")));
    const int lines = fx.log().size();
    enter(formPrint->edtQ, typed);
    QCOMPARE(FilterQ, 1.41);
    QCOMPARE(fx.log().size(), lines);
    QCOMPARE(fx.dialogs.messages(), QStringList{QString(message).replace(QStringLiteral("%1"), local(QStringLiteral("1.41")))});
    calc();
    QVERIFY(fx.log().at(fx.log().size() - 6).endsWith(local(QStringLiteral("_Q1.41")) +
                                                       QStringLiteral(" : array[0..19] of string =")));
}

void TestNoteTool::coefficientTooLargeIsRefused()
{
    EditorFixture fx;
    // A 120 dB boost with a very wide band puts b0 near 360: it needs more than 32 bits at 2^23.
    enter(formPrint->edtQ, QStringLiteral("0.01"));
    enter(formPrint->edtBoost, QStringLiteral("120"));
    const int lines = fx.log().size();
    calc();
    QCOMPARE(fx.log().size(), lines);
    QCOMPARE(fx.dialogs.messages().size(), 1);
    QVERIFY(fx.dialogs.messages().first().startsWith(QStringLiteral("The coefficient b0 (")));
    // A smaller boost fits again.
    enter(formPrint->edtBoost, QStringLiteral("40"));
    calc();
    QCOMPARE(fx.log().size(), lines + 1 + 6);
}

void TestNoteTool::fieldsActWhenEditingEnds()
{
    EditorFixture fx;
    const int lines = fx.log().size();
    // Typed key by key: "-" and "0" are not values of their own.
    formPrint->edtBoost->clear();
    QTest::keyClicks(formPrint->edtBoost, QStringLiteral("-6"));
    formPrint->edtQ->clear();
    QTest::keyClicks(formPrint->edtQ, QStringLiteral("0.5"));
    QCOMPARE(fx.log().size(), lines);
    QVERIFY(fx.dialogs.messages().isEmpty());
    QCOMPARE(FilterQ, 11.0);

    QTest::keyClick(formPrint->edtBoost, Qt::Key_Return);
    QTest::keyClick(formPrint->edtQ, Qt::Key_Enter);
    QCOMPARE(fx.log().mid(lines), (QStringList{QStringLiteral("boost: -6"), local(QStringLiteral("Q: 0.5"))}));
    QCOMPARE(FilterQ, 0.5);
    QVERIFY(fx.dialogs.messages().isEmpty());
}

QTEST_MAIN(TestNoteTool)
#include "tst_notetool.moc"
