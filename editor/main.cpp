#include "editor/main.h"

#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/ImpulseResponse.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/PollTimer.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "maintenance/FirmwareUpgrade.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Dialogs.h"
#include "platform/EditorApplication.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"
#include "platform/StyleManager.h"
#include "platform/ToggleSwitch.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <cerrno>
#include <cstring>

TformMain* formMain = nullptr;

using namespace MainUnit;

namespace MainUnit {

QString SelectedEffectName;
QString EffectOnPedalName;
std::uint32_t EffectNumber = 0;
std::uint32_t EffectVersion = 0;
std::uint32_t FirmwareVersion = 0;
std::uint32_t RequiredFirmwareVersion = 0;
QString CategoryName;
QStringList EffectList;
QString IRAlgorithmHex;
bool BankMode = false;
bool FirmwareUpgradeMode = false;
bool EffectMatchesPedal = false;
bool Linked = false;
bool RequestInProgress = false;
bool ShowUpdateMessage = true;
QString currentAppVersion;
QString newAppVersion;

const std::array<QString, CategoryCount> CategoryNames = {
    QStringLiteral("Gain"), QStringLiteral("Modulation"), QStringLiteral("Synthesis"),
    QStringLiteral("Filter"), QStringLiteral("Dynamic"), QStringLiteral("Impulse Response"),
    QStringLiteral("Other")};
std::array<QListWidgetItem*, CategoryCount> CategoryItems{};
QStringList SizeList;
std::array<QAction*, 17> MIDIItems{};
QString BankPrefix;
std::array<QAction*, 8> LookItems{};

void StartIfStopped(QTimer* timer)
{
    if (!timer->isActive()) timer->start();
}

QString SwapHexBytes(const QString& text)
{
    // Characters 7-8, 5-6, 3-4, 1-2; a pair past the end adds nothing.
    return text.mid(6, 2) + text.mid(4, 2) + text.mid(2, 2) + text.mid(0, 2);
}

void ResetUnitState()
{
    SelectedEffectName.clear();
    EffectOnPedalName.clear();
    EffectNumber = EffectVersion = FirmwareVersion = RequiredFirmwareVersion = 0;
    CategoryName.clear();
    EffectList.clear();
    IRAlgorithmHex.clear();
    BankMode = FirmwareUpgradeMode = EffectMatchesPedal = Linked = RequestInProgress = false;
    ShowUpdateMessage = true;
    currentAppVersion.clear();
    newAppVersion.clear();
    CategoryItems.fill(nullptr);
    SizeList.clear();
    MIDIItems.fill(nullptr);
    BankPrefix.clear();
    LookItems.fill(nullptr);
}

} // namespace MainUnit

// ---------------------------------------------------------------- program entry

void ResetAllUnits()
{
    MainUnit::ResetUnitState();
    PrintConsole::ResetUnitState();
    D2XXUnit::ResetUnitState();
    Communication::ResetUnitState();
    RealTimeFunctions::ResetUnitState();
    FXParameters::ResetUnitState();
    ImpulseResponse::ResetUnitState();
    FirmwareUpgrade::ResetUnitState();
    NewVersionMsg::ResetUnitState();
    MakerServer::ResetUnitState();
}

void CreateForms()
{
    // The main window first: its start-up runs while the other six do not exist.
    formMain = new TformMain;
    formFirmwareUpgrade = new TformFirmwareUpgrade;
    formPrint = new TformPrint;
    formFXParameters = new TformFXParameters;
    formFXInfo = new tformFXInfo;
    formImpulseResponse = new TformImpulseResponse;
    formNewVersionMsg = new TformNewVersionMsg;
}

void DestroyForms()
{
    delete formNewVersionMsg;
    formNewVersionMsg = nullptr;
    delete formImpulseResponse;
    formImpulseResponse = nullptr;
    delete formFXInfo;
    formFXInfo = nullptr;
    delete formFXParameters;
    formFXParameters = nullptr;
    delete formPrint;
    formPrint = nullptr;
    delete formFirmwareUpgrade;
    formFirmwareUpgrade = nullptr;
    delete formMain;
    formMain = nullptr;
}

int RunEditor(int argc, char* argv[])
{
    EditorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelvo Editor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zelvo Editor"));
    QApplication::setApplicationVersion(QStringLiteral(ZELVO_VERSION));
    CreateForms();
    formMain->show();
    // The event loop ends when the main window closes, even while a secondary
    // window is still open.
    QObject::connect(formMain, &QObject::destroyed, &app, &QCoreApplication::quit);
    formMain->setAttribute(Qt::WA_QuitOnClose, true);
    for (QWidget* w : {static_cast<QWidget*>(formFirmwareUpgrade), static_cast<QWidget*>(formPrint),
                       static_cast<QWidget*>(formFXParameters), static_cast<QWidget*>(formFXInfo),
                       static_cast<QWidget*>(formImpulseResponse), static_cast<QWidget*>(formNewVersionMsg)})
        w->setAttribute(Qt::WA_QuitOnClose, false);
    const int rc = app.exec();
    DestroyForms();
    return rc;
}

// ---------------------------------------------------------------- the window

namespace {

QFont arial(double size, bool bold = false)
{
    return Platform::DesignFont(QStringLiteral("Arial"), size, bold);
}

QAction* addItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

QMenu* addSubmenu(QWidget* parentMenu, const char* name, const QString& caption)
{
    QMenu* m = new QMenu(caption, parentMenu);
    m->setObjectName(QLatin1String(name));
    m->menuAction()->setObjectName(QLatin1String(name));
    if (auto* bar = qobject_cast<QMenuBar*>(parentMenu)) bar->addMenu(m);
    else static_cast<QMenu*>(parentMenu)->addMenu(m);
    return m;
}

template <typename W>
W* place(W* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}

} // namespace

TformMain::TformMain(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QStringLiteral("Zelvo Editor"));
    setFixedSize(400, 392);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    move(37, 31);
    setMouseTracking(true);

    buildMenus();
    buildControls();
    buildTimers();
    NetHTTPClient1 = new QNetworkAccessManager(this);

    // The global reference names the window before its start-up runs, as the
    // device listing of start-up writes into the window through it.
    formMain = this;
    Guard::Run([this] { FormCreate(); });
}

TformMain::~TformMain() = default;

