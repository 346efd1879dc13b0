// The main window's commands on the pedal: the algorithm upload, assign,
// store, MIDI channel, live mode, erase settings and the developer upload,
// checked as bytes on the in-process pedal's line.
#include "editor/FXParameters.h"
#include "editor/ImpulseResponse.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/RealTimeFunctions.h"
#include "platform/Guard.h"
#include "platform/Resources.h"
#include "platform/ToggleSwitch.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/LinkedEditor.h"
#include "tests/support/NotAFile.h"
#include "tools/pedal-emulator/InProcessBridge.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using pedal::Bytes;

// Registers Bytes with Qt's meta-type system. QTest data columns need this to hold Bytes, as in
// midiChannels_data, and to hold QList<Bytes>, as in uploadThatIsNotSent_data.
Q_DECLARE_METATYPE(Bytes)

namespace {

// Each test builds its own CommandsEditor. It inherits the bridge, the pedal, the write log and
// the fixture's dialogs and sleeps from LinkedEditor, and adds only a filtered call list.
struct CommandsEditor : LinkedEditor {
    // Names of the bridge calls, with the purge mask ("FT_Purge 2").
    QStringList calls() const
    {
        // Entries are appended in the order the bridge recorded them, so tests can check what came
        // first, for example "FT_Purge 1" at the head of an upload.
        QStringList out;
        for (const auto& c : bridge->calls()) {
            // Queue-status queries and reads come from polling, and their count depends on timing.
            // They are dropped so comparisons of the call list stay exact.
            if (c.function == "FT_GetQueueStatus" || c.function == "FT_Read") continue;
            // Only FT_Purge gets its argument appended. A purge with mask 1 reads "FT_Purge 1",
            // while a write is just "FT_Write".
            out << QString::fromStdString(c.function) + (c.function == "FT_Purge" ? QStringLiteral(" %1").arg(c.argument) : QString());
        }
        return out;
    }
};

// Turns hex text into Bytes. For example, "0D01" gives the two bytes 0x0D and 0x01.
Bytes hex(const char* text)
{
    // QByteArray::fromHex accepts either letter case, so upper-case program text and literal
    // messages both parse.
    const QByteArray b = QByteArray::fromHex(text);
    return Bytes(b.begin(), b.end());
}

// A program of `size` bytes: destination 00, its length, then counting bytes.
QString program(int size)
{
    // The buffer starts zero-filled, which leaves byte 0, the destination, at 00 unless a test
    // replaces it.
    QByteArray b(size, '\0');
    // The length is stored big-endian in bytes 1 and 2. For 1216 this gives 04 C0; for 11520 it
    // gives 2D 00.
    b[1] = char(size >> 8);
    b[2] = char(size & 0xFF);
    // Filler bytes are i times 7, truncated to a byte. Byte 3 is 0x15, and byte 40 is 280
    // truncated to 0x18. This makes each position distinct enough for byte-by-byte comparison to
    // catch shifts.
    for (int i = 3; i < size; ++i) b[i] = char(i * 7);
    // Returns upper-case hex, two characters per byte. Dropping the first two characters (mid(2))
    // therefore removes exactly the destination byte.
    return QString::fromLatin1(b.toHex().toUpper());
}

// Accepts the QString hex produced by program(); the text is plain ASCII, so Latin-1 conversion
// keeps every digit.
Bytes bytesOf(const QString& hexText)
{
    return hex(hexText.toLatin1().constData());
}

// "Test Fx" in the catalogue, with a program of the given size.
void addTestEffect(int size)
{
    // The upload logs "resource name: Test_Fx" for the effect "Test Fx", so the program text is
    // put under the underscore name.
    Resources::SetOverride(QStringLiteral("Test_Fx"), program(size).toLatin1());
    MainUnit::SelectedEffectName = QStringLiteral("Test Fx");
    MainUnit::CategoryName = QStringLiteral("Gain");
}

// Each combo box is parented to formFXParameters, which owns it. The box starts at the given item
// index, which is the value the assign command reads from it.
QComboBox* box(const QStringList& items, int index)
{
    auto* b = new QComboBox(formFXParameters);
    b->addItems(items);
    b->setCurrentIndex(index);
    return b;
}

} // namespace

