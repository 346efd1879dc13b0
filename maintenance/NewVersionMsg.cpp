#include "maintenance/NewVersionMsg.h"

#include "editor/main.h"
#include "maintenance/DownloadProgress.h"
#include "maintenance/HttpClient.h"
#include "maintenance/MakerServer.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/ModalClose.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "platform/TextFit.h"
#include "platform/WindowPlacement.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#ifndef ZELVO_UPDATE_PUBLIC_KEY_DEFAULT
#define ZELVO_UPDATE_PUBLIC_KEY_DEFAULT ""
#endif

TformNewVersionMsg* formNewVersionMsg = nullptr;

using namespace MainUnit;

namespace {

template <typename W>
W* place(W* w, const char* name, int x, int y, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}

const QString SettingsFileName = QStringLiteral("TEVRA\\Zelvo\\ShowMessageVersionAtStartup.txt");

std::function<void()> g_terminate;

// The updater is the largest thing the editor fetches; anything beyond this is
// not an updater.
constexpr qint64 MaxArchiveBytes = qint64(512) << 20;

// Paths go to unzip as arguments; one that began with "-" would read as an option.
QString asArgument(const QString& path)
{
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

// A folder of this update's own: a name no one could have taken beforehand,
// made atomically and open to the user alone (0700), so nothing another user
// has put into the temporary folder is read, followed, overwritten or started.
// It stays when the editor ends, since the updater runs from it afterwards.
QString NewUpdateFolder()
{
    const QString temp = Platform::TempPath();
    const QString pattern = temp + QStringLiteral("/ZELVOUpdater-XXXXXX");
    if (!QDir().mkpath(temp)) throw Rtl::Exception(QStringLiteral("Unable to create directory %1").arg(pattern));
    QTemporaryDir dir(pattern);
    if (!dir.isValid()) throw Rtl::Exception(QStringLiteral("Unable to create directory %1").arg(pattern));
    dir.setAutoRemove(false);
    return dir.path();
}

struct UnzipRun {
    int Code = -1; // the exit code, -1 when unzip did not run to a normal end
    QByteArray Output;
};

// Runs unzip to its end; its standard output is kept when asked for, the rest goes nowhere.
UnzipRun runUnzip(const QString& program, const QStringList& arguments, bool keepOutput)
{
    QProcess unzip;
    unzip.setProgram(program);
    unzip.setArguments(arguments);
    if (!keepOutput) unzip.setStandardOutputFile(QProcess::nullDevice());
    unzip.setStandardErrorFile(QProcess::nullDevice());
    unzip.start();
    UnzipRun run;
    if (unzip.waitForStarted()) {
        // An archive that asks for a password gets end-of-input, not a hang.
        unzip.closeWriteChannel();
        if (!unzip.waitForFinished(5 * 60 * 1000)) {
            unzip.kill();
            unzip.waitForFinished();
        } else if (unzip.exitStatus() == QProcess::NormalExit) {
            run.Code = unzip.exitCode();
            if (keepOutput) run.Output = unzip.readAllStandardOutput();
        }
    }
    return run;
}

} // namespace

TformNewVersionMsg::TformNewVersionMsg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formNewVersionMsg"));
    setWindowTitle(QStringLiteral("New Version"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(282, 151);
    move(450, 25);

    Label1 = place(new QLabel(this), "Label1", 8, 0, 269, 38);
    Label1->setFont(Platform::DesignFont(QStringLiteral("Arial"), 11));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label2 = place(new QLabel(this), "Label2", 14, 31, 236, 17);
    // The new version is the server's text: shown as text, never as markup.
    for (QLabel* label : {Label1, Label2}) label->setTextFormat(Qt::PlainText);
    btnLaunchUpdate = place(new QPushButton(QStringLiteral("Update Now"), this), "btnLaunchUpdate", 99, 56, 93, 28);
    btnSeeWhatsNew = place(new QPushButton(QStringLiteral("What's New?"), this), "btnSeeWhatsNew", 105, 97, 80, 22);
    btnSeeWhatsNew->setFont(Platform::DesignFont(QStringLiteral("Arial"), 11));
    CheckBox1 = place(new QCheckBox(QStringLiteral("Don't Show This Message Again"), this), "CheckBox1", 46, 132, 215, 19);
    CheckBox1->setFont(Platform::DesignFont(QStringLiteral("Arial"), 11));

    Guard::Connect(btnLaunchUpdate, &QPushButton::clicked, this, [this] { btnLaunchUpdateClick(); });
    Guard::Connect(btnSeeWhatsNew, &QPushButton::clicked, this, [this] { btnSeeWhatsNewClick(); });
    Guard::Connect(CheckBox1, &QCheckBox::stateChanged, this, [this] { CheckBox1Change(); });
}

void TformNewVersionMsg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Guard::Run([this] { FormShow(); });
    // Beside the main window, once the labels have given the window its width.
    if (!event->spontaneous()) WindowPlacement::PlaceBeside(this, formMain);
}

void TformNewVersionMsg::FormShow()
{
    Label1->setText(QStringLiteral("A new version of the Zelvo Editor is available"));
    Label2->setText(QStringLiteral("Your version: ") + currentAppVersion + QStringLiteral("     ") +
                    QStringLiteral("New version: ") + newAppVersion);
    FitLabels();
}

void TformNewVersionMsg::FitLabels()
{
    // The designed window is too narrow for longer version numbers (and for
    // both numbers in some fonts): it widens until the labels' texts fit, the
    // other controls staying centred, up to the screen's width. A text wider
    // still wraps and the window grows downwards. The second label and
    // "Update Now" take the desktop's font, which can be taller and wider
    // than the design's: the label grows down, the button wider, the window
    // with them.
    constexpr int DesignWidth = 282, DesignHeight = 151;
    Label2->setWordWrap(false);
    btnLaunchUpdate->resize(93, 28);
    const QSize buttonSize = btnLaunchUpdate->size() + TextFit::Shortfall(btnLaunchUpdate);
    // "What's New?", in the designed font, widens until its text keeps clear
    // of its edges, staying centred.
    btnSeeWhatsNew->resize(80, 22);
    const int whatsNewWidth = 80 + TextFit::Shortfall(btnSeeWhatsNew).width();
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, DesignWidth, DesignHeight);
    // The frame, where it is known already, takes room of the screen too.
    const int frame = frameGeometry().width() - geometry().width();
    const int screenWidth = available.width() - frame;
    int width = std::max({DesignWidth + buttonSize.width() - 93, Label1->sizeHint().width() + 13,
                          Label2->sizeHint().width() + 28});
    int label2Width = std::max(236, Label2->sizeHint().width());
    int extraHeight = std::max(0, Label2->sizeHint().height() - 17);
    if (width > screenWidth) {
        width = std::max(DesignWidth, screenWidth);
        label2Width = width - 28;
        // A label breaks lines only between words; an invisible break
        // opportunity after each character of the new version lets that
        // break anywhere too.
        QString breakable;
        for (const QChar c : std::as_const(newAppVersion)) {
            breakable += c;
            breakable += QChar(0x200B);
        }
        Label2->setText(Label2->text().chopped(newAppVersion.size()) + breakable);
        Label2->setWordWrap(true);
        extraHeight = std::max(0, Label2->heightForWidth(label2Width) - 17);
    }
    const int dx = (width - DesignWidth) / 2;
    setFixedSize(width, DesignHeight + extraHeight);
    Label1->setGeometry(8, 0, width - 13, 38);
    Label2->setGeometry(14, 31, label2Width, 17 + extraHeight);
    btnLaunchUpdate->setGeometry(99 + dx - (buttonSize.width() - 93) / 2, 56 + extraHeight, buttonSize.width(),
                                 buttonSize.height());
    btnSeeWhatsNew->setGeometry(105 + dx - (whatsNewWidth - 80) / 2, 97 + extraHeight, whatsNewWidth, 22);
    CheckBox1->move(46 + dx, 132 + extraHeight);
}

