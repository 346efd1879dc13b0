// Choosing an effect: a click in the list, the effect the pedal reports,
// the panel that follows the choice, and the IR loader and description
// that act on it. Uploads and pedal commands live in PedalCommands.cpp.
#include "editor/main.h"

#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/ImpulseResponse.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PollTimer.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "platform/ToggleSwitch.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace MainUnit;

namespace MainUnit {

void PlacePanelBesideMain()
{
    WindowPlacement::PlaceBeside(formFXParameters, formMain);
}

// One row per control and readback LED, plus the bypass and preset rows and
// room below them; measured once the panel has built its rows.
int PanelHeight()
{
    const int rows = int(FXParameters::NumParams + FXParameters::NumReadbackLEDs) + 4;
    return rows * FXRowHeight + FXParameters::PanelTopMargin;
}

QString DisplayNameOf(const QString& catalogueLine)
{
    const qsizetype colon = catalogueLine.indexOf(QLatin1Char(':'));
    return colon < 0 ? catalogueLine : catalogueLine.mid(colon + 1);
}

} // namespace MainUnit

namespace {

// The effect information request, 06 00: its two bytes go straight into the
// output buffer.
void SendEffectInformationRequest()
{
    D2XXUnit::OutputBuffer[0] = 0x06;
    D2XXUnit::OutputBuffer[1] = 0x00;
    D2XXUnit::PurgeFTTransmit();
    D2XXUnit::WriteFTDevice(2);
}

void SizePanel()
{
    formFXParameters->setFixedSize(420, PanelHeight());
}

void ClosePanelIfShown()
{
    if (formFXParameters->isVisible()) formFXParameters->close();
}

// The four fields of the effect information answer, each cut at its CR and
// taken with the two characters after it; missing fields are empty.
std::array<QString, 4> EffectInfoFields(const QString& answer)
{
    QString rest = answer;
    std::array<QString, 4> field;
    for (QString& f : field) {
        const qsizetype cr = rest.indexOf(QLatin1Char('\r'));
        f = cr < 0 ? rest : rest.left(cr);
        rest = rest.mid(f.size() + 2);
    }
    return field;
}

void ShowUpgradeMessages()
{
    Dialogs::ShowMessage(QStringLiteral("A firmware upgrade is required. Upgrade to Firmware ") +
                         QString::number(RequiredFirmwareVersion));
    Dialogs::ShowMessage(QStringLiteral("Go to Firmware Upgrade menu and select Firmware Upgrade Mode"));
}

} // namespace

void TformMain::effetto_cliccato(QListWidgetItem* item)
{
    if (!item) return;
    // The panel and the selection are what a running conversation works on
    // (a state request fills the panel, an answer names the selection), and
    // what an upload's answer settles.
    if (Conversation::Busy()) {
        PrintConsole::PrintToConsole(QStringLiteral("Not chosen while a command talks to the pedal: ") + item->text());
        return;
    }
    if (swLive->isOn() && Linked) {
        SetLive(false);
        SwitchLiveOffQuietly();
    }
    if (BankMode && !(item->flags() & Qt::ItemIsEnabled)) {
        // The panel closes, and with it Store; the upload is withdrawn.
        formFXParameters->close();
        uploadWithdrawn_ = true;
        EnableEditorObjects();
        Dialogs::ShowMessage(QStringLiteral("This effect is not available in Bank Mode"));
        return;
    }
    PrintConsole::PrintToConsole(QStringLiteral("efx index :") + QString::number(lstEffects->row(item)));
    SelectedEffectName = item->text();
    PrintConsole::PrintToConsole(QStringLiteral("selected effect name: ") + SelectedEffectName);
    uploadWithdrawn_ = false;
    // The panel of another algorithm than the pedal holds sends nothing, and
    // Request, Assign and Store, sized for it, are not offered.
    EffectMatchesPedal = SelectedEffectName == EffectOnPedalName;
    ClosePanelIfShown();
    EnableEditorObjects();
    PlacePanelBesideMain();
    formFXParameters->ShowPanel();
    formFXParameters->setWindowTitle(SelectedEffectName);
    SizePanel();
    EnableEditorObjects();
    if (formFXInfo && formFXInfo->isVisible()) formFXInfo->showDescription();
}

