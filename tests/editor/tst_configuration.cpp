// Configuration files: the exact bytes saved, the load with its checks and
// messages, and the two hex helpers.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/FullDisk.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

using namespace MainUnit;
using namespace FXParameters;

namespace {

// The worked example: effect 0x12 version 3, values 512, 0, 1024,
// assignments KI, none, FS, reverse off, on, off, one readback LED on RED.
const QByteArray Example = QByteArray("\xEF\xBB\xBF") +
                           "0012\r03\r03\r00400000\r00000000\r00800000\r00\rFF\r08\r0\r1\r0\r02\r";

// The effect on the pedal, as a state request leaves it: both menu items enabled.
void setExampleEffect()
{
    formMain->menuLoadConfiguration->setEnabled(true);
    formMain->menuSaveConfiguration->setEnabled(true);
    EffectNumber = 0x12;
    EffectVersion = 3;
    NumParams = 3;
    NumReadbackLEDs = 1;
}

void setExampleValues()
{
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
    ParamValues = {7, 7, 7};
    Assignment.fill(3);
    ReverseFlags.fill(0);
    ReverseFlags[0] = 1;
    ReadbackLEDAssignment.fill(1);
}

struct Snapshot {
    QVector<std::int32_t> values = ParamValues;
    std::array<std::int32_t, 16> assignment = Assignment;
    std::array<std::uint8_t, 16> reverse = ReverseFlags;
    std::array<std::int32_t, 5> leds = ReadbackLEDAssignment;
    bool operator==(const Snapshot&) const = default;
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

QString presetFolder(const EditorFixture& fx)
{
    return fx.documents() + QStringLiteral("/TEVRA/Zelvo/Preset");
}

// The in-process pedal holding Clean Boost (two sliders, a switch, one
// readback LED) in version 3, in the state of the worked example: values
// 512, 0, 1024, assignments KI, none, FS, reverse off, on, off, LED on RED.
// The editor is linked to it and shows its panel.
struct PedalWithCleanBoost {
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
        const QByteArray program = QByteArray::fromHex(Resources::Load(QStringLiteral("clean_boost")).trimmed());
        app.program.assign(program.begin(), program.end());
        setPedal({512, 0, 1024}, {0x00, 0xFF, 0x08}, {0xFF, 0x01, 0xFF}, 0x02);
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
            app.valuesByAddress[addresses[i]] = values[i] << 13;
            app.assignments[size_t(i)] = assignments[i];
            app.reverseFlags[size_t(i)] = reverse[i];
        }
        app.readbackLeds[0] = led;
    }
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
    void configurationRoundTripsThroughThePedal();
    void saveWritesTheExactBytes();
    void saveNameGetsTxt_data();
    void saveNameGetsTxt();
    void saveWithoutReadbackLEDs();
    void cancelledSaveWritesNothingAndStillDisablesUpload();
    void saveFailureIsShown();
    void saveOntoAFullDiskKeepsTheOldFile();
    void loadSetsEveryValueAndLogsEachField_data();
    void loadSetsEveryValueAndLogsEachField();
    void loadWithoutReadbackLEDsReadsNone();
    void mismatchShowsOnlyItsOwnMessage_data();
    void mismatchShowsOnlyItsOwnMessage();
    void badFieldIsNamedAndNothingChanges_data();
    void badFieldIsNamedAndNothingChanges();
    void cancelledUnreadableOrEmptyFile();
    void hexHelpers();
};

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
    formMain->menuSaveConfiguration->trigger();
    QCOMPARE(p.writes(), QStringList{QStringLiteral("0203")});
    QCOMPARE(readFile(p.fx.documents() + QStringLiteral("/clean.txt")), QByteArray(Example).replace("0012", "0001"));
    QCOMPARE(p.fx.dialogs.messages(),
             QStringList{QStringLiteral("File saved successfully: ") + p.fx.documents() + QStringLiteral("/clean.txt")});
    QVERIFY(!formMain->btnUpload->isEnabled());
    QVERIFY(!RequestInProgress);
}

void TestConfiguration::configurationRoundTripsThroughThePedal()
{
    PedalWithCleanBoost p;
    formMain->menuSaveConfiguration->setEnabled(true);
    formMain->menuLoadConfiguration->setEnabled(true);
    const QString file = p.fx.documents() + QStringLiteral("/clean.txt");
    p.fx.dialogs.queuePath(file);
    formMain->menuSaveConfiguration->trigger();

    // The player changes everything on the pedal; the editor follows.
    p.setPedal({100, 900, 0}, {0x03, 0x04, 0x05}, {0x01, 0xFF, 0x01}, 0x00);
    formMain->btnRequest->setEnabled(true);
    RequestInProgress = true;
    Communication::RequestPedalState();
    RequestInProgress = false;
    QCOMPARE(ParamValues, (QVector<std::int32_t>{100, 900, 0}));
    QCOMPARE(ReverseFlags[0], 1);

    p.fx.bridge->clearLog();
    p.fx.dialogs.queuePath(file);
    formMain->menuLoadConfiguration->trigger();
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
    QCOMPARE(app.assignments[0], uint8_t{0x03});
    for (const QString& w : p.writes()) QVERIFY2(w.startsWith(QStringLiteral("01")) || w.startsWith(QStringLiteral("08")), qPrintable(w));
}