void TformNewVersionMsg::CheckBox1Change()
{
    if (!CheckBox1->isChecked()) return;
    // The name's backslashes are characters of the file name: it lies directly in Documents.
    const QString path = Platform::DocumentsPath() + QLatin1Char('/') + SettingsFileName;
    if (!QFileInfo(path).isFile()) return;
    formMain->StoreSetting(path, QStringLiteral("NO"));
}

void TformNewVersionMsg::btnSeeWhatsNewClick()
{
    if (!MakerServer::Ready(QStringLiteral("What's New"))) return;
    formMain->OpenURL(MakerServer::WhatsNewUrl().toString());
}

void TformNewVersionMsg::btnLaunchUpdateClick()
{
    NewVersionMsg::ConfirmUpdate();
}

namespace NewVersionMsg {

void ConfirmUpdate()
{
    if (UpdateRunning()) return;
    if (!MakerServer::Ready(QStringLiteral("Update"))) return;
    if (Dialogs::Confirm(QStringLiteral("This action will update the ZELVO Editor to the latest version. Do you want to continue?")) ==
        Dialogs::Answer::No)
        return;
    // The editor ends once the updater has been opened, as the update's last step.
    CheckAndLaunchUpdater([] { Terminate(); });
}

void CheckAndLaunchUpdater(std::function<void()> then)
{
    if (!MakerServer::Address().isValid()) throw Rtl::Exception(QStringLiteral("Update: ") + MakerServer::Problem());
    // Refused before anything is fetched when the signature cannot be checked.
    UpdatePublicKey();
    const QString folder = NewUpdateFolder();
    const QString archive = folder + QStringLiteral("/ZELVO_MacOS_Updater.zip");
    const QString app = folder + QStringLiteral("/ZELVO_MacOS_Updater.app");
    // Nothing was started from the folder when the update fails, and no later
    // update uses it.
    const auto removeFolder = [folder] { QDir(folder).removeRecursively(); };
    try {
        DownloadUpdater(archive, [=](std::exception_ptr failure) {
            Guard::Run([&] {
                try {
                    if (failure) std::rethrow_exception(failure);
                    if (!QFileInfo(archive).isFile()) throw Rtl::Exception(QStringLiteral("Zip file does not exist: ") + archive);
                    UnzipUpdater(archive, folder);
                    // The desktop would be handed a path that leads nowhere.
                    if (!QFileInfo(app).isDir())
                        throw Rtl::Exception(QStringLiteral("The update holds no updater: the archive unpacked without "
                                                            "ZELVO_MacOS_Updater.app. Nothing was started, and the update's "
                                                            "folder %1 was removed.")
                                                 .arg(folder));
                } catch (const MakerServer::Cancelled&) {
                    removeFolder();
                    throw Rtl::Exception(QStringLiteral("The update was cancelled: the download was stopped and the update's "
                                                        "folder %1 was removed.")
                                             .arg(folder));
                } catch (...) {
                    removeFolder();
                    throw;
                }
                LaunchUpdater(app);
                if (then) then();
            });
        });
    } catch (...) {
        removeFolder();
        throw;
    }
}

namespace {

// The updater's download, from its start to the archive on disk or a failure.
// It lives with the new-version window; its progress window is modal for the
// whole application, so that nothing the user does elsewhere meanwhile is
// acted on, then or later, while a box that opens during it takes its OK.
class UpdaterDownload : public QObject {
public:
    UpdaterDownload(const QString& archivePath, const QUrl& archiveUrl, const QByteArray& key,
                    std::function<void(std::exception_ptr)> done)
        : QObject(formNewVersionMsg), m_archivePath(archivePath), m_archiveUrl(archiveUrl), m_key(key), m_done(std::move(done)),
          m_deadline(MakerServer::UpdaterLimitMs)
    {
        s_running = this;
        // Over the window it was asked from: the new-version window, or the
        // main window when that is hidden (Info > Update Now).
        QWidget* owner = formNewVersionMsg->isVisible() ? static_cast<QWidget*>(formNewVersionMsg) : static_cast<QWidget*>(formMain);
        m_progress = new TformDownloadProgress(owner);
        m_progress->setWindowModality(Qt::ApplicationModal);
        connect(m_progress, &TformDownloadProgress::cancelRequested, this, [this] {
            if (m_request) m_request->Cancel();
        });
        fetch(m_archiveUrl, MaxArchiveBytes, QStringLiteral("the updater"), [this](const MakerServer::Response& r) { archiveCame(r); });
        m_progress->show();
    }
    ~UpdaterDownload() override
    {
        // Gone with its window before it ended: nothing more is said of it.
        end(std::make_exception_ptr(Rtl::Abort()));
    }

