// The settings folders and files, preset and bank mode, the update-message
// switch and the looks.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "platform/LogView.h"
#include "platform/Resources.h"
#include "platform/StyleManager.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FullDisk.h"
#include "tests/support/NotAFile.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace MainUnit;
// Registers std::function<void()> with Qt's meta-type system, which QTest::addColumn needs before
// a data table can carry the per-row actions used by the full-disk and not-a-file tests.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// Both names are relative to Documents and are joined to it with '/' by Start::file. Each doubled
// backslash is a C++ escape for one backslash, so on a file system that treats the backslash as an
// ordinary character each name is a single file directly inside Documents, not a path into
// TEVRA/Zelvo.
const QString UpdateFile = QStringLiteral("TEVRA\\Zelvo\\ShowMessageVersionAtStartup.txt");
const QString ModeFile = QStringLiteral("TEVRA\\Zelvo\\Mode.txt");

// A file that cannot be opened reads as "<missing>" rather than as empty bytes, so a missing file
// never passes a comparison with an empty expected content such as the "empty files" row.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// WriteOnly replaces any earlier content. The QVERIFY returns from this helper only: a failed open
// is recorded as a failure, but the calling test goes on with its next line.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A fixture whose windows are created once the test has laid out Documents.
struct Start {
    // The Options are built in a lambda because a default member initializer takes one expression;
    // createForms=false leaves building the windows to run(), after the test has written its
    // files.
    EditorFixture fx{[] {
        EditorFixture::Options o;
        o.createForms = false;
        return o;
    }()};
    QString docs() const { return fx.documents(); }
    QString file(const QString& name) const { return docs() + QLatin1Char('/') + name; }
    // StyleManager is reset before the windows are built, the same two steps
    // readOnlyDocumentsCostsOneMessage takes by hand, so every start made here goes through the
    // same sequence.
    void run()
    {
        StyleManager::Reset();
        CreateForms();
    }
    // Closes the editor and starts it again on the same Documents folder.
    void restart()
    {
        // The windows are destroyed before the units are reset, and run() then reads everything
        // back from Documents; the restart tests rely on this to show that a choice survives only
        // through its file.
        DestroyForms();
        ResetAllUnits();
        run();
    }
};

// Gives the mode tests a state worth losing: two categories with row 1 current, two effects with
// "Graphic EQ" current, and SelectedEffectName matching it. The bank-mode test checks that this is
// cleared, the preset and answer tests that it is kept.
void fillLists()
{
    formMain->lstCategory->clear();
    formMain->lstCategory->addItems({QStringLiteral("Gain"), QStringLiteral("Filter")});
    formMain->lstCategory->setCurrentRow(1);
    formMain->lstEffects->clear();
    formMain->lstEffects->addItems({QStringLiteral("Wah"), QStringLiteral("Graphic EQ")});
    formMain->lstEffects->setCurrentRow(1);
    SelectedEffectName = QStringLiteral("Graphic EQ");
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row. Any warning matching the pattern fails
    // the test; "Style Sheet", "stylesheet" and "styleSheet" all match, so a style-sheet warning
    // from Qt becomes a failure instead of a log line.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("[Ss]tyle ?[Ss]heet"))); }
    void firstStartCreatesFoldersAndFlatFiles();
    void startupReadsTheFlatFiles_data();
    void startupReadsTheFlatFiles();
    void bankModeChosenInTheMenuStartsTheListsOver();
    void presetModeLeavesPanelAndListsAlone();
    void bankModeFromAStateAnswerKeepsThePanel();
    void bankModeReportedByThePedalKeepsThePanel();
    void updateMessageSwitchWritesOnlyAnExistingFile();
    void lookChosenIsAppliedStoredAndWornNextStart();
    void storedLookAtStart_data();
    void storedLookAtStart();
    void lookWithoutItsFolderIsAppliedAndTheFailureShown();
    void unmakeableFoldersAreReportedAndStartupGoesOn();
    void looksAreCompleteColourSchemes();
    void choicesPersistAcrossRestarts();
    void fullDiskKeepsTheSettingsFile_data();
    void fullDiskKeepsTheSettingsFile();
    void readOnlyDocumentsCostsOneMessage();
    void settingsFileThatIsNoFileIsLeftAlone_data();
    void settingsFileThatIsNoFileIsLeftAlone();
};

