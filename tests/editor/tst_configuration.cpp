// Configuration files: the exact bytes saved, the load with its checks and
// messages, and the two hex helpers.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/RealTimeFunctions.h"
#include "platform/Platform.h"
#include "platform/Guard.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FullDisk.h"
#include "tests/support/NotAFile.h"
#include "tests/support/ReadOnlyFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QApplication>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace MainUnit;
using namespace FXParameters;

// QFETCH and addColumn need a registered metatype, so this lets Dialogs::Answer be a column of
// test data.
Q_DECLARE_METATYPE(Dialogs::Answer)

namespace {

// The worked example: effect 0x12 version 3, values 512, 0, 1024,
// assignments KI, none, FS, reverse off, on, off, one readback LED on RED.
const QByteArray Example = QByteArray("\xEF\xBB\xBF") +
                           "0012\r03\r03\r00400000\r00000000\r00800000\r00\rFF\r08\r0\r1\r0\r02\r";

// The effect on the pedal, as a state request leaves it. No panel is built:
// the two commands work on the parameter set alone.
void setExampleEffect()
{
    // These match Example's header: 0x12 is written as "0012" and 3 as "03", three parameter lines
    // follow, and one readback LED means the save also writes the final LED line.
    EffectNumber = 0x12;
    EffectVersion = 3;
    NumParams = 3;
    NumReadbackLEDs = 1;
}

// "Save Configuration" and "Load Configuration" chosen, through the guard that
// the menu items run their handlers in.
void save()
{
    Guard::Run([] { formMain->menuSaveConfigurationClick(); });
}

void load()
{
    Guard::Run([] { formMain->menuLoadConfigurationClick(); });
}

void setExampleValues()
{
    // Every Assignment slot is filled with 255 first, so slot 1 is written as "FF" and the slots
    // past NumParams hold 255 but are never written; ReverseFlags[1] is the only reverse flag set.
    ParamValues = {512, 0, 1024};
    Assignment.fill(255);
    Assignment[0] = 0;
    Assignment[2] = 8;
    ReverseFlags.fill(0);
    ReverseFlags[1] = 1;
    ReadbackLEDAssignment.fill(255);
    ReadbackLEDAssignment[0] = 2;
}

// Values that no file of the tests holds, to see what a load changed.
void setOtherValues()
{
    // Every slot differs from Example, including those past the parameter and LED counts, so a
    // slot still holding 3 or 1 after a load shows that the load left it untouched.
    ParamValues = {7, 7, 7};
    Assignment.fill(3);
    ReverseFlags.fill(0);
    ReverseFlags[0] = 1;
    ReadbackLEDAssignment.fill(1);
}

// Each member starts as a copy of its global when the Snapshot is built, so a "const Snapshot
// before;" records the state, and a later "Snapshot() == before" compares the current globals with
// it member by member through the defaulted ==.
struct Snapshot {
    QVector<std::int32_t> values = ParamValues;
    std::array<std::int32_t, 16> assignment = Assignment;
    std::array<std::uint8_t, 16> reverse = ReverseFlags;
    std::array<std::int32_t, 5> leds = ReadbackLEDAssignment;
    bool operator==(const Snapshot&) const = default;
};

// A file that cannot be opened reads as "<missing>", so it compares unequal to every expected
// content, the empty one included.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns the path even when the file could not be opened; callers find out only when a later
// check fails.
QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

// With followLink false, lstat describes a symbolic link itself rather than what it leads to. A
// failed call leaves st_mode 0, so every S_IS test on the result is false and a vanished path
// differs from any file type.
struct stat statOf(const QString& path, bool followLink = true)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) st.st_mode = 0;
    return st;
}

// The folder both the save and open dialogs start in when it can be made, under the fixture's
// documents folder.
QString presetFolder(const EditorFixture& fx)
{
    return fx.documents() + QStringLiteral("/TEVRA/Zelvo/Preset");
}

// The in-process pedal holding Clean Boost (two sliders, a switch, one
// readback LED) in version 3, in the state of the worked example: values
// 512, 0, 1024, assignments KI, none, FS, reverse off, on, off, LED on RED.
// The editor is linked to it and shows its panel.
struct PedalWithCleanBoost {
    // The pedal starts on effect 1, version 3, so the save writes "0001" where Example has "0012",
    // and Example with that one change is the expected file.
    EditorFixture fx{[] {
        EditorFixture::Options o;
        o.pedalAttached = true;
        o.pedal.effectId = 1;
        o.pedal.effectVersion = 3;
        return o;
    }()};
    PedalWithCleanBoost()
    {
        auto& app = fx.pedal().app();
        app.program.clear();
        // The resource holds the program as hex text; trimmed drops the surrounding blank and line
        // ends before fromHex decodes it into the pedal's program bytes.
        const QByteArray program = QByteArray::fromHex(Resources::Load(QStringLiteral("clean_boost")).trimmed());
        app.program.assign(program.begin(), program.end());
        // The pedal keeps a reverse flag as 0xFF for off and 0x01 for on, while the editor's
        // ReverseFlags hold 0 and 1; 0x02 puts the LED on RED as in Example.
        setPedal({512, 0, 1024}, {0x00, 0xFF, 0x08}, {0xFF, 0x01, 0xFF}, 0x02);
        // After linking, the read timer is stopped and the bridge log cleared, so writes() shows
        // only what the test's own step sends.
        formMain->menuConnect->trigger();
        formMain->Timer_USB_read->stop();
        fx.bridge->clearLog();
    }
    void setPedal(const QList<uint32_t>& values, const QList<uint8_t>& assignments, const QList<uint8_t>& reverse,
                  uint8_t led)
    {
        auto& app = fx.pedal().app();
        const uint16_t addresses[3] = {0x0000, 0x00D2, 0x06C9};
        for (int i = 0; i < 3; ++i) {
            // The pedal keeps each value shifted left by 13, so 512 is stored as 0x400000, the
            // "00400000" of the file, and 1024 as 0x800000.
            app.valuesByAddress[addresses[i]] = values[i] << 13;
            app.assignments[size_t(i)] = assignments[i];
            app.reverseFlags[size_t(i)] = reverse[i];
        }
        app.readbackLeds[0] = led;
    }
    // Each write's bytes as one upper-case hex string, so a command compares directly with a
    // literal such as "0203".
    QStringList writes() const
    {
        QStringList out;
        for (const auto& w : fx.bridge->writes())
            out << QByteArray(reinterpret_cast<const char*>(w.data.data()), qsizetype(w.data.size())).toHex().toUpper();
        return out;
    }
};

} // namespace