void TestConfiguration::saveWritesTheExactBytes()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    formMain->btnUpload->setEnabled(true);
    fx.dialogs.queuePath(fx.documents() + QStringLiteral("/bank1"));
    formMain->menuSaveConfiguration->trigger();

    const QString saved = fx.documents() + QStringLiteral("/bank1.txt");
    QCOMPARE(readFile(saved), Example);
    QCOMPARE(Example.size(), 59);
    QVERIFY(!Example.contains('\n'));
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
    formMain->menuSaveConfiguration->trigger();
    QCOMPARE(readFile(saved), QByteArray(Example).replace("00400000", "00002000"));
}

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
    formMain->menuSaveConfiguration->trigger();
    QCOMPARE(QDir(presetFolder(fx)).entryList(QDir::Files), QStringList{written});
    QCOMPARE(readFile(presetFolder(fx) + QLatin1Char('/') + written), Example);
}

void TestConfiguration::saveWithoutReadbackLEDs()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    NumReadbackLEDs = 0;
    fx.dialogs.queuePath(fx.documents() + QStringLiteral("/noled.txt"));
    formMain->menuSaveConfiguration->trigger();
    QCOMPARE(readFile(fx.documents() + QStringLiteral("/noled.txt")), Example.left(56));
}

void TestConfiguration::cancelledSaveWritesNothingAndStillDisablesUpload()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    formMain->btnUpload->setEnabled(true);
    formMain->menuSaveConfiguration->trigger();
    QCOMPARE(fx.dialogs.entries.size(), 1);
    QCOMPARE(fx.dialogs.entries.first().kind, ScriptedDialogs::Entry::Save);
    QVERIFY(QDir(presetFolder(fx)).isEmpty());
    QVERIFY(!formMain->btnUpload->isEnabled());
}

void TestConfiguration::saveFailureIsShown()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    formMain->btnUpload->setEnabled(true);
    const QString path = fx.documents() + QStringLiteral("/no such folder/bank1.txt");
    fx.dialogs.queuePath(path);
    formMain->menuSaveConfiguration->trigger();
    const QStringList shown = fx.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(QStringLiteral("Error saving file: ")) && shown[0].contains(path), qPrintable(shown[0]));
    QVERIFY(!QFileInfo::exists(fx.documents() + QStringLiteral("/no such folder")));
    QVERIFY(!formMain->btnUpload->isEnabled());
}

void TestConfiguration::saveOntoAFullDiskKeepsTheOldFile()
{
    EditorFixture fx;
    setExampleEffect();
    setExampleValues();
    const QString folder = fx.documents() + QStringLiteral("/full");
    QVERIFY(QDir().mkpath(folder));
    FullDisk disk(folder);
    const QString path = folder + QStringLiteral("/bank1.txt");
    const QByteArray old = QByteArray("\xEF\xBB\xBF") + QByteArray(300, '7');
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    disk.fill();
    fx.dialogs.queuePath(path);
    formMain->menuSaveConfiguration->trigger();

    const QStringList shown = fx.dialogs.messages();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(QStringLiteral("Error saving file: Cannot write file \"") + path)
                 && shown[0].contains(QStringLiteral("No space left on device"))
                 && shown[0].contains(QStringLiteral("Nothing was saved")),
             qPrintable(shown[0]));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("bank1.txt")}); // no temporary left
}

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
    formMain->menuLoadConfiguration->trigger();

    QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));
    QCOMPARE(Assignment[0], 0);
    QCOMPARE(Assignment[1], 255);
    QCOMPARE(Assignment[2], 8);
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
    formMain->menuLoadConfiguration->trigger();
    QCOMPARE(ParamValues, (QVector<std::int32_t>{512, 0, 1024}));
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
    QTest::newRow("another effect, version and count too")
        << QByteArray(Example).replace("0012\r03\r03\r", "0013\r02\r04\r")
        << QStringList{loaded, QStringLiteral("Loaded configuration does not match the effect type currently stored on pedal")}
        << QStringLiteral("FX number from file: 0013");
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
    formMain->menuLoadConfiguration->trigger();
    shown[0] += path;
    QCOMPARE(fx.dialogs.messages(), shown);
    QCOMPARE(fx.log().last(), lastLog);
    QVERIFY(Snapshot() == before);
}