// QTest runs each private slot in declared order. Each foo_data slot supplies the rows for the
// slot foo that follows it.
class TestPedalCommands : public QObject {
    Q_OBJECT
private slots:
    void uploadWritesTheProgram_data();
    void uploadWritesTheProgram();
    void uploadAnsweredNo();
    void uploadLogsTheProgram();
    void uploadThatIsNotSent_data();
    void uploadThatIsNotSent();
    void modeChangeLeavesNothingToUpload_data();
    void modeChangeLeavesNothingToUpload();
    void impulseResponseUpload_data();
    void impulseResponseUpload();
    void uploadAnswerRoad();
    void unansweredUploadIsBounded();
    void assign_data();
    void assign();
    void assignNeedsThePanel();
    void storeSettings();
    void midiChannels_data();
    void midiChannels();
    void liveSwitch();
    void eraseSettings_data();
    void eraseSettings();
    void requestAndOpenEffect();
    void developerUpload();
    void developerUploadOfNoFile_data();
    void developerUploadOfNoFile();
    void hex2String_data();
    void hex2String();
};

// The expected destination byte is 00 in preset mode, even though a bank button is checked. Banks
// I, II and III use 0E, 0F and 10.
void TestPedalCommands::uploadWritesTheProgram_data()
{
    QTest::addColumn<bool>("bank");
    QTest::addColumn<int>("checked"); // radio button 1-3, 0 none
    QTest::addColumn<QString>("prefix");
    QTest::newRow("preset mode") << false << 2 << "00";
    QTest::newRow("bank I") << true << 1 << "0E";
    QTest::newRow("bank II") << true << 2 << "0F";
    QTest::newRow("bank III") << true << 3 << "10";
}

void TestPedalCommands::uploadWritesTheProgram()
{
    QFETCH(bool, bank);
    QFETCH(int, checked);
    QFETCH(QString, prefix);
    CommandsEditor ed;
    // A 1216-byte program, so its length bytes are 04 C0.
    addTestEffect(1216);
    MainUnit::BankMode = bank;
    QRadioButton* buttons[] = {formMain->rdbtnBank1, formMain->rdbtnBank2, formMain->rdbtnBank3};
    buttons[checked - 1]->setChecked(true);
    // Both timers run before the click, so the test can show that the upload leaves them running.
    formMain->Timer_USB_read->start();
    formMain->Timer1->start();

    formMain->btnUploadClick();

    QCOMPARE(ed.fx.dialogs.questions(), QStringList{"Upload the selected effect?"});
    // The first write is 0D01, which puts the pedal into bypass. The second is the whole program
    // in one write.
    QCOMPARE(ed.writes().size(), 2);
    QCOMPARE(ed.writes()[0], hex("0D01"));
    // The prefix replaces the program's first byte. For bank II the message starts "0F04C0",
    // followed by the filler bytes.
    const QString expected = prefix + program(1216).mid(2);
    QCOMPARE(ed.writes()[1], bytesOf(expected));
    // Exactly one pause, of 40, between the bypass and the program.
    QCOMPARE(ed.fx.sleeps, QList<unsigned>{40});
    QCOMPARE(ed.calls().first(), QStringLiteral("FT_Purge 1"));
    // BankPrefix is set only in bank mode and stays empty in preset mode.
    QCOMPARE(MainUnit::BankPrefix, bank ? prefix : QString());
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
    // While an upload is in progress, the upload button and the effect list are disabled so no
    // second upload can start.
    QVERIFY(!formMain->btnUpload->isEnabled());
    QVERIFY(!formMain->lstEffects->isEnabled());
    QVERIFY(formMain->Timer_USB_read->isActive());
    QVERIFY(formMain->Timer1->isActive());
    QVERIFY(D2XXUnit::ErrorReportEnabled);
    // The pedal took it as a whole program.
    QCOMPARE(ed.bridge->pedal().app().program, bytesOf(expected));
}

// With No queued, only the purge that comes before the question reaches the bridge. No byte goes
// out, no pause is taken, and the controls and poll stay as they were.
void TestPedalCommands::uploadAnsweredNo()
{
    CommandsEditor ed;
    addTestEffect(1216);
    formMain->EnableEditorObjects();
    formMain->Timer_USB_read->start();
    ed.fx.dialogs.queueAnswer(Dialogs::Answer::No);
    formMain->btnUploadClick();
    QVERIFY(ed.writes().isEmpty());
    QCOMPARE(ed.calls(), QStringList{"FT_Purge 1"});
    QVERIFY(formMain->Timer_USB_read->isActive());
    QVERIFY(formMain->btnUpload->isEnabled());
    QVERIFY(ed.fx.sleeps.isEmpty());
}