class TestConfiguration : public QObject {
    Q_OBJECT
private slots:
    void saveAsksThePedalAndWritesWhatItReports();
    void saveRefusesAVersionThePedalDidNotTell();
    void configurationRoundTripsThroughThePedal();
    void saveWritesTheExactBytes();
    void saveNameGetsTxt_data();
    void saveNameGetsTxt();
    void saveAsksBeforeReplacing_data();
    void saveAsksBeforeReplacing();
    void realSavePanelLeavesTheQuestionToTheEditor();
    void saveWithoutReadbackLEDs();
    void cancelledSaveWritesNothingAndStillDisablesUpload();
    void saveFailureIsShown();
    void saveReplacesOnlyARegularFile_data();
    void saveReplacesOnlyARegularFile();
    void saveKeepsWhatTheFileHas_data();
    void saveKeepsWhatTheFileHas();
    void saveOntoAFullDiskKeepsTheOldFile_data();
    void saveOntoAFullDiskKeepsTheOldFile();
    void saveFailureSaysWhatBecameOfTheName_data();
    void saveFailureSaysWhatBecameOfTheName();
    void saveOnASilentPedalSavesNothing();
    void readOnlyDocumentsStillOpensBothDialogs();
    void loadSetsEveryValueAndLogsEachField_data();
    void loadSetsEveryValueAndLogsEachField();
    void loadWithoutReadbackLEDsReadsNone();
    void mismatchShowsOnlyItsOwnMessage_data();
    void mismatchShowsOnlyItsOwnMessage();
    void badFieldIsNamedAndNothingChanges_data();
    void badFieldIsNamedAndNothingChanges();
    void cancelledUnreadableOrEmptyFile();
    void fileFarLargerThanAConfigurationIsRefusedUnread_data();
    void onlyARegularFileIsOpened_data();
    void onlyARegularFileIsOpened();
    void fileFarLargerThanAConfigurationIsRefusedUnread();
    void realMessageBoxFitsTheScreen_data();
    void realMessageBoxFitsTheScreen();
    void hexHelpers();
};

// Save asks the pedal for its state with one command and writes what comes back, not what the
// panel showed: the values of 9 are replaced by the pedal's 512, 0, 1024. Upload is disabled
// afterwards and no request is left in progress.
void TestConfiguration::saveAsksThePedalAndWritesWhatItReports()
{
    PedalWithCleanBoost p;
    QCOMPARE(EffectNumber, 1u);
    QCOMPARE(EffectVersion, 3u);
    QCOMPARE(NumParams, 3u);
    QCOMPARE(NumReadbackLEDs, 1u);
    // The panel showed something else before: the file holds what the pedal reports.
    ParamValues = {9, 9, 9};
    formMain->menuSaveConfiguration->setEnabled(true);
    formMain->btnUpload->setEnabled(true);
    p.fx.dialogs.queuePath(p.fx.documents() + QStringLiteral("/clean"));
    p.fx.dialogs.entries.clear();
    save();
    QCOMPARE(p.writes(), QStringList{QStringLiteral("0203")});
    QCOMPARE(readFile(p.fx.documents() + QStringLiteral("/clean.txt")), QByteArray(Example).replace("0012", "0001"));
    QCOMPARE(p.fx.dialogs.messages(),
             QStringList{QStringLiteral("File saved successfully: ") + p.fx.documents() + QStringLiteral("/clean.txt")});
    QVERIFY(!formMain->btnUpload->isEnabled());
    QVERIFY(!RequestInProgress);
}

// The player chooses another effect on the pedal, and the pedal does not tell
// its version: no configuration is saved, as none would be loaded, rather
// than one that names the version of the effect it held before.
void TestConfiguration::saveRefusesAVersionThePedalDidNotTell()
{
    PedalWithCleanBoost p;
    QCOMPARE(EffectVersion, 3u);
    // The pedal reports a new effect, and processing its messages sets EffectOnPedalName; the
    // automatic request timer that this starts is stopped so it sends nothing during the save.
    p.fx.pedal().sendEffectReport(2);
    QVERIFY(Guard::Run([] { RealTimeFunctions::ProcessPedalMessages(); }));
    formMain->TimerAutoRequest->stop();
    QCOMPARE(EffectOnPedalName, QStringLiteral("Warm Overdrive"));
    // Its answer to the version question is lost; the answers after it come.
    Communication::ReceiveTimeoutMs = 100;
    p.fx.pedal().faults.neverAnswer = true;
    // The first sleep of the save turns answering back on, so only the answer to the version
    // question is lost.
    Platform::SetSleepHook([&p](unsigned) { p.fx.pedal().faults.neverAnswer = false; });
    p.fx.bridge->clearLog();
    p.fx.dialogs.clear();
    const QString file = p.fx.documents() + QStringLiteral("/overdrive.txt");
    p.fx.dialogs.queuePath(file);

    save();

    QVERIFY(!QFile::exists(file));
    // Only the version question went out; with no version known the save stops before the state
    // request and before any dialog.
    QCOMPARE(p.writes(), QStringList{QStringLiteral("0600")});
    QCOMPARE(p.fx.dialogs.messages(), QStringList{"The pedal did not tell which version of Warm Overdrive it holds, so "
                                                  "no configuration was saved. Try again."});
}

// Save, change everything on the pedal, pull that state into the editor, then load the file: the
// editor, its panel and the pedal's controls must come back to the saved configuration.
void TestConfiguration::configurationRoundTripsThroughThePedal()
{
    PedalWithCleanBoost p;
    formMain->menuSaveConfiguration->setEnabled(true);
    formMain->menuLoadConfiguration->setEnabled(true);
    const QString file = p.fx.documents() + QStringLiteral("/clean.txt");
    p.fx.dialogs.queuePath(file);
    save();

    // The player changes everything on the pedal; the editor follows.
    p.setPedal({100, 900, 0}, {0x03, 0x04, 0x05}, {0x01, 0xFF, 0x01}, 0x00);
    formMain->btnRequest->setEnabled(true);
    // RequestPedalState is run as the request button would run it, with RequestInProgress set
    // around the call.
    RequestInProgress = true;
    Communication::RequestPedalState();
    RequestInProgress = false;
    QCOMPARE(ParamValues, (QVector<std::int32_t>{100, 900, 0}));
    QCOMPARE(ReverseFlags[0], 1);

    p.fx.bridge->clearLog();
    p.fx.dialogs.queuePath(file);
    load();
    QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));
    QCOMPARE(Assignment[0], 0);
    QCOMPARE(Assignment[1], 255);
    QCOMPARE(Assignment[2], 8);
    QCOMPARE(ReverseFlags[0], 0);
    QCOMPARE(ReverseFlags[1], 1);
    QCOMPARE(ReverseFlags[2], 0);
    QCOMPARE(ReadbackLEDAssignment[0], 2);
    // The panel shows the file's configuration...
    QCOMPARE(PotControls[0]->value(), 512);
    QCOMPARE(PotControls[1]->value(), 0);
    QVERIFY(SwitchControls[2]->isOn());
    QCOMPARE(AssignmentBoxes[0]->currentIndex(), 0);
    // Index 12 is the combo box row for an assignment of 255, the unassigned parameter.
    QCOMPARE(AssignmentBoxes[1]->currentIndex(), 12);
    QCOMPARE(AssignmentBoxes[2]->currentIndex(), 8);
    QVERIFY(!ReverseCheckBoxes[0]->isChecked() && ReverseCheckBoxes[1]->isChecked());
    QCOMPARE(ReadbackBoxes[0]->currentIndex(), 2);
    // ...and the controls that changed told the pedal; the assignments wait for "Assign".
    auto& app = p.fx.pedal().app();
    QCOMPARE(app.valuesByAddress.at(0x0000), 512u << 13);
    QCOMPARE(app.valuesByAddress.at(0x00D2), 0u);
    QCOMPARE(app.valuesByAddress.at(0x06C9), 1024u << 13);
    QCOMPARE(app.reverseFlags[0], uint8_t{0xFF});
    QCOMPARE(app.reverseFlags[1], uint8_t{0x01});
    QCOMPARE(app.reverseFlags[2], uint8_t{0xFF});
    // Slot 0 still holds the 0x03 set on the pedal: a load changes the editor's assignment but
    // sends none.
    QCOMPARE(app.assignments[0], uint8_t{0x03});
    // Every write of the load must begin with one of these two command bytes; any other command
    // sent fails with its hex shown.
    for (const QString& w : p.writes()) QVERIFY2(w.startsWith(QStringLiteral("01")) || w.startsWith(QStringLiteral("08")), qPrintable(w));
}

