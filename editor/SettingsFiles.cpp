// The settings kept in Documents (mode, update message, look) and the look
// menu. A setting that cannot be written is kept in memory and reported once.
#include "editor/main.h"

#include "editor/FXParameters.h"
#include "link/PrintConsole.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"
#include "platform/StyleManager.h"

#include <cerrno>
#include <cstring>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>

#include <optional>

using namespace MainUnit;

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

// The whole file as text: a byte-order mark selects the encoding; without
// one the text is UTF-8, or the 8-bit code page when it is not valid UTF-8.
// Only a regular file is read, as with the files the user picks: a named
// pipe in its place would hold the start until another program wrote to it.
QString ReadSettingsText(const QString& path)
{
    if (const QString refused = Platform::RefuseUnlessRegularFile(path); !refused.isEmpty())
        throw Rtl::Exception(refused);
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

// The text of a settings file, or nothing when it cannot be read: the
// setting then keeps its default for this run, the reason is told as for a
// setting that cannot be written, and start-up goes on.
std::optional<QString> ReadSetting(TformMain& window, const QString& path)
{
    try {
        return ReadSettingsText(path);
    } catch (const std::exception& e) {
        window.SettingNotSaved(QString::fromUtf8(e.what()) + QStringLiteral(" The editor uses the default for this setting."));
        return std::nullopt;
    }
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

void TformMain::SettingNotSaved(const QString& message)
{
    PrintConsole::PrintToConsole(message);
    // One cause (a Documents folder that cannot be written, a full disk)
    // makes every later write fail as well: the user hears of it once.
    if (settingFailureShown_) return;
    settingFailureShown_ = true;
    // The reason often comes from the system, which gives it without a full
    // stop; another sentence follows it here.
    QString sentence = message.trimmed();
    if (!sentence.endsWith(QLatin1Char('.')) && !sentence.endsWith(QLatin1Char('!')) && !sentence.endsWith(QLatin1Char('?')))
        sentence += QLatin1Char('.');
    Dialogs::ShowMessage(sentence + QStringLiteral(" Your settings are kept until the editor closes."));
}

// Replaces the whole file with the text, UTF-8 without byte-order mark or
// line end. A failed write leaves the old file as it was.
bool TformMain::StoreSetting(const QString& path, const QString& text)
{
    const QString why = Platform::WriteFileWhole(path, text.toUtf8());
    if (why.isEmpty()) return true;
    SettingNotSaved(Platform::WriteFailedMessage(path, why));
    return false;
}

void TformMain::CreateSettingsFolder(const QString& folderName)
{
    try {
        CreateFolder(Platform::DocumentsPath() + QLatin1Char('/') + folderName);
    } catch (const std::exception& e) {
        SettingNotSaved(QStringLiteral("Error creating folder: ") + QString::fromUtf8(e.what()));
    }
}

void TformMain::CreateSettingsSubfolder(const QString& folderName, const QString& subfolderName)
{
    try {
        CreateFolder(Platform::DocumentsPath() + QLatin1Char('/') + folderName + QLatin1Char('/') + subfolderName);
    } catch (const std::exception& e) {
        SettingNotSaved(QStringLiteral("Error creating subfolder: ") + QString::fromUtf8(e.what()));
    }
}

void TformMain::LoadStartupSettings()
{
    const QString updatePath = InDocuments(ShowUpdateMessageFile);
    QString text;
    if (QFileInfo::exists(updatePath)) text = ReadSetting(*this, updatePath).value_or(QString());
    else StoreSetting(updatePath, QStringLiteral("YES"));
    if (text == QLatin1String("YES")) ShowUpdateMessage = true;
    else if (text == QLatin1String("NO")) ShowUpdateMessage = false;

    const QString modePath = InDocuments(ModeFile);
    // A mode file that could not be made or read holds, for this run, what a
    // new one would hold.
    if (!QFileInfo::exists(modePath) && !StoreSetting(modePath, QStringLiteral("PRESET")))
        text = QStringLiteral("PRESET");
    else
        text = ReadSetting(*this, modePath).value_or(QStringLiteral("PRESET"));
    if (text == QLatin1String("PRESET")) {
        BankMode = false;
        menuModePreset->setChecked(true);
        menuModeBank->setChecked(false);
    } else if (text == QLatin1String("BANK")) {
        BankMode = true;
        menuModePreset->setChecked(false);
        menuModeBank->setChecked(true);
        rdbtnBank1->setChecked(true);
    }
    // The bank buttons follow the mode, once a pedal is linked.
    EnableEditorObjects();
}

void TformMain::SetBankMode()
{
    BankMode = true;
    menuModePreset->setChecked(false);
    menuModeBank->setChecked(true);
    rdbtnBank1->setChecked(true);
    StoreSetting(InDocuments(ModeFile), QStringLiteral("BANK"));
    // Chosen by the user, the effect lists start over; a state answer that
    // reports bank mode keeps what is shown.
    if (!RequestInProgress) {
        if (formFXParameters) formFXParameters->close();
        lstCategory->clearSelection();
        lstCategory->setCurrentRow(-1);
        lstEffects->clear();
        SelectedEffectName.clear();
        EffectMatchesPedal = false;
    }
    EnableEditorObjects();
}

void TformMain::SetPresetMode()
{
    BankMode = false;
    menuModePreset->setChecked(true);
    menuModeBank->setChecked(false);
    EnableEditorObjects();
    StoreSetting(InDocuments(ModeFile), QStringLiteral("PRESET"));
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
        StoreSetting(path, menuShowUpdateMsg->isChecked() ? QStringLiteral("YES") : QStringLiteral("NO"));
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
    // A file that cannot be read or does not hold a number leaves look 0;
    // start-up goes on.
    if (const auto text = QFileInfo::exists(path) ? ReadSetting(*this, path) : std::nullopt) {
        try {
            n = Rtl::StrToInt(*text);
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
    StoreSetting(StyleFile(), QString::number(n));
}
