#pragma once
// The window that announces a newer editor and starts the updater.
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

class TformNewVersionMsg : public QWidget {
    Q_OBJECT
public:
    explicit TformNewVersionMsg(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* btnLaunchUpdate;
    QPushButton* btnSeeWhatsNew;
    QCheckBox* CheckBox1;

    void FormShow();
    void CheckBox1Change();
    void btnSeeWhatsNewClick();
    void btnLaunchUpdateClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitLabels();
};

extern TformNewVersionMsg* formNewVersionMsg;

namespace NewVersionMsg {

// Asks for confirmation and starts the update; once the updater has been
// opened, asks the application to end. An update that fails says why and
// leaves the editor running. Nothing happens while an update runs.
void ConfirmUpdate();
// Makes the update's own private folder and starts the download of the
// archive into it; once it has come and checked, unpacks it there, opens the
// updater and runs `then`. A failure before the download starts is raised;
// one after it (the user's Cancel included) removes the folder and is shown
// as a failure of an action is, and `then` does not run.
void CheckAndLaunchUpdater(std::function<void()> then);
// Starts fetching the archive and its signature, shown in the download
// window, which alone takes clicks and keys meanwhile (a box that opens
// later takes them in its turn). Once the signature has checked against the
// maker's key the archive is written to archivePath and `done` runs with no
// failure; any failure, a Cancel included, goes to `done` instead. Raises
// when the download cannot start.
void DownloadUpdater(const QString& archivePath, std::function<void(std::exception_ptr)> done);
// True while an update's download runs.
bool UpdateRunning();
// The main window closes: the download ends, the update's folder goes, and
// nothing is said.
void EndUpdate();
// Lists the archive's members first and refuses it, unpacking nothing, when one
// of them would land outside the folder.
void UnzipUpdater(const QString& archivePath, const QString& folder);
// True for an archive member whose path is absolute or climbs with "..".
bool MemberLeavesFolder(const QString& member);
// Opens the updater; reports its own failures and raises none.
void LaunchUpdater(const QString& appPath);

// The maker's Ed25519 public key (32 bytes): the environment variable
// ZELVO_UPDATE_PUBLIC_KEY, else the build's setting of the same name, as 64 hex
// digits. Raises when neither gives a key.
QByteArray UpdatePublicKey();
// True when `signature` (64 bytes) is the Ed25519 signature of `data` by `publicKey`.
bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

// The application's terminate request; tests replace it to observe it
// (an empty function puts the real one back).
void Terminate();
void SetTerminateHook(std::function<void()> hook);

void ResetUnitState();

} // namespace NewVersionMsg
