#pragma once
// The editor's main window, its start-up and the program entry.
#include "editor/EditorState.h"
#include "link/PollTimer.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <array>
#include <cstdint>

class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;
class FocusKeeper;
class ToggleSwitch;
namespace MakerServer {
struct Response;
class HttpClient;
} // namespace MakerServer

// Program entry: creates the seven windows in order and runs the event loop
// until the main window closes.
int RunEditor(int argc, char* argv[]);
// The seven windows in their order, for the entry and for tests.
void CreateForms();
void DestroyForms();
// Every unit's variables back to their values at program load (tests).
void ResetAllUnits();

class TformMain : public QWidget {
    Q_OBJECT
public:
    explicit TformMain(QWidget* parent = nullptr);
    ~TformMain() override;

    // Menus
    QMenuBar* MenuBar1;
    QMenu* menuFile;
    QAction* menuLoadConfiguration;
    QAction* menuSaveConfiguration;
    QAction* menuLoadIR;
    QMenu* menuConnection;
    QAction* menuScan;
    QAction* menuConnect;
    QAction* menuDisconnect;
    QMenu* menuSettings;
    QAction* menuLiveEnable;
    QMenu* menuLook;
    QMenu* menuMIDI;
    QMenu* menuMIDIchannel;
    QMenu* menuMode;
    QAction* menuModePreset;
    QAction* menuModeBank;
    QMenu* menuFirmwareUpgrade;
    QAction* menuFirmwareUpgradeMode;
    QAction* menuStartFirmwareUpgrade;
    QAction* menuEraseSettings;
    QMenu* menuInfo;
    QAction* menuQuickStart;
    QAction* menuSupport;
    QAction* menuAppVersion;
    QAction* menuFirmwareVersion;
    QAction* menuNewAppVersion;
    QAction* menuSerialNumber;
    QAction* menuUpdateNow;
    QAction* menuShowUpdateMsg;

    // Controls
    QLabel* lblDeviceName;
    QLabel* lblFirmwareVersion;
    QPushButton* btnOpenEffect;
    QPushButton* btnRequest;
    QPushButton* btnAssign;
    QPushButton* btnStoreSettingsOnPedal;
    QLabel* lblBankNum;
    QRadioButton* rdbtnBank1;
    QRadioButton* rdbtnBank2;
    QRadioButton* rdbtnBank3;
    QLabel* lblLive;
    ToggleSwitch* swLive;
    QCheckBox* chkFirmwareUpgradeMode;
    QPushButton* btnGetFXInfo;
    QPushButton* btnUploadFile;
    QListWidget* lstCategory;
    QPushButton* btnUpload;
    QLabel* lblStatus;
    QListWidget* lstEffects;
    // Qt clips a child to its parent, so the upload button and the status
    // label, which the design draws beside the category list as its children,
    // share this frame with the list; enabling the list enables the frame.
    QWidget* lstCategoryFrame;

    // Timers
    QTimer* Timer1;
    PollTimer* Timer_USB_read;
    QTimer* TimerAutoRequest;
    QTimer* TimerCheckWebVersion;
    // Ends an upload's wait for its answer once the program's line time, with
    // room to spare, has passed (UploadAnswerBoundMs).
    QTimer* TimerUploadAnswer;

    // Web request of the version check: method and address set at start-up;
    // the client carries it, and its answer comes to WebRequestCompleted.
    MakerServer::HttpClient* NetHTTPClient1;
    struct HttpRequest {
        QString Method;
        QUrl URL;
    } NetHTTPRequest1;

    // Start-up, window and link
    void FormCreate();
    // The close road: false while the window must stay open for now (a
    // conversation with the pedal is ending first, or the user kept a pedal
    // with incomplete firmware in its bootloader).
    bool FormClose();
    // A conversation with the pedal ended: a lost bootloader or a close that
    // came during it is acted on now.
    void ConversationEnded();
    void FormKeyDown(QKeyEvent* event);
    void FormMouseMove();
    void menuScanClick();
    void menuConnectClick();
    void menuDisconnectClick();
    // The bridge reported that the pedal went away: the editor unlinks as
    // Unlink does, without sending anything, and says so once (`tell`).
    void PedalGone(bool tell = true);
    // The window as Unlink leaves it.
    void ShowUnlinked();
    // An upload waits for the pedal's answer with the busy cursor shown;
    // whatever ends the wait (an answer, its bound, Unlink, a lost pedal)
    // ends it here.
    void EndUploadWait();
    bool UploadAwaitsAnswer() const { return uploadWaiting_; }
    // No answer came to the upload within its bound.
    void UploadAnswerMissing();
    void menuSupportClick();
    void Timer1Timer();
    void Timer_USB_readTimer();
    void TimerAutoRequestTimer();
    void Link();
    void doAutomaticRequest();
    // What the pedal and the link are doing, gathered into one record: the
    // window's state (Linked, FirmwareUpgradeMode, EffectOnPedalName,
    // EffectMatchesPedal, SelectedEffectName, BankMode), what runs
    // (Conversation) and the few facts kept below.
    EditorState::Record CurrentState() const;
    // The one routine that sets every button, menu, list and panel control
    // from the record (EditorState::Derive); called whenever it changes.
    void EnableEditorObjects();
    // Sets the controls as given (EnableEditorObjects gives them the record's).
    void ShowControls(const EditorState::Controls& controls);
    // The keyboard focus to a control of the window, at once or, while a
    // command runs and the control is disabled, once it is over.
    void GiveFocus(QWidget* control);
    // The effects list shows a row chosen (by keys or a drag) that is not the
    // selected effect.
    bool ListShowsAnotherEffect() const;
    // A state request was answered and applied: the pedal's settings are in
    // the panel.
    void StateRequestAnswered();
    // The pedal's firmware must be upgraded before the editor works with it
    // (as its answer to the effect question said), or no longer.
    void SetFirmwareTooOld(bool tooOld);