    static UpdaterDownload* Running() { return s_running; }

    // Tells how the download ended, once.
    void end(std::exception_ptr failure)
    {
        if (!m_done) return;
        const auto done = std::move(m_done);
        m_done = nullptr;
        s_running = nullptr;
        delete m_progress.data();
        if (m_request) m_request->Cancel();
        deleteLater();
        done(failure);
    }

private:
    void fetch(const QUrl& url, qint64 maxBytes, const QString& what, std::function<void(const MakerServer::Response&)> then)
    {
        m_progress->Begin(what, maxBytes);
        // A slow line may take its time as long as the bytes keep coming; one
        // last bound for the archive and its signature together.
        const MakerServer::Limits limits{int(std::max<qint64>(1, m_deadline.remainingTime())),
                                         MakerServer::UpdaterFloorBytesPerSecond, MakerServer::UpdaterFloorSeconds};
        MakerServer::HttpRequest* request = m_client.Get(url, maxBytes, limits, QStringLiteral("Update"));
        m_request = request;
        connect(request, &MakerServer::HttpRequest::progress, m_progress, &TformDownloadProgress::Advance);
        connect(request, &MakerServer::HttpRequest::completed, this, [this, request, then] {
            request->deleteLater();
            try {
                then(request->Take());
            } catch (...) {
                end(std::current_exception());
            }
        });
    }

