// The effect catalogue: the seven categories, the effect lists read from
// the resources, and the sizes and names derived from them. Nothing here
// talks to the pedal.
#include "editor/main.h"

#include "link/PrintConsole.h"
#include "platform/Dialogs.h"
#include "platform/Resources.h"
#include "platform/Rtl.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

using namespace MainUnit;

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

void TformMain::CategoryRowClick(int row)
{
    switch (row) {
    case 0: lstGainClick(); break;
    case 1: lstModulationClick(); break;
    case 2: lstSynthesisClick(); break;
    case 3: lstFilterClick(); break;
    case 4: lstDynamicClick(); break;
    case 5: lstIRClick(); break;
    case 6: lstOtherClick(); break;
    default: break;
    }
}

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
}

void TformMain::lstModulationClick()
{
    ListCategory(this, "modulation", 1);
}

void TformMain::lstSynthesisClick()
{
    ListCategory(this, "synthesis", 2);
}

void TformMain::lstFilterClick()
{
    ListCategory(this, "filter", 3);
}

void TformMain::lstDynamicClick()
{
    ListCategory(this, "dynamic", 4);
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
    // Emptying the list keeps its scroll bars where the last category left
    // them until the next layout: each list starts at its first row.
    lstEffects->verticalScrollBar()->setValue(lstEffects->verticalScrollBar()->minimum());
    lstEffects->horizontalScrollBar()->setValue(lstEffects->horizontalScrollBar()->minimum());
}

std::uint16_t TformMain::get_effect_size(const QString& displayName)
{
    const QString resource = format_resource_name(displayName);
    PrintConsole::PrintToConsole("resource name: " + resource);
    read_file_from_stream2(resource);
    return std::uint16_t(Rtl::ListItem(MainUnit::SizeList, 0).size() / 2);
}