void TestSettings::firstStartCreatesFoldersAndFlatFiles()
{
    // An empty Documents: start-up writes the two defaults as bare words with no line end and
    // makes TEVRA and TEVRA/Zelvo, but writes no style.txt and makes no Preset folder.
    Start s;
    s.run();
    QCOMPARE(readFile(s.file(UpdateFile)), QByteArray("YES"));
    QCOMPARE(readFile(s.file(ModeFile)), QByteArray("PRESET"));
    // The backslashes are part of the names: the two files lie in Documents itself.
    QCOMPARE(QDir(s.docs()).entryList(QDir::Files, QDir::Name), QStringList({ModeFile, UpdateFile}));
    QVERIFY(QFileInfo(s.file(QStringLiteral("TEVRA"))).isDir());
    QVERIFY(QFileInfo(s.file(QStringLiteral("TEVRA/Zelvo"))).isDir());
    QVERIFY(!QFileInfo::exists(s.file(QStringLiteral("TEVRA/style.txt"))));
    QVERIFY(!QFileInfo::exists(s.file(QStringLiteral("TEVRA/Zelvo/Preset"))));
    // With no style.txt the first look, Style_0, is applied, and the application's sheet is
    // exactly that resource's text.
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_0"));
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(Resources::Load(QStringLiteral("Style_0"))));
    QVERIFY(ShowUpdateMessage);
    QVERIFY(formMain->menuShowUpdateMsg->isChecked());
    QVERIFY(!BankMode);
    QVERIFY(formMain->menuModePreset->isChecked());
    QVERIFY(!formMain->menuModeBank->isChecked());
    // The bank number stays disabled in preset mode with no pedal linked.
    QVERIFY(!formMain->lblBankNum->isEnabled());
    QVERIFY(s.fx.dialogs.entries.isEmpty());
}

void TestSettings::startupReadsTheFlatFiles_data()
{
    QTest::addColumn<QByteArray>("update");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("showUpdate");
    QTest::addColumn<int>("expectedMode"); // 0 preset, 1 bank, -1 neither

    // Each row gives the bytes for the update file and the mode file, then the expected switch and
    // mode. Only an exact "NO" turns the switch off; anything unrecognised leaves it on, its
    // default.
    QTest::newRow("NO, BANK") << QByteArray("NO") << QByteArray("BANK") << false << 1;
    QTest::newRow("YES, PRESET") << QByteArray("YES") << QByteArray("PRESET") << true << 0;
    // The mode literal is split in two because \xBF followed directly by B would be read as one
    // longer hex escape, B being a hex digit; the update literal needs no split since N is not
    // one.
    QTest::newRow("byte-order mark before the words") << QByteArray("\xEF\xBB\xBFNO") << QByteArray("\xEF\xBB\xBF" "BANK") << false << 1;
    // The lengths are given because the data holds zero bytes, which would end a plain char
    // literal early: 2 + 4 bytes for the first, 2 + 8 for the second. Both marks are accepted, so
    // this row reads like "NO, BANK".
    QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFEN\0O\0", 6) << QByteArray("\xFE\xFF\0B\0A\0N\0K", 10) << false << 1;
    // A trailing line end makes the word unrecognised: "NO\n" leaves the switch on and "BANK\n"
    // checks neither mode item, just as in the three rows that follow.
    QTest::newRow("a line end is not part of the word") << QByteArray("NO\n") << QByteArray("BANK\n") << true << -1;
    QTest::newRow("carriage return and line feed") << QByteArray("NO\r\n") << QByteArray("PRESET\r\n") << true << -1;
    QTest::newRow("letter case counts") << QByteArray("no") << QByteArray("bank") << true << -1;
    QTest::newRow("a blank counts") << QByteArray(" NO") << QByteArray("BANK ") << true << -1;
    QTest::newRow("empty files") << QByteArray() << QByteArray() << true << -1;
}