// A 9472-byte program, length bytes 25 00. Only the first 257 hex characters of it appear in the
// log.
void TestPedalCommands::uploadLogsTheProgram()
{
    CommandsEditor ed;
    addTestEffect(9472);
    // The log size is taken before the click, so only the lines this upload adds are compared.
    const int before = int(ed.fx.log().size());
    formMain->btnUploadClick();
    const QStringList lines = ed.fx.log().mid(before);
    const QStringList expected{"resource name: Test_Fx", program(9472).left(257), "size: 9472", "num of bytes: 9472",
                               "write to device"};
    QCOMPARE(lines, expected);
    // The whole program leaves in a single write of 9472 bytes, not in pieces.
    QCOMPARE(ed.writes().last().size(), size_t(9472));
}

void TestPedalCommands::uploadThatIsNotSent_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<QList<Bytes>>("written");
    QTest::addColumn<QString>("message"); // a part of the last message box
    // The catalogue's empty slot has no program: only the bypass went out,
    // and the pedal is taken out of it again.
    QTest::newRow("missing program") << "empty" << false << QList<Bytes>{hex("0D01"), hex("0D00")} << "not found";
    // FT_Write is set to fail on the bridge with a count of 4, so no write at all is recorded, not
    // even the bypass.
    QTest::newRow("failed write") << "Test Fx" << true << QList<Bytes>{} << "FT_Write";
}

void TestPedalCommands::uploadThatIsNotSent()
{
    QFETCH(QString, effect);
    QFETCH(bool, writeFails);
    QFETCH(QList<Bytes>, written);
    QFETCH(QString, message);
    CommandsEditor ed;
    addTestEffect(1216);
    // Replaces the selection after the catalogue entry is added. The row "empty" names a slot that
    // has no program.
    MainUnit::SelectedEffectName = effect;
    formMain->EnableEditorObjects();
    formMain->Timer_USB_read->start();
    if (writeFails) ed.bridge->failures["FT_Write"] = 4;

    Guard::Run([] { formMain->btnUploadClick(); });

    QCOMPARE(ed.writes(), written);
    QVERIFY(!ed.fx.dialogs.messages().isEmpty());
    // On failure, QVERIFY2 prints the last message so a mismatch is readable.
    QVERIFY2(ed.fx.dialogs.messages().last().contains(message), qPrintable(ed.fx.dialogs.messages().last()));
    // Never stuck on "Uploading...": the editor is usable as after an answer.
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload not sent"));
    // Every listed control must be enabled again; its objectName is printed if one is not.
    for (QWidget* w : std::initializer_list<QWidget*>{formMain->btnUpload, formMain->lstEffects, formMain->lstCategory,
                                                      formMain->btnOpenEffect, formMain->lblStatus})
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(formMain->Timer_USB_read->isActive());
    QVERIFY(formMain->Timer1->isActive());
    formMain->Timer_USB_read->stop();
}

// Each row switches into the named mode from the other one.
void TestPedalCommands::modeChangeLeavesNothingToUpload_data()
{
    QTest::addColumn<bool>("bank");
    QTest::newRow("FX Bank Mode") << true;
    QTest::newRow("Preset Mode") << false;
}

void TestPedalCommands::modeChangeLeavesNothingToUpload()
{
    QFETCH(bool, bank);
    CommandsEditor ed;
    // The window is shown because the upload is clicked with a real mouse event further down,
    // which needs a visible window.
    formMain->show();
    formMain->lstGainClick();
    formMain->EnableEditorObjects();
    MainUnit::Linked = true;
    // Selecting the first Gain effect enables the upload button, which the next check confirms.
    formMain->effetto_cliccato(formMain->lstEffects->item(0));
    QVERIFY(formMain->btnUpload->isEnabled());
    // Starts from the opposite mode so the menu trigger is a real change of mode.
    MainUnit::BankMode = !bank;
    (bank ? formMain->menuModeBank : formMain->menuModePreset)->trigger();
    // Bank mode empties the selection, and the upload goes with it; preset
    // mode keeps the selection and the upload.
    QCOMPARE(MainUnit::SelectedEffectName.isEmpty(), bank);
    QCOMPARE(formMain->btnUpload->isEnabled(), !bank);
    QCOMPARE(formMain->lblStatus->isEnabled(), !bank);
    // If a question does appear, it is answered No, so nothing is written in either mode.
    ed.fx.dialogs.defaultAnswer = Dialogs::Answer::No;
    // A real mouse click, not a direct call to btnUploadClick, so a disabled button swallows it.
    // That is why bank mode gets no question.
    QTest::mouseClick(formMain->windowHandle(), Qt::LeftButton, {},
                      formMain->btnUpload->mapTo(formMain, formMain->btnUpload->rect().center()));
    QCOMPARE(ed.fx.dialogs.questions().size(), bank ? 0 : 1);
    QVERIFY(ed.writes().isEmpty());
    formMain->Timer_USB_read->stop();
}