    void archiveCame(const MakerServer::Response& archive)
    {
        if (archive.StatusCode != 200)
            throw Rtl::Exception(QStringLiteral("Download of the updater failed: the server answered %1 for %2")
                                     .arg(archive.Status(), m_archiveUrl.toString()));
        m_archive = archive.Body;
        fetch(QUrl(m_archiveUrl.toString() + QStringLiteral(".sig")), 4096, QStringLiteral("the updater's signature"),
              [this](const MakerServer::Response& r) { signatureCame(r); });
    }

    void signatureCame(const MakerServer::Response& signature)
    {
        const QString signatureUrl = m_archiveUrl.toString() + QStringLiteral(".sig");
        if (signature.StatusCode != 200)
            throw Rtl::Exception(QStringLiteral("The update is refused: the updater's signature could not be fetched (the server answered %1 for %2)")
                                     .arg(signature.Status(), signatureUrl));
        if (signature.Body.size() != 64)
            throw Rtl::Exception(QStringLiteral("The update is refused: the updater's signature is %1 bytes long, not 64")
                                     .arg(signature.Body.size()));
        if (!VerifySignature(m_archive, signature.Body, m_key))
            throw Rtl::Exception(QStringLiteral("The update is refused: the updater's signature does not match the maker's public key"));
        // Written only once checked, so a refused archive never reaches the disk.
        if (const QString why = Platform::WriteFileWhole(m_archivePath, m_archive); !why.isEmpty())
            throw Rtl::Exception(Platform::WriteFailedMessage(m_archivePath, why));
        end(nullptr);
    }

