// What the main window sends to the pedal: the upload, the state request,
// Assign, Store, the MIDI channel, Live and the settings-memory erase.
// Answers are read by the poll (link/), not here.
#include "editor/main.h"

#include "editor/FXParameters.h"
#include "editor/ImpulseResponse.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PollTimer.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QTimer>

#include <utility>

using namespace MainUnit;

namespace {

// Converts a composed message into the output buffer and writes it whole.
void SendHexMessage(const QString& message)
{
    const int count = static_cast<int>(message.size() / 2);
    Rtl::HexToBin(message, D2XXUnit::OutputBuffer, count);
    D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(count));
}

// Why an impulse-response upload cannot go ahead, or empty when it can: the
// stored program is sent only when "Load IR" prepared it for this algorithm;
// an empty one leaves the editor waiting on "Uploading...", another
// algorithm's would put the wrong algorithm on the pedal.
QString IRUploadRefusal()
{
    if (IRAlgorithmHex.isEmpty() || ImpulseResponse::PreparedForEffect.isEmpty())
        return QStringLiteral("No impulse response is loaded for %1.\nUse \"Load IR\" to load one, then upload.")
            .arg(SelectedEffectName);
    if (ImpulseResponse::PreparedForEffect != SelectedEffectName)
        return QStringLiteral("The loaded impulse response was prepared for %1, not for %2.\n"
                              "Use \"Load IR\" to load it for %2, then upload.")
            .arg(ImpulseResponse::PreparedForEffect, SelectedEffectName);
    return {};
}

// A text file's characters: the byte-order mark decides, else UTF-8 when the
// bytes are valid UTF-8, else the 8-bit code page.
QString DecodeTextFile(const QByteArray& bytes)
{
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom, QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(bytes);
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

// The developer upload stops waiting for an answer after this long: the poll
// may take the answer first, and nothing else would end the wait.
constexpr int UploadFileAnswerTimeoutMs = 5000;

} // namespace

bool TformMain::PanelIsThePedals(const QString& command) const
{
    if (EffectMatchesPedal && !EffectOnPedalName.isEmpty()) return true;
    PrintConsole::PrintToConsole(QStringLiteral("Not sent, as the pedal does not hold %1: %2")
                                     .arg(SelectedEffectName.isEmpty() ? QStringLiteral("the panel's effect") : SelectedEffectName,
                                          command));
    return false;
}

bool TformMain::SayNoPedalLinked()
{
    if (!Communication::LinkEnded()) return false;
    Dialogs::ShowMessage(QStringLiteral("No pedal is linked: choose Connection > Scan and Link first."));
    return true;
}

void TformMain::btnUploadClick()
{
    const Conversation::Turn turn(QStringLiteral("Upload Selected Effect"));
    if (!turn) return;
    // An effect clicked after Unlink offers the upload and the question for
    // the pedal's effect; without a bridge they have no one to send to.
    if (SayNoPedalLinked()) return;
    if (CategoryName == QLatin1String("Impulse Response")) {
        const QString refusal = IRUploadRefusal();
        if (!refusal.isEmpty()) {
            Dialogs::ShowMessage(refusal);
            return;
        }
    }

    Timer_USB_read->stop();
    D2XXUnit::PurgeFTReceive();
    const AlgorithmOnPedal noted = NoteAlgorithmOnPedal();
    if (Dialogs::Confirm(QStringLiteral("Upload the selected effect?")) == Dialogs::Answer::No) {
        Timer_USB_read->start();
        return;
    }
    // The poll was stopped while the question was open: what the pedal said
    // meanwhile (the player chose another effect on it) is taken now, before
    // anything is sent.
    Timer_USB_readTimer();
    if (!StillOnPedal(noted, QStringLiteral("nothing was uploaded"))) {
        if (!Communication::LinkEnded()) Timer_USB_read->start();
        return;
    }
    // A request that what came meanwhile scheduled would go out while the
    // pedal takes the program, and its wait could take the upload's answer;
    // the answer schedules it again.
    TimerAutoRequest->stop();
    formFXParameters->bypass(true);
    Platform::Sleep(40);
    D2XXUnit::ErrorReportEnabled = true;
    Timer1->stop();

    int sent = -1;
    try {
        sent = SendSelectedProgram();
    } catch (...) {
        UploadNotSent(true);
        throw;
    }
    if (sent < 0) {
        UploadNotSent(false); // the failed write has been reported; the bypass off would fail the same way
        return;
    }
    // The pedal holds this algorithm once it answers "Upload complete".
    uploadedEffect_ = SelectedEffectName;
    lblStatus->setText(QStringLiteral("Uploading..."));
    // Until the answer comes, or its bound has passed, nothing else starts.
    if (!uploadWaiting_) {
        Platform::BeginBusy();
        uploadWaiting_ = true;
        Conversation::SetUploadAnswerPending(true);
    }
    TimerUploadAnswer->start(UploadAnswerBoundMs(sent));
    Timer1->start();
    Timer_USB_read->start();
}