// An empty irHex means nothing is loaded. The upload goes out only when the response was prepared
// for the selected effect; an empty refusal marks that row.
void TestPedalCommands::impulseResponseUpload_data()
{
    QTest::addColumn<QString>("irHex");
    QTest::addColumn<QString>("preparedFor");
    QTest::addColumn<QString>("refusal"); // start of the message, empty when it is sent
    QTest::newRow("nothing loaded") << "" << "" << "No impulse response is loaded for IR Test";
    QTest::newRow("loaded for another") << program(2048) << "IR Other"
                                        << "The loaded impulse response was prepared for IR Other, not for IR Test";
    QTest::newRow("prepared for it") << program(2048) << "IR Test" << "";
}

void TestPedalCommands::impulseResponseUpload()
{
    QFETCH(QString, irHex);
    QFETCH(QString, preparedFor);
    QFETCH(QString, refusal);
    CommandsEditor ed;
    // The "Impulse Response" category makes the upload send IRAlgorithmHex instead of a catalogue
    // program.
    MainUnit::CategoryName = QStringLiteral("Impulse Response");
    MainUnit::SelectedEffectName = QStringLiteral("IR Test");
    MainUnit::IRAlgorithmHex = irHex;
    ImpulseResponse::PreparedForEffect = preparedFor;
    formMain->EnableEditorObjects();
    formMain->Timer_USB_read->start();
    formMain->btnUploadClick();
    if (refusal.isEmpty()) {
        // As with a catalogue effect, the bypass goes first, then the 2048 response bytes.
        QCOMPARE(ed.writes(), (QList<Bytes>{hex("0D01"), bytesOf(irHex)}));
        QVERIFY(ed.fx.log().contains("file content size: 2048"));
        return;
    }
    QCOMPARE(ed.fx.dialogs.messages().size(), 1);
    QVERIFY2(ed.fx.dialogs.messages().first().startsWith(refusal), qPrintable(ed.fx.dialogs.messages().first()));
    // Refused before anything: no question, no byte, the editor as it was.
    QVERIFY(ed.fx.dialogs.questions().isEmpty());
    // The bridge's unfiltered call list is empty, so the refusal comes even before the purge that
    // a normal upload starts with.
    QVERIFY(ed.bridge->calls().empty());
    QVERIFY(formMain->btnUpload->isEnabled());
    QVERIFY(formMain->Timer_USB_read->isActive());
}

void TestPedalCommands::uploadAnswerRoad()
{
    CommandsEditor ed;
    addTestEffect(1216);
    formMain->btnUploadClick();
    // QTRY_COMPARE keeps the event loop running until the in-process pedal's answer has been read
    // and shown.
    QTRY_COMPARE(formMain->lblStatus->text(), QStringLiteral("Upload complete"));
    QVERIFY(formMain->btnUpload->isEnabled());
    // Once the answer arrives, the automatic request timer has been started.
    QVERIFY(formMain->TimerAutoRequest->isActive());
    formMain->Timer_USB_read->stop();
}