void TformMain::buildMenus()
{
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    MenuBar1->setNativeMenuBar(false);
    MenuBar1->setGeometry(0, 0, 400, 24);

    menuFile = addSubmenu(MenuBar1, "menuFile", QStringLiteral("File"));
    menuLoadConfiguration = addItem(menuFile, "menuLoadConfiguration", QStringLiteral("Load Configuration"));
    menuSaveConfiguration = addItem(menuFile, "menuSaveConfiguration", QStringLiteral("Save Configuration"));
    menuLoadIR = addItem(menuFile, "menuLoadIR", QStringLiteral("Load IR"));
    menuLoadConfiguration->setEnabled(false);
    menuSaveConfiguration->setEnabled(false);
    menuLoadIR->setEnabled(false);

    menuConnection = addSubmenu(MenuBar1, "menuConnection", QStringLiteral("Connection"));
    menuScan = addItem(menuConnection, "menuScan", QStringLiteral("Scan and Link"));
    menuConnect = addItem(menuConnection, "menuConnect", QStringLiteral("Link"));
    menuDisconnect = addItem(menuConnection, "menuDisconnect", QStringLiteral("Unlink"));
    menuConnect->setVisible(false);
    menuDisconnect->setEnabled(false);

    menuSettings = addSubmenu(MenuBar1, "menuSettings", QStringLiteral("Settings"));
    menuLiveEnable = addItem(menuSettings, "menuLiveEnable", QStringLiteral("Alive Parameters!"));
    menuLiveEnable->setCheckable(true);
    menuLiveEnable->setVisible(false);
    menuLook = addSubmenu(menuSettings, "menuLook", QStringLiteral("Look"));
    menuMIDI = addSubmenu(menuSettings, "menuMIDI", QStringLiteral("MIDI"));
    menuMIDI->menuAction()->setEnabled(false);
    menuMIDIchannel = addSubmenu(menuMIDI, "menuMIDIchannel", QStringLiteral("Channel"));
    menuMode = addSubmenu(menuSettings, "menuMode", QStringLiteral("Mode"));
    menuMode->menuAction()->setEnabled(false);
    menuModePreset = addItem(menuMode, "menuModePreset", QStringLiteral("Preset Mode"));
    menuModeBank = addItem(menuMode, "menuModeBank", QStringLiteral("FX Bank Mode"));
    // The mode items show which mode is on; the handlers set the marks.
    menuModePreset->setCheckable(true);
    menuModeBank->setCheckable(true);

    menuFirmwareUpgrade = addSubmenu(MenuBar1, "menuFirmwareUpgrade", QStringLiteral("Firmware Upgrade"));
    menuFirmwareUpgradeMode = addItem(menuFirmwareUpgrade, "menuFirmwareUpgradeMode", QStringLiteral("Upgrade Mode"));
    menuFirmwareUpgradeMode->setCheckable(true);
    menuStartFirmwareUpgrade = addItem(menuFirmwareUpgrade, "menuStartFirmwareUpgrade", QStringLiteral("Start Firmware Upgrade"));
    menuStartFirmwareUpgrade->setEnabled(false);
    menuStartFirmwareUpgrade->setVisible(false);
    menuEraseSettings = addItem(menuFirmwareUpgrade, "menuEraseSettings", QStringLiteral("Erase Settings"));

    menuInfo = addSubmenu(MenuBar1, "menuInfo", QStringLiteral("Info"));
    menuQuickStart = addItem(menuInfo, "menuQuickStart", QStringLiteral("Quick Start"));
    menuQuickStart->setVisible(false);
    menuSupport = addItem(menuInfo, "menuSupport", QStringLiteral("Support"));
    menuAppVersion = addItem(menuInfo, "menuAppVersion", QStringLiteral("Editor Version: "));
    menuAppVersion->setEnabled(false);
    menuFirmwareVersion = addItem(menuInfo, "menuFirmwareVersion", QStringLiteral("Firmware Version:"));
    menuFirmwareVersion->setEnabled(false);
    menuNewAppVersion = addItem(menuInfo, "menuNewAppVersion", QStringLiteral("New version available:"));
    menuNewAppVersion->setEnabled(false);
    menuSerialNumber = addItem(menuInfo, "menuSerialNumber", QStringLiteral("Device Serial: "));
    menuUpdateNow = addItem(menuInfo, "menuUpdateNow", QStringLiteral("Update Now"));
    menuShowUpdateMsg = addItem(menuInfo, "menuShowUpdateMsg", QStringLiteral("Show Update Message"));
    menuShowUpdateMsg->setCheckable(true);

    Guard::Connect(menuLoadConfiguration, &QAction::triggered, this, [this] { menuLoadConfigurationClick(); });
    Guard::Connect(menuSaveConfiguration, &QAction::triggered, this, [this] { menuSaveConfigurationClick(); });
    Guard::Connect(menuLoadIR, &QAction::triggered, this, [this] { menuLoadIRClick(); });
    Guard::Connect(menuScan, &QAction::triggered, this, [this] { menuScanClick(); });
    Guard::Connect(menuConnect, &QAction::triggered, this, [this] { menuConnectClick(); });
    Guard::Connect(menuDisconnect, &QAction::triggered, this, [this] { menuDisconnectClick(); });
    Guard::Connect(menuModePreset, &QAction::triggered, this, [this] { menuModePresetClick(); });
    Guard::Connect(menuModeBank, &QAction::triggered, this, [this] { menuModeBankClick(); });
    // The handler sets and clears the mark itself: undo the action's own toggle.
    Guard::Connect(menuFirmwareUpgradeMode, &QAction::triggered, this, [this] {
        menuFirmwareUpgradeMode->setChecked(!menuFirmwareUpgradeMode->isChecked());
        menuFirmwareUpgradeModeClick();
    });
    Guard::Connect(menuStartFirmwareUpgrade, &QAction::triggered, this, [this] { menuStartFirmwareUpgradeClick(); });
    Guard::Connect(menuEraseSettings, &QAction::triggered, this, [this] { menuEraseSettingsClick(); });
    Guard::Connect(menuSupport, &QAction::triggered, this, [this] { menuSupportClick(); });
    Guard::Connect(menuShowUpdateMsg, &QAction::triggered, this, [this] { menuShowUpdateMsgClick(); });
}

void TformMain::buildControls()
{
    // Our fonts are wider than the design's: the label reaches to the category
    // list and down to the upload button, so that a bridge's description with
    // " linked" after it is shown whole, on a second line if need be.
    lblDeviceName = place(new QLabel(QStringLiteral("Device Name: "), this), "lblDeviceName", 9, 39, 182, 31);
    lblDeviceName->setFont(arial(12, true));
    lblDeviceName->setWordWrap(true);
    lblDeviceName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblFirmwareVersion = place(new QLabel(QStringLiteral("Firmware Version: "), this), "lblFirmwareVersion", 9, 44, 174, 20);
    lblFirmwareVersion->setFont(arial(11));
    lblFirmwareVersion->hide();

    btnOpenEffect = place(new QPushButton(QStringLiteral("Get FX Stored on Pedal"), this), "btnOpenEffect", 8, 132, 168, 25);
    btnRequest = place(new QPushButton(QStringLiteral("Request Settings from Pedal"), this), "btnRequest", 8, 165, 169, 25);
    btnAssign = place(new QPushButton(QStringLiteral("Assign"), this), "btnAssign", 9, 198, 168, 25);
    btnStoreSettingsOnPedal = place(new QPushButton(QStringLiteral("Store Settings On Pedal"), this), "btnStoreSettingsOnPedal", 9, 231, 169, 25);
    for (QPushButton* b : {btnOpenEffect, btnRequest, btnAssign, btnStoreSettingsOnPedal}) b->setFont(arial(11));

    // The bank label holds its three radio buttons, which follow its enabled state.
    lblBankNum = place(new QLabel(QStringLiteral("FX Bank"), this), "lblBankNum", 9, 264, 110, 82);
    lblBankNum->setFont(arial(11));
    lblBankNum->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rdbtnBank1 = place(new QRadioButton(QStringLiteral("Bank I"), lblBankNum), "rdbtnBank1", 0, 16, 100, 19);
    rdbtnBank2 = place(new QRadioButton(QStringLiteral("Bank II"), lblBankNum), "rdbtnBank2", 0, 38, 100, 19);
    rdbtnBank3 = place(new QRadioButton(QStringLiteral("Bank III"), lblBankNum), "rdbtnBank3", 0, 60, 100, 19);
    for (QRadioButton* r : {rdbtnBank1, rdbtnBank2, rdbtnBank3}) r->setFont(arial(11));

    lblLive = place(new QLabel(QStringLiteral("Live OFF"), this), "lblLive", 128, 269, 70, 40);
    lblLive->setFont(arial(11));
    lblLive->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblLive->setEnabled(false);
    swLive = place(new ToggleSwitch(lblLive), "swLive", 1, 16, 48, 22);

    chkFirmwareUpgradeMode = place(new QCheckBox(QStringLiteral("Firmware Upgrade Mode"), this), "chkFirmwareUpgradeMode", 9, 341, 174, 19);
    chkFirmwareUpgradeMode->hide();

    btnGetFXInfo = place(new QPushButton(QStringLiteral("?"), this), "btnGetFXInfo", 158, 361, 25, 23);
    btnGetFXInfo->setCursor(Qt::WhatsThisCursor);
    btnGetFXInfo->setEnabled(false);

    btnUploadFile = place(new QPushButton(QStringLiteral("Upload File"), this), "btnUploadFile", 73, 370, 46, 22);

    // The category list with the upload button and status label that the
    // design draws to its left as its children (see lstCategoryFrame).
    lstCategoryFrame = place(new QWidget(this), "lstCategoryFrame", 7, 28, 384, 137);
    lstCategory = place(new QListWidget(lstCategoryFrame), "lstCategory", 184, 0, 200, 137);
    lstCategory->setFocusPolicy(Qt::NoFocus);
    btnUpload = place(new QPushButton(QStringLiteral("Upload Selected Effect"), lstCategoryFrame), "btnUpload", 0, 42, 168, 36);
    btnUpload->setFont(arial(11));
    lblStatus = place(new QLabel(QStringLiteral("Status: "), lstCategoryFrame), "lblStatus", 0, 77, 174, 17);
    lblStatus->setFont(arial(11));
    lblStatus->setEnabled(false); // with the upload button, disabled until an effect is chosen
    btnUpload->installEventFilter(this);
    // Only the list, the button and the label take clicks; the rest of the
    // frame lets them through to the controls below it.
    lstCategoryFrame->setMask(QRegion(lstCategory->geometry()) + QRegion(btnUpload->geometry()) +
                              QRegion(lblStatus->geometry()));

    lstEffects = place(new QListWidget(this), "lstEffects", 191, 173, 200, 211);
    lstEffects->setFocusPolicy(Qt::StrongFocus);
    lstEffects->installEventFilter(this);

    Guard::Connect(btnOpenEffect, &QPushButton::clicked, this, [this] { btnOpenEffectClick(); });
    Guard::Connect(btnRequest, &QPushButton::clicked, this, [this] { btnRequestClick(); });
    Guard::Connect(btnAssign, &QPushButton::clicked, this, [this] { btnAssignClick(); });
    Guard::Connect(btnStoreSettingsOnPedal, &QPushButton::clicked, this, [this] { btnStoreSettingsOnPedalClick(); });
    Guard::Connect(swLive, &ToggleSwitch::switched, this, [this] { swLiveSwitch(); });
    Guard::Connect(chkFirmwareUpgradeMode, &QCheckBox::stateChanged, this, [this] { chkFirmwareUpgradeModeChange(); });
    Guard::Connect(btnGetFXInfo, &QPushButton::clicked, this, [this] { btnGetFXInfoClick(); });
    Guard::Connect(btnUploadFile, &QPushButton::clicked, this, [this] { btnUploadFileClick(); });
    Guard::Connect(btnUpload, &QPushButton::clicked, this, [this] { btnUploadClick(); });
    // A click on a row of the effects list, made with the mouse.
    Guard::Connect(lstEffects, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { effetto_cliccato(item); });
    // Category rows carry their own handlers (see create_categories).
    Guard::Connect(lstCategory, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        switch (lstCategory->row(item)) {
        case 0: lstGainClick(); break;
        case 1: lstModulationClick(); break;
        case 2: lstSynthesisClick(); break;
        case 3: lstFilterClick(); break;
        case 4: lstDynamicClick(); break;
        case 5: lstIRClick(); break;
        case 6: lstOtherClick(); break;
        default: break;
        }
    });
}