int TformMain::SendSelectedProgram()
{
    QString program;
    if (CategoryName == QLatin1String("Impulse Response")) {
        program = IRAlgorithmHex;
        PrintConsole::PrintToConsole(QStringLiteral("file content size: ") + QString::number(program.size() / 2));
    } else {
        const QString name = format_resource_name(SelectedEffectName);
        PrintConsole::PrintToConsole(QStringLiteral("resource name: ") + name);
        read_file_from_stream(name);
        program = EffectList.value(0);
    }

    if (BankMode) {
        if (rdbtnBank1->isChecked()) BankPrefix = QStringLiteral("0E");
        else if (rdbtnBank2->isChecked()) BankPrefix = QStringLiteral("0F");
        else if (rdbtnBank3->isChecked()) BankPrefix = QStringLiteral("10");
        program = BankPrefix + program.mid(2);
    }

    PrintConsole::PrintToConsole(program.left(257));
    // The output buffer bounds what one write can carry.
    const int count = static_cast<int>(qMin<qsizetype>(program.size() / 2, sizeof D2XXUnit::OutputBuffer));
    PrintConsole::PrintToConsole(QStringLiteral("size: ") + QString::number(count));
    const int converted = Rtl::HexToBin(program, D2XXUnit::OutputBuffer, count);
    PrintConsole::PrintToConsole(QStringLiteral("num of bytes: ") + QString::number(converted));
    const std::uint32_t written = D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(count));
    PrintConsole::PrintToConsole(QStringLiteral("write to device"));
    return written == static_cast<std::uint32_t>(count) ? count : -1;
}

void TformMain::UploadNotSent(bool endBypass)
{
    // No answer will come to end the upload: the editor is given back as an
    // answer would give it back, and the pedal leaves the bypass it was put in.
    if (endBypass) formFXParameters->bypass(false);
    lblStatus->setText(QStringLiteral("Upload not sent"));
    Timer1->start();
    Timer_USB_read->start();
}

void TformMain::TakeUploadedEffect()
{
    const QString name = std::exchange(uploadedEffect_, QString());
    if (name.isEmpty()) return; // no upload of this editor's waits for an answer
    read_file_from_stream(QStringLiteral("effect_list"));
    for (qsizetype id = 0; id < EffectList.size(); ++id)
        if (DisplayNameOf(EffectList[id]) == name) {
            // As the pedal's own report of it: the record, the panel, its
            // category and the automatic request follow the algorithm.
            RealTimeFunctions::SelectEffectFromPedal(static_cast<std::uint16_t>(id));
            return;
        }
    PrintConsole::PrintToConsole(QStringLiteral("The uploaded effect is not in the catalogue: ") + name);
}

void TformMain::btnRequestClick()
{
    const Conversation::Turn turn(QStringLiteral("Request Settings from Pedal"));
    if (!turn) return;
    // Only one state request at a time: the request's wait lets clicks through.
    if (RequestInProgress) return;
    // The request is sized for the panel's algorithm and fills its controls.
    if (!PanelIsThePedals(QStringLiteral("Request Settings from Pedal"))) return;
    RequestInProgress = true;
    bool answered = false;
    try {
        answered = Communication::RequestPedalState();
    } catch (...) {
        RequestInProgress = false;
        throw;
    }
    RequestInProgress = false;
    // The user asked and looks for an answer; a link that ended meanwhile
    // has been told of by whoever ended it.
    if (!answered && !Communication::LinkEnded())
        Dialogs::ShowMessage(QStringLiteral("The pedal did not answer the request for its settings. Check that "
                                            "it is powered and connected, then try again."));
}

void TformMain::btnOpenEffectClick()
{
    const Conversation::Turn turn(QStringLiteral("Get FX Stored on Pedal"));
    if (!turn) return;
    if (SayNoPedalLinked()) return;
    getEffectFromPedal();
}