// The files are written before run() so start-up finds them; an expectedMode of -1 checks that
// neither mode item is checked and bank mode stays off.
void TestSettings::startupReadsTheFlatFiles()
{
    QFETCH(QByteArray, update);
    QFETCH(QByteArray, mode);
    QFETCH(bool, showUpdate);
    QFETCH(int, expectedMode);
    Start s;
    writeFile(s.file(UpdateFile), update);
    writeFile(s.file(ModeFile), mode);
    s.run();
    QCOMPARE(ShowUpdateMessage, showUpdate);
    QCOMPARE(formMain->menuShowUpdateMsg->isChecked(), showUpdate);
    QCOMPARE(BankMode, expectedMode == 1);
    QCOMPARE(formMain->menuModePreset->isChecked(), expectedMode == 0);
    QCOMPARE(formMain->menuModeBank->isChecked(), expectedMode == 1);
    // Unrecognised text changes nothing. The bank buttons wait for a pedal.
    QVERIFY(!formMain->lblBankNum->isEnabled());
    // rdbtnBank1 is checked only when the file said BANK; preset or unrecognised text leaves it
    // unchecked.
    QCOMPARE(formMain->rdbtnBank1->isChecked(), expectedMode == 1);
    // The files are read, never repaired.
    QCOMPARE(readFile(s.file(UpdateFile)), update);
    QCOMPARE(readFile(s.file(ModeFile)), mode);
    QVERIFY(s.fx.dialogs.entries.isEmpty());
}

void TestSettings::bankModeChosenInTheMenuStartsTheListsOver()
{
    EditorFixture fx;
    // The second round starts already in bank mode, so it shows that choosing Bank again repeats
    // every step: the panel hides, the category selection goes while its two items stay, the
    // effect list and the selected name are emptied, bank 1 replaces bank 3 and the file is
    // written again.
    for (int round = 0; round < 2; ++round) {
        fillLists();
        formFXParameters->show();
        formMain->rdbtnBank3->setChecked(true);
        formMain->menuModeBank->trigger();
        QVERIFY(BankMode);
        QVERIFY(!formFXParameters->isVisible());
        QVERIFY(formMain->lstCategory->selectedItems().isEmpty());
        QCOMPARE(formMain->lstCategory->currentRow(), -1);
        QCOMPARE(formMain->lstCategory->count(), 2);
        QCOMPARE(formMain->lstEffects->count(), 0);
        QVERIFY(SelectedEffectName.isEmpty());
        QVERIFY(formMain->menuModeBank->isChecked());
        QVERIFY(!formMain->menuModePreset->isChecked());
        QVERIFY(!formMain->lblBankNum->isEnabled()); // no pedal is linked
        QVERIFY(formMain->rdbtnBank1->isChecked());
        QCOMPARE(readFile(fx.documents() + QLatin1Char('/') + ModeFile), QByteArray("BANK"));
    }
    // Closing the panel left the panel's commands disabled.
    QVERIFY(!formMain->btnAssign->isEnabled());
    QVERIFY(fx.dialogs.entries.isEmpty());
}

void TestSettings::presetModeLeavesPanelAndListsAlone()
{
    EditorFixture fx;
    // Bank is chosen before the lists are filled, so the switch to Preset starts from bank mode
    // with a full state; bank 2, the shown panel and both lists must all survive it.
    formMain->menuModeBank->trigger();
    fillLists();
    formMain->rdbtnBank2->setChecked(true);
    formFXParameters->show();
    formMain->menuModePreset->trigger();
    QVERIFY(!BankMode);
    QVERIFY(formMain->menuModePreset->isChecked());
    QVERIFY(!formMain->menuModeBank->isChecked());
    QVERIFY(!formMain->lblBankNum->isEnabled());
    QVERIFY(formMain->rdbtnBank2->isChecked());
    QVERIFY(formFXParameters->isVisible());
    QCOMPARE(formMain->lstEffects->count(), 2);
    QCOMPARE(formMain->lstCategory->currentRow(), 1);
    QCOMPARE(SelectedEffectName, QStringLiteral("Graphic EQ"));
    QCOMPARE(readFile(fx.documents() + QLatin1Char('/') + ModeFile), QByteArray("PRESET"));
    // Choosing the mode already on repeats every step, the file included.
    QFile::remove(fx.documents() + QLatin1Char('/') + ModeFile);
    formMain->menuModePreset->trigger();
    QVERIFY(formMain->menuModePreset->isChecked());
    QCOMPARE(readFile(fx.documents() + QLatin1Char('/') + ModeFile), QByteArray("PRESET"));
}