void TestConfiguration::saveWritesTheExactBytes()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    formMain->btnUpload->setEnabled(true);
    fx.dialogs.queuePath(fx.documents() + QStringLiteral("/bank1"));
    save();

    const QString saved = fx.documents() + QStringLiteral("/bank1.txt");
    QCOMPARE(readFile(saved), Example);
    // 59 bytes: a three-byte UTF-8 byte-order mark, "0012\r" (5), two 3-byte header lines, three
    // 9-byte values, 9 bytes of assignments, 6 of reverse flags and the 3-byte LED line.
    QCOMPARE(Example.size(), 59);
    QVERIFY(!Example.contains('\n'));
    // The save panel is the first dialog and opens on the Preset folder, which the save creates
    // when it is missing.
    QCOMPARE(fx.dialogs.entries.first().kind, ScriptedDialogs::Entry::Save);
    QCOMPARE(fx.dialogs.entries.first().text, presetFolder(fx));
    QVERIFY(QFileInfo(presetFolder(fx)).isDir());
    QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("File saved successfully: ") + saved});
    QVERIFY(!formMain->btnUpload->isEnabled());
    // No temporary file is left beside it.
    QCOMPARE(QDir(fx.documents()).entryList({QStringLiteral("bank1*")}, QDir::Files), QStringList{QStringLiteral("bank1.txt")});

    // Saved again over the same name: the file is replaced whole.
    ParamValues[0] = 1;
    fx.dialogs.queuePath(saved);
    save();
    QCOMPARE(readFile(saved), QByteArray(Example).replace("00400000", "00002000"));
}

// ".txt" is added unless the name already ends in ".txt" in lower case, so "bank1.TXT" becomes
// "bank1.TXT.txt".
void TestConfiguration::saveNameGetsTxt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << QStringLiteral("bank1") << QStringLiteral("bank1.txt");
    QTest::newRow("upper-case extension") << QStringLiteral("bank1.TXT") << QStringLiteral("bank1.TXT.txt");
    QTest::newRow(".txt") << QStringLiteral("bank1.txt") << QStringLiteral("bank1.txt");
    QTest::newRow("other extension") << QStringLiteral("bank1.cfg") << QStringLiteral("bank1.cfg.txt");
}

void TestConfiguration::saveNameGetsTxt()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    fx.dialogs.queuePath(presetFolder(fx) + QLatin1Char('/') + typed);
    save();
    QCOMPARE(QDir(presetFolder(fx)).entryList(QDir::Files), QStringList{written});
    QCOMPARE(readFile(presetFolder(fx) + QLatin1Char('/') + written), Example);
    QVERIFY(fx.dialogs.questions().isEmpty()); // nothing was there to replace
}

// An existing configuration is replaced only after a question, whether the
// name was typed with ".txt" or the save added it.
void TestConfiguration::saveAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("bank1, No") << QStringLiteral("bank1") << Dialogs::Answer::No << false;
    QTest::newRow("bank1.txt, No") << QStringLiteral("bank1.txt") << Dialogs::Answer::No << false;
    QTest::newRow("bank1, Yes") << QStringLiteral("bank1") << Dialogs::Answer::Yes << true;
    // Answer::Other, the question closed without a choice, still replaces the file; only No keeps
    // it.
    QTest::newRow("bank1.txt, closed") << QStringLiteral("bank1.txt") << Dialogs::Answer::Other << true;
}

void TestConfiguration::saveAsksBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(bool, replaced);
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    QDir().mkpath(presetFolder(fx));
    const QString existing = writeFile(presetFolder(fx), QStringLiteral("bank1.txt"), "old");
    fx.dialogs.queuePath(presetFolder(fx) + QLatin1Char('/') + typed);
    fx.dialogs.queueAnswer(answer);
    formMain->btnUpload->setEnabled(true);
    save();
    // The question names the file that would be written, with ".txt" added where the save added
    // it.
    QCOMPARE(fx.dialogs.questions(), QStringList{existing + " already exists.\nDo you want to replace it?"});
    QCOMPARE(readFile(existing), replaced ? Example : QByteArray("old"));
    QCOMPARE(fx.dialogs.messages(),
             replaced ? QStringList{"File saved successfully: " + existing} : QStringList{});
    // Upload is disabled whatever the answer, even when nothing was written.
    QVERIFY(!formMain->btnUpload->isEnabled());
}

// The real save panel must not ask about an existing name itself: the
// editor asks, once, for the name it writes.
void TestConfiguration::realSavePanelLeavesTheQuestionToTheEditor()
{
    EditorFixture fx;
    QTemporaryDir dir;
    const QString existing = writeFile(dir.path(), QStringLiteral("bank1.txt"), "old");
    // Without a scripted backend the real QFileDialog and QMessageBox open; the poll below answers
    // them and the backend is put back after.
    Dialogs::SetBackend(nullptr);
    QStringList boxes;
    int tries = 0;
    QTimer poll;
    poll.setInterval(20);
    // Every 20 ms the active modal widget is checked: a message box is recorded and answered No,
    // while the file panel gets the existing name typed and is accepted.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            box->done(QMessageBox::No);
        } else if (auto* panel = qobject_cast<QFileDialog*>(modal)) {
            // The name typed into the panel's name field.
            if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(existing).fileName());
            // As the Save button does, from an event of its own: a question it
            // asks would otherwise hold up this timer. After a question (or
            // when the panel will not take the name), cancel.
            QDialog* d = panel;
            // Once a box was seen, or after more than 20 tries, the panel is rejected so the test
            // cannot hang on a panel that will not take the name.
            const bool give = !boxes.isEmpty() || ++tries > 20;
            QTimer::singleShot(0, d, [d, give] { give ? d->reject() : d->accept(); });
        }
    });
    poll.start();
    const QString chosen = Dialogs::SaveFile(dir.path());
    poll.stop();
    Dialogs::SetBackend(&fx.dialogs);
    QCOMPARE(boxes, QStringList{});
    // No box was seen, and the panel returned the existing path as typed, leaving the replace
    // question to the editor.
    QCOMPARE(chosen, existing);
}

void TestConfiguration::saveWithoutReadbackLEDs()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    NumReadbackLEDs = 0;
    fx.dialogs.queuePath(fx.documents() + QStringLiteral("/noled.txt"));
    save();
    // With no readback LED the file stops after the reverse flags: the first 56 bytes of Example,
    // without the "02\r" line.
    QCOMPARE(readFile(fx.documents() + QStringLiteral("/noled.txt")), Example.left(56));
}

void TestConfiguration::cancelledSaveWritesNothingAndStillDisablesUpload()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    formMain->btnUpload->setEnabled(true);
    // No path was queued, so the save panel answers as cancelled.
    save();
    QCOMPARE(fx.dialogs.entries.size(), 1);
    QCOMPARE(fx.dialogs.entries.first().kind, ScriptedDialogs::Entry::Save);
    // The Preset folder exists, since the save made it before opening the panel, but nothing was
    // written into it.
    QVERIFY(QDir(presetFolder(fx)).isEmpty());
    QVERIFY(!formMain->btnUpload->isEnabled());
}