// An upload whose answer does not come ends after twice its time on the line
// (11,520 bytes take one second at 115,200 baud, 10 bits a byte) and five
// seconds for the pedal to store it: "Upload Status Unknown", and the
// commands come back. An answer that comes after that is still taken.
void TestPedalCommands::unansweredUploadIsBounded()
{
    // 11520 bytes take one second on the line. The bound works out as 2 × 1000 + 5000 = 7000, the
    // interval checked below.
    CommandsEditor ed;
    addTestEffect(11520);
    formMain->EnableEditorObjects();
    // The in-process pedal is told never to answer, so only the answer timer can end the wait.
    ed.pedal().faults.neverAnswer = true;
    formMain->btnUploadClick();
    formMain->Timer_USB_read->stop();
    QCOMPARE(ed.writes().last().size(), size_t(11520));
    QVERIFY(formMain->TimerUploadAnswer->isActive());
    QCOMPARE(formMain->TimerUploadAnswer->interval(), 7000);
    // Opening an effect stays disabled while the upload waits for its answer.
    QVERIFY(!formMain->btnOpenEffect->isEnabled());

    // Restarting with interval 0 fires the timer at the next event loop pass, as if 7000 had
    // elapsed.
    formMain->TimerUploadAnswer->start(0); // its bound has passed
    QTRY_COMPARE(formMain->lblStatus->text(), QStringLiteral("Upload Status Unknown"));
    QVERIFY(!formMain->UploadAwaitsAnswer());
    // Besides the label and buttons, the timeout also releases the conversation lock and the
    // awaiting-answer flag.
    QVERIFY(!Conversation::Busy());
    QVERIFY(formMain->btnOpenEffect->isEnabled());
    QVERIFY(formMain->btnUpload->isEnabled());

    // The late answer is injected straight into the line, and a single call to
    // ProcessPedalMessages handles it without the poll timer.
    ed.pedal().sendRaw(hex("55706C6F616420636F6D706C657465")); // "Upload complete", late
    RealTimeFunctions::ProcessPedalMessages();
    QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload complete"));
    // The late answer also started the automatic request timer; it is stopped here.
    formMain->TimerAutoRequest->stop();
}

// For 3 parameters, the message is 04, then 00 FF 08, then 13 FF for the unused parameter slots,
// then 4 FF for the LEDs, then bypass 08 and preset 09: 23 bytes in all.
void TestPedalCommands::assign_data()
{
    QTest::addColumn<QList<int>>("params");   // item index of each assignment box
    QTest::addColumn<QList<int>>("readbacks"); // item index of each readback box
    QTest::addColumn<int>("bypass");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("message");
    QTest::newRow("3 parameters, no LEDs") << QList<int>{0, 12, 8} << QList<int>{} << 8 << 9
                                           << "0400FF08" + QString("FF").repeated(13) + QString("FF").repeated(4) + "0809";
    QTest::newRow("no parameters") << QList<int>{} << QList<int>{} << 255 << 255 << "04" + QString("FF").repeated(22);
    // Parameter item 12 becomes FF, and LED item 4 becomes FF. Bypass 10 is sent as 0A, and preset
    // 255 as FF.
    QTest::newRow("16 parameters, 4 LEDs")
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1, 2} << QList<int>{0, 4, 2, 3} << 10 << 255
        << "04000102030405060708090A0BFF000102" "00FF0203" "0AFF";
}

void TestPedalCommands::assign()
{
    QFETCH(QList<int>, params);
    QFETCH(QList<int>, readbacks);
    QFETCH(int, bypass);
    QFETCH(int, preset);
    QFETCH(QString, message);
    // Each answer gets a fresh editor. With No, the assignments are still computed and the message
    // still logged; only the write and the pause are skipped.
    for (Dialogs::Answer answer : {Dialogs::Answer::No, Dialogs::Answer::Yes}) {
        CommandsEditor ed;
        using namespace FXParameters;
        NumParams = std::uint32_t(params.size());
        NumReadbackLEDs = std::uint32_t(readbacks.size());
        for (int i = 0; i < params.size(); ++i) AssignmentBoxes[i] = box(AssignmentTargets, params[i]);
        for (int l = 0; l < readbacks.size(); ++l) ReadbackBoxes[l] = box(ReadbackTargets, readbacks[l]);
        BypassBox = box(BypassTargets, 0);
        PresetBox = box(BypassTargets, 0);
        BypassAssignment = std::uint8_t(bypass);
        PresetAssignment = std::uint8_t(preset);
        // The selected effect is marked as the one on the pedal, and as matching it.
        MainUnit::EffectOnPedalName = MainUnit::SelectedEffectName = QStringLiteral("Test Fx");
        MainUnit::EffectMatchesPedal = true;
        ed.fx.dialogs.queueAnswer(answer);

        formMain->btnAssignClick();

        QCOMPARE(ed.fx.log().last(), message);
        QCOMPARE(ed.fx.dialogs.questions(), QStringList{"Assign parameters?"});
        // The last parameter item, 12, is stored as 255 (no assignment); every other item keeps
        // its index.
        for (int i = 0; i < params.size(); ++i) QCOMPARE(Assignment[i], params[i] == 12 ? 255 : params[i]);
        for (int l = 0; l < readbacks.size(); ++l) QCOMPARE(ReadbackLEDAssignment[l], readbacks[l] == 4 ? 255 : readbacks[l]);
        if (answer == Dialogs::Answer::No) {
            QVERIFY(ed.writes().isEmpty());
            QVERIFY(ed.fx.sleeps.isEmpty());
        } else {
            QCOMPARE(ed.writes(), QList<Bytes>{bytesOf(message)});
            // 23 bytes: the command byte, 16 parameter slots, 4 LED slots, bypass and preset.
            QCOMPARE(ed.writes().first().size(), size_t(23));
            QCOMPARE(ed.fx.sleeps, QList<unsigned>{100});
        }
    }
}

