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
#include "platform/StyleManager.h"
#include "platform/ToggleSwitch.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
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
    Dialogs::Answer confirm(const QString&, Dialogs::Answer) override { return Dialogs::Answer::No; }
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

// The main window and the console in every look: the editor linked, a
// category open and an effect chosen, the live switch on.
void saveLooks()
{
    formMain->swLive->setChecked(true);
    formMain->rdbtnBank2->setChecked(true);
    if (formMain->lstCategory->count() == 0)
        for (const QString& c : MainUnit::CategoryNames) formMain->lstCategory->addItem(c);
    formMain->lstCategory->setCurrentRow(3);
    if (formMain->lstEffects->count() == 0)
        for (const char* e : {"Graphic EQ", "Parametric EQ", "Wah", "Auto Wah", "Step Filter", "Phaser Filter",
                              "Low Pass", "High Pass", "Formant"})
            formMain->lstEffects->addItem(QString::fromLatin1(e));
    formMain->lstEffects->setCurrentRow(1);
    // One row greyed, as the bank mode shows a program too large for a bank.
    if (QListWidgetItem* big = formMain->lstEffects->item(4)) big->setFlags(big->flags() & ~Qt::ItemIsEnabled);
    formMain->lblStatus->setText(QStringLiteral("Status: Upload complete"));
    // A panel with every kind of control: sliders, switches, push buttons,
    // selectors, readback LEDs; its fonts are fixed and do not follow the look.
    MainUnit::EffectMatchesPedal = true;
    MainUnit::SelectedEffectName = QStringLiteral("Dual Amp Stack");
    formFXParameters->close();
    formFXParameters->move(formMain->x() + formMain->width(), formMain->y());
    formFXParameters->ShowPanel();
    formFXParameters->setFixedSize(420, int(FXParameters::NumParams + FXParameters::NumReadbackLEDs + 4) *
                                          MainUnit::FXRowHeight + FXParameters::PanelTopMargin);
    if (FXParameters::ReverseCheckBoxes[1]) FXParameters::ReverseCheckBoxes[1]->setChecked(true);
    if (FXParameters::PotControls[0]) FXParameters::PotControls[0]->setValue(700);
    for (std::size_t i = 0; i < FXParameters::AssignmentBoxes.size(); ++i)
        if (FXParameters::AssignmentBoxes[i]) FXParameters::AssignmentBoxes[i]->setCurrentIndex(i < 3 ? int(i) : 12);
    for (const auto& selector : FXParameters::MultiSwitchControls)
        if (selector) selector->setCurrentIndex(1);
    for (std::size_t j = 0; j < FXParameters::ReadbackBoxes.size(); ++j)
        if (FXParameters::ReadbackBoxes[j]) FXParameters::ReadbackBoxes[j]->setCurrentIndex(int(j));
    if (FXParameters::BypassBox) FXParameters::BypassBox->setCurrentIndex(0);
    if (FXParameters::PresetBox) FXParameters::PresetBox->setCurrentIndex(1);
    if (FXParameters::SwitchControls[10]) FXParameters::SwitchControls[10]->setChecked(true);
    // The controls as a linked pedal in bank mode, its settings read, leaves
    // them (no pedal is linked here).
    EditorState::Record linked;
    linked.bridgeOpen = linked.linked = linked.algorithmKnown = linked.panelShown = linked.panelMatchesPedal = true;
    linked.panelFilled = linked.assignmentBoxesShown = linked.effectSelected = linked.uploadOffered = true;
    linked.bankMode = true;
    formMain->ShowControls(EditorState::Derive(linked));
    for (int look = 0; look <= 7; ++look) {
        const QString name = QStringLiteral("Style_%1").arg(look);
        StyleManager::ApplyStyleResource(name);
        save(formMain, QStringLiteral("look-%1-main").arg(look));
        saveMenu(formMain->menuSettings, QStringLiteral("look-%1-menu-settings").arg(look));
        saveMenu(formMain->menuMode, QStringLiteral("look-%1-menu-mode").arg(look));
        save(formFXParameters, QStringLiteral("look-%1-panel").arg(look));
        save(formPrint, QStringLiteral("look-%1-console").arg(look));
        formPrint->hide();
    }
    formFXParameters->close();
    StyleManager::ApplyStyleResource(QStringLiteral("Style_0"));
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
        formFXParameters->setFixedSize(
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
    formFXParameters->setFixedSize(420, int(FXParameters::NumParams + FXParameters::NumReadbackLEDs + 4) *
                                          MainUnit::FXRowHeight + FXParameters::PanelTopMargin);
    save(formFXParameters, QStringLiteral("panel-bank-mode-not-on-pedal"));
    formFXParameters->close();

    // A category listed in bank mode: the program too large for a bank is greyed.
    formMain->lstEffects->clear();
    formMain->lstGainClick();
    formMain->lstCategory->setCurrentRow(0);
    save(formMain, QStringLiteral("main-gain-bank-mode"));
    MainUnit::BankMode = false;

    saveLooks();

    DestroyForms();
    Dialogs::SetBackend(nullptr);
    return 0;
}