void TestConfiguration::saveFailureIsShown()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    formMain->btnUpload->setEnabled(true);
    // The folder in the path does not exist; the save must report the failure without creating it.
    const QString path = fx.documents() + QStringLiteral("/no such folder/bank1.txt");
    fx.dialogs.queuePath(path);
    save();
    const QStringList shown = fx.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(QStringLiteral("Error saving file: ")) && shown[0].contains(path), qPrintable(shown[0]));
    QVERIFY(!QFileInfo::exists(fx.documents() + QStringLiteral("/no such folder")));
    QVERIFY(!formMain->btnUpload->isEnabled());
}

// Only a regular file is replaced. A pipe, a socket, a device or a folder,
// or a link to one, is refused before the question and stays what it was:
// nothing is written to it, nothing takes its place.
void TestConfiguration::saveReplacesOnlyARegularFile_data()
{
    QTest::addColumn<QString>("made"); // what lies at the name typed
    QTest::addColumn<QString>("kind"); // what the refusal calls it
    QTest::newRow("named pipe") << QStringLiteral("a named pipe") << QStringLiteral("a named pipe");
    QTest::newRow("socket") << QStringLiteral("a socket") << QStringLiteral("a socket");
    QTest::newRow("folder") << QStringLiteral("a folder") << QStringLiteral("a folder");
    QTest::newRow("device") << QStringLiteral("a character device") << QStringLiteral("a character device");
    QTest::newRow("link to a pipe") << QStringLiteral("a link to a named pipe") << QStringLiteral("a named pipe");
    QTest::newRow("link to a device") << QStringLiteral("a link to a character device") << QStringLiteral("a character device");
}

void TestConfiguration::saveReplacesOnlyARegularFile()
{
    QFETCH(QString, made);
    QFETCH(QString, kind);
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    // Each case puts something other than a regular file at the name the save will write, "bank1"
    // with ".txt" added.
    const QString target = fx.documents() + QStringLiteral("/bank1.txt");
    std::unique_ptr<NotAFile> thing;
    if (made.endsWith(QLatin1String("a character device"))) {
        // The device of /dev/zero, made here: a save that went wrong must not
        // replace the system's own.
        if (::geteuid() != 0) QSKIP("only root may make a device node");
        const bool linked = made.startsWith(QLatin1String("a link"));
        const QString device = linked ? fx.documents() + QStringLiteral("/zero") : target;
        // makedev(1, 5) names the device of /dev/zero, as the earlier comment says; the node is
        // made here, in the test's own folder.
        QCOMPARE(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 5)), 0);
        if (linked) QVERIFY(QFile::link(device, target));
    } else if (made == QLatin1String("a link to a named pipe")) {
        thing = std::make_unique<NotAFile>(kind, fx.documents(), QStringLiteral("pipe"));
        QVERIFY(QFile::link(thing->path(), target));
    } else {
        thing = std::make_unique<NotAFile>(kind, fx.documents(), QStringLiteral("bank1.txt"));
    }
    // Stats both the name itself and what a link leads to, and lists the folder with System
    // entries so pipes, sockets and devices show.
    const struct stat before = statOf(target, false);
    const struct stat beforeFollowed = statOf(target);
    const QStringList there = QDir(fx.documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    formMain->btnUpload->setEnabled(true);
    fx.dialogs.queuePath(fx.documents() + QStringLiteral("/bank1"));
    save();

    // The refusal comes before the replace question, so no question is asked.
    QCOMPARE(fx.dialogs.questions(), QStringList{});
    QCOMPARE(fx.dialogs.messages(),
             QStringList{QStringLiteral("Error saving file: \"%1\" is not a regular file but %2; nothing was written to it.")
                             .arg(target, kind)});
    const struct stat after = statOf(target, false);
    QCOMPARE(after.st_mode, before.st_mode);
    // Same mode, inode and device number means the very same thing still lies at the name, not a
    // new file put in its place.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_rdev, before.st_rdev);
    // and what a link leads to as well
    QCOMPARE(statOf(target).st_mode, beforeFollowed.st_mode);
    QCOMPARE(statOf(target).st_ino, beforeFollowed.st_ino);
    // The save must not have opened the pipe in a way that waits for a reader.
    if (thing) QVERIFY2(!thing->readerWaited(), "the save waited on the pipe");
    QCOMPARE(QDir(fx.documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), there);
    QVERIFY(!formMain->btnUpload->isEnabled());
}

// Saved again over a regular file, the file keeps what it has: its owner,
// group and mode, its other names (a hard link), and a symbolic link stays
// a link whose file gets the configuration.
void TestConfiguration::saveKeepsWhatTheFileHas_data()
{
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("link");
    QTest::newRow("another user's 0600 file") << true << 0600 << QString();
    QTest::newRow("another user's 0666 file") << true << 0666 << QString();
    QTest::newRow("own 0640 file") << false << 0640 << QString();
    QTest::newRow("hard link") << false << 0644 << QStringLiteral("hard");
    QTest::newRow("hard link, another user's") << true << 0600 << QStringLiteral("hard");
    QTest::newRow("symbolic link") << false << 0604 << QStringLiteral("symbolic");
}

void TestConfiguration::saveKeepsWhatTheFileHas()
{
    QFETCH(bool, otherOwner);
    QFETCH(int, mode);
    QFETCH(QString, link);
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    // A symbolic link's file lies in this other folder, so a temporary file made beside the file
    // rather than beside the name would show up there.
    QTemporaryDir elsewhere; // a link leads out of the folder the name is typed in
    const QString file = writeFile(link == QLatin1String("symbolic") ? elsewhere.path() : fx.documents(),
                                   QStringLiteral("bank1.txt"), "old");
    const QByteArray name = QFile::encodeName(file);
    QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
    if (otherOwner) {
        if (::geteuid() != 0) QSKIP("only root may give a file to another user");
        // Gives the file to a user and group other than the test's own, which only root may do;
        // the save must keep them.
        QCOMPARE(::chown(name.constData(), 4321, 4322), 0);
    }
    QString typed = file;
    const QString second = fx.documents() + QStringLiteral("/second name.txt");
    // A second hard link to the same inode: replacing the file by renaming a new one over it would
    // break the link, so the file must keep its inode.
    if (link == QLatin1String("hard")) QCOMPARE(::link(name.constData(), QFile::encodeName(second).constData()), 0);
    if (link == QLatin1String("symbolic")) {
        typed = fx.documents() + QStringLiteral("/link.txt");
        QVERIFY(QFile::link(file, typed));
    }
    const struct stat before = statOf(file);
    const QStringList names = QDir(fx.documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    fx.dialogs.queuePath(typed);
    save();

    QCOMPARE(fx.dialogs.questions(), QStringList{typed + " already exists.\nDo you want to replace it?"});
    QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("File saved successfully: ") + typed});
    QCOMPARE(readFile(file), Example);
    const struct stat after = statOf(file);
    QVERIFY(S_ISREG(after.st_mode));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // Only the permission bits are compared; the file type bits are checked by S_ISREG above.
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    if (link == QLatin1String("hard")) {
        QCOMPARE(after.st_ino, before.st_ino);
        // Both names still lead to one inode, and the second name reads the new configuration too.
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(readFile(second), Example);
    }
    if (link == QLatin1String("symbolic")) {
        QVERIFY(S_ISLNK(statOf(typed, false).st_mode));
        QCOMPARE(QFileInfo(typed).symLinkTarget(), file);
        // Only bank1.txt is in the link's folder: no temporary file was left beside the real file.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{QStringLiteral("bank1.txt")});
    }
    // No temporary file is left beside it.
    QCOMPARE(QDir(fx.documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), names);
}