void TformMain::btnAssignClick()
{
    using namespace FXParameters;
    const Conversation::Turn turn(QStringLiteral("Assign"));
    if (!turn) return;
    // With no panel there is nothing the user chose: sending would replace
    // every assignment stored on the pedal by none.
    if (!AssignmentBoxesShown()) return;
    // Another algorithm's boxes would replace the pedal's assignments.
    if (!PanelIsThePedals(QStringLiteral("Assign"))) return;
    // The message has room for 16 parameters and 4 readback LEDs.
    const std::uint32_t params = qMin<std::uint32_t>(NumParams, 16);
    const std::uint32_t leds = qMin<std::uint32_t>(NumReadbackLEDs, 4);
    auto code = [](const QPointer<QComboBox>& box, int none) -> std::int32_t {
        const int index = box ? box->currentIndex() : -1;
        return index < 0 || index >= none ? 255 : index;
    };

    QString message = QStringLiteral("04");
    for (std::uint32_t i = 0; i < params; ++i) {
        Assignment[i] = code(AssignmentBoxes[i], 12);
        message += Rtl::IntToHex(static_cast<quint64>(Assignment[i]), 2);
    }
    for (std::uint32_t i = params; i < 16; ++i) message += QStringLiteral("FF");
    for (std::uint32_t l = 0; l < leds; ++l) {
        ReadbackLEDAssignment[l] = code(ReadbackBoxes[l], 4);
        message += Rtl::IntToHex(static_cast<quint64>(ReadbackLEDAssignment[l]), 2);
    }
    for (std::uint32_t l = leds; l < 4; ++l) message += QStringLiteral("FF");
    message += Rtl::IntToHex(BypassAssignment, 2) + Rtl::IntToHex(PresetAssignment, 2);

    PrintConsole::PrintToConsole(message);
    const AlgorithmOnPedal noted = NoteAlgorithmOnPedal();
    if (Dialogs::Confirm(QStringLiteral("Assign parameters?")) == Dialogs::Answer::No) return;
    // The message holds the boxes of the algorithm the question was put for.
    if (!StillOnPedal(noted, QStringLiteral("nothing was sent to the pedal"))) return;
    Rtl::HexToBin(message, D2XXUnit::OutputBuffer, 23);
    D2XXUnit::WriteFTDevice(23);
    Platform::Sleep(100);
}

void TformMain::btnStoreSettingsOnPedalClick()
{
    const Conversation::Turn turn(QStringLiteral("Store Settings On Pedal"));
    if (!turn) return;
    // The message carries the parameter count of the panel's algorithm.
    if (!PanelIsThePedals(QStringLiteral("Store Settings On Pedal"))) return;
    const QString message = QStringLiteral("03") + Rtl::IntToHex(FXParameters::NumParams, 2);
    PrintConsole::PrintToConsole(QStringLiteral("Store settings message (HEX): ") + message);
    Rtl::HexToBin(message, D2XXUnit::OutputBuffer, 2);
    D2XXUnit::PurgeFTTransmit();
    D2XXUnit::WriteFTDevice(2);
    Platform::Sleep(100);
}

void TformMain::CreateMIDIChannelMenu()
{
    for (int i = 0; i <= 16; ++i) {
        auto* item = new QAction(i == 0 ? QStringLiteral("OMNI") : QString::number(i), this);
        item->setObjectName(QStringLiteral("MIDIItems%1").arg(i));
        // The check mark shows the channel the pedal reports, not the last click.
        item->setCheckable(true);
        Guard::Connect(item, &QAction::triggered, this, [this, item](bool checked) {
            item->setChecked(!checked);
            menuMIDIchannelsClickItem(item);
        });
        menuMIDIchannel->addAction(item);
        MIDIItems[static_cast<std::size_t>(i)] = item;
    }
}

void TformMain::menuMIDIchannelsClickItem(QAction* sender)
{
    const QString t = sender->text();
    PrintConsole::AppendDirect(QStringLiteral("Midi channel: ") + t);
    const QString cc = t == QLatin1String("OMNI") ? QStringLiteral("00") : Rtl::IntToHex(static_cast<quint64>(Rtl::StrToInt(t)), 2);
    SendHexMessage(QStringLiteral("07") + cc);
}

void TformMain::swLiveSwitch()
{
    SetLive(swLive->isChecked());
}

void TformMain::SwitchLiveOffQuietly()
{
    // The switch off without its handler: it would send live off, which has
    // either just been sent or has nowhere to go.
    const QSignalBlocker quiet(swLive);
    swLive->setOn(false);
}