void TestSettings::bankModeFromAStateAnswerKeepsThePanel()
{
    EditorFixture fx;
    fillLists();
    formFXParameters->show();
    // With RequestInProgress set, SetBankMode leaves the panel, the lists and the selected effect
    // as they were, yet still checks the Bank item and writes the file. The flag is cleared
    // straight after so it does not reach the rest of the test.
    RequestInProgress = true;
    formMain->SetBankMode();
    RequestInProgress = false;
    QVERIFY(BankMode);
    QVERIFY(formMain->menuModeBank->isChecked());
    QVERIFY(formFXParameters->isVisible());
    QCOMPARE(formMain->lstEffects->count(), 2);
    QCOMPARE(formMain->lstCategory->currentRow(), 1);
    QCOMPARE(SelectedEffectName, QStringLiteral("Graphic EQ"));
    QCOMPARE(readFile(fx.documents() + QLatin1Char('/') + ModeFile), QByteArray("BANK"));
}

void TestSettings::bankModeReportedByThePedalKeepsThePanel()
{
    EditorFixture::Options o;
    o.pedalAttached = true;
    o.pedal.effectId = 1; // Clean Boost
    EditorFixture fx(o);
    formMain->menuConnect->trigger();
    QVERIFY(formFXParameters->isVisible());
    QVERIFY(!BankMode);
    // The pedal's next answer will report bank mode; the list count and category row are read
    // first so the request can be shown to leave them as they were.
    fx.pedal().app().bankMode = 1;
    fx.pedal().app().bankOrPreset = 2;
    const int effects = formMain->lstEffects->count();
    const int category = formMain->lstCategory->currentRow();
    QVERIFY(effects > 0);

    // An automatic request takes the mode from the answer: bank mode on, the bank number enabled
    // because a pedal is linked, the file rewritten and "Mode: Bank" logged, while the panel, the
    // lists and the selected effect are left alone.
    formMain->doAutomaticRequest();
    QVERIFY(BankMode);
    QVERIFY(formMain->menuModeBank->isChecked());
    QVERIFY(formMain->lblBankNum->isEnabled());
    QVERIFY(formFXParameters->isVisible());
    QCOMPARE(formMain->lstEffects->count(), effects);
    QCOMPARE(formMain->lstCategory->currentRow(), category);
    QCOMPARE(SelectedEffectName, QStringLiteral("Clean Boost"));
    QCOMPARE(readFile(fx.documents() + QLatin1Char('/') + ModeFile), QByteArray("BANK"));
    QVERIFY(fx.log().contains(QStringLiteral("Mode: Bank")));

    // A preset answer switches back and leaves everything else alone.
    fx.pedal().app().bankMode = 0;
    formMain->doAutomaticRequest();
    QVERIFY(!BankMode);
    QVERIFY(formMain->menuModePreset->isChecked());
    QVERIFY(formFXParameters->isVisible());
    QCOMPARE(readFile(fx.documents() + QLatin1Char('/') + ModeFile), QByteArray("PRESET"));
}

void TestSettings::updateMessageSwitchWritesOnlyAnExistingFile()
{
    EditorFixture fx;
    const QString path = fx.documents() + QLatin1Char('/') + UpdateFile;
    // Each trigger flips the checked state and writes NO or YES as a bare word.
    formMain->menuShowUpdateMsg->trigger();
    QVERIFY(!formMain->menuShowUpdateMsg->isChecked());
    QCOMPARE(readFile(path), QByteArray("NO"));
    QVERIFY(ShowUpdateMessage); // the choice applies from the next start
    formMain->menuShowUpdateMsg->trigger();
    QCOMPARE(readFile(path), QByteArray("YES"));

    QVERIFY(QFile::remove(path));
    // With the file removed, the switch still flips in the menu but nothing is written: no file
    // appears and no dialog is shown.
    formMain->menuShowUpdateMsg->trigger();
    QVERIFY(!formMain->menuShowUpdateMsg->isChecked());
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(fx.dialogs.entries.isEmpty());
}

void TestSettings::lookChosenIsAppliedStoredAndWornNextStart()
{
    Start s;
    s.run();
    // Seven actions labelled 0 to 6 in order, none checkable, and LookItems[7] is null: the menu
    // offers fewer looks than the resources hold, Style_7 being reachable only through style.txt,
    // as storedLookAtStart shows.
    QCOMPARE(formMain->menuLook->actions().size(), 7);
    for (int n = 0; n < 7; ++n) {
        QCOMPARE(LookItems[n]->text(), QString::number(n));
        QCOMPARE(formMain->menuLook->actions().at(n), LookItems[n]);
        QVERIFY(!LookItems[n]->isCheckable());
    }
    QVERIFY(LookItems[7] == nullptr);

    // The button's font before the choice, to show that applying a look leaves the designed fonts
    // alone.
    const QFont designed = formMain->btnRequest->font();
    LookItems[3]->trigger();
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_3"));
    // The look is stored as its bare number in TEVRA/style.txt, with no line end.
    QCOMPARE(readFile(s.file(QStringLiteral("TEVRA/style.txt"))), QByteArray("3"));
    QCOMPARE(formMain->btnRequest->font(), designed);
    EditorFixture::screenshot(formMain, QStringLiteral("settings-look-3"));

    s.restart();
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_3"));
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(Resources::Load(QStringLiteral("Style_3"))));
    // Since the items are not checkable, none shows a check after the restart, whichever look is
    // worn.
    QVERIFY(!LookItems[0]->isChecked());
    QVERIFY(s.fx.dialogs.entries.isEmpty());
}

