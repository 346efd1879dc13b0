// The main window: program entry, the window and its controls, start-up and
// window events, link and unlink, and the timers. Each other concern of the
// window has a file of its own beside this one, and belongs there, not here.
#include "editor/main.h"

#include "editor/EditorState.h"
#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/ImpulseResponse.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PollTimer.h"
#include "link/PrintConsole.h"
#include "link/RealTimeFunctions.h"
#include "maintenance/FirmwareUpgrade.h"
#include "maintenance/HttpClient.h"
#include "maintenance/MakerServer.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Dialogs.h"
#include "platform/EditorApplication.h"
#include "platform/FocusKeeper.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
#include "platform/TextFit.h"
#include "platform/ToggleSwitch.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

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

int UploadAnswerBoundMs(qsizetype bytes)
{
    constexpr qint64 BitsPerByte = 10, Baud = 115200, StoreMs = 5000;
    const qint64 lineMs = (qint64(bytes) * BitsPerByte * 1000 + Baud - 1) / Baud;
    return int(2 * lineMs + StoreMs);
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
    Conversation::ResetUnitState();
    Platform::SetClosing(false);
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

// The menu bar and the lists take the desktop's font, in which they can need
// more than the designed room: with 10 points "Info" would go behind the
// bar's overflow button, with 12 "Firmware Upgrade" too, and from 13 points
// the category list's seven rows outgrow its designed height. The window
// widens until every title is on the bar (the two lists take the added
// width) and grows taller until the category list shows every row (the
// effects list moving down with it). The buttons of the left column, in the
// designed font, widen alike until each text keeps clear of its edges.
void FitToFonts(TformMain* w)
{
    constexpr int DesignWidth = 400, DesignHeight = 392, CategoryHeight = 137, EffectsTop = 173;
    const int wider = std::max(0, w->MenuBar1->sizeHint().width() - DesignWidth);
    QListWidget* categories = w->lstCategory;
    int rows = 2 * categories->frameWidth();
    for (int i = 0; i < categories->count(); ++i) rows += categories->sizeHintForRow(i);
    const int taller = std::max(0, rows - CategoryHeight);
    w->setFixedSize(DesignWidth + wider, DesignHeight + taller);
    w->MenuBar1->resize(DesignWidth + wider, w->MenuBar1->height());
    w->lstCategoryFrame->resize(384 + wider, CategoryHeight + taller);
    categories->resize(200 + wider, CategoryHeight + taller);
    w->lstEffects->setGeometry(191, EffectsTop + taller, 200 + wider, w->lstEffects->height());

    const QList<QPushButton*> column{w->btnOpenEffect, w->btnRequest, w->btnAssign, w->btnStoreSettingsOnPedal};
    int designed = 0, needed = 0;
    for (QPushButton* b : column) {
        designed = std::max(designed, b->width());
        needed = std::max(needed, b->width() + TextFit::Shortfall(b).width());
    }
    if (needed > designed)
        for (QPushButton* b : column) b->resize(needed, b->height());
    // "?" takes the desktop's font, and grows with it.
    w->btnGetFXInfo->resize(w->btnGetFXInfo->size() + TextFit::Shortfall(w->btnGetFXInfo));

    // Only the list, the button and the label take clicks; the rest of the
    // frame lets them through to the controls below it.
    w->lstCategoryFrame->setMask(QRegion(categories->geometry()) + QRegion(w->btnUpload->geometry()) +
                                 QRegion(w->lblStatus->geometry()));
}

// The window's labels show what the device, the pedal and the files say: as
// text, never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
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
    focusKeeper_ = new FocusKeeper(this);

    buildMenus();
    buildControls();
    buildTimers();
    NetHTTPClient1 = new MakerServer::HttpClient(this);
    NetHTTPClient1->setObjectName(QStringLiteral("NetHTTPClient1"));

    // The global reference names the window before its start-up runs, as the
    // device listing of start-up writes into the window through it.
    formMain = this;
    Dialogs::SetMainWindow(this);
    Guard::Run([this] { FormCreate(); });
    // With the saved look, which draws the menu titles with its own padding.
    FitToFonts(this);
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

    menuConnection = addSubmenu(MenuBar1, "menuConnection", QStringLiteral("Connection"));
    menuScan = addItem(menuConnection, "menuScan", QStringLiteral("Scan and Link"));
    menuConnect = addItem(menuConnection, "menuConnect", QStringLiteral("Link"));
    menuDisconnect = addItem(menuConnection, "menuDisconnect", QStringLiteral("Unlink"));
    menuConnect->setVisible(false);

    menuSettings = addSubmenu(MenuBar1, "menuSettings", QStringLiteral("Settings"));
    menuLiveEnable = addItem(menuSettings, "menuLiveEnable", QStringLiteral("Alive Parameters!"));
    menuLiveEnable->setCheckable(true);
    menuLiveEnable->setVisible(false);
    menuLook = addSubmenu(menuSettings, "menuLook", QStringLiteral("Look"));
    menuMIDI = addSubmenu(menuSettings, "menuMIDI", QStringLiteral("MIDI"));
    menuMIDIchannel = addSubmenu(menuMIDI, "menuMIDIchannel", QStringLiteral("Channel"));
    menuMode = addSubmenu(menuSettings, "menuMode", QStringLiteral("Mode"));
    menuModePreset = addItem(menuMode, "menuModePreset", QStringLiteral("Preset Mode"));
    menuModeBank = addItem(menuMode, "menuModeBank", QStringLiteral("FX Bank Mode"));
    // The mode items show which mode is on; the handlers set the marks.
    menuModePreset->setCheckable(true);
    menuModeBank->setCheckable(true);

    menuFirmwareUpgrade = addSubmenu(MenuBar1, "menuFirmwareUpgrade", QStringLiteral("Firmware Upgrade"));
    menuFirmwareUpgradeMode = addItem(menuFirmwareUpgrade, "menuFirmwareUpgradeMode", QStringLiteral("Upgrade Mode"));
    menuFirmwareUpgradeMode->setCheckable(true);
    menuStartFirmwareUpgrade = addItem(menuFirmwareUpgrade, "menuStartFirmwareUpgrade", QStringLiteral("Start Firmware Upgrade"));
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
    // What the new-version window's "Update Now" does.
    Guard::Connect(menuUpdateNow, &QAction::triggered, this, [] { NewVersionMsg::ConfirmUpdate(); });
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
    lblDeviceName = place(plainLabel(QStringLiteral("Device Name: "), this), "lblDeviceName", 9, 39, 182, 31);
    lblDeviceName->setFont(arial(12, true));
    lblDeviceName->setWordWrap(true);
    lblDeviceName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblFirmwareVersion = place(plainLabel(QStringLiteral("Firmware Version: "), this), "lblFirmwareVersion", 9, 44, 174, 20);
    lblFirmwareVersion->setFont(arial(11));
    lblFirmwareVersion->hide();

    btnOpenEffect = place(new QPushButton(QStringLiteral("Get FX Stored on Pedal"), this), "btnOpenEffect", 8, 132, 168, 25);
    btnRequest = place(new QPushButton(QStringLiteral("Request Settings from Pedal"), this), "btnRequest", 8, 165, 169, 25);
    btnAssign = place(new QPushButton(QStringLiteral("Assign"), this), "btnAssign", 9, 198, 168, 25);
    btnStoreSettingsOnPedal = place(new QPushButton(QStringLiteral("Store Settings On Pedal"), this), "btnStoreSettingsOnPedal", 9, 231, 169, 25);
    for (QPushButton* b : {btnOpenEffect, btnRequest, btnAssign, btnStoreSettingsOnPedal}) b->setFont(arial(11));

    // The bank label holds its three radio buttons, which follow its enabled state.
    lblBankNum = place(plainLabel(QStringLiteral("FX Bank"), this), "lblBankNum", 9, 264, 110, 82);
    lblBankNum->setFont(arial(11));
    lblBankNum->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rdbtnBank1 = place(new QRadioButton(QStringLiteral("Bank I"), lblBankNum), "rdbtnBank1", 0, 16, 100, 19);
    rdbtnBank2 = place(new QRadioButton(QStringLiteral("Bank II"), lblBankNum), "rdbtnBank2", 0, 38, 100, 19);
    rdbtnBank3 = place(new QRadioButton(QStringLiteral("Bank III"), lblBankNum), "rdbtnBank3", 0, 60, 100, 19);
    for (QRadioButton* r : {rdbtnBank1, rdbtnBank2, rdbtnBank3}) r->setFont(arial(11));

    lblLive = place(plainLabel(QStringLiteral("Live OFF"), this), "lblLive", 128, 269, 70, 40);
    lblLive->setFont(arial(11));
    lblLive->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    swLive = place(new ToggleSwitch(lblLive), "swLive", 1, 16, 48, 22);

    chkFirmwareUpgradeMode = place(new QCheckBox(QStringLiteral("Firmware Upgrade Mode"), this), "chkFirmwareUpgradeMode", 9, 341, 174, 19);
    chkFirmwareUpgradeMode->hide();

    btnGetFXInfo = place(new QPushButton(QStringLiteral("?"), this), "btnGetFXInfo", 158, 361, 25, 23);
    btnGetFXInfo->setCursor(Qt::WhatsThisCursor);

    btnUploadFile = place(new QPushButton(QStringLiteral("Upload File"), this), "btnUploadFile", 73, 370, 46, 22);

    // The category list with the upload button and status label that the
    // design draws to its left as its children (see lstCategoryFrame).
    lstCategoryFrame = place(new QWidget(this), "lstCategoryFrame", 7, 28, 384, 137);
    lstCategory = place(new QListWidget(lstCategoryFrame), "lstCategory", 184, 0, 200, 137);
    // Reached by Tab like the effects list, so that a keyboard alone can
    // choose an algorithm of any category.
    lstCategory->setFocusPolicy(Qt::StrongFocus);
    lstCategory->installEventFilter(this);
    btnUpload = place(new QPushButton(QStringLiteral("Upload Selected Effect"), lstCategoryFrame), "btnUpload", 0, 42, 168, 36);
    btnUpload->setFont(arial(11));
    lblStatus = place(plainLabel(QStringLiteral("Status: "), lstCategoryFrame), "lblStatus", 0, 77, 174, 17);
    lblStatus->setFont(arial(11));
    lblStatus->setEnabled(false); // with the upload button, disabled until an effect is chosen
    btnUpload->installEventFilter(this);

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
    // Whatever moves the highlight (the arrows, Home, End, the page keys, a
    // typed letter, a drag of the mouse) moves it without choosing the effect:
    // the upload, which sends the chosen one, waits until it is chosen.
    Guard::Connect(lstEffects, &QListWidget::itemSelectionChanged, this, [this] { EnableEditorObjects(); });
    // The arrow keys would walk the focus along the push buttons, past
    // "Store Settings On Pedal", where the next Space overwrites the pedal;
    // keys meant for a slider of the panel can land here. Tab still moves it.
    for (QPushButton* button : findChildren<QPushButton*>()) button->installEventFilter(this);
    // A click on a row of the effects list, made with the mouse.
    Guard::Connect(lstEffects, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { effetto_cliccato(item); });
    Guard::Connect(lstCategory, &QListWidget::itemClicked, this,
                   [this](QListWidgetItem* item) { CategoryRowClick(lstCategory->row(item)); });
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
    TimerUploadAnswer = new QTimer(this);
    TimerUploadAnswer->setObjectName(QStringLiteral("TimerUploadAnswer"));
    TimerUploadAnswer->setSingleShot(true);

    Guard::Connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Guard::Connect(Timer_USB_read, &PollTimer::timeout, this, [this] { Timer_USB_readTimer(); });
    Guard::Connect(D2XXUnit::Events(), &D2XXUnit::BridgeEvents::gone, this, [this] { PedalGone(); });
    // A conversation that starts disables what cannot run beside it; one that
    // ends gives it back.
    Guard::Connect(Conversation::Events(), &Conversation::Notices::changed, this, [this] { EnableEditorObjects(); });
    Guard::Connect(Conversation::Events(), &Conversation::Notices::ended, this, [this] { ConversationEnded(); });
    Guard::Connect(TimerUploadAnswer, &QTimer::timeout, this, [this] { UploadAnswerMissing(); });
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
    // Nothing linked and nothing chosen: the editor's buttons are disabled.
    EnableEditorObjects();
    btnUploadFile->hide();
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

bool TformMain::focusNextPrevChild(bool next)
{
    // A move away from a control that is being disabled: the focus waits for
    // it instead of walking on to the next button (see FocusKeeper).
    if (focusKeeper_->park(focusWidget())) return true;
    return QWidget::focusNextPrevChild(next);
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
        // At its designed place where the main window's screen has room for
        // it, else moved in until the whole window, buttons and all, is on
        // that screen; where that covers the main window, beside it or where
        // it covers it least. A console already open stays where it is.
        if (!formPrint->isVisible()) WindowPlacement::PlaceOnScreenOf(formPrint, this, TformPrint::DesignedPlace);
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

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    // The status label is the upload button's label: it greys out with it.
    if (watched == btnUpload && event->type() == QEvent::EnabledChange)
        lblStatus->setEnabled(btnUpload->isEnabledTo(lstCategoryFrame));
    if (event->type() == QEvent::KeyPress && qobject_cast<QPushButton*>(watched)) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: return true;
        default: break;
        }
    }
    if (watched == lstCategory && event->type() == QEvent::KeyPress) {
        // The arrow keys move the highlight as in any list; Return or Space
        // opens the highlighted category, as a click does.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool choose = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (choose && !key->isAutoRepeat()) Guard::Run([this] { CategoryRowClick(lstCategory->currentRow()); });
        return choose;
    }
    if (watched == lstEffects && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool handled = false;
        Guard::Run([&] { handled = move_up_or_down(key); });
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

bool TformMain::ListShowsAnotherEffect() const
{
    const QList<QListWidgetItem*> shown = lstEffects->selectedItems();
    return !shown.isEmpty() && shown.first()->text() != SelectedEffectName;
}

EditorState::Record TformMain::CurrentState() const
{
    EditorState::Record r;
    r.bridgeOpen = D2XXUnit::DeviceOpen && !D2XXUnit::DeviceLost();
    r.linked = Linked;
    r.firmwareUpgradeMode = FirmwareUpgradeMode;
    r.inBootloader = formFirmwareUpgrade && formFirmwareUpgrade->isVisible();
    r.firmwareTooOld = firmwareTooOld_;
    r.algorithmKnown = !EffectOnPedalName.isEmpty();
    r.settingsPending = settingsPending_;
    r.panelShown = formFXParameters && formFXParameters->Built();
    r.panelMatchesPedal = EffectMatchesPedal;
    r.panelFilled = formFXParameters && formFXParameters->Filled();
    r.assignmentBoxesShown = FXParameters::AssignmentBoxesShown();
    r.effectSelected = !SelectedEffectName.isEmpty();
    // The upload must not send one effect while the list shows another chosen.
    r.uploadOffered = r.effectSelected && !uploadWithdrawn_ && !ListShowsAnotherEffect();
    r.irEffectSelected = ImpulseResponse::IsIRAlgorithm(SelectedEffectName);
    r.bankMode = BankMode;
    r.conversation = Conversation::Running();
    r.withBootloader = Conversation::WithBootloader();
    r.uploadAwaitsAnswer = uploadWaiting_;
    return r;
}

void TformMain::EnableEditorObjects()
{
    ShowControls(EditorState::Derive(CurrentState()));
}

void TformMain::ShowControls(const EditorState::Controls& c)
{
    menuScan->setEnabled(c.scan);
    menuConnect->setEnabled(c.scan);
    chkFirmwareUpgradeMode->setEnabled(c.scan);
    menuDisconnect->setEnabled(c.unlink);
    btnOpenEffect->setEnabled(c.getEffect);
    btnUpload->setEnabled(c.upload);
    btnRequest->setEnabled(c.request);
    btnAssign->setEnabled(c.assign);
    btnStoreSettingsOnPedal->setEnabled(c.store);
    // The switch follows its label.
    lblLive->setEnabled(c.live);
    lblBankNum->setEnabled(c.banks);
    menuMIDI->menuAction()->setEnabled(c.midi);
    menuMode->menuAction()->setEnabled(c.mode);
    // The category list carries the upload button and the status label with it.
    lstCategoryFrame->setEnabled(c.catalogue);
    lstEffects->setEnabled(c.catalogue);
    menuLoadIR->setEnabled(c.loadIR);
    menuLoadConfiguration->setEnabled(c.configurationFiles);
    menuSaveConfiguration->setEnabled(c.configurationFiles);
    btnGetFXInfo->setEnabled(c.describe);
    menuFirmwareUpgradeMode->setEnabled(c.upgradeMode);
    menuStartFirmwareUpgrade->setEnabled(c.startFirmwareUpgrade);
    menuEraseSettings->setEnabled(c.eraseSettings);
    if (formPrint)
        for (QPushButton* b : {formPrint->btnEraseEeprom, formPrint->btnReadEEPROM, formPrint->btnSend})
            b->setEnabled(c.serviceCommands);
    FXParameters::EnableFXComponents(c.panel);
}

void TformMain::GiveFocus(QWidget* control)
{
    focusKeeper_->give(control);
}

void TformMain::StateRequestAnswered()
{
    settingsPending_ = false;
    if (formFXParameters) formFXParameters->MarkFilled();
    EnableEditorObjects();
}

void TformMain::SetFirmwareTooOld(bool tooOld)
{
    firmwareTooOld_ = tooOld;
    EnableEditorObjects();
}

// ---------------------------------------------------------------- link

void TformMain::menuScanClick()
{
    const Conversation::Turn turn(QStringLiteral("Scan and Link"));
    if (turn) Communication::ScanDevices();
}

void TformMain::menuConnectClick()
{
    const Conversation::Turn turn(QStringLiteral("Link"));
    if (turn) Link();
}

void TformMain::Link()
{
    if (!Communication::ConnectDevice()) return;
    // The bootloader's wait lets a lost pedal be handled, which leaves
    // firmware upgrade mode: nothing of the link is left to go on with.
    if (Communication::LinkEnded()) return;
    // In firmware upgrade mode ConnectDevice has started the bootloader
    // conversation.
    if (FirmwareUpgradeMode) return;
    Linked = true;
    EnableEditorObjects();
    getEffectFromPedal();
    // The question's wait lets Unlink run, and a pedal that went away or never
    // answered has been unlinked: nothing of the link is left to finish.
    if (!Linked) return;
    // Read afresh: the wait inside getEffectFromPedal lets "Upgrade Mode" run.
    PrintConsole::PrintToConsole(QStringLiteral("firmware upgrade mode: ") +
                                 (FirmwareUpgradeMode ? QStringLiteral("True") : QStringLiteral("False")));
    if (FirmwareUpgradeMode)
        Timer_USB_read->stop();
    else
        Timer_USB_read->start();
    EnableEditorObjects();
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
    TimerUploadAnswer->stop();
    Platform::EndBusy();
    Conversation::SetUploadAnswerPending(false);
    // A close that came meanwhile waited for this.
    if (Platform::Closing()) QTimer::singleShot(0, this, [this] { close(); });
}

void TformMain::UploadAnswerMissing()
{
    if (!uploadWaiting_) return;
    PrintConsole::PrintToConsole(QStringLiteral("No answer to the upload within %1 ms").arg(TimerUploadAnswer->interval()));
    // The pedal may still answer: an "Upload complete" that comes late still
    // says that it holds the upload's algorithm.
    lblStatus->setText(QStringLiteral("Upload Status Unknown"));
    EndUploadWait();
}

void TformMain::ShowUnlinked()
{
    // An upload that was waiting for its answer will not get one.
    if (uploadWaiting_) lblStatus->setText(QStringLiteral("Upload Status Unknown"));
    EndUploadWait();
    // An answer after the link has ended speaks of no upload of this link.
    uploadedEffect_.clear();
    // Nothing may talk to a bridge that is closed: the request that an answer
    // or a report scheduled goes with the link.
    TimerAutoRequest->stop();
    // Live is the pedal's state: a pedal that is gone or silent is not live,
    // and the next link starts with it off.
    SwitchLiveOffQuietly();
    lblLive->setText(QStringLiteral("Live OFF"));
    lblDeviceName->setText(lblDeviceName->text().remove(QStringLiteral(" linked")));
    Linked = false;
    // Nothing more can be sent to settle where Upgrade Mode left the pedal.
    bootloaderSyncSent_.invalidate();
    SetFirmwareTooOld(false);
    Timer_USB_read->stop();
    // Without a pedal there is no algorithm on it.
    ForgetEffectOnPedal();
}

void TformMain::PedalGone(bool tell)
{
    if (!D2XXUnit::DeviceOpen) return;
    // A conversation with the bootloader either fails on its next call and
    // tells the user itself, in its own terms, or ends and hands the loss
    // back here (ConversationEnded).
    if (Conversation::WithBootloader()) return;
    PrintConsole::PrintToConsole(QStringLiteral("The pedal was disconnected"));
    // Nothing is sent: the live-off message of Unlink has nowhere to go.
    D2XXUnit::CloseFTDevice();
    // Nor is the bootloader told to start the firmware: its window closes.
    if (FirmwareUpgradeMode || formFirmwareUpgrade->isVisible())
        FirmwareUpgrade::AbandonBootloaderMode(formFirmwareUpgrade);
    Timer1->stop();
    ShowUnlinked();
    if (tell)
        Dialogs::ShowMessage(QStringLiteral("The pedal was disconnected. Connect it again and choose Scan and Link."));
}

void TformMain::menuSupportClick() {}

// ---------------------------------------------------------------- timers

void TformMain::Timer1Timer() {}

void TformMain::Timer_USB_readTimer()
{
    try {
        RealTimeFunctions::ProcessPedalMessages();
    } catch (const std::exception& e) {
        RealTimeFunctions::ShowPollMessage(QString::fromUtf8(e.what()));
    }
}

void TformMain::TimerAutoRequestTimer()
{
    // Stopped before the request: the request's wait lets timer events through,
    // and a second request must not start inside the first.
    TimerAutoRequest->stop();
    const Conversation::Turn turn;
    if (!turn) {
        // Another command talks to the pedal: the request waits its turn.
        if (!Platform::Closing()) TimerAutoRequest->start();
        return;
    }
    doAutomaticRequest();
}

void TformMain::doAutomaticRequest()
{
    if (RequestInProgress) return;
    // The request is sized for the panel's algorithm and fills its controls:
    // a panel built for another algorithm than the pedal holds (an upload
    // that failed, an effect chosen but not uploaded) would take another
    // algorithm's values and send to addresses the pedal does not have.
    if (!EffectMatchesPedal) return;
    const QString asked = EffectOnPedalName;
    LearnEffectVersion();
    if (Communication::LinkEnded()) return;
    // The pedal's answer, or a report that came with it, named another
    // algorithm: the panel has followed it, and its own request follows.
    if (EffectOnPedalName != asked || !EffectMatchesPedal) return;
    RequestInProgress = true;
    Guard::Run([] { Communication::RequestPedalState(); });
    RequestInProgress = false;
}