    // Catalogue and categories
    void create_categories();
    // Category rows carry their own handlers (see create_categories).
    void CategoryRowClick(int row);
    void lstGainClick();
    void lstModulationClick();
    void lstSynthesisClick();
    void lstFilterClick();
    void lstDynamicClick();
    void lstIRClick();
    void lstOtherClick();
    void read_file_from_stream(const QString& resourceName);
    void read_file_from_stream2(const QString& resourceName);
    QString format_resource_name(const QString& displayName);
    void get_effects_name();
    std::uint16_t get_effect_size(const QString& displayName);

    // Effect selection and the effect on the pedal
    void effetto_cliccato(QListWidgetItem* item);
    // True when it took the key.
    bool move_up_or_down(QKeyEvent* event);
    void getEffectFromPedal();
    bool parseEffectInfo(const QString& answer);
    void getEffectNameFromList();
    bool search_effect_name(std::int32_t categoryRow);
    // The pedal holds the algorithm `id` of the catalogue, named `name`, as
    // its report or a completed upload says; its version is asked of the
    // pedal before anything needs it (LearnEffectVersion).
    void RecordEffectOnPedal(std::uint32_t id, const QString& name);
    // Asks the pedal for the version of the algorithm it holds when a report
    // or an upload left it unknown. False when it is still unknown.
    bool LearnEffectVersion();
    // What the pedal holds as a question is put; a Yes sends only while the
    // pedal still holds it.
    struct AlgorithmOnPedal {
        QString name;     // EffectOnPedalName
        QString selected; // SelectedEffectName
        bool linked = false;
    };
    AlgorithmOnPedal NoteAlgorithmOnPedal() const;
    // False when the link ended since `noted` (told by whoever ended it) or
    // the pedal's algorithm changed (told here, with `outcome`: what was not
    // done).
    bool StillOnPedal(const AlgorithmOnPedal& noted, const QString& outcome);
    // Nothing came back to the effect question: the bridge is closed again
    // and the user told what to check.
    void PedalSilent();
    // The editor no longer knows an algorithm on the pedal (unlinked, or the
    // pedal holds none): the open panel goes inert, and a click on the
    // algorithm it held builds no live panel that would send to nobody.
    void ForgetEffectOnPedal();
    // Finds the category that lists the pedal's algorithm, selects it and
    // lists it with the algorithm's row selected; false when none lists it.
    bool ListCategoryOfEffectOnPedal();
    // Whether a command sized for the panel's algorithm may go to the pedal:
    // the panel is built for the algorithm the pedal holds. Otherwise the
    // command is logged as not sent.
    bool PanelIsThePedals(const QString& command) const;

    // Upload and pedal commands
    // With no bridge open: says so and is true, and the command sends nothing.
    bool SayNoPedalLinked();
    void btnUploadClick();
    // The upload after its bypass message: the number of bytes written, or
    // -1 when the write failed.
    int SendSelectedProgram();
    void UploadNotSent(bool endBypass);
    // The pedal answered "Upload complete": it holds the algorithm uploaded
    // last, whatever it reported before. "Upload Failed" leaves it as it was.
    void TakeUploadedEffect();
    void ForgetUpload() { uploadedEffect_.clear(); }
    void btnRequestClick();
    void btnOpenEffectClick();
    void btnAssignClick();
    void btnStoreSettingsOnPedalClick();
    void menuMIDIchannelsClickItem(QAction* sender);
    void swLiveSwitch();
    void menuEraseSettingsClick();
    void btnUploadFileClick();
    void SetLive(bool on);
    void SwitchLiveOffQuietly();
    void CreateMIDIChannelMenu();
    QByteArray Hex2String(const QString& hex);