void TestSettings::storedLookAtStart_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("worn"); // empty: the framework's own style

    // As the rows show, a number with a resource gives Style_<n>, a number without one gives no
    // style at all (empty name, empty application sheet), and text that is not a plain number
    // falls back to Style_0. A leading blank is accepted, so " 2" gives Style_2, but "4\n" gives
    // Style_0 because the line end follows the digit.
    QTest::newRow("5") << QByteArray("5") << QStringLiteral("Style_5");
    // "7" wears Style_7 although the menu stops at 6.
    QTest::newRow("7, not in the menu") << QByteArray("7") << QStringLiteral("Style_7");
    QTest::newRow("leading blank") << QByteArray(" 2") << QStringLiteral("Style_2");
    QTest::newRow("9, no such look") << QByteArray("9") << QString();
    QTest::newRow("-1, no such look") << QByteArray("-1") << QString();
    QTest::newRow("text") << QByteArray("dark") << QStringLiteral("Style_0");
    QTest::newRow("number and line end") << QByteArray("4\n") << QStringLiteral("Style_0");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Style_0");
}

void TestSettings::storedLookAtStart()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, worn);
    Start s;
    // writeFile makes no folders, so TEVRA is made first for style.txt.
    QVERIFY(QDir().mkpath(s.file(QStringLiteral("TEVRA"))));
    writeFile(s.file(QStringLiteral("TEVRA/style.txt")), stored);
    s.run();
    QCOMPARE(StyleManager::CurrentStyle(), worn);
    QCOMPARE(qApp->styleSheet().isEmpty(), worn.isEmpty());
    // Start-up went on to its end, quietly, and left the file as it was.
    QCOMPARE(RequiredFirmwareVersion, 5u);
    QVERIFY(s.fx.dialogs.entries.isEmpty());
    QCOMPARE(readFile(s.file(QStringLiteral("TEVRA/style.txt"))), stored);
}

void TestSettings::lookWithoutItsFolderIsAppliedAndTheFailureShown()
{
    Start s;
    s.run();
    // TEVRA is removed after start-up, so only the save of the chosen look can fail.
    QVERIFY(QDir(s.file(QStringLiteral("TEVRA"))).removeRecursively());
    LookItems[2]->trigger();
    // The look is applied in memory even though saving it failed, and exactly one message is
    // shown, naming style.txt.
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_2"));
    QCOMPARE(s.fx.dialogs.messages().size(), 1);
    QVERIFY2(s.fx.dialogs.messages().first().contains(QStringLiteral("style.txt")),
             qPrintable(s.fx.dialogs.messages().first()));
    // A message that ends its own sentence gets no second full stop; with no
    // file there before, it speaks of none.
    QVERIFY2(s.fx.dialogs.messages().first().endsWith(
                 QStringLiteral("\": %1. Nothing was saved. Your settings are kept until the editor closes.")
                     .arg(QString::fromLocal8Bit(std::strerror(ENOENT)))),
             qPrintable(s.fx.dialogs.messages().first()));
    // The failed save does not make the folder again.
    QVERIFY(!QFileInfo::exists(s.file(QStringLiteral("TEVRA"))));
}

void TestSettings::unmakeableFoldersAreReportedAndStartupGoesOn()
{
    Start s;
    // A plain file where the TEVRA folder belongs makes creating that folder fail.
    writeFile(s.file(QStringLiteral("TEVRA")), "a file where the folder belongs");
    s.run();
    const QStringList shown = s.fx.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(QStringLiteral("Error creating folder: ")) && shown[0].contains(QStringLiteral("TEVRA")),
             qPrintable(shown[0]));
    // The subfolder fails for the same cause and is not shown again.
    QCOMPARE(readFile(s.file(ModeFile)), QByteArray("PRESET"));
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_0"));
    QCOMPARE(RequiredFirmwareVersion, 5u);
}

