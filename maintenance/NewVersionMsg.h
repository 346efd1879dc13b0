#pragma once
// The window that announces a newer editor and starts the updater.
#include <QByteArray>
#include <QString>
#include <QWidget>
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

// Asks for confirmation, updates, then asks the application to end.
void ConfirmUpdate();
// Makes the update's own private folder, downloads and checks the archive into
// it, unpacks it there and opens the updater; every failure before the opening
// is raised.
void CheckAndLaunchUpdater();
// Fetches the archive and its signature, checks the signature and only then
// writes the archive to archivePath.
void DownloadUpdater(const QString& archivePath);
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