// "FX Bank Mode" closes the panel; after a bank report "Assign" has no boxes
// to read: it is not offered, and must leave the pedal's assignments alone.
void TestPedalCommands::assignNeedsThePanel()
{
    EditorFixture::Options o;
    o.pedalAttached = true;
    // The fixture's pedal starts on effect 1, which has at least one slider, so a request opens
    // the panel.
    o.pedal.effectId = 1; // Clean Boost, one slider at least
    EditorFixture fx(o);
    auto& app = fx.pedal().app();
    // The pedal's own assignments are set to known values so the end of the test can show they
    // were not touched.
    app.assignments.fill(0x03);
    app.bypassControl = 0x08;
    app.presetControl = 0x09;
    formMain->menuConnect->trigger();
    formMain->btnRequestClick();
    QVERIFY(formFXParameters->isVisible());
    QVERIFY(formMain->btnAssign->isEnabled());

    formMain->menuModeBank->trigger();
    QVERIFY(!formFXParameters->isVisible());
    // A bank report for bank 0 is processed. Guard::Run's result must be true.
    fx.pedal().sendBankReport(0);
    QVERIFY(Guard::Run([] { RealTimeFunctions::ProcessPedalMessages(); }));
    QVERIFY(!formMain->btnAssign->isEnabled());
    // A further request in bank mode must not bring the assign command back.
    formMain->btnRequestClick();
    QVERIFY(!formMain->btnAssign->isEnabled());

    // The log and dialogs are cleared so the checks below see only the assign click.
    fx.bridge->clearLog();
    fx.dialogs.clear();
    formMain->btnAssignClick();
    QVERIFY(fx.bridge->writes().empty());
    QVERIFY(fx.dialogs.entries.isEmpty());
    QCOMPARE(app.assignments[0], std::uint8_t(0x03));
    QCOMPARE(app.bypassControl, std::uint8_t(0x08));
    QCOMPARE(app.presetControl, std::uint8_t(0x09));
}

void TestPedalCommands::storeSettings()
{
    CommandsEditor ed;
    // Twelve parameters give the store message 03 0C.
    FXParameters::NumParams = 12;
    MainUnit::EffectOnPedalName = MainUnit::SelectedEffectName = QStringLiteral("Test Fx");
    MainUnit::EffectMatchesPedal = true;
    formMain->btnStoreSettingsOnPedalClick();
    QCOMPARE(ed.fx.log().last(), QStringLiteral("Store settings message (HEX): 030C"));
    // The store purges with mask 2 before writing, unlike the upload's mask 1.
    QCOMPARE(ed.calls(), (QStringList{"FT_Purge 2", "FT_Write"}));
    QCOMPARE(ed.writes(), QList<Bytes>{hex("030C")});
    QCOMPARE(ed.fx.sleeps, QList<unsigned>{100});
}

// The item index is also the channel byte, with 0 meaning OMNI. Channel 10 is sent as 0A, and 16
// as 10, in binary rather than as decimal digits.
void TestPedalCommands::midiChannels_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Bytes>("message");
    QTest::newRow("OMNI") << 0 << "OMNI" << hex("0700");
    QTest::newRow("9") << 9 << "9" << hex("0709");
    QTest::newRow("10") << 10 << "10" << hex("070A");
    QTest::newRow("16") << 16 << "16" << hex("0710");
}

void TestPedalCommands::midiChannels()
{
    QFETCH(int, item);
    QFETCH(QString, text);
    QFETCH(Bytes, message);
    CommandsEditor ed;
    // Seventeen entries: OMNI followed by channels 1 to 16.
    QCOMPARE(formMain->menuMIDIchannel->actions().size(), 17);
    QAction* a = MainUnit::MIDIItems[std::size_t(item)];
    QCOMPARE(formMain->menuMIDIchannel->actions()[item], a);
    QCOMPARE(a->text(), text);
    a->trigger();
    QCOMPARE(ed.writes(), QList<Bytes>{message});
    QCOMPARE(ed.fx.log().last(), "Midi channel: " + text);
    // The channel command needs no purge and no pause.
    QCOMPARE(ed.calls(), QStringList{"FT_Write"});
    QVERIFY(ed.fx.sleeps.isEmpty());
    // The check marks follow the pedal's report, not the click.
    QVERIFY(a->isCheckable());
    QVERIFY(!a->isChecked());
}