void TestSettings::looksAreCompleteColourSchemes()
{
    EditorFixture fx;
    const QFont buttonFont = formMain->btnUpload->font();
    const QFont listFont = formMain->lstEffects->font();
    // The dot does not cross a line end by default in QRegularExpression, so Highlight must be on
    // the same line as "@palette"; only six lower-case hex digits match, e.g. "Highlight=#3a7bd5"
    // but not "#3A7BD5".
    const QRegularExpression highlight(QStringLiteral("@palette .*Highlight=(#[0-9a-f]{6})"));
    // Unlike Highlight, Window must be the first entry after "@palette ".
    const QRegularExpression window(QStringLiteral("@palette Window=(#[0-9a-f]{6})"));
    int light = 0, dark = 0;
    // Style_0 to Style_7: eight sheets, one more than the menu offers.
    for (int n = 0; n <= 7; ++n) {
        const QString name = QStringLiteral("Style_%1").arg(n);
        const QString sheet = QString::fromUtf8(Resources::Load(name));
        // Every kind of control the editor shows has its rules.
        for (const char* kind : {"QPushButton", "QSlider::handle", "QSlider::groove", "QListWidget", "QMenuBar",
                                 "QMenu::item", "QComboBox", "QCheckBox", "QRadioButton", "QProgressBar", "QLabel",
                                 "QLineEdit", "QScrollBar", "LogView", ":disabled"})
            QVERIFY2(sheet.contains(QLatin1String(kind)), qPrintable(name + QLatin1Char(' ') + QLatin1String(kind)));
        // The designed fonts are fixed: no look names a font.
        static const QRegularExpression fontProperty(QStringLiteral("font(-[a-z]+)?\\s*:"));
        // The pattern matches "font:", "font-size:" and "font-weight :", any font property
        // followed by a colon, while a bare word such as QFont with no colon does not.
        QVERIFY2(!sheet.contains(fontProperty), qPrintable(name));

        // Each sheet is applied for real: the fonts must stay, and its colours must reach the
        // palettes.
        QVERIFY(StyleManager::ApplyStyleResource(name));
        QCOMPARE(StyleManager::CurrentStyle(), name);
        QCOMPARE(formMain->btnUpload->font(), buttonFont);
        QCOMPARE(formMain->lstEffects->font(), listFont);
        // The switch paints from the palette: the look's colours reach it.
        const QRegularExpressionMatch h = highlight.match(sheet);
        QVERIFY2(h.hasMatch(), qPrintable(name));
        QCOMPARE(formMain->swLive->palette().color(QPalette::Active, QPalette::Highlight), QColor(h.captured(1)));
        const QRegularExpressionMatch w = window.match(sheet);
        QVERIFY2(w.hasMatch(), qPrintable(name));
        (QColor(w.captured(1)).lightness() > 128 ? light : dark)++;
        QCOMPARE(formMain->palette().color(QPalette::Window), QColor(w.captured(1)));
    }
    // A lightness above 128 counts as light: #f0f0f0 has 240 and counts light, #2b2b2b has 43 and
    // counts dark. The looks must include at least one of each.
    QVERIFY(light >= 1);
    QVERIFY(dark >= 1);
    // A resource that does not exist is refused, and the last look applied, Style_7 from the loop,
    // stays current.
    QVERIFY(!StyleManager::ApplyStyleResource(QStringLiteral("Style_8")));
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_7"));
}

void TestSettings::choicesPersistAcrossRestarts()
{
    Start s;
    s.run();
    // All three choices are moved off their defaults before the first restart and set back before
    // the second, so each file is read in both directions.
    formMain->menuModeBank->trigger();
    formMain->menuShowUpdateMsg->trigger();
    LookItems[5]->trigger();
    s.restart();
    QVERIFY(BankMode);
    QVERIFY(formMain->menuModeBank->isChecked() && !formMain->menuModePreset->isChecked());
    QVERIFY(formMain->rdbtnBank1->isChecked());
    QVERIFY(!ShowUpdateMessage);
    QVERIFY(!formMain->menuShowUpdateMsg->isChecked());
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_5"));

    formMain->menuModePreset->trigger();
    formMain->menuShowUpdateMsg->trigger();
    LookItems[0]->trigger();
    s.restart();
    QVERIFY(!BankMode);
    QVERIFY(formMain->menuModePreset->isChecked());
    QVERIFY(ShowUpdateMessage);
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_0"));
    // Choosing look 0 writes "0" to style.txt rather than removing the file.
    QCOMPARE(readFile(s.file(QStringLiteral("TEVRA/style.txt"))), QByteArray("0"));
    QVERIFY(s.fx.dialogs.entries.isEmpty());
}