    inline static UpdaterDownload* s_running = nullptr;
    const QString m_archivePath;
    const QUrl m_archiveUrl;
    const QByteArray m_key;
    std::function<void(std::exception_ptr)> m_done;
    const QDeadlineTimer m_deadline;
    MakerServer::HttpClient m_client{this};
    // The window manager's close of the main window ends the download and
    // the editor, although the progress window blocks the main window.
    Platform::CloseThroughModality m_mainClose{formMain};
    QPointer<TformDownloadProgress> m_progress;
    QPointer<MakerServer::HttpRequest> m_request;
    QByteArray m_archive;
};

} // namespace

void DownloadUpdater(const QString& archivePath, std::function<void(std::exception_ptr)> done)
{
    const QByteArray key = UpdatePublicKey();
    const QUrl archiveUrl = MakerServer::UpdaterUrl();
    if (!archiveUrl.isValid()) throw Rtl::Exception(QStringLiteral("Update: ") + MakerServer::Problem());
    new UpdaterDownload(archivePath, archiveUrl, key, std::move(done));
}

bool UpdateRunning()
{
    return UpdaterDownload::Running() != nullptr;
}

void EndUpdate()
{
    if (UpdaterDownload* download = UpdaterDownload::Running()) download->end(std::make_exception_ptr(Rtl::Abort()));
}

void UnzipUpdater(const QString& archivePath, const QString& folder)
{
    const QString program = QStringLiteral("/usr/bin/unzip");
    const QString command = QStringLiteral("%1 -o \"%2\" -d \"%3\"").arg(program, archivePath, folder);
    const auto failed = [&command](int code) {
        return Rtl::Exception(QString::asprintf("Unzip failed! Command: %s, Exit code: %d", command.toLocal8Bit().constData(), code));
    };
    if (!QDir().mkpath(folder)) throw Rtl::Exception(QStringLiteral("Unable to create directory %1").arg(folder));
    // No shell: the paths are arguments and cannot change what runs.
    // unzip itself lists the members first, so what is checked is what it would
    // unpack. The listing reads the archive as the unpacking does: when it
    // fails, the unpacking would fail with the same status, and that is what
    // is reported, without trying it.
    const UnzipRun listing = runUnzip(program, {QStringLiteral("-Z1"), asArgument(archivePath)}, true);
    if (listing.Code != 0) throw failed(listing.Code);
    for (const QByteArray& line : listing.Output.split('\n')) {
        const QString member = QString::fromLocal8Bit(line);
        if (MemberLeavesFolder(member))
            throw Rtl::Exception(QStringLiteral("The update is refused: the updater archive holds \"%1\", which lies outside the folder %2")
                                     .arg(member, folder));
    }
    const UnzipRun unpack = runUnzip(program, {QStringLiteral("-o"), asArgument(archivePath), QStringLiteral("-d"), asArgument(folder)}, false);
    if (unpack.Code != 0) throw failed(unpack.Code);
}

bool MemberLeavesFolder(const QString& member)
{
    // Backslashes count as separators too: unzip turns them into slashes in
    // archives made on systems that use them.
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    if (member.startsWith(QLatin1Char('/')) || member.startsWith(QLatin1Char('\\'))) return true;
    const QStringList parts = member.split(separator);
    return parts.contains(QStringLiteral(".."));
}

void LaunchUpdater(const QString& appPath)
{
    try {
        if (!Platform::OpenUrl(QUrl::fromLocalFile(appPath)))
            Dialogs::ShowMessage(QStringLiteral("LaunchUpdater: Failed to open updater at: ") + appPath);
    } catch (const std::exception& e) {
        Dialogs::ShowMessage(QStringLiteral("LaunchUpdater(single param) Exception: ") + QString::fromUtf8(e.what()));
    }
}

QByteArray UpdatePublicKey()
{
    QString text = qEnvironmentVariable("ZELVO_UPDATE_PUBLIC_KEY").trimmed();
    if (text.isEmpty()) text = QStringLiteral(ZELVO_UPDATE_PUBLIC_KEY_DEFAULT).trimmed();
    if (text.isEmpty())
        throw Rtl::Exception(QStringLiteral("The update is refused: no public key of the maker is configured to check the updater "
                                            "(ZELVO_UPDATE_PUBLIC_KEY)"));
    static const QRegularExpression hex64(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!hex64.match(text).hasMatch())
        throw Rtl::Exception(QStringLiteral("The update is refused: the maker's public key (ZELVO_UPDATE_PUBLIC_KEY) is not 64 hexadecimal digits"));
    return QByteArray::fromHex(text.toLatin1());
}

bool VerifySignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != 64 || publicKey.size() != 32) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size())) == 1;
}

void Terminate()
{
    if (g_terminate) g_terminate();
    else QCoreApplication::exit(0);
}

void SetTerminateHook(std::function<void()> hook)
{
    g_terminate = std::move(hook);
}

void ResetUnitState()
{
    EndUpdate();
}

} // namespace NewVersionMsg