void TestPedalCommands::liveSwitch()
{
    CommandsEditor ed;
    // The label is enabled first, so its text is shown as the switch changes.
    formMain->lblLive->setEnabled(true);
    formMain->swLive->setOn(true);
    QCOMPARE(formMain->lblLive->text(), QStringLiteral("Live ON"));
    formMain->swLive->setOn(false);
    QCOMPARE(formMain->lblLive->text(), QStringLiteral("Live OFF"));
    // On is 0A 01 00 and off is 0A 00 00, one write each, with no pause.
    QCOMPARE(ed.writes(), (QList<Bytes>{hex("0A0100"), hex("0A0000")}));
    QVERIFY(ed.fx.sleeps.isEmpty());
    // The pedal's live flag ends false, following the last command.
    QVERIFY(!ed.bridge->pedal().app().live);
}

void TestPedalCommands::eraseSettings_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("secondEraseFails");
    QTest::newRow("answered No") << false << false;
    QTest::newRow("both memories erased") << true << false;
    QTest::newRow("second memory keeps its content") << true << true;
}

void TestPedalCommands::eraseSettings()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, secondEraseFails);
    // The whole confirmation text is compared character for character.
    const QString question =
        "Are you sure you want to delete all settings?\n"
        "This action will delete the current stored algorithm and any other settings like presets and assignments\n"
        "Erase settings is suggested in the following cases:\n"
        "- the pedal is unresponsive/freezed after updates\n"
        "- unexpected behaviour or bugs which afflicts the pedal functionalities\n"
        "- you want to switch to the Vantrel pedal";
    CommandsEditor ed;
    MainUnit::Linked = true;
    // The in-process pedal is set so that erasing its second memory fails, or not, according to
    // the row.
    ed.bridge->pedal().faults.eraseFails[1] = secondEraseFails;
    ed.fx.dialogs.queueAnswer(confirmed ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    formMain->menuEraseSettings->trigger();
    QCOMPARE(ed.fx.dialogs.questions(), QStringList{question});
    if (!confirmed) {
        QVERIFY(ed.writes().isEmpty());
        return;
    }
    // For each memory, 50 then 51, an 0B command goes out and then an 0C command.
    QCOMPARE(ed.writes(), (QList<Bytes>{hex("0B50000000"), hex("0C5000000000"), hex("0B51000000"), hex("0C5100000000")}));
    // Each memory gets a pause of 100 and then 4000, in the same order as its two commands.
    QCOMPARE(ed.fx.sleeps, (QList<unsigned>{100, 4000, 100, 4000}));

    // Both dumps wait in the queue together; the next tick of the poll takes
    // them in one read and logs each.
    RealTimeFunctions::ProcessPedalMessages();
    const QStringList log = ed.fx.log();
    // Each dump that reads back erased logs a "16383: FF" line. A failed second erase leaves one
    // such line instead of two.
    QCOMPARE(log.count(QStringLiteral("16383: FF")), secondEraseFails ? 1 : 2);
    // "Memory Erased" is shown only when both dumps read back erased.
    QCOMPARE(ed.fx.dialogs.messages(), secondEraseFails ? QStringList{} : QStringList{"Memory Erased"});
}

void TestPedalCommands::requestAndOpenEffect()
{
    CommandsEditor ed;
    // The pedal reports effect 0x12 when asked.
    ed.pedal().app().effectId = 0x12;
    formMain->getEffectFromPedal();
    formMain->btnRequestClick();
    // The request finishes within the call. After it, loading and saving a configuration are
    // enabled.
    QVERIFY(!MainUnit::RequestInProgress);
    QVERIFY(formMain->menuLoadConfiguration->isEnabled());
    QVERIFY(formMain->menuSaveConfiguration->isEnabled());
    // A click while a request runs starts no second one.
    const qsizetype written = ed.writes().size();
    // The busy flag is set by hand to show that a second click writes nothing; it is cleared again
    // afterwards.
    MainUnit::RequestInProgress = true;
    formMain->btnRequestClick();
    QCOMPARE(ed.writes().size(), written);
    MainUnit::RequestInProgress = false;

    formMain->btnOpenEffect->setEnabled(false);
    // Opening the effect enables the button again, even though it was disabled before the call.
    formMain->btnOpenEffectClick();
    QVERIFY(formMain->btnOpenEffect->isEnabled());
}