void TestSettings::fullDiskKeepsTheSettingsFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<std::function<void()>>("change");

    // Each row gives the file the change tries to rewrite, its content before the change, and the
    // menu action that writes it. The look row expects "0" because the test writes that file
    // itself.
    QTest::newRow("mode") << ModeFile << QByteArray("PRESET")
                          << std::function<void()>([] { formMain->menuModeBank->trigger(); });
    QTest::newRow("look") << QStringLiteral("TEVRA/style.txt") << QByteArray("0")
                          << std::function<void()>([] { LookItems[3]->trigger(); });
    QTest::newRow("update message") << UpdateFile << QByteArray("YES")
                                    << std::function<void()>([] { formMain->menuShowUpdateMsg->trigger(); });
}

void TestSettings::fullDiskKeepsTheSettingsFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, kept);
    QFETCH(std::function<void()>, change);
    Start s;
    FullDisk disk(s.docs());
    s.run();
    // The first start writes no style.txt, so it is written here, before the disk is filled, to
    // give the look row an existing file to keep.
    writeFile(s.file(QStringLiteral("TEVRA/style.txt")), "0");
    QCOMPARE(readFile(s.file(file)), kept);
    // The disk is filled only after start-up, so only the save made by the change meets the full
    // disk.
    disk.fill();

    change();
    const QStringList shown = s.fx.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    // The message gives the path, FullDisk's reason and the note that the old file is unchanged;
    // the content check below confirms that the earlier bytes survive the failed write.
    QCOMPARE(shown[0], QStringLiteral("Cannot write file \"%1\": %2. Nothing was saved; the file that was there is "
                                      "unchanged. Your settings are kept until the editor closes.")
                           .arg(s.file(file), FullDisk::Reason()));
    QCOMPARE(readFile(s.file(file)), kept);
}

