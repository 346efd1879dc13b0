// Renders every window of the editor in a representative state to PNG files,
// offscreen, so that anyone can look at what a person would see.
// Usage: zelvo-screenshots DIR
#include "editor/FXInfo.h"
#include "editor/FXParameters.h"
#include "editor/ImpulseResponse.h"
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "maintenance/FirmwareUpgrade.h"
#include "maintenance/NewVersionMsg.h"
#include "platform/Dialogs.h"
#include "platform/EditorApplication.h"
#include "platform/Platform.h"

#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

namespace {

QString g_dir;

class SilentDialogs : public Dialogs::Backend {
public:
    void showMessage(const QString&) override {}
    Dialogs::Answer confirm(const QString&) override { return Dialogs::Answer::No; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&) override { return {}; }
};

void save(QWidget* w, const QString& name)
{
    w->show();
    QCoreApplication::processEvents();
    const QString path = g_dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!w->grab().save(path)) std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

void saveMenu(QMenu* menu, const QString& name)
{
    menu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    save(menu, name);
    menu->hide();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EditorApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(ZELVO_VERSION));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_dir);

    QTemporaryDir docs;
    Platform::SetDocumentsPath(docs.path());
    Platform::SetSleepHook([](unsigned) {});
    SilentDialogs dialogs;
    Dialogs::SetBackend(&dialogs);

    CreateForms();
    save(formMain, QStringLiteral("main"));
    for (QMenu* m : formMain->MenuBar1->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        saveMenu(m, QStringLiteral("main-menu-") + m->objectName());

    for (int i = 0; i < 40; ++i) PrintConsole::PrintToConsole(QStringLiteral("log line %1").arg(i));
    save(formPrint, QStringLiteral("console"));
    formPrint->hide();

    save(formFirmwareUpgrade, QStringLiteral("firmware-upgrade"));
    formFirmwareUpgrade->hide();
    save(formNewVersionMsg, QStringLiteral("new-version"));
    formNewVersionMsg->hide();

    // The parameter panel for layouts of different kinds, placed and sized
    // beside the main window as its openers do.
    MainUnit::EffectMatchesPedal = true;
    for (const char* name : {"Graphic EQ", "Dual Amp Stack", "Ping-Pong Delay", "Harmonizer", "Factory Test"}) {
        MainUnit::SelectedEffectName = QString::fromLatin1(name);
        formFXParameters->close();
        formFXParameters->move(formMain->x() + formMain->width(), formMain->y());
        formFXParameters->ShowPanel();
        formFXParameters->setWindowTitle(MainUnit::SelectedEffectName);
        formFXParameters->resize(
            420, int(FXParameters::NumParams + FXParameters::NumReadbackLEDs + 4) * MainUnit::FXRowHeight +
                     FXParameters::PanelTopMargin);
        save(formFXParameters, QStringLiteral("panel-") + formMain->format_resource_name(name).toLower());
    }
    // Not on the pedal, in bank mode: controls greyed, bypass and preset fixed.
    MainUnit::EffectMatchesPedal = false;
    MainUnit::BankMode = true;
    MainUnit::SelectedEffectName = QStringLiteral("Tape Echo");
    formFXParameters->close();
    formFXParameters->ShowPanel();
    formFXParameters->resize(420, int(FXParameters::NumParams + FXParameters::NumReadbackLEDs + 4) *
                                          MainUnit::FXRowHeight + FXParameters::PanelTopMargin);
    save(formFXParameters, QStringLiteral("panel-bank-mode-not-on-pedal"));
    formFXParameters->close();

    // A category listed in bank mode: the program too large for a bank is greyed.
    formMain->lstEffects->clear();
    formMain->lstGainClick();
    formMain->lstCategory->setCurrentRow(0);
    save(formMain, QStringLiteral("main-gain-bank-mode"));
    MainUnit::BankMode = false;

    DestroyForms();
    Dialogs::SetBackend(nullptr);
    return 0;
}