void TformMain::SetLive(bool on)
{
    lblLive->setText(on ? QStringLiteral("Live ON") : QStringLiteral("Live OFF"));
    SendHexMessage(on ? QStringLiteral("0A0100") : QStringLiteral("0A0000"));
}

void TformMain::menuEraseSettingsClick()
{
    const Conversation::Turn turn(QStringLiteral("Erase Settings"));
    if (!turn) return;
    if (SayNoPedalLinked()) return;
    const QString question = QStringList{
        QStringLiteral("Are you sure you want to delete all settings?"),
        QStringLiteral("This action will delete the current stored algorithm and any other settings like presets and assignments"),
        QStringLiteral("Erase settings is suggested in the following cases:"),
        QStringLiteral("- the pedal is unresponsive/freezed after updates"),
        QStringLiteral("- unexpected behaviour or bugs which afflicts the pedal functionalities"),
        QStringLiteral("- you want to switch to the Vantrel pedal"),
    }.join(QLatin1Char('\n'));
    // Both memories go, and the stored algorithm, presets and assignments with
    // them: a Return pressed out of habit must not be the Yes.
    const AlgorithmOnPedal noted = NoteAlgorithmOnPedal();
    if (Dialogs::Confirm(question, Dialogs::Answer::No) == Dialogs::Answer::No) return;
    if (!StillOnPedal(noted, QStringLiteral("nothing was erased"))) return;
    // Both dumps wait in the queue until the command is over, and are read
    // together (one "Memory Erased" for both memories).
    const PollHold held(Timer_USB_read);
    // A close or Unlink during a pause ends the command there: nothing more
    // goes to the pedal.
    for (const QString& address : {QStringLiteral("50"), QStringLiteral("51")}) {
        if (Communication::LinkEnded()) return;
        formPrint->EraseEEPROM(address);
        if (Communication::LinkEnded()) return;
        formPrint->ReadEEPROM(address);
    }
}

void TformMain::btnUploadFileClick()
{
    const Conversation::Turn turn(QStringLiteral("Upload File"));
    if (!turn) return;
    const QString path = Dialogs::OpenFile(QString(), QString(), QString());
    if (!path.isEmpty()) {
        // A file that cannot be read ends the command before anything of it
        // is switched or sent.
        if (const QString refused = Platform::RefuseUnlessRegularFile(path); !refused.isEmpty())
            throw Rtl::Exception(refused);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw Rtl::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        const QString text = DecodeTextFile(file.readAll());
        file.close();
        D2XXUnit::ErrorReportEnabled = true;
        Timer1->stop();
        PrintConsole::AppendDirect(path);
        PrintConsole::AppendDirect(QFileInfo(path).fileName());
        PrintConsole::AppendDirect(text);
        PrintConsole::AppendDirect(QString::number(text.size()));
        const int count = static_cast<int>(qMin<qsizetype>(text.size() / 2, sizeof D2XXUnit::OutputBuffer));
        const int converted = Rtl::HexToBin(text, D2XXUnit::OutputBuffer, count);
        PrintConsole::AppendDirect(QStringLiteral("num of bytes: ") + QString::number(converted));
        D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(count));
        PrintConsole::AppendDirect(QStringLiteral("write to device"));
        Timer1->start();
    }

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        Platform::ProcessMessages();
        if (Communication::LinkEnded() || D2XXUnit::GetFTQueueStatus() != 0 || waited.elapsed() > UploadFileAnswerTimeoutMs) {
            Timer1->start();
            return;
        }
        if (D2XXUnit::RxQueueBytes > 0) break;
    }
    for (;;) {
        Platform::ProcessMessages();
        if (Communication::LinkEnded() || D2XXUnit::ReadFTDevice() == 0) break;
        const QByteArray whole(reinterpret_cast<const char*>(D2XXUnit::InputBuffer), sizeof D2XXUnit::InputBuffer);
        PrintConsole::AppendDirect(QStringLiteral("received: ") +
                                   QString::fromLatin1(Hex2String(QString::fromLatin1(whole.toHex().toUpper()))));
    }
}

QByteArray TformMain::Hex2String(const QString& hex)
{
    QByteArray bytes(hex.size() / 2, '\0');
    Rtl::HexToBin(hex, reinterpret_cast<quint8*>(bytes.data()), static_cast<int>(bytes.size()));
    return bytes;
}