bool TformMain::move_up_or_down(QKeyEvent* event)
{
    const int row = lstEffects->currentRow();
    switch (event->key()) {
    case Qt::Key_Up:
        PrintConsole::PrintToConsole(QStringLiteral("arrow up pressed"));
        if (row > 0) lstEffects->setCurrentRow(row - 1);
        break;
    case Qt::Key_Down:
        PrintConsole::PrintToConsole(QStringLiteral("arrow down pressed"));
        if (row < lstEffects->count() - 1) lstEffects->setCurrentRow(row + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keyboard's click: the highlighted effect becomes the selected one.
        if (QListWidgetItem* item = lstEffects->currentItem(); item && !event->isAutoRepeat()) effetto_cliccato(item);
        return true;
    default:
        return false;
    }
    // The highlight moved without choosing the effect; the list's own
    // signal turns the upload off (see buildControls).
    return true;
}

void TformMain::getEffectFromPedal()
{
    Timer_USB_read->stop();
    SendEffectInformationRequest();
    Platform::Sleep(100);
    const QByteArray received = Communication::ReceiveText();
    // Unlinked or gone during the wait: whoever ended the link has told.
    if (Communication::LinkEnded()) return;
    if (received.isEmpty()) {
        PedalSilent();
        return;
    }
    const QString answer = QString::fromUtf8(received);
    if (!parseEffectInfo(answer)) {
        // The pedal holds no algorithm (or needs new firmware first).
        ForgetEffectOnPedal();
        return;
    }
    getEffectNameFromList();
    ClosePanelIfShown();
    PlacePanelBesideMain();
    formFXParameters->setWindowTitle(EffectOnPedalName + QStringLiteral(" v") + QString::number(EffectVersion));
    formFXParameters->ShowPanel();
    SizePanel();
    // Its controls wait for the pedal's settings (the record's settings are
    // pending until the automatic request below reads them).
    EnableEditorObjects();
    if (ListCategoryOfEffectOnPedal()) {
        Timer_USB_read->start();
        doAutomaticRequest();
    }
}

void TformMain::ForgetEffectOnPedal()
{
    EffectOnPedalName.clear();
    effectVersionPending_ = false;
    settingsPending_ = false;
    EffectMatchesPedal = false;
    EnableEditorObjects();
}

void TformMain::PedalSilent()
{
    const QString node = Communication::OpenDeviceNode();
    PrintConsole::PrintToConsole(QStringLiteral("The pedal did not answer the effect question"));
    // Nothing is sent: a pedal that does not answer would not hear live off.
    if (D2XXUnit::CloseFTDevice() == 0) ShowUnlinked();
    Dialogs::ShowMessage(QStringLiteral("The pedal on %1 did not answer. Check that it is powered; if its firmware "
                                        "upgrade did not complete, use Firmware Upgrade > Upgrade Mode before linking.")
                             .arg(node));
}

bool TformMain::ListCategoryOfEffectOnPedal()
{
    for (int k = 0; k < CategoryCount; ++k) {
        lstEffects->clear();
        const QString list = format_resource_name(CategoryNames[k]);
        read_file_from_stream(list);
        if (search_effect_name(k)) {
            read_file_from_stream(list);
            get_effects_name();
            // The search chose the row while the list was still empty.
            for (int row = 0; row < lstEffects->count(); ++row)
                if (lstEffects->item(row)->text() == EffectOnPedalName) {
                    lstEffects->setCurrentRow(row);
                    break;
                }
            return true;
        }
    }
    return false;
}

bool TformMain::parseEffectInfo(const QString& answer)
{
    const std::array<QString, 4> field = EffectInfoFields(answer);
    bool found = true;
    if ((field[0] == QStringLiteral("255") && field[1] == QStringLiteral("255")) ||
        (field[0] == QStringLiteral("0") && field[1] == QStringLiteral("0"))) {
        Dialogs::ShowMessage(QStringLiteral("No effect found on pedal"));
        found = false;
    }
    EffectNumber = std::uint32_t(Rtl::StrToInt(field[1]));
    EffectVersion = std::uint32_t(Rtl::StrToInt(field[2]));
    effectVersionPending_ = false;
    FirmwareVersion = std::uint32_t(Rtl::StrToInt(field[3]));
    PrintConsole::PrintToConsole(QStringLiteral("effect number DEC: ") + QString::number(EffectNumber));
    PrintConsole::PrintToConsole(QStringLiteral("effect number HEX: ") + Rtl::IntToHex(EffectNumber, 8));
    PrintConsole::PrintToConsole(QStringLiteral("effect version: ") + QString::number(EffectVersion));
    PrintConsole::PrintToConsole(QStringLiteral("firmware version: ") + QString::number(FirmwareVersion));
    const QString firmwareText = QStringLiteral("Firmware Version: ") + QString::number(FirmwareVersion);
    lblFirmwareVersion->setText(firmwareText);
    menuFirmwareVersion->setText(firmwareText);
    // 255 never passes; a firmware older than the editor requires does not either.
    if (FirmwareVersion == 255 || FirmwareVersion < RequiredFirmwareVersion) {
        ClosePanelIfShown();
        ShowUpgradeMessages();
        SetFirmwareTooOld(true);
        return false;
    }
    SetFirmwareTooOld(false);
    return found;
}

void TformMain::getEffectNameFromList()
{
    read_file_from_stream(QStringLiteral("effect_list"));
    const QString line = Rtl::ListItem(EffectList, qint64(EffectNumber));
    PrintConsole::PrintToConsole(line);
    EffectOnPedalName = DisplayNameOf(line);
    PrintConsole::PrintToConsole(QStringLiteral("effetto ottenuto dalla lista: ") + EffectOnPedalName);
    SelectedEffectName = EffectOnPedalName;
    EffectMatchesPedal = true;
    // The pedal's settings of it are read next.
    settingsPending_ = true;
    uploadWithdrawn_ = false;
    EnableEditorObjects();
    GiveFocus(btnRequest);
}

void TformMain::RecordEffectOnPedal(std::uint32_t id, const QString& name)
{
    EffectNumber = id;
    EffectOnPedalName = name;
    effectVersionPending_ = true;
    settingsPending_ = true;
    uploadWithdrawn_ = false;
    EnableEditorObjects();
}

bool TformMain::LearnEffectVersion()
{
    if (!effectVersionPending_) return true;
    if (Communication::LinkEnded()) return false;
    const bool polling = Timer_USB_read->isActive();
    Timer_USB_read->stop();
    SendEffectInformationRequest();
    Platform::Sleep(100);
    const Communication::EffectInformation got = Communication::ReceiveEffectInformation(Communication::ReceiveTimeoutMs);
    if (Communication::LinkEnded()) return false;
    if (polling) Timer_USB_read->start();
    // What the pedal reported while its answer was awaited came before the
    // answer, and is taken first, as the poll would have taken it.
    for (const QByteArray& report : got.before) RealTimeFunctions::HandleArrival(report);
    const std::array<QString, 4> field = EffectInfoFields(QString::fromUtf8(got.answer));
    bool idRead = false, versionRead = false;
    const std::uint32_t id = field[1].toUInt(&idRead);
    const std::uint32_t version = field[2].toUInt(&versionRead);
    if ((field[0] == QLatin1String("255") && field[1] == QLatin1String("255")) ||
        (field[0] == QLatin1String("0") && field[1] == QLatin1String("0"))) {
        // The pedal holds no algorithm any more.
        PrintConsole::PrintToConsole(QStringLiteral("No effect found on pedal"));
        ForgetEffectOnPedal();
    } else if (!idRead || !versionRead) {
        PrintConsole::PrintToConsole(QStringLiteral("The pedal did not tell the version of ") + EffectOnPedalName);
    } else {
        // An answer that names another algorithm than the one recorded says
        // that the pedal holds that one now: it is taken as its report.
        if (id != EffectNumber) RealTimeFunctions::SelectEffectFromPedal(static_cast<std::uint16_t>(id));
        EffectVersion = version;
        effectVersionPending_ = false;
        PrintConsole::PrintToConsole(QStringLiteral("effect version: ") + QString::number(EffectVersion));
        if (formFXParameters->isVisible() && SelectedEffectName == EffectOnPedalName)
            formFXParameters->setWindowTitle(EffectOnPedalName + QStringLiteral(" v") + QString::number(EffectVersion));
    }
    if (!got.after.isEmpty()) RealTimeFunctions::HandleArrival(got.after);
    return !effectVersionPending_;
}

TformMain::AlgorithmOnPedal TformMain::NoteAlgorithmOnPedal() const
{
    return {EffectOnPedalName, SelectedEffectName, !Communication::LinkEnded()};
}

bool TformMain::StillOnPedal(const AlgorithmOnPedal& noted, const QString& outcome)
{
    if (noted.linked && Communication::LinkEnded()) return false;
    if (EffectOnPedalName == noted.name && SelectedEffectName == noted.selected) return true;
    const QString text = EffectOnPedalName.isEmpty()
                             ? QStringLiteral("The effect on the pedal changed before you answered, so %1.").arg(outcome)
                             : QStringLiteral("The effect on the pedal changed to %1 before you answered, so %2.")
                                   .arg(EffectOnPedalName, outcome);
    PrintConsole::PrintToConsole(text);
    Dialogs::ShowMessage(text);
    return false;
}

bool TformMain::search_effect_name(std::int32_t categoryRow)
{
    for (qsizetype i = 0; i < EffectList.size(); ++i) {
        if (EffectList[i] != EffectOnPedalName) continue;
        lstCategory->setCurrentRow(categoryRow);
        lstEffects->setCurrentRow(int(i));
        return true;
    }
    return false;
}

void TformMain::menuLoadIRClick()
{
    // The program is prepared for the selected algorithm, which a running
    // conversation may change under the loader's dialog.
    const Conversation::Turn turn(QStringLiteral("Load IR"));
    if (!turn) return;
    // "Load IR" can be left enabled with no impulse-response algorithm
    // selected; the loader has no sample count for any other name.
    if (!ImpulseResponse::IsIRAlgorithm(MainUnit::SelectedEffectName)) {
        Dialogs::ShowMessage(ImpulseResponse::NotAnIRAlgorithmMessage());
        return;
    }
    ImpulseResponse::LoadImpulseResponse();
}
void TformMain::btnGetFXInfoClick()
{
    formFXInfo->showDescription();
}