// A full disk leaves the old file as it was, whether the save writes aside
// and renames or, for a file with a second name, writes in place; the
// message speaks of the old file only where there was one.
void TestConfiguration::saveOntoAFullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("old"); // "<none>": a new name
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("new name") << QByteArray("<none>") << false;
    // An old file of a byte-order mark and 300 digits, which the failed save must leave byte for
    // byte.
    QTest::newRow("one name") << QByteArray("\xEF\xBB\xBF") + QByteArray(300, '7') << false;
    // Empty, so that the configuration needs a block of the full disk.
    QTest::newRow("two names") << QByteArray() << true;
}

void TestConfiguration::saveOntoAFullDiskKeepsTheOldFile()
{
    QFETCH(QByteArray, old);
    QFETCH(bool, hardLinked);
    const bool existed = old != "<none>";
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    const QString folder = fx.documents() + QStringLiteral("/full");
    QVERIFY(QDir().mkpath(folder));
    // FullDisk makes the folder a filesystem that fill() then leaves with no free space; the old
    // files are written before it is filled.
    FullDisk disk(folder);
    const QString path = folder + QStringLiteral("/bank1.txt");
    if (existed) writeFile(folder, QStringLiteral("bank1.txt"), old);
    const QString second = folder + QStringLiteral("/second.txt");
    if (hardLinked)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    const struct stat before = statOf(path);
    disk.fill();
    fx.dialogs.queuePath(path);
    save();

    // The system's reason, in the system's own words and language.
    QCOMPARE(fx.dialogs.messages(),
             QStringList{QStringLiteral("Error saving file: Cannot write file \"%1\": %2. %3")
                             .arg(path, FullDisk::Reason(),
                                  existed ? QStringLiteral("Nothing was saved; the file that was there is unchanged.")
                                          : QStringLiteral("Nothing was saved."))});
    // The names expected afterwards: only the old file, and its second name where there is one,
    // with no temporary file beside them.
    QStringList names;
    if (existed) {
        QCOMPARE(readFile(path), old);
        // The same inode shows the old file was neither replaced nor rewritten.
        QCOMPARE(statOf(path).st_ino, before.st_ino);
        names << QStringLiteral("bank1.txt");
    }
    if (hardLinked) {
        QCOMPARE(readFile(second), old);
        names << QStringLiteral("second.txt");
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files), names); // no temporary left
}

// A file that cannot be written is refused before the replace question, a
// read-only folder refuses a new name, and a name that turned into a pipe
// while the question was open is left as it is: each message says what
// became of what was there, and only what was there.
void TestConfiguration::saveFailureSaysWhatBecameOfTheName_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("after");
    QTest::newRow("read-only file") << "read-only file" << false
                                    << "Nothing was saved; the file that was there is unchanged.";
    QTest::newRow("new name in a read-only folder") << "read-only folder" << false << "Nothing was saved.";
    QTest::newRow("a pipe takes the name during the question") << "pipe" << true << "Nothing was written to it.";
}

void TestConfiguration::saveFailureSaysWhatBecameOfTheName()
{
    QFETCH(QString, what);
    QFETCH(bool, asked);
    QFETCH(QString, after);
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    const QString folder = fx.documents() + QStringLiteral("/folder");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/bank1.txt");
    // Root may write any file: a read-only filesystem stops it too.
    const QString reason = QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EROFS : EACCES));
    std::unique_ptr<ReadOnlyFolder> readOnlyFolder;
    std::unique_ptr<ReadOnlyFile> readOnlyFile;
    std::unique_ptr<NotAFile> pipe;
    if (what == QLatin1String("read-only file")) {
        readOnlyFile = std::make_unique<ReadOnlyFile>(path, "old");
        QVERIFY(readOnlyFile->readOnly());
    } else if (what == QLatin1String("read-only folder")) {
        readOnlyFolder = std::make_unique<ReadOnlyFolder>(folder);
        QVERIFY(readOnlyFolder->readOnly());
    } else {
        writeFile(folder, QStringLiteral("bank1.txt"), "old");
        // The question hook removes the file and puts a named pipe at its name while the question
        // is open, so the save finds a pipe after the user answered.
        fx.dialogs.onQuestion = [&](const QString&) {
            QFile::remove(path);
            pipe = std::make_unique<NotAFile>(QStringLiteral("a named pipe"), folder, QStringLiteral("bank1.txt"));
        };
    }
    fx.dialogs.queuePath(path);
    save();

    QCOMPARE(fx.dialogs.questions().size(), asked ? 1 : 0);
    // For the pipe the reason is the save's own wording; otherwise it is the system's text chosen
    // above.
    const QString why = pipe ? QStringLiteral("it is not a regular file but a named pipe") : reason;
    QCOMPARE(fx.dialogs.messages(),
             QStringList{QStringLiteral("Error saving file: Cannot write file \"%1\": %2. %3").arg(path, why, after)});
    if (readOnlyFile) QCOMPARE(readFile(path), QByteArray("old"));
    if (readOnlyFolder) QVERIFY(!QFileInfo::exists(path));
    if (pipe) {
        QVERIFY(S_ISFIFO(statOf(path).st_mode));
        QVERIFY2(!pipe->readerWaited(), "the save waited on the pipe");
    }
}

// A pedal that does not answer has no configuration to give: nothing is
// saved, no save panel opens, and the user is told why. Once it answers
// again, the save goes on as usual.
void TestConfiguration::saveOnASilentPedalSavesNothing()
{
    PedalWithCleanBoost p;
    // With no answers and a 100 ms bound, the state request fails quickly.
    p.fx.pedal().faults.neverAnswer = true;
    Communication::ReceiveTimeoutMs = 100;
    ParamValues = {9, 9, 9};
    formMain->menuSaveConfiguration->setEnabled(true);
    formMain->btnUpload->setEnabled(true);
    const QString file = p.fx.documents() + QStringLiteral("/clean.txt");
    p.fx.dialogs.queuePath(file);
    p.fx.dialogs.entries.clear();
    save();
    QCOMPARE(p.writes(), QStringList{QStringLiteral("0203")});
    // Only one dialog entry, the message: no save panel was opened for a configuration the pedal
    // did not give.
    QCOMPARE(p.fx.dialogs.entries.size(), 1);
    QCOMPARE(p.fx.dialogs.messages(),
             QStringList{QStringLiteral("The pedal did not answer the request for its settings, so no configuration was "
                                        "saved. Check that it is powered and connected, then try again.")});
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!formMain->btnUpload->isEnabled());
    QVERIFY(!RequestInProgress);
    // The panel's values stay as they were, since nothing came from the pedal.
    QCOMPARE(ParamValues, (QVector<std::int32_t>{9, 9, 9}));

    p.fx.pedal().faults.neverAnswer = false;
    p.fx.dialogs.clear();
    p.fx.dialogs.queuePath(file);
    save();
    QCOMPARE(readFile(file), QByteArray(Example).replace("0012", "0001"));
    QCOMPARE(p.fx.dialogs.messages(), QStringList{QStringLiteral("File saved successfully: ") + file});
}