void TestPedalCommands::developerUpload()
{
    CommandsEditor ed;
    // The developer button stays hidden, so its slot is called directly.
    QVERIFY(formMain->btnUploadFile->isHidden());
    const QString path = ed.fx.documents() + "/prog.hex";
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QString text = program(1216);
    f.write(text.toLatin1());
    f.close();
    // The queued path answers the file dialog that btnUploadFileClick opens.
    ed.fx.dialogs.queuePath(path);

    formMain->btnUploadFileClick();

    // The file's hex is sent as one write, with no 0D01 bypass before it.
    QCOMPARE(ed.writes(), QList<Bytes>{bytesOf(text)});
    const QStringList log = ed.fx.log();
    const qsizetype at = log.indexOf(path);
    QVERIFY(at >= 0);
    // "2432" is the text length, 1216 bytes at two hex characters each, logged before the byte
    // count.
    QCOMPARE(log.mid(at, 6), (QStringList{path, "prog.hex", text, "2432", "num of bytes: 1216", "write to device"}));
    QVERIFY(log.last().startsWith(QStringLiteral("received: Upload complete")));
    // The last line is "received: " (10 characters) followed by 65536 characters.
    QCOMPARE(log.last().size(), 10 + 65536);
    QVERIFY(formMain->Timer1->isActive());
}

// A pipe or a device picked for the developer upload is refused before it is
// opened: the pipe would hold the editor until another program writes to it.
void TestPedalCommands::developerUploadOfNoFile_data()
{
    // Each row names the kind of special file that NotAFile creates; the same kind appears in the
    // message.
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << QStringLiteral("a named pipe");
    QTest::newRow("a character device") << QStringLiteral("a character device");
}

void TestPedalCommands::developerUploadOfNoFile()
{
    QFETCH(QString, kind);
    CommandsEditor ed;
    // The special file is created in the fixture's documents folder and picked through the queued
    // path.
    const NotAFile picked(kind, ed.fx.documents());
    ed.fx.dialogs.queuePath(picked.path());
    formMain->Timer1->start();
    // Error reports are turned off before the click and must still be off afterwards.
    D2XXUnit::ErrorReportEnabled = false;
    // A log snapshot taken before the click must equal the log afterwards: nothing is logged at
    // all.
    const QStringList log = ed.fx.log();
    // A real button click, so the path goes through the same signal the user would trigger.
    formMain->btnUploadFile->click();
    QVERIFY2(!picked.readerWaited(), "the upload waited on the pipe for a writer");
    QCOMPARE(ed.fx.dialogs.messages(),
             QStringList{QStringLiteral("\"%1\" is not a regular file but %2; nothing was read from it.").arg(picked.path(), kind)});
    QVERIFY(ed.writes().isEmpty());
    QCOMPARE(ed.fx.log(), log);
    QVERIFY(formMain->Timer1->isActive());
    QVERIFY(!D2XXUnit::ErrorReportEnabled);
}

void TestPedalCommands::hex2String_data()
{
    QTest::addColumn<QString>("hexText");
    QTest::addColumn<QByteArray>("bytes");
    // Mixed letter case is accepted within one string.
    QTest::newRow("text") << "55706c6F6164" << QByteArray("Upload");
    // Bytes come from pairs of digits, so a trailing odd digit is dropped: "414" gives only "A".
    QTest::newRow("odd length") << "414" << QByteArray("A");
    // The result is half the text's length, 3 bytes here. After the non-hex digit no further pairs
    // are read, leaving the last two bytes at zero.
    QTest::newRow("stops at a non-hex digit") << "41G142" << QByteArray("A\0\0", 3);
    QTest::newRow("empty") << "" << QByteArray();
}

void TestPedalCommands::hex2String()
{
    QFETCH(QString, hexText);
    QFETCH(QByteArray, bytes);
    // The fixture creates formMain, which Hex2String is called on.
    EditorFixture fx;
    QCOMPARE(formMain->Hex2String(hexText), bytes);
}

// QTEST_MAIN supplies main() to run every private slot. The moc include after it is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestPedalCommands)
#include "tst_pedalcommands.moc"