    // Configuration files
    void menuSaveConfigurationClick();
    void menuLoadConfigurationClick();
    void SaveTextWithDialog(const QString& text, QString& fileName);
    void LoadTextWithDialog(QString& text, QString& fileName);
    std::int32_t HexToInt(const QString& text);

    // Settings files and looks
    void CreateSettingsFolder(const QString& folderName);
    void CreateSettingsSubfolder(const QString& folderName, const QString& subfolderName);
    void LoadStartupSettings();
    void SetBankMode();
    void SetPresetMode();
    void menuModePresetClick();
    void menuModeBankClick();
    void menuShowUpdateMsgClick();
    void CreateLookMenu();
    void LoadStyle();
    void menuLookClickItem(QAction* sender);
    // A settings file or folder that cannot be written: the first of a run is
    // shown, every one is logged, and the caller goes on with the setting
    // kept in memory.
    void SettingNotSaved(const QString& message);
    // Writes a settings file whole; false (after SettingNotSaved) when it failed.
    bool StoreSetting(const QString& path, const QString& text);

    // Impulse response and description
    void menuLoadIRClick();
    void btnGetFXInfoClick();

    // Firmware upgrade mode
    void menuFirmwareUpgradeModeClick();
    void menuStartFirmwareUpgradeClick();
    void chkFirmwareUpgradeModeChange();
    void StartFirmwareUpgrade();
    // Upgrade Mode sent the pedal toward its bootloader, and has not seen it
    // arrive there (its answer is awaited, or did not come).
    bool BootloaderEntryUnsettled() const { return bootloaderSyncSent_.isValid(); }
    // The close's part of it: the pedal left as a No leaves it.
    void SettleBootloaderEntry();

    // Version check
    void checkmostrecentversiononwebsite();
    // The rest of the check, once the answer is whole: the comparison and
    // what follows from it.
    void VersionAnswered(const MakerServer::Response& response);
    void WebRequestCompleted(const MakerServer::Response& response);
    QString GetAppVersion();
    void OpenURL(const QString& url);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void buildTimers();

    // Facts of the record that have no variable of their own elsewhere.
    bool uploadWaiting_ = false;
    // The algorithm of the upload whose answer has not come yet.
    QString uploadedEffect_;
    // The pedal's report or an upload named the algorithm it holds, but not
    // its version.
    bool effectVersionPending_ = false;
    // The pedal named its algorithm and its settings have not been read since.
    bool settingsPending_ = false;
    bool firmwareTooOld_ = false;
    // Since Upgrade Mode wrote the synchronisation byte, while its answer is
    // not seen (BootloaderEntryUnsettled).
    QElapsedTimer bootloaderSyncSent_;
    // Save Configuration takes the upload away until an effect is chosen again.
    bool uploadWithdrawn_ = false;
    FocusKeeper* focusKeeper_ = nullptr;
    bool settingFailureShown_ = false;
};

extern TformMain* formMain;

namespace MainUnit {

// Current selection and what the editor knows of the pedal.
extern QString SelectedEffectName;
extern QString EffectOnPedalName;
extern std::uint32_t EffectNumber;
extern std::uint32_t EffectVersion;
extern std::uint32_t FirmwareVersion;
extern std::uint32_t RequiredFirmwareVersion;
extern QString CategoryName;
extern QStringList EffectList;
extern QString IRAlgorithmHex;
extern bool BankMode;
extern bool FirmwareUpgradeMode;
extern bool EffectMatchesPedal;
extern bool Linked;
extern bool RequestInProgress;
extern bool ShowUpdateMessage;
extern QString currentAppVersion;
extern QString newAppVersion;

// Catalogue
constexpr int CategoryCount = 7;
extern const std::array<QString, CategoryCount> CategoryNames;
extern std::array<QListWidgetItem*, CategoryCount> CategoryItems;
extern QStringList SizeList;
constexpr int BankLimit = 5440;
constexpr int FXRowHeight = 25;

// Pedal commands
extern std::array<QAction*, 17> MIDIItems;
extern QString BankPrefix;

// Looks
extern std::array<QAction*, 8> LookItems;

// Starts a timer unless it already runs: a one-shot request follows its
// first start, not its last.
void StartIfStopped(QTimer* timer);

// How long an upload of `bytes` bytes may wait for the pedal's answer: the
// program's time on the line (115200 baud, 10 bits a byte) twice over, and
// five seconds for the pedal to store it.
int UploadAnswerBoundMs(qsizetype bytes);

// The parameter panel beside the main window: its left edge at the main
// window's right edge, level with its top; its height fits the built rows.
void PlacePanelBesideMain();
int PanelHeight();
// The display name of a catalogue line: the text after its first ":".
QString DisplayNameOf(const QString& catalogueLine);

// Configuration files
QString SwapHexBytes(const QString& text);

void ResetUnitState();

} // namespace MainUnit