// With no Preset folder to be had, both dialogs still open (in the home
// folder), so a configuration can be saved and loaded elsewhere; the user
// hears of the folder once.
void TestConfiguration::readOnlyDocumentsStillOpensBothDialogs()
{
    EditorFixture fx;
    // The documents folder is made read-only, so the Preset folder cannot be made.
    ReadOnlyFolder readOnly(fx.documents());
    QVERIFY(readOnly.readOnly());
    setExampleEffect();
    setExampleValues();
    QTemporaryDir elsewhere;
    const QString path = elsewhere.filePath(QStringLiteral("bank1.txt"));
    fx.dialogs.queuePath(path);
    save();
    QCOMPARE(readFile(path), Example);

    setOtherValues();
    fx.dialogs.queuePath(path);
    load();
    QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));

    // Five entries in order: the folder error message, the save panel, the saved message, the open
    // panel and the loaded message; only the first save tried to make the folder.
    QCOMPARE(fx.dialogs.entries.size(), 5);
    QCOMPARE(fx.dialogs.entries[1].kind, ScriptedDialogs::Entry::Save);
    QCOMPARE(fx.dialogs.entries[1].text, QDir::homePath());
    QCOMPARE(fx.dialogs.entries[3].kind, ScriptedDialogs::Entry::Open);
    // An open entry's extra field joins the start folder, the filter's name and its pattern with
    // "|".
    QCOMPARE(fx.dialogs.entries[3].extra, QDir::homePath() + QStringLiteral("|Preset files (*.txt)|*.txt"));
    const QStringList shown = fx.dialogs.messages();
    QCOMPARE(shown.size(), 3);
    QVERIFY2(shown[0].startsWith(QStringLiteral("Error creating folder: ")) && shown[0].contains(presetFolder(fx)),
             qPrintable(shown[0]));
    QCOMPARE(shown[1], QStringLiteral("File saved successfully: ") + path);
    QCOMPARE(shown[2], QStringLiteral("File loaded successfully: ") + path);
}

// The same configuration with each kind of line end, without the byte-order mark, and with a line
// after the fields and no final line end; each must load the same values.
void TestConfiguration::loadSetsEveryValueAndLogsEachField_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("as saved") << Example;
    QTest::newRow("line feeds") << QByteArray(Example).replace('\r', '\n');
    QTest::newRow("carriage return and line feed") << QByteArray(Example).replace("\r", "\r\n");
    QTest::newRow("no byte-order mark") << Example.mid(3);
    QTest::newRow("no last line end, lines after the fields")
        << QByteArray(Example).append("extra\r").replace("02\rextra\r", "02\rextra");
}

void TestConfiguration::loadSetsEveryValueAndLogsEachField()
{
    QFETCH(QByteArray, bytes);
    EditorFixture fx;
    setExampleEffect();
    setOtherValues();
    const QString path = writeFile(fx.documents(), QStringLiteral("example.txt"), bytes);
    fx.dialogs.queuePath(path);
    const qsizetype before = fx.log().size();
    load();

    QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));
    QCOMPARE(Assignment[0], 0);
    QCOMPARE(Assignment[1], 255);
    QCOMPARE(Assignment[2], 8);
    // Index 3 is past the three parameters, so it keeps the 3 from setOtherValues.
    QCOMPARE(Assignment[3], 3); // past the parameter count: untouched
    QCOMPARE(ReverseFlags[0], 0);
    QCOMPARE(ReverseFlags[1], 1);
    QCOMPARE(ReverseFlags[2], 0);
    QCOMPARE(ReadbackLEDAssignment[0], 2);
    QCOMPARE(ReadbackLEDAssignment[1], 1);
    QCOMPARE(EffectNumber, 0x12u);
    QCOMPARE(NumParams, 3u);

    QCOMPARE(fx.dialogs.entries.first().kind, ScriptedDialogs::Entry::Open);
    QCOMPARE(fx.dialogs.entries.first().text, QStringLiteral("Open Preset File"));
    QCOMPARE(fx.dialogs.entries.first().extra, presetFolder(fx) + QStringLiteral("|Preset files (*.txt)|*.txt"));
    QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("File loaded successfully: ") + path});

    // The first log line is the whole file as text: without the byte-order mark, with every line
    // end turned into LF and one LF added at the end if missing.
    QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    const QStringList expected = {
        text,
        QStringLiteral("FX number from file: 0012"), QStringLiteral("FX version from file: 03"),
        QStringLiteral("Num of Parameters from file: 03"),
        QStringLiteral("parameters data from file:"), QStringLiteral("0: 00400000"), QStringLiteral("1: 00000000"),
        QStringLiteral("2: 00800000"),
        QStringLiteral("assignment data from file:"), QStringLiteral("0: 00"), QStringLiteral("1: FF"),
        QStringLiteral("2: 08"),
        QStringLiteral("reverse data from file:"), QStringLiteral("0: 0"), QStringLiteral("1: 1"), QStringLiteral("2: 0"),
        QStringLiteral("LED assignment from file:"), QStringLiteral("0: 02")};
    QCOMPARE(fx.log().mid(before), expected);
}

void TestConfiguration::loadWithoutReadbackLEDsReadsNone()
{
    EditorFixture fx;
    setExampleEffect();
    NumReadbackLEDs = 0;
    setOtherValues();
    fx.dialogs.queuePath(writeFile(fx.documents(), QStringLiteral("noled.txt"), Example.left(56)));
    load();
    QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));
    // With no LED in the file the LED slot keeps the 1 from setOtherValues, and the last log line
    // is the last reverse flag.
    QCOMPARE(ReadbackLEDAssignment[0], 1);
    QVERIFY(!fx.log().contains(QStringLiteral("LED assignment from file:")));
    QCOMPARE(fx.log().last(), QStringLiteral("2: 0"));
}

void TestConfiguration::mismatchShowsOnlyItsOwnMessage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("lastLog");
    const QString loaded = QStringLiteral("File loaded successfully: ");
    // The effect number differs, so only the effect-type message shows, though version and count
    // differ too: the load stops at the first field that does not match and logs nothing after it.
    QTest::newRow("another effect, version and count too")
        << QByteArray(Example).replace("0012\r03\r03\r", "0013\r02\r04\r")
        << QStringList{loaded, QStringLiteral("Loaded configuration does not match the effect type currently stored on pedal")}
        << QStringLiteral("FX number from file: 0013");
    // A version mismatch adds a third message with both versions, the pedal's written as eight hex
    // digits.
    QTest::newRow("another version")
        << QByteArray(Example).replace("0012\r03\r", "0012\r02\r")
        << QStringList{loaded,
                       QStringLiteral("Loaded configuration does not match the effect version currently stored on pedal"),
                       QStringLiteral("FX version from file: 02\nFX version on pedal: 00000003")}
        << QStringLiteral("FX version from file: 02");
    QTest::newRow("another parameter count")
        << QByteArray(Example).replace("0012\r03\r03\r", "0012\r03\r04\r")
        << QStringList{loaded, QStringLiteral("Number of parameters mismatch")}
        << QStringLiteral("Num of Parameters from file: 04");
}

void TestConfiguration::mismatchShowsOnlyItsOwnMessage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    QFETCH(QString, lastLog);
    EditorFixture fx;
    setExampleEffect();
    setOtherValues();
    const Snapshot before;
    const QString path = writeFile(fx.documents(), QStringLiteral("other.txt"), bytes);
    fx.dialogs.queuePath(path);
    load();
    // The success message's path is known only here, so it is appended to the expected first
    // message.
    shown[0] += path;
    QCOMPARE(fx.dialogs.messages(), shown);
    QCOMPARE(fx.log().last(), lastLog);
    // A mismatch changes no value, though the success message was shown first.
    QVERIFY(Snapshot() == before);
}