void TformMain::buildTimers()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer_USB_read = new PollTimer(this);
    Timer_USB_read->setObjectName(QStringLiteral("Timer_USB_read"));
    TimerAutoRequest = new QTimer(this);
    TimerAutoRequest->setObjectName(QStringLiteral("TimerAutoRequest"));
    TimerAutoRequest->setInterval(2000);
    TimerCheckWebVersion = new QTimer(this);
    TimerCheckWebVersion->setObjectName(QStringLiteral("TimerCheckWebVersion"));
    TimerCheckWebVersion->setInterval(1000);

    Guard::Connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Guard::Connect(Timer_USB_read, &PollTimer::timeout, this, [this] { Timer_USB_readTimer(); });
    Guard::Connect(D2XXUnit::Events(), &D2XXUnit::BridgeEvents::gone, this, [this] { PedalGone(); });
    Guard::Connect(TimerAutoRequest, &QTimer::timeout, this, [this] { TimerAutoRequestTimer(); });
    Guard::Connect(TimerCheckWebVersion, &QTimer::timeout, this, [this] { checkmostrecentversiononwebsite(); });
}

// ---------------------------------------------------------------- start-up and window events

void TformMain::FormCreate()
{
    D2XXUnit::ErrorReportEnabled = false;
    Timer1->start();
    Communication::ListDevicesAtStartup();
    Communication::SetSerialParams(Communication::NormalLineSettings);
    FirmwareUpgradeMode = false;
    EffectMatchesPedal = false;
    btnRequest->setEnabled(false);
    btnAssign->setEnabled(false);
    btnStoreSettingsOnPedal->setEnabled(false);
    btnUploadFile->hide();
    btnUpload->setEnabled(false);
    btnOpenEffect->setEnabled(false);
    create_categories();
    NetHTTPRequest1.Method = QStringLiteral("GET");
    NetHTTPRequest1.URL = MakerServer::VersionUrl(); // invalid while no server is set
    TimerCheckWebVersion->start();
    currentAppVersion = GetAppVersion();
    menuAppVersion->setText(menuAppVersion->text() + QLatin1Char(' ') + currentAppVersion);
    CreateSettingsFolder(QStringLiteral("TEVRA"));
    CreateSettingsSubfolder(QStringLiteral("TEVRA"), QStringLiteral("Zelvo"));
    LoadStartupSettings();
    menuShowUpdateMsg->setChecked(ShowUpdateMessage);
    CreateLookMenu();
    LoadStyle();
    CreateMIDIChannelMenu();
    lstEffects->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lstEffects->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RequiredFirmwareVersion = static_cast<std::uint32_t>(FirmwareUpgrade::FirmwareVersions.back());
}

void TformMain::keyPressEvent(QKeyEvent* event)
{
    Guard::Run([&] { FormKeyDown(event); });
    if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

void TformMain::FormKeyDown(QKeyEvent* event)
{
    // Control and Shift must both be held; other modifiers are not looked at.
    const Qt::KeyboardModifiers m = event->modifiers();
    if (event->key() == Qt::Key_P && (m & Qt::ControlModifier) && (m & Qt::ShiftModifier)) {
        formPrint->show();
        formPrint->raise();
        event->accept();
        return;
    }
    event->ignore();
}

void TformMain::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    Guard::Run([this] { FormMouseMove(); });
}

void TformMain::FormMouseMove()
{
    activateWindow();
}

void TformMain::closeEvent(QCloseEvent* event)
{
    Guard::Run([this] { FormClose(); });
    event->accept();
}