// A Documents folder that cannot be written: one message at start-up, and
// then the editor works as usual with its settings kept in memory.
void TestSettings::readOnlyDocumentsCostsOneMessage()
{
    EditorFixture::Options o;
    o.createForms = false;
    o.pedalAttached = true;
    o.pedal.effectId = 1; // Clean Boost
    EditorFixture fx(o);
    // Documents is made read-only before the windows exist, which is why createForms is off;
    // readOnly() confirms that the change took hold.
    ReadOnlyFolder readOnly(fx.documents());
    QVERIFY(readOnly.readOnly());
    StyleManager::Reset();
    CreateForms();
    // Start-up reports only its first failure, making TEVRA.
    QCOMPARE(fx.dialogs.messages().size(), 1);
    const QString shown = fx.dialogs.messages()[0];
    QVERIFY2(shown.startsWith(QStringLiteral("Error creating folder: ")) && shown.contains(fx.documents() + "/TEVRA"),
             qPrintable(shown));
    // The system's reason, in the system's own words and language ("Permission
    // denied" for a user, "Read-only file system" for root), ends its sentence.
    const QString reason = QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EROFS : EACCES));
    QVERIFY2(shown.endsWith(QStringLiteral("/TEVRA\": ") + reason + QStringLiteral(". Your settings are kept until the editor closes.")),
             qPrintable(shown));
    QVERIFY(ShowUpdateMessage && formMain->menuShowUpdateMsg->isChecked());
    QVERIFY(!BankMode && formMain->menuModePreset->isChecked());
    // The defaults and the full look menu are in place even though nothing could be written.
    QCOMPARE(formMain->menuLook->actions().size(), 7);
    LookItems[3]->trigger();
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_3"));

    // The pedal's mode is followed and the request finishes: the panel works.
    formMain->menuConnect->trigger();
    formMain->Timer_USB_read->stop();
    formMain->btnRequestClick();
    // The request finishes: "Mode: Preset" is logged and the panel, Assign and Save are enabled.
    QVERIFY(fx.log().contains(QStringLiteral("Mode: Preset")));
    QVERIFY(FXParameters::PotControls[0] && FXParameters::PotControls[0]->isEnabled());
    QVERIFY(formMain->btnAssign->isEnabled());
    QVERIFY(formMain->menuSaveConfiguration->isEnabled());
    formMain->menuModeBank->trigger();
    QVERIFY(BankMode && formMain->menuModeBank->isChecked());
    formMain->menuShowUpdateMsg->trigger();

    // The mode change, the look change and the switch flip that followed all tried to save and
    // added no message: the count is still the single start-up one, and Documents holds no entry,
    // hidden ones included.
    QCOMPARE(fx.dialogs.messages().size(), 1);
    QVERIFY(QDir(fx.documents()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// A settings file that is no regular file is never opened (a named pipe
// would hold the start until another program wrote to it) nor replaced: the
// setting keeps its default, the user hears why once, and start-up goes on.
void TestSettings::settingsFileThatIsNoFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::function<void()>>("change");
    const auto mode = std::function<void()>([] { formMain->menuModeBank->trigger(); });
    QTest::newRow("update message, pipe") << UpdateFile << QStringLiteral("a named pipe")
                                          << std::function<void()>([] { formMain->menuShowUpdateMsg->trigger(); });
    QTest::newRow("mode, pipe") << ModeFile << QStringLiteral("a named pipe") << mode;
    QTest::newRow("look, pipe") << QStringLiteral("TEVRA/style.txt") << QStringLiteral("a named pipe")
                                << std::function<void()>([] { LookItems[3]->trigger(); });
    QTest::newRow("mode, socket") << ModeFile << QStringLiteral("a socket") << mode;
    QTest::newRow("mode, folder") << ModeFile << QStringLiteral("a folder") << mode;
}

// TEVRA/Zelvo is made first, as start-up would make it; the look row needs TEVRA to exist before
// its pipe can be put at TEVRA/style.txt.
void TestSettings::settingsFileThatIsNoFileIsLeftAlone()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(std::function<void()>, change);
    Start s;
    QVERIFY(QDir().mkpath(s.file(QStringLiteral("TEVRA/Zelvo"))));
    // NotAFile puts the kind of entry named in the row where the file belongs, and is kept for the
    // whole test.
    const NotAFile there(kind, s.docs(), file);
    s.run();
    QVERIFY2(!there.readerWaited(), "start-up waited on the pipe for a writer");
    // Start-up went on to its end, with the defaults.
    QCOMPARE(RequiredFirmwareVersion, 5u);
    QCOMPARE(formMain->menuLook->actions().size(), 7);
    QVERIFY(ShowUpdateMessage && formMain->menuShowUpdateMsg->isChecked());
    QVERIFY(!BankMode && formMain->menuModePreset->isChecked() && !formMain->menuModeBank->isChecked());
    QVERIFY(!formMain->lblBankNum->isEnabled());
    QCOMPARE(StyleManager::CurrentStyle(), QStringLiteral("Style_0"));
    // The path and the kind are taken as given in the row, e.g. "\"<Documents>/TEVRA/style.txt\"
    // is not a regular file but a named pipe; nothing was read from it."
    const QString refusal =
        QStringLiteral("\"%1\" is not a regular file but %2; nothing was read from it.").arg(s.file(file), kind);
    QCOMPARE(s.fx.dialogs.messages().size(), 1);
    QCOMPARE(s.fx.dialogs.messages()[0], refusal + QStringLiteral(" The editor uses the default for this setting. Your "
                                                                 "settings are kept until the editor closes."));

    // A change is kept for this run and logged; the thing in the file's
    // place stays as it was, and the user is not told twice.
    const mode_t type = QFileInfo(s.file(file)).isDir() ? S_IFDIR : kind == QLatin1String("a socket") ? S_IFSOCK : S_IFIFO;
    change();
    // The change adds no second dialog, only a log line giving the reason.
    QCOMPARE(s.fx.dialogs.messages().size(), 1);
    QVERIFY2(s.fx.log().constLast().contains(QStringLiteral("it is not a regular file but ") + kind),
             qPrintable(s.fx.log().constLast()));
    struct stat st {};
    // lstat reports the entry itself without following a link, and masking with S_IFMT compares
    // only its type, so the pipe, socket or folder is shown to be still there and not replaced by
    // a regular file.
    QCOMPARE(::lstat(QFile::encodeName(s.file(file)).constData(), &st), 0);
    QCOMPARE(st.st_mode & S_IFMT, type);
    QVERIFY(!there.readerWaited());
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