void TestConfiguration::badFieldIsNamedAndNothingChanges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("named"); // part of the message
    const QByteArray e = Example;
    QTest::newRow("effect number not hex") << QByteArray(e).replace("0012", "00x2") << QStringLiteral("line 1 should hold the effect number");
    QTest::newRow("version not hex") << QByteArray(e).replace("0012\r03", "0012\r0G") << QStringLiteral("line 2 should hold the effect version");
    // A header field of one digit where two are expected is refused as well.
    QTest::newRow("short header field") << QByteArray(e).replace("0012\r03\r", "0012\r3\r") << QStringLiteral("line 2");
    QTest::newRow("value not hex") << QByteArray(e).replace("00400000", "0040000Z") << QStringLiteral("line 4 should hold the value of parameter 0");
    QTest::newRow("value one digit short") << QByteArray(e).replace("00000000", "0000000") << QStringLiteral("the value of parameter 1");
    // "00802000" shifted right by 13 is 1025, one above the largest value of 1024.
    QTest::newRow("value above 1024") << QByteArray(e).replace("00800000", "00802000") << QStringLiteral("the value of parameter 2");
    // Code 0C for the unassigned slot of parameter 1 is refused by the load, while FF is accepted
    // there.
    QTest::newRow("assignment code 0C") << QByteArray(e).replace("\rFF\r", "\r0C\r") << QStringLiteral("line 8 should hold the assignment of parameter 1");
    QTest::newRow("reverse flag 2") << QByteArray(e).replace("\r1\r0\r02", "\r2\r0\r02") << QStringLiteral("the reverse flag of parameter 1");
    QTest::newRow("LED code 05") << QByteArray(e).replace("\r02\r", "\r05\r") << QStringLiteral("line 13 should hold the assignment of readback LED 0");
    QTest::newRow("ends before the LED") << e.left(56) << QStringLiteral("the file ends before the assignment of readback LED 0");
    // The first 14 bytes are the byte-order mark and the three header lines, so the file ends
    // where the first value should start.
    QTest::newRow("ends after the header") << e.left(14) << QStringLiteral("the file ends before the value of parameter 0");
    // Binary bytes with no line end: the message quotes a short piece only.
    QByteArray binary(4000, '\0');
    // Bytes 0x80 to 0xBF, none of which can begin a UTF-8 character, so each reads as U+FFFD and
    // the quote in the message holds 16 of them and "...".
    for (int i = 0; i < binary.size(); ++i) binary[i] = char(0x80 + i % 64);
    QTest::newRow("binary, no line ends")
        << binary << QStringLiteral("but it holds \"") + QString(16, QChar(0xFFFD)) + QStringLiteral("...\". Nothing");
}

void TestConfiguration::badFieldIsNamedAndNothingChanges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, named);
    EditorFixture fx;
    setExampleEffect();
    setOtherValues();
    const Snapshot before;
    fx.dialogs.queuePath(writeFile(fx.documents(), QStringLiteral("bad.txt"), bytes));
    load();
    // Refused, and never called a success first.
    const QStringList shown = fx.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    // The refusal is the only message, it names the field, ends with "Nothing was changed." and
    // stays under 250 characters even for a 4000-byte file.
    QVERIFY2(shown[0].startsWith(QStringLiteral("This configuration file cannot be loaded: ")) && shown[0].contains(named) &&
                 shown[0].endsWith(QStringLiteral("Nothing was changed.")) && shown[0].size() < 250,
             qPrintable(shown[0]));
    QVERIFY(Snapshot() == before);
    // The parameter section header is never logged, so the fields were checked before any was
    // applied.
    QVERIFY(!fx.log().contains(QStringLiteral("parameters data from file:")));
}

void TestConfiguration::cancelledUnreadableOrEmptyFile()
{
    EditorFixture fx;
    setExampleEffect();
    setOtherValues();
    const Snapshot before;

    // No path is queued, so the open panel is cancelled; the load shows nothing and its last log
    // line is empty.
    load(); // cancelled
    QVERIFY(fx.dialogs.messages().isEmpty());
    QCOMPARE(fx.log().last(), QString());

    const QString missing = fx.documents() + QStringLiteral("/gone.txt");
    fx.dialogs.queuePath(missing);
    load();
    QCOMPARE(fx.dialogs.messages().size(), 1);
    QVERIFY2(fx.dialogs.messages()[0].startsWith(QStringLiteral("Error loading file: ")) &&
                 fx.dialogs.messages()[0].contains(missing),
             qPrintable(fx.dialogs.messages()[0]));
    QCOMPARE(fx.log().last(), QString());

    // A file that holds no configuration is no success.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\xEF\xBB\xBF\r\n")}) {
        fx.dialogs.entries.clear();
        const QString empty = writeFile(fx.documents(), QStringLiteral("empty.txt"), bytes);
        fx.dialogs.queuePath(empty);
        const qsizetype lines = fx.log().size();
        load();
        QCOMPARE(fx.dialogs.messages(),
                 QStringList{QStringLiteral("Error loading file: The file \"%1\" holds no configuration.").arg(empty)});
        // Such a file adds exactly one log line, an empty one, and changes nothing.
        QCOMPARE(fx.log().mid(lines), QStringList{QString()});
        QVERIFY(Snapshot() == before);
    }
}

// The largest configuration is 250 bytes as saved (305 with two characters
// for each line end); the load takes a file of up to 4096 bytes and reads no
// further in a larger one.
void TestConfiguration::fileFarLargerThanAConfigurationIsRefusedUnread_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("holds");    // empty: the file loads
    // padded is Example's 59 bytes, 4036 'x' bytes and a CR: exactly 4096 bytes, which loads,
    // while one more CR makes 4097 and is refused.
    const QByteArray binary(1 << 20, '\xA5');
    const QByteArray padded = Example + QByteArray(4096 - Example.size() - 1, 'x') + '\r';
    QTest::newRow("1 MiB of binary bytes") << QStringLiteral("binary.txt") << binary << QStringLiteral("1048576");
    QTest::newRow("a configuration with lines after it, 4097 bytes")
        << QStringLiteral("long.txt") << QByteArray(padded).append('\r') << QStringLiteral("4097");
    QTest::newRow("a configuration with lines after it, 4096 bytes") << QStringLiteral("padded.txt") << padded << QString();
}

void TestConfiguration::fileFarLargerThanAConfigurationIsRefusedUnread()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, holds);
    EditorFixture fx;
    setExampleEffect();
    setOtherValues();
    const Snapshot before;
    const QString path = writeFile(fx.documents(), name, bytes);
    fx.dialogs.queuePath(path);
    const qsizetype lines = fx.log().size();
    load();
    if (holds.isEmpty()) {
        QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("File loaded successfully: ") + path});
        QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));
        return;
    }
    QCOMPARE(fx.dialogs.messages(),
             QStringList{QStringLiteral("Error loading file: The file \"%1\" is too large to be a configuration: it holds "
                                        "%2 bytes, and a configuration holds a few hundred.")
                             .arg(path, holds)});
    // The refused file adds only one empty log line, so its contents were not logged.
    QCOMPARE(fx.log().mid(lines), QStringList{QString()});
    QVERIFY(Snapshot() == before);
}