void TformMain::FormClose()
{
    SetLive(false);
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    // The status label is the upload button's label: it greys out with it.
    if (watched == btnUpload && event->type() == QEvent::EnabledChange)
        lblStatus->setEnabled(btnUpload->isEnabledTo(lstCategoryFrame));
    if (watched == lstEffects && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool handled = false;
        Guard::Run([&] {
            move_up_or_down(key);
            handled = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        });
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void TformMain::EnableEditorObjects(bool enable)
{
    // There is nothing to upload while no effect is selected.
    btnUpload->setEnabled(enable && !SelectedEffectName.isEmpty());
    btnStoreSettingsOnPedal->setEnabled(enable);
    btnAssign->setEnabled(enable);
    btnRequest->setEnabled(enable);
    menuLoadConfiguration->setEnabled(enable);
    menuSaveConfiguration->setEnabled(enable);
    // "Load IR" is offered only while one of the impulse-response algorithms
    // is selected: the loader has nothing to splice into any other.
    menuLoadIR->setEnabled(enable && ImpulseResponse::IsIRAlgorithm(SelectedEffectName));
    lstEffects->setEnabled(enable);
    menuMIDI->menuAction()->setEnabled(enable);
    btnOpenEffect->setEnabled(enable);
    swLive->setEnabled(enable);
    lblBankNum->setEnabled(enable);
    // The list carries the upload button and the status label with it.
    lstCategoryFrame->setEnabled(enable);
    menuMode->menuAction()->setEnabled(enable);
    FXParameters::EnableFXComponents(enable);
}

// ---------------------------------------------------------------- link

void TformMain::menuScanClick() { Communication::ScanDevices(); }
void TformMain::menuConnectClick() { Link(); }
void TformMain::Link()
{
    if (!Communication::ConnectDevice()) return;
    if (FirmwareUpgradeMode) {
        // ConnectDevice has started the bootloader conversation.
        menuFirmwareUpgradeMode->setEnabled(true);
        return;
    }
    Linked = true;
    menuFirmwareUpgradeMode->setEnabled(true);
    btnOpenEffect->setEnabled(true);
    getEffectFromPedal();
    menuMIDI->menuAction()->setEnabled(true);
    menuMode->menuAction()->setEnabled(true);
    // Read afresh: the wait inside getEffectFromPedal lets "Upgrade Mode" run.
    PrintConsole::PrintToConsole(QStringLiteral("firmware upgrade mode: ") +
                                 (FirmwareUpgradeMode ? QStringLiteral("True") : QStringLiteral("False")));
    if (FirmwareUpgradeMode)
        Timer_USB_read->stop();
    else
        Timer_USB_read->start();
}

void TformMain::menuDisconnectClick()
{
    SetLive(false);
    SwitchLiveOffQuietly();
    // A bridge that would not close is still linked: the window stays as it is.
    if (D2XXUnit::CloseFTDevice() != 0) return;
    ShowUnlinked();
}

void TformMain::EndUploadWait()
{
    if (!uploadWaiting_) return;
    uploadWaiting_ = false;
    Platform::EndBusy();
}

void TformMain::ShowUnlinked()
{
    EndUploadWait();
    lblDeviceName->setText(lblDeviceName->text().remove(QStringLiteral(" linked")));
    Linked = false;
    menuScan->setEnabled(true);
    menuConnect->setEnabled(true);
    menuDisconnect->setEnabled(false);
    btnUpload->setEnabled(false);
    btnOpenEffect->setEnabled(false);
    btnRequest->setEnabled(false);
    btnAssign->setEnabled(false);
    menuMIDI->menuAction()->setEnabled(false);
    menuMode->menuAction()->setEnabled(false);
    btnStoreSettingsOnPedal->setEnabled(false);
    lblLive->setEnabled(false);
    Timer_USB_read->stop();
    if (formFXParameters->isVisible()) formFXParameters->EnableDisableControls(false);
}

void TformMain::PedalGone(bool tell)
{
    if (!D2XXUnit::DeviceOpen) return;
    // A firmware conversation in progress fails on its next call and tells
    // the user itself, in its own terms.
    if (FirmwareUpgrade::ConversationBusy) return;
    PrintConsole::PrintToConsole(QStringLiteral("The pedal was disconnected"));
    // Nothing is sent: the live-off message of Unlink has nowhere to go.
    D2XXUnit::CloseFTDevice();
    SwitchLiveOffQuietly();
    lblLive->setText(QStringLiteral("Live OFF"));
    TimerAutoRequest->stop();
    Timer1->stop();
    // An upload that was waiting for its answer will not get one.
    if (lblStatus->text() == QLatin1String("Uploading...")) {
        lblStatus->setText(QStringLiteral("Upload Status Unknown"));
        EnableEditorObjects(true);
    }
    ShowUnlinked();
    if (tell)
        Dialogs::ShowMessage(QStringLiteral("The pedal was disconnected. Connect it again and choose Scan and Link."));
}

void TformMain::menuSupportClick() {}

// ---------------------------------------------------------------- timers

void TformMain::Timer1Timer() {}

void TformMain::Timer_USB_readTimer()
{
    RealTimeFunctions::ProcessPedalMessages();
}

void TformMain::TimerAutoRequestTimer()
{
    // Stopped before the request: the request's wait lets timer events through,
    // and a second request must not start inside the first.
    TimerAutoRequest->stop();
    doAutomaticRequest();
}

void TformMain::doAutomaticRequest()
{
    if (RequestInProgress) return;
    RequestInProgress = true;
    bool answered = false;
    Guard::Run([&answered] { answered = Communication::RequestPedalState(); });
    RequestInProgress = false;
    if (!answered) return;
    menuLoadConfiguration->setEnabled(true);
    menuSaveConfiguration->setEnabled(true);
}

// ---------------------------------------------------------------- catalogue and categories

namespace {

// The seven category handlers share their steps; only the resource, the
// caption and what follows differ.
void ListCategory(TformMain* form, const QString& resource, int row)
{
    form->lstEffects->clear();
    form->read_file_from_stream(resource);
    form->get_effects_name();
    MainUnit::CategoryName = MainUnit::CategoryNames[row];
}

// Lines end at CR LF, LF or CR; a line end after the last line adds no row.
void AppendLines(const QByteArray& data, QStringList& lines)
{
    QString text = QString::fromUtf8(data);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines << text.mid(start, i - start);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
}

void LoadLines(const QString& resourceName, QStringList& target)
{
    // A missing resource is the caller's failure and leaves the list as it was.
    const QByteArray data = Resources::Load(resourceName);
    QStringList lines;
    try {
        AppendLines(data, lines);
    } catch (const std::exception& e) {
        Dialogs::ShowMessage("Error loading resource: " + QString::fromUtf8(e.what()));
    }
    target = lines;
}

} // namespace

void TformMain::create_categories()
{
    for (int i = 0; i < CategoryCount; ++i) {
        auto* row = new QListWidgetItem(CategoryNames[i]);
        CategoryItems[i] = row;
        lstCategory->addItem(row);
    }
}

void TformMain::lstGainClick()
{
    ListCategory(this, "gain", 0);
    btnOpenEffect->setEnabled(true);
}

void TformMain::lstModulationClick()
{
    ListCategory(this, "modulation", 1);
    btnOpenEffect->setEnabled(true);
}

void TformMain::lstSynthesisClick()
{
    ListCategory(this, "synthesis", 2);
    btnOpenEffect->setEnabled(true);
}

void TformMain::lstFilterClick()
{
    ListCategory(this, "filter", 3);
    btnOpenEffect->setEnabled(true);
}

void TformMain::lstDynamicClick()
{
    ListCategory(this, "dynamic", 4);
    btnOpenEffect->setEnabled(true);
}

void TformMain::lstIRClick()
{
    ListCategory(this, "impulse_response", 5);
    Dialogs::ShowMessage(QStringList{"How to load an impulse response:",
                                     "1) Select an IR load algorithm in Impulse Response category",
                                     "2) Go to File and click Load IR, choose the desired WAV file",
                                     "3) Click UPLOAD SELECTED EFFECT button",
                                     "Works best with 48kHz sampling rate at a bitrate of 24 or 32 bit"}
                             .join("\r\n"));
}

void TformMain::lstOtherClick()
{
    ListCategory(this, "other", 6);
    btnOpenEffect->setEnabled(true);
}

void TformMain::read_file_from_stream(const QString& resourceName) { LoadLines(resourceName, MainUnit::EffectList); }

void TformMain::read_file_from_stream2(const QString& resourceName) { LoadLines(resourceName, MainUnit::SizeList); }

QString TformMain::format_resource_name(const QString& displayName)
{
    QString name = displayName;
    name.replace(' ', '_').replace('-', '_').replace('+', QStringLiteral("plus")).replace('X', QStringLiteral("mult"));
    return name;
}

void TformMain::get_effects_name()
{
    using namespace MainUnit;
    // Measuring a program loads it into SizeList, so the category list being
    // listed stays in EffectList throughout.
    for (qsizetype i = 0; i < EffectList.size(); ++i) {
        const QString name = EffectList[i];
        auto* row = new QListWidgetItem(name);
        lstEffects->addItem(row);
        if (!BankMode) continue;
        if (get_effect_size(name) > BankLimit) {
            PrintConsole::PrintToConsole("size of " + name + " exceeds 5440 bytes");
            row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
        }
    }
}

std::uint16_t TformMain::get_effect_size(const QString& displayName)
{
    const QString resource = format_resource_name(displayName);
    PrintConsole::PrintToConsole("resource name: " + resource);
    read_file_from_stream2(resource);
    return std::uint16_t(Rtl::ListItem(MainUnit::SizeList, 0).size() / 2);
}

// ---------------------------------------------------------------- effect selection

namespace MainUnit {

void PlacePanelBesideMain()
{
    formFXParameters->move(formMain->x() + formMain->frameGeometry().width(), formMain->y());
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

void SizePanel()
{
    formFXParameters->setFixedSize(420, PanelHeight());
}

void ClosePanelIfShown()
{
    if (formFXParameters->isVisible()) formFXParameters->close();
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
    if (swLive->isOn() && Linked) {
        SetLive(false);
        SwitchLiveOffQuietly();
    }
    lblLive->setEnabled(false);
    if (BankMode && !(item->flags() & Qt::ItemIsEnabled)) {
        formFXParameters->close();
        Dialogs::ShowMessage(QStringLiteral("This effect is not available in Bank Mode"));
        btnUpload->setEnabled(false);
        btnStoreSettingsOnPedal->setEnabled(false);
        return;
    }
    PrintConsole::PrintToConsole(QStringLiteral("efx index :") + QString::number(lstEffects->row(item)));
    SelectedEffectName = item->text();
    PrintConsole::PrintToConsole(QStringLiteral("selected effect name: ") + SelectedEffectName);
    if (!SelectedEffectName.isEmpty()) btnGetFXInfo->setEnabled(true);
    if (SelectedEffectName != EffectOnPedalName) {
        EffectMatchesPedal = false;
        btnRequest->setEnabled(false);
        btnAssign->setEnabled(false);
        btnStoreSettingsOnPedal->setEnabled(false);
    } else {
        EffectMatchesPedal = true;
        btnRequest->setEnabled(true);
    }
    ClosePanelIfShown();
    PlacePanelBesideMain();
    formFXParameters->ShowPanel();
    formFXParameters->setWindowTitle(SelectedEffectName);
    SizePanel();
    // Closing the panel above disabled the request button; the pedal's own
    // algorithm keeps it usable, as the comparison above decided.
    if (EffectMatchesPedal) btnRequest->setEnabled(true);
    menuLoadIR->setEnabled(CategoryName == QStringLiteral("Impulse Response") &&
                           ImpulseResponse::IsIRAlgorithm(SelectedEffectName));
    btnOpenEffect->setEnabled(true);
    btnUpload->setEnabled(true);
    if (formFXInfo && formFXInfo->isVisible()) formFXInfo->showDescription();
}

void TformMain::move_up_or_down(QKeyEvent* event)
{
    const int row = lstEffects->currentRow();
    if (event->key() == Qt::Key_Up) {
        PrintConsole::PrintToConsole(QStringLiteral("arrow up pressed"));
        if (row > 0) lstEffects->setCurrentRow(row - 1);
    } else if (event->key() == Qt::Key_Down) {
        PrintConsole::PrintToConsole(QStringLiteral("arrow down pressed"));
        if (row < lstEffects->count() - 1) lstEffects->setCurrentRow(row + 1);
    }
}

void TformMain::getEffectFromPedal()
{
    Timer_USB_read->stop();
    D2XXUnit::OutputBuffer[0] = 0x06;
    D2XXUnit::OutputBuffer[1] = 0x00;
    D2XXUnit::PurgeFTTransmit();
    D2XXUnit::WriteFTDevice(2);
    btnOpenEffect->setEnabled(false);
    Platform::Sleep(100);
    btnOpenEffect->setEnabled(true);
    const QString answer = QString::fromUtf8(Communication::ReceiveText());
    if (!parseEffectInfo(answer)) {
        btnRequest->setEnabled(false);
        btnOpenEffect->setEnabled(false);
        return;
    }
    getEffectNameFromList();
    ClosePanelIfShown();
    PlacePanelBesideMain();
    formFXParameters->setWindowTitle(EffectOnPedalName + QStringLiteral(" v") + QString::number(EffectVersion));
    formFXParameters->ShowPanel();
    SizePanel();
    formFXParameters->EnableDisableControls(false);
    btnRequest->setEnabled(true);
    if (ListCategoryOfEffectOnPedal()) {
        Timer_USB_read->start();
        doAutomaticRequest();
    }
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
    QString rest = answer;
    std::array<QString, 4> field;
    for (QString& f : field) {
        const qsizetype cr = rest.indexOf(QLatin1Char('\r'));
        f = cr < 0 ? rest : rest.left(cr);
        rest = rest.mid(f.size() + 2);
    }
    bool found = true;
    if ((field[0] == QStringLiteral("255") && field[1] == QStringLiteral("255")) ||
        (field[0] == QStringLiteral("0") && field[1] == QStringLiteral("0"))) {
        Dialogs::ShowMessage(QStringLiteral("No effect found on pedal"));
        found = false;
    }
    EffectNumber = std::uint32_t(Rtl::StrToInt(field[1]));
    EffectVersion = std::uint32_t(Rtl::StrToInt(field[2]));
    FirmwareVersion = std::uint32_t(Rtl::StrToInt(field[3]));
    PrintConsole::PrintToConsole(QStringLiteral("effect number DEC: ") + QString::number(EffectNumber));
    PrintConsole::PrintToConsole(QStringLiteral("effect number HEX: ") + Rtl::IntToHex(EffectNumber, 8));
    PrintConsole::PrintToConsole(QStringLiteral("effect version: ") + QString::number(EffectVersion));
    PrintConsole::PrintToConsole(QStringLiteral("firmware version: ") + QString::number(FirmwareVersion));
    const QString firmwareText = QStringLiteral("Firmware Version: ") + QString::number(FirmwareVersion);
    lblFirmwareVersion->setText(firmwareText);
    menuFirmwareVersion->setText(firmwareText);
    if (FirmwareVersion == 255) {
        ClosePanelIfShown();
        ShowUpgradeMessages();
        EnableEditorObjects(false);
        return false;
    }
    EnableEditorObjects(true);
    if (FirmwareVersion < RequiredFirmwareVersion) {
        ClosePanelIfShown();
        ShowUpgradeMessages();
        EnableEditorObjects(false);
        return false;
    }
    EnableEditorObjects(true);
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
    btnRequest->setEnabled(true);
    btnRequest->setFocus();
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

// ---------------------------------------------------------------- upload and pedal commands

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

void TformMain::btnUploadClick()
{
    if (CategoryName == QLatin1String("Impulse Response")) {
        const QString refusal = IRUploadRefusal();
        if (!refusal.isEmpty()) {
            Dialogs::ShowMessage(refusal);
            return;
        }
    }

    Timer_USB_read->stop();
    D2XXUnit::PurgeFTReceive();
    if (Dialogs::Confirm(QStringLiteral("Upload the selected effect?")) == Dialogs::Answer::No) {
        Timer_USB_read->start();
        return;
    }
    EnableEditorObjects(false);
    formFXParameters->bypass(true);
    Platform::Sleep(40);
    D2XXUnit::ErrorReportEnabled = true;
    Timer1->stop();

    bool sent = false;
    try {
        sent = SendSelectedProgram();
    } catch (...) {
        UploadNotSent(true);
        throw;
    }
    if (!sent) {
        UploadNotSent(false); // the failed write has been reported; the bypass off would fail the same way
        return;
    }
    lblStatus->setText(QStringLiteral("Uploading..."));
    if (!uploadWaiting_) {
        Platform::BeginBusy();
        uploadWaiting_ = true;
    }
    Timer1->start();
    Timer_USB_read->start();
}

bool TformMain::SendSelectedProgram()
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
    return written == static_cast<std::uint32_t>(count);
}

void TformMain::UploadNotSent(bool endBypass)
{
    // No answer will come to end the upload: the editor is given back as an
    // answer would give it back, and the pedal leaves the bypass it was put in.
    if (endBypass) formFXParameters->bypass(false);
    lblStatus->setText(QStringLiteral("Upload not sent"));
    EnableEditorObjects(true);
    Timer1->start();
    Timer_USB_read->start();
}

void TformMain::btnRequestClick()
{
    // Only one state request at a time: the request's wait lets clicks through.
    if (RequestInProgress) return;
    RequestInProgress = true;
    bool answered = false;
    try {
        answered = Communication::RequestPedalState();
    } catch (...) {
        RequestInProgress = false;
        throw;
    }
    RequestInProgress = false;
    if (!answered) return;
    menuLoadConfiguration->setEnabled(true);
    menuSaveConfiguration->setEnabled(true);
}

void TformMain::btnOpenEffectClick()
{
    getEffectFromPedal();
    btnOpenEffect->setEnabled(true);
}

void TformMain::btnAssignClick()
{
    using namespace FXParameters;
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
    if (Dialogs::Confirm(QStringLiteral("Assign parameters?")) == Dialogs::Answer::No) return;
    Rtl::HexToBin(message, D2XXUnit::OutputBuffer, 23);
    D2XXUnit::WriteFTDevice(23);
    btnAssign->setEnabled(false);
    Platform::Sleep(100);
    btnAssign->setEnabled(true);
}

void TformMain::btnStoreSettingsOnPedalClick()
{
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
    const QString question = QStringList{
        QStringLiteral("Are you sure you want to delete all settings?"),
        QStringLiteral("This action will delete the current stored algorithm and any other settings like presets and assignments"),
        QStringLiteral("Erase settings is suggested in the following cases:"),
        QStringLiteral("- the pedal is unresponsive/freezed after updates"),
        QStringLiteral("- unexpected behaviour or bugs which afflicts the pedal functionalities"),
        QStringLiteral("- you want to switch to the Vantrel pedal"),
    }.join(QLatin1Char('\n'));
    if (Dialogs::Confirm(question) == Dialogs::Answer::No) return;
    formPrint->EraseEEPROM(QStringLiteral("50"));
    formPrint->ReadEEPROM(QStringLiteral("50"));
    formPrint->EraseEEPROM(QStringLiteral("51"));
    formPrint->ReadEEPROM(QStringLiteral("51"));
}

void TformMain::btnUploadFileClick()
{
    const QString path = Dialogs::OpenFile(QString(), QString(), QString());
    if (!path.isEmpty()) {
        D2XXUnit::ErrorReportEnabled = true;
        Timer1->stop();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw Rtl::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        const QString text = DecodeTextFile(file.readAll());
        file.close();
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
        if (D2XXUnit::GetFTQueueStatus() != 0 || waited.elapsed() > UploadFileAnswerTimeoutMs) {
            Timer1->start();
            return;
        }
        if (D2XXUnit::RxQueueBytes > 0) break;
    }
    for (;;) {
        Platform::ProcessMessages();
        if (D2XXUnit::ReadFTDevice() == 0) break;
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

// ---------------------------------------------------------------- configuration files

namespace {

// The Preset folder: Documents/TEVRA/Zelvo/Preset, each step a real folder.
QString PresetFolder()
{
    return Platform::DocumentsPath() + QStringLiteral("/TEVRA/Zelvo/Preset");
}

void ForcePresetFolder()
{
    const QString path = PresetFolder();
    if (!QDir().mkpath(path))
        throw Rtl::Exception(QStringLiteral("Unable to create directory \"%1\"").arg(path));
}

// One field of a configuration as the load reads it: its place in the text
// (1-based character), its width and what it may hold.
struct ConfigField {
    QString what; // for the message: "the value of parameter 2"
    int first = 0;
    int width = 0;
    enum Kind { Hex, Value, Assignment, Reverse, Readback } kind = Hex;
};

bool IsHexDigits(const QString& s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// The number that a field's hex digits spell. The field is written most
// significant digit first; the swap puts its bytes into the order of the
// number in memory (least significant byte first).
std::uint32_t FieldNumber(const QString& field)
{
    quint8 bytes[4] = {0, 0, 0, 0};
    Rtl::HexToBin(MainUnit::SwapHexBytes(field), bytes, 4);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Empty when the field at its place is what the place needs, otherwise why
// not. Every field must be followed by its line end, so a field that is
// shorter or longer than its width is caught where it starts.
QString CheckField(const QString& text, const ConfigField& f)
{
    const qsizetype at = f.first - 1;
    const qsizetype line = text.left(at).count(QLatin1Char('\n')) + 1;
    if (at >= text.size()) return QStringLiteral("the file ends before %1 (line %2)").arg(f.what).arg(line);
    const QString field = text.mid(at, f.width);
    bool ok = field.size() == f.width && at + f.width < text.size() && text.at(at + f.width) == QLatin1Char('\n');
    QString need;
    switch (f.kind) {
    case ConfigField::Hex:
        need = QStringLiteral("%1 hexadecimal digits").arg(f.width);
        ok = ok && IsHexDigits(field);
        break;
    case ConfigField::Value:
        need = QStringLiteral("8 hexadecimal digits from 00000000 to 00800000");
        ok = ok && IsHexDigits(field) && FieldNumber(field) <= (1024u << 13);
        break;
    case ConfigField::Assignment:
        need = QStringLiteral("an assignment code from 00 to 0B, or FF for none");
        ok = ok && IsHexDigits(field) && (FieldNumber(field) <= 0x0B || FieldNumber(field) == 0xFF);
        break;
    case ConfigField::Reverse:
        need = QStringLiteral("0 or 1");
        ok = ok && (field == QLatin1String("0") || field == QLatin1String("1"));
        break;
    case ConfigField::Readback:
        need = QStringLiteral("a readback LED code from 00 to 04, or FF for none");
        ok = ok && IsHexDigits(field) && (FieldNumber(field) <= 0x04 || FieldNumber(field) == 0xFF);
        break;
    }
    if (ok) return {};
    const QString found = text.mid(at).section(QLatin1Char('\n'), 0, 0);
    return QStringLiteral("line %1 should hold %2 as %3, but it holds \"%4\"").arg(line).arg(f.what, need, found);
}

void ShowInvalidConfiguration(const QString& reason)
{
    Dialogs::ShowMessage(QStringLiteral("This configuration file cannot be loaded: %1. Nothing was changed.").arg(reason));
}

} // namespace

void TformMain::menuSaveConfigurationClick()
{
    using namespace FXParameters;
    // A request already waiting for the pedal's answer would have its answer
    // taken by this one.
    if (RequestInProgress) return;
    RequestInProgress = true;
    try {
        Communication::RequestPedalState();
    } catch (...) {
        RequestInProgress = false;
        throw;
    }
    RequestInProgress = false;

    const QChar cr(0x0D);
    QString text;
    auto field = [&](const QString& f) { text += f + cr; };
    // A box without a choice holds -1; it is written as none.
    auto code = [](std::int32_t v) { return Rtl::IntToHex(v < 0 ? 0xFFu : static_cast<std::uint32_t>(v), 2); };
    field(Rtl::IntToHex(EffectNumber, 4));
    field(Rtl::IntToHex(EffectVersion, 2));
    field(Rtl::IntToHex(NumParams, 2));
    for (std::uint32_t i = 0; i < NumParams; ++i)
        field(Rtl::IntToHex(static_cast<std::uint32_t>(ParamValues.value(static_cast<int>(i))) << 13, 8));
    for (std::uint32_t i = 0; i < NumParams && i < Assignment.size(); ++i) field(code(Assignment[i]));
    for (std::uint32_t i = 0; i < NumParams && i < ReverseFlags.size(); ++i)
        field(ReverseFlags[i] == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    for (std::uint32_t l = 0; l < NumReadbackLEDs && l < ReadbackLEDAssignment.size(); ++l)
        field(code(ReadbackLEDAssignment[l]));

    QString fileName;
    SaveTextWithDialog(text, fileName);
    btnUpload->setEnabled(false);
}

void TformMain::SaveTextWithDialog(const QString& text, QString& fileName)
{
    ForcePresetFolder();
    const QString chosen = Dialogs::SaveFile(PresetFolder());
    if (chosen.isEmpty()) return;
    fileName = chosen;
    if (!fileName.endsWith(QLatin1String(".txt"), Qt::CaseSensitive)) fileName += QStringLiteral(".txt");
    try {
        const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        if (const QString why = Platform::WriteFileWhole(fileName, bytes); !why.isEmpty())
            throw Rtl::Exception(Platform::WriteFailedMessage(fileName, why));
        Dialogs::ShowMessage(QStringLiteral("File saved successfully: ") + fileName);
    } catch (const std::exception& e) {
        Dialogs::ShowMessage(QStringLiteral("Error saving file: ") + QString::fromUtf8(e.what()));
    }
}

void TformMain::menuLoadConfigurationClick()
{
    using namespace FXParameters;
    QString text;
    LoadTextWithDialog(text);
    PrintConsole::PrintToConsole(text);
    if (text.isEmpty()) return;

    const auto N = static_cast<int>(NumParams);
    const auto R = static_cast<int>(NumReadbackLEDs);

    // The header, field by field: each mismatch stops with its own message.
    const QString number = text.mid(0, 4);
    PrintConsole::PrintToConsole(QStringLiteral("FX number from file: ") + number);
    if (const QString why = CheckField(text, {QStringLiteral("the effect number"), 1, 4}); !why.isEmpty())
        return ShowInvalidConfiguration(why);
    if (static_cast<std::uint32_t>(HexToInt(number)) != EffectNumber) {
        Dialogs::ShowMessage(QStringLiteral("Loaded configuration does not match the effect type currently stored on pedal"));
        return;
    }
    const QString version = text.mid(5, 2);
    PrintConsole::PrintToConsole(QStringLiteral("FX version from file: ") + version);
    if (const QString why = CheckField(text, {QStringLiteral("the effect version"), 6, 2}); !why.isEmpty())
        return ShowInvalidConfiguration(why);
    if (static_cast<std::uint32_t>(HexToInt(version)) != EffectVersion) {
        Dialogs::ShowMessage(QStringLiteral("Loaded configuration does not match the effect version currently stored on pedal"));
        Dialogs::ShowMessage(QStringLiteral("FX version from file: ") + version + QLatin1Char('\n') +
                             QStringLiteral("FX version on pedal: ") + Rtl::IntToHex(EffectVersion, 8));
        return;
    }
    const QString count = text.mid(8, 2);
    PrintConsole::PrintToConsole(QStringLiteral("Num of Parameters from file: ") + count);
    if (const QString why = CheckField(text, {QStringLiteral("the number of parameters"), 9, 2}); !why.isEmpty())
        return ShowInvalidConfiguration(why);
    if (static_cast<std::uint32_t>(HexToInt(count)) != NumParams) {
        Dialogs::ShowMessage(QStringLiteral("Number of parameters mismatch"));
        return;
    }

    // Every other field is checked before anything is stored.
    QList<ConfigField> body;
    for (int i = 0; i < N; ++i)
        body << ConfigField{QStringLiteral("the value of parameter %1").arg(i), 12 + 9 * i, 8, ConfigField::Value};
    for (int j = 0; j < N; ++j)
        body << ConfigField{QStringLiteral("the assignment of parameter %1").arg(j), 12 + 9 * N + 3 * j, 2,
                            ConfigField::Assignment};
    for (int k = 0; k < N; ++k)
        body << ConfigField{QStringLiteral("the reverse flag of parameter %1").arg(k), 12 + 12 * N + 2 * k, 1,
                            ConfigField::Reverse};
    for (int l = 0; l < R; ++l)
        body << ConfigField{QStringLiteral("the assignment of readback LED %1").arg(l), 12 + 14 * N + 3 * l, 2,
                            ConfigField::Readback};
    for (const ConfigField& f : body)
        if (const QString why = CheckField(text, f); !why.isEmpty()) return ShowInvalidConfiguration(why);

    auto fieldAt = [&](int first, int width) { return text.mid(first - 1, width); };
    auto logField = [](int index, const QString& f) {
        PrintConsole::PrintToConsole(QString::number(index) + QStringLiteral(": ") + f);
    };
    if (ParamValues.size() < N) ParamValues.resize(N);

    PrintConsole::PrintToConsole(QStringLiteral("parameters data from file:"));
    for (int i = 0; i < N; ++i) {
        const QString f = fieldAt(12 + 9 * i, 8);
        ParamValues[i] = static_cast<std::int32_t>(FieldNumber(f) >> 13);
        logField(i, f);
    }
    formFXParameters->setItems();

    PrintConsole::PrintToConsole(QStringLiteral("assignment data from file:"));
    for (int j = 0; j < N && j < static_cast<int>(Assignment.size()); ++j) {
        const QString f = fieldAt(12 + 9 * N + 3 * j, 2);
        Assignment[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(FieldNumber(f));
        logField(j, f);
    }
    formFXParameters->setParameterAssignments();

    PrintConsole::PrintToConsole(QStringLiteral("reverse data from file:"));
    for (int k = 0; k < N && k < static_cast<int>(ReverseFlags.size()); ++k) {
        const QString f = fieldAt(12 + 12 * N + 2 * k, 1);
        ReverseFlags[static_cast<std::size_t>(k)] = f == QLatin1String("1") ? 1 : 0;
        logField(k, f);
    }
    formFXParameters->setReverseParameters();

    if (R != 0) {
        PrintConsole::PrintToConsole(QStringLiteral("LED assignment from file:"));
        for (int l = 0; l < R && l < static_cast<int>(ReadbackLEDAssignment.size()); ++l) {
            const QString f = fieldAt(12 + 14 * N + 3 * l, 2);
            ReadbackLEDAssignment[static_cast<std::size_t>(l)] = HexToInt(SwapHexBytes(f));
            logField(l, f);
        }
        formFXParameters->setReadbackLEDs();
    }
}

void TformMain::LoadTextWithDialog(QString& text)
{
    text.clear();
    ForcePresetFolder();
    const QString path = Dialogs::OpenFile(QStringLiteral("Open Preset File"), PresetFolder(),
                                           QStringLiteral("Preset files (*.txt)|*.txt"));
    if (path.isEmpty()) return;
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Rtl::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
        QByteArray data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw Rtl::Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
        if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
        const QString all = QString::fromUtf8(data);
        // Lines end at a carriage return, a line feed or the two together;
        // they are joined again with one line feed after each.
        QString joined;
        qsizetype start = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QChar c = all.at(i);
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
            joined += all.mid(start, i - start) + QLatin1Char('\n');
            if (c == QLatin1Char('\r') && i + 1 < all.size() && all.at(i + 1) == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
        if (start < all.size()) joined += all.mid(start) + QLatin1Char('\n');
        Dialogs::ShowMessage(QStringLiteral("File loaded successfully: ") + path);
        text = joined;
    } catch (const std::exception& e) {
        text.clear();
        Dialogs::ShowMessage(QStringLiteral("Error loading file: ") + QString::fromUtf8(e.what()));
    }
}

std::int32_t TformMain::HexToInt(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32) ++b;
    while (e > b && text.at(e - 1).unicode() <= 32) --e;
    const QString t = text.mid(b, e - b);
    if (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"))) return Rtl::StrToInt(t);
    return Rtl::StrToInt(QLatin1Char('$') + t);
}

// ---------------------------------------------------------------- settings files and looks

namespace {

// The two flat settings files lie directly in Documents: the backslashes are
// characters of their names, not folder separators.
const QString ShowUpdateMessageFile = QStringLiteral("TEVRA\\Zelvo\\ShowMessageVersionAtStartup.txt");
const QString ModeFile = QStringLiteral("TEVRA\\Zelvo\\Mode.txt");

QString InDocuments(const QString& name)
{
    return Platform::DocumentsPath() + QLatin1Char('/') + name;
}

QString StyleFile()
{
    return Platform::DocumentsPath() + QStringLiteral("/TEVRA/style.txt");
}

// Replaces the whole file with the text, UTF-8 without byte-order mark or
// line end. A failed write leaves the old file as it was.
void WriteSettingsText(const QString& path, const QString& text)
{
    if (const QString why = Platform::WriteFileWhole(path, text.toUtf8()); !why.isEmpty())
        throw Rtl::Exception(Platform::WriteFailedMessage(path, why));
}

// The whole file as text: a byte-order mark selects the encoding; without
// one the text is UTF-8, or the 8-bit code page when it is not valid UTF-8.
QString ReadSettingsText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Rtl::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    const QByteArray data = f.readAll();
    if (const auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        return decoder(data);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(data);
    return utf8.hasError() ? QString::fromLatin1(data) : text;
}

void CreateFolder(const QString& path)
{
    if (QFileInfo(path).isDir()) return;
    errno = 0;
    if (QDir().mkpath(path)) return;
    const int err = errno;
    QString why = QStringLiteral("Unable to create directory \"%1\"").arg(path);
    if (QFileInfo::exists(path)) why += QStringLiteral(": a file of that name exists");
    else if (err != 0) why += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    throw Rtl::Exception(why);
}

} // namespace

void TformMain::CreateSettingsFolder(const QString& folderName)
{
    try {
        CreateFolder(Platform::DocumentsPath() + QLatin1Char('/') + folderName);
    } catch (const std::exception& e) {
        Dialogs::ShowMessage(QStringLiteral("Error creating folder: ") + QString::fromUtf8(e.what()));
    }
}

void TformMain::CreateSettingsSubfolder(const QString& folderName, const QString& subfolderName)
{
    try {
        CreateFolder(Platform::DocumentsPath() + QLatin1Char('/') + folderName + QLatin1Char('/') + subfolderName);
    } catch (const std::exception& e) {
        Dialogs::ShowMessage(QStringLiteral("Error creating subfolder: ") + QString::fromUtf8(e.what()));
    }
}

void TformMain::LoadStartupSettings()
{
    const QString updatePath = InDocuments(ShowUpdateMessageFile);
    QString text;
    if (QFileInfo::exists(updatePath)) text = ReadSettingsText(updatePath);
    else WriteSettingsText(updatePath, QStringLiteral("YES"));
    if (text == QLatin1String("YES")) ShowUpdateMessage = true;
    else if (text == QLatin1String("NO")) ShowUpdateMessage = false;

    const QString modePath = InDocuments(ModeFile);
    if (!QFileInfo::exists(modePath)) WriteSettingsText(modePath, QStringLiteral("PRESET"));
    text = ReadSettingsText(modePath);
    if (text == QLatin1String("PRESET")) {
        BankMode = false;
        menuModePreset->setChecked(true);
        menuModeBank->setChecked(false);
        lblBankNum->setEnabled(false);
    } else if (text == QLatin1String("BANK")) {
        BankMode = true;
        menuModePreset->setChecked(false);
        menuModeBank->setChecked(true);
        lblBankNum->setEnabled(true);
        rdbtnBank1->setChecked(true);
    }
}

void TformMain::SetBankMode()
{
    BankMode = true;
    menuModePreset->setChecked(false);
    menuModeBank->setChecked(true);
    lblBankNum->setEnabled(true);
    rdbtnBank1->setChecked(true);
    WriteSettingsText(InDocuments(ModeFile), QStringLiteral("BANK"));
    // Chosen by the user, the effect lists start over; a state answer that
    // reports bank mode keeps what is shown.
    if (!RequestInProgress) {
        if (formFXParameters) formFXParameters->close();
        lstCategory->clearSelection();
        lstCategory->setCurrentRow(-1);
        lstEffects->clear();
        SelectedEffectName.clear();
        btnUpload->setEnabled(false);
        menuLoadIR->setEnabled(false);
    }
}

void TformMain::SetPresetMode()
{
    BankMode = false;
    menuModePreset->setChecked(true);
    menuModeBank->setChecked(false);
    lblBankNum->setEnabled(false);
    WriteSettingsText(InDocuments(ModeFile), QStringLiteral("PRESET"));
}

void TformMain::menuModePresetClick()
{
    SetPresetMode();
}

void TformMain::menuModeBankClick()
{
    SetBankMode();
}

void TformMain::menuShowUpdateMsgClick()
{
    // The choice applies from the next start; a file that is gone stays gone.
    const QString path = InDocuments(ShowUpdateMessageFile);
    if (QFileInfo::exists(path))
        WriteSettingsText(path, menuShowUpdateMsg->isChecked() ? QStringLiteral("YES") : QStringLiteral("NO"));
}

void TformMain::CreateLookMenu()
{
    for (int n = 0; n <= 6; ++n) {
        auto* item = new QAction(QString::number(n), this);
        item->setObjectName(QStringLiteral("LookItem%1").arg(n));
        Guard::Connect(item, &QAction::triggered, this, [this, item] { menuLookClickItem(item); });
        LookItems[static_cast<std::size_t>(n)] = item;
        menuLook->addAction(item);
    }
}

void TformMain::LoadStyle()
{
    int n = 0;
    const QString path = StyleFile();
    if (QFileInfo::exists(path)) {
        const QString text = ReadSettingsText(path);
        // A file that does not hold a number leaves look 0; start-up goes on.
        try {
            n = Rtl::StrToInt(text);
        } catch (const Rtl::Exception&) {
            n = 0;
        }
    }
    StyleManager::ApplyStyleResource(QStringLiteral("Style_") + QString::number(n));
}

void TformMain::menuLookClickItem(QAction* sender)
{
    int n = -1;
    for (std::size_t i = 0; i < LookItems.size(); ++i)
        if (LookItems[i] == sender) n = static_cast<int>(i);
    if (n < 0) return;
    StyleManager::ApplyStyleResource(QStringLiteral("Style_") + QString::number(n));
    WriteSettingsText(StyleFile(), QString::number(n));
}

// ---------------------------------------------------------------- impulse response and description

void TformMain::menuLoadIRClick()
{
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

// ---------------------------------------------------------------- firmware upgrade mode

namespace {

// The firmware window goes directly under the main window, at its left edge.
void PlaceFirmwareWindow()
{
    const QRect main = formMain->frameGeometry();
    formFirmwareUpgrade->move(main.left(), main.top() + main.height());
}

} // namespace

void TformMain::menuFirmwareUpgradeModeClick()
{
    // A click while the bootloader's answer is awaited would put a second
    // conversation on the line.
    if (FirmwareUpgrade::ConversationBusy) return;
    Timer_USB_read->stop();
    D2XXUnit::ErrorReportEnabled = false;
    if (menuFirmwareUpgradeMode->isChecked()) {
        menuFirmwareUpgradeMode->setChecked(false);
        FirmwareUpgradeMode = false;
    } else {
        menuFirmwareUpgradeMode->setChecked(true);
        FirmwareUpgradeMode = true;
    }
    if (!Linked) {
        // Disarmed: a failed bootloader link left the bootloader's line
        // settings recorded, and the next link must speak to the application.
        if (!FirmwareUpgradeMode) {
            Communication::SetSerialParams(Communication::NormalLineSettings);
            D2XXUnit::SetFTDataCharacteristics();
        }
        return;
    }
    formFXParameters->bypass(true);
    const Dialogs::Answer answer = Dialogs::Confirm(
        QStringLiteral("To enter Firmware Upgrade Mode keep B2(SAVE) button on the pedal pressed while clicking YES."));
    if (answer == Dialogs::Answer::No) {
        FirmwareUpgradeMode = false;
        menuFirmwareUpgradeMode->setChecked(false);
        EnableEditorObjects(true);
        // Declining is the way back to normal mode, also after a failed
        // entry: the application's line settings, the poll and the error
        // boxes as they were before "Upgrade Mode".
        Communication::SetSerialParams(Communication::NormalLineSettings);
        D2XXUnit::SetFTDataCharacteristics();
        D2XXUnit::ErrorReportEnabled = true;
        Timer_USB_read->start();
        return;
    }
    if (answer == Dialogs::Answer::Yes) EnableEditorObjects(false);
    const QString entry = QStringLiteral("05") + QStringLiteral("A75EC319B26DF0");
    const int n = Rtl::HexToBin(entry, D2XXUnit::OutputBuffer, static_cast<int>(sizeof D2XXUnit::OutputBuffer));
    D2XXUnit::WriteFTDevice(static_cast<std::uint32_t>(n));
    Platform::Sleep(100);
    FirmwareUpgradeMode = true;
    Communication::SetSerialParams(Communication::BootloaderLineSettings);
    D2XXUnit::SetFTDataCharacteristics();
    D2XXUnit::OutputBuffer[0] = 0x7F;
    D2XXUnit::WriteFTDevice(1);
    FirmwareUpgrade::ConversationBusy = true;
    const QByteArray t = FirmwareUpgrade::ReceiveBootloaderAnswer(FirmwareUpgrade::AckTimeoutMs);
    FirmwareUpgrade::ConversationBusy = false;
    PrintConsole::AppendDirect(QStringLiteral("received Byte: ") + QString::fromLatin1(t));
    if (QString::fromLatin1(t) != Communication::BootloaderAckText) {
        Dialogs::ShowMessage(QStringLiteral("Connection to bootloader failed"));
        return;
    }
    Dialogs::ShowMessage(QStringLiteral("Connection to bootloader succeeded. Release B2(SAVE) button and click OK."));
    menuStartFirmwareUpgrade->setVisible(true);
    menuStartFirmwareUpgrade->setEnabled(true);
    btnRequest->setEnabled(false);
    btnUpload->setEnabled(false);
    menuFirmwareUpgrade->menuAction()->setEnabled(true);
    StartFirmwareUpgrade();
}

void TformMain::menuStartFirmwareUpgradeClick()
{
    PlaceFirmwareWindow();
    formFirmwareUpgrade->show();
}

void TformMain::chkFirmwareUpgradeModeChange()
{
    FirmwareUpgradeMode = chkFirmwareUpgradeMode->isChecked();
}

void TformMain::StartFirmwareUpgrade()
{
    Timer_USB_read->stop();
    D2XXUnit::ErrorReportEnabled = false;
    PlaceFirmwareWindow();
    formFirmwareUpgrade->show();
}

// ---------------------------------------------------------------- version check

void TformMain::checkmostrecentversiononwebsite()
{
    TimerCheckWebVersion->stop();
    // Without a usable server address the check only says so in the console.
    if (!NetHTTPRequest1.URL.isValid()) {
        MakerServer::Ready(QStringLiteral("Version check"));
        return;
    }
    // A version text is a few bytes; a longer answer is not one.
    WebRequestCompleted(MakerServer::GetFor(QStringLiteral("Version check"), *NetHTTPClient1, NetHTTPRequest1.URL, 4096));

    const QString n = QString(newAppVersion).remove(QLatin1Char('.'));
    QString c = QString(currentAppVersion).remove(QLatin1Char('.'));
    c.chop(1);
    const qint32 newVersion = Rtl::StrToInt(n);
    const qint32 runningVersion = Rtl::StrToInt(c);
    if (newVersion > runningVersion) {
        menuNewAppVersion->setText(menuNewAppVersion->text() + QLatin1Char(' ') + newAppVersion);
        if (ShowUpdateMessage) formNewVersionMsg->show();
        menuUpdateNow->setEnabled(true);
    } else {
        menuNewAppVersion->setText(QStringLiteral("No update available"));
        menuUpdateNow->setEnabled(false);
    }
}

void TformMain::WebRequestCompleted(const MakerServer::Response& response)
{
    if (response.StatusCode == 200) {
        newAppVersion = QString::fromUtf8(response.Body);
        PrintConsole::PrintToConsole(QStringLiteral("currentAppVersion: ") + currentAppVersion);
        PrintConsole::PrintToConsole(QStringLiteral("newAppVersion: ") + newAppVersion);
    } else {
        Dialogs::ShowMessage(QStringLiteral("Error: ") + response.StatusText);
    }
}

QString TformMain::GetAppVersion()
{
    const QString v = Platform::AppVersion();
    return v.isEmpty() ? QStringLiteral("Version info not available") : v;
}

void TformMain::OpenURL(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !Platform::OpenUrl(u))
        Dialogs::ShowMessage(QStringLiteral("Failed to open URL: ") + (u.isValid() ? u.toString() : url));
}