void TestConfiguration::badFieldIsNamedAndNothingChanges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("named"); // part of the message
    const QByteArray e = Example;
    QTest::newRow("effect number not hex") << QByteArray(e).replace("0012", "00x2") << QStringLiteral("line 1 should hold the effect number");
    QTest::newRow("version not hex") << QByteArray(e).replace("0012\r03", "0012\r0G") << QStringLiteral("line 2 should hold the effect version");
    QTest::newRow("short header field") << QByteArray(e).replace("0012\r03\r", "0012\r3\r") << QStringLiteral("line 2");
    QTest::newRow("value not hex") << QByteArray(e).replace("00400000", "0040000Z") << QStringLiteral("line 4 should hold the value of parameter 0");
    QTest::newRow("value one digit short") << QByteArray(e).replace("00000000", "0000000") << QStringLiteral("the value of parameter 1");
    QTest::newRow("value above 1024") << QByteArray(e).replace("00800000", "00802000") << QStringLiteral("the value of parameter 2");
    QTest::newRow("assignment code 0C") << QByteArray(e).replace("\rFF\r", "\r0C\r") << QStringLiteral("line 8 should hold the assignment of parameter 1");
    QTest::newRow("reverse flag 2") << QByteArray(e).replace("\r1\r0\r02", "\r2\r0\r02") << QStringLiteral("the reverse flag of parameter 1");
    QTest::newRow("LED code 05") << QByteArray(e).replace("\r02\r", "\r05\r") << QStringLiteral("line 13 should hold the assignment of readback LED 0");
    QTest::newRow("ends before the LED") << e.left(56) << QStringLiteral("the file ends before the assignment of readback LED 0");
    QTest::newRow("ends after the header") << e.left(14) << QStringLiteral("the file ends before the value of parameter 0");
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
    formMain->menuLoadConfiguration->trigger();
    const QStringList shown = fx.dialogs.messages();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[1].startsWith(QStringLiteral("This configuration file cannot be loaded: ")) && shown[1].contains(named) &&
                 shown[1].endsWith(QStringLiteral("Nothing was changed.")),
             qPrintable(shown[1]));
    QVERIFY(Snapshot() == before);
    QVERIFY(!fx.log().contains(QStringLiteral("parameters data from file:")));
}

void TestConfiguration::cancelledUnreadableOrEmptyFile()
{
    EditorFixture fx;
    setExampleEffect();
    setOtherValues();
    const Snapshot before;

    formMain->menuLoadConfiguration->trigger(); // cancelled
    QVERIFY(fx.dialogs.messages().isEmpty());
    QCOMPARE(fx.log().last(), QString());

    const QString missing = fx.documents() + QStringLiteral("/gone.txt");
    fx.dialogs.queuePath(missing);
    formMain->menuLoadConfiguration->trigger();
    QCOMPARE(fx.dialogs.messages().size(), 1);
    QVERIFY2(fx.dialogs.messages()[0].startsWith(QStringLiteral("Error loading file: ")) &&
                 fx.dialogs.messages()[0].contains(missing),
             qPrintable(fx.dialogs.messages()[0]));
    QCOMPARE(fx.log().last(), QString());

    fx.dialogs.entries.clear();
    const QString empty = writeFile(fx.documents(), QStringLiteral("empty.txt"), QByteArray("\xEF\xBB\xBF"));
    fx.dialogs.queuePath(empty);
    const qsizetype lines = fx.log().size();
    formMain->menuLoadConfiguration->trigger();
    QCOMPARE(fx.dialogs.messages(), QStringList{QStringLiteral("File loaded successfully: ") + empty});
    QCOMPARE(fx.log().mid(lines), QStringList{QString()});
    QVERIFY(Snapshot() == before);
}

void TestConfiguration::hexHelpers()
{
    EditorFixture fx;
    const QList<QPair<QString, std::int32_t>> numbers = {
        {QStringLiteral("0012"), 18}, {QStringLiteral("FF"), 255}, {QStringLiteral("10"), 16},
        {QStringLiteral("ff"), 255}, {QStringLiteral(" \t0x1F\n"), 31}, {QStringLiteral("$7fffffff"), 0x7fffffff},
        {QStringLiteral("FFFFFFFF"), -1}};
    for (const auto& [text, value] : numbers) QCOMPARE(formMain->HexToInt(text), value);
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
    for (const auto& [in, out] : swaps) QCOMPARE(SwapHexBytes(in), out);
}

QTEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