// A pipe, a socket, a device or a folder picked in the dialog is refused
// before it is opened: a pipe would hold the editor until another program
// writes to it. A symbolic link to a configuration is a configuration.
void TestConfiguration::onlyARegularFileIsOpened_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"a named pipe", "a socket", "a character device", "a folder", "a link to a configuration"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestConfiguration::onlyARegularFileIsOpened()
{
    QFETCH(QString, kind);
    EditorFixture fx;
    setExampleEffect();
    setOtherValues();
    const Snapshot before;
    // A symbolic link to a regular configuration file loads like the file itself.
    if (kind == QLatin1String("a link to a configuration")) {
        const QString link = fx.documents() + QStringLiteral("/link.txt");
        QVERIFY(QFile::link(writeFile(fx.documents(), QStringLiteral("example.txt"), Example), link));
        fx.dialogs.queuePath(link);
        load();
        QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("File loaded successfully: ") + link});
        QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));
        return;
    }
    // NotAFile makes a thing of the kind named in the data row, inside the documents folder.
    const NotAFile picked(kind, fx.documents());
    fx.dialogs.queuePath(picked.path());
    const qsizetype lines = fx.log().size();
    load();
    // Opening a named pipe for reading would block until a writer came; the load must refuse it
    // before that.
    QVERIFY2(!picked.readerWaited(), "the load waited on the pipe for a writer");
    QCOMPARE(fx.dialogs.messages(),
             QStringList{QStringLiteral("Error loading file: \"%1\" is not a regular file but %2; nothing was read from it.")
                             .arg(picked.path(), kind)});
    QCOMPARE(fx.log().mid(lines), QStringList{QString()});
    QVERIFY(Snapshot() == before);
}

// The real box: however long its text, the whole box and its buttons stay on
// the screen, the text it shows begins as the message does, and no line of
// it runs past the box's edge (a path with a long file name wraps too).
void TestConfiguration::realMessageBoxFitsTheScreen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");
    QString bytes;
    // A 1 MiB text that cycles through 90 printable characters from '!' onwards and holds no blank
    // or line end, so it cannot wrap at a word.
    for (int i = 0; i < (1 << 20); ++i) bytes += QChar(0x21 + (i * 7) % 90);
    QTest::newRow("1 MiB without a blank or line end") << bytes << false;
    QTest::newRow("5000 lines") << QStringLiteral("Line of a long message\n").repeated(5000) << false;
    QTest::newRow("a question of many words") << QStringLiteral("Do you want this? ").repeated(20000) << true;
    QTest::newRow("a short message stays whole") << QStringLiteral("File saved successfully: /home/a/b.txt") << false;
    QTest::newRow("a long file name in a path")
        << QStringLiteral("Error saving file: Cannot write file \"/home/a/Documents/TEVRA/Zelvo/Preset/%1.txt\": "
                          "No space left on device. Nothing was saved.")
               .arg(QString(150, QLatin1Char('x')))
        << false;
}

void TestConfiguration::realMessageBoxFitsTheScreen()
{
    QFETCH(QString, text);
    QFETCH(bool, question);
    EditorFixture fx;
    formMain->show();
    Dialogs::SetBackend(nullptr);
    QString shown;
    QRect box, button, screen;
    QSize label, labelNeeds;
    QTimer poll;
    poll.setInterval(20);
    // Waits until the real message box is showing, then records its text, its label's size against
    // the size the text needs, the box and first button on screen, saves a screenshot, and closes
    // it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!b || !b->isVisible()) return;
        poll.stop();
        // Break opportunities are invisible: what the box shows is the text.
        shown = b->text().remove(QChar(0x200B));
        const auto* l = b->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        label = l->size();
        // The text's need is the label's minimum width and the height its text takes at the
        // label's present width.
        labelNeeds = QSize(l->minimumSizeHint().width(), l->heightForWidth(l->width()));
        box = b->frameGeometry();
        QAbstractButton* one = b->buttons().first();
        button = QRect(one->mapToGlobal(QPoint(0, 0)), one->size());
        screen = b->screen()->availableGeometry();
        EditorFixture::screenshot(b, QStringLiteral("message-box-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        b->done(QMessageBox::No);
    });
    poll.start();
    if (question) Dialogs::Confirm(text);
    else Dialogs::ShowMessage(text);
    Dialogs::SetBackend(&fx.dialogs);
    QVERIFY(!shown.isEmpty());
    QVERIFY2(screen.contains(box), qPrintable(QStringLiteral("box %1,%2 %3x%4 on a screen of %5x%6")
                                                  .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                  .arg(screen.width()).arg(screen.height())));
    QVERIFY(screen.contains(button));
    QVERIFY2(labelNeeds.width() <= label.width() && labelNeeds.height() <= label.height(),
             qPrintable(QStringLiteral("the text needs %1 x %2, its label is %3 x %4")
                            .arg(labelNeeds.width()).arg(labelNeeds.height()).arg(label.width()).arg(label.height())));
    // Under 1000 characters the text shows whole; a longer one is cut, ends with "...", keeps more
    // than 100 characters and must begin as the message does.
    if (text.size() < 1000) {
        QCOMPARE(shown, text);
    } else {
        QVERIFY(shown.endsWith(QStringLiteral("...")));
        QVERIFY(shown.size() > 100);
        QVERIFY(text.startsWith(shown.chopped(3)));
    }
}

void TestConfiguration::hexHelpers()
{
    EditorFixture fx;
    const QList<QPair<QString, std::int32_t>> numbers = {
        {QStringLiteral("0012"), 18}, {QStringLiteral("FF"), 255}, {QStringLiteral("10"), 16},
        {QStringLiteral("ff"), 255}, {QStringLiteral(" \t0x1F\n"), 31}, {QStringLiteral("$7fffffff"), 0x7fffffff},
        {QStringLiteral("FFFFFFFF"), -1}};
    // HexToInt skips surrounding white space, takes a "0x" or "$" prefix, ignores letter case in
    // the digits, and reads "FFFFFFFF" as -1, a 32-bit value.
    for (const auto& [text, value] : numbers) QCOMPARE(formMain->HexToInt(text), value);
    // Refused: letters that are not hex digits, an upper-case "0X" prefix, an empty string and a
    // blank between digits; each throws an Rtl::Exception ending in the invalid-integer text.
    for (const QString& bad : {QStringLiteral("xyz"), QStringLiteral("0X1F"), QString(), QStringLiteral("12 34")}) {
        try {
            formMain->HexToInt(bad);
            QFAIL(qPrintable(QStringLiteral("no failure for '%1'").arg(bad)));
        } catch (const Rtl::Exception& e) {
            QVERIFY2(e.message().endsWith(QStringLiteral("' is not a valid integer value")), qPrintable(e.message()));
        }
    }
    const QList<QPair<QString, QString>> swaps = {{QStringLiteral("00400000"), QStringLiteral("00004000")},
                                                  {QStringLiteral("0012"), QStringLiteral("1200")},
                                                  {QStringLiteral("AB"), QStringLiteral("AB")},
                                                  {QStringLiteral("12345"), QStringLiteral("53412")},
                                                  {QString(), QString()}};
    // SwapHexBytes cuts the text into two-character pieces from the start and reverses their
    // order: "12345" gives "12", "34", "5" and becomes "53412"; a single piece stays the same.
    for (const auto& [in, out] : swaps) QCOMPARE(SwapHexBytes(in), out);
}

QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
