// Save Configuration and Load Configuration: the file's fields, how each is
// checked, and the dialogs. A file that fails a check changes nothing.
#include "editor/main.h"

#include "editor/FXParameters.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/PrintConsole.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <utility>

using namespace MainUnit;

namespace {

// The Preset folder: Documents/TEVRA/Zelvo/Preset, each step a real folder.
QString PresetFolder()
{
    return Platform::DocumentsPath() + QStringLiteral("/TEVRA/Zelvo/Preset");
}

// Where both configuration dialogs start: the Preset folder, made when
// missing; when it cannot be made (a Documents folder that cannot be
// written), the user's home folder, so that a configuration can still be
// saved or loaded elsewhere.
QString ConfigurationDialogFolder()
{
    const QString path = PresetFolder();
    if (QDir().mkpath(path)) return path;
    formMain->SettingNotSaved(QStringLiteral("Error creating folder: Unable to create directory \"%1\"").arg(path));
    return QDir::homePath();
}

// The largest configuration the save writes is 250 bytes (16 parameters and
// 4 readback LEDs, with the byte-order mark), 305 with two characters for
// each line end. A file many times that size is no configuration, and is not
// read whole to find that out.
constexpr qint64 MaxConfigurationFileBytes = 4096;

// Messages quote at most this much of what the file holds where a field
// should be: enough to recognise it, never a whole file.
constexpr qsizetype MaxQuotedCharacters = 16;

QString Quoted(const QString& found)
{
    if (found.size() <= MaxQuotedCharacters) return found;
    return found.left(MaxQuotedCharacters) + QStringLiteral("...");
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
    return QStringLiteral("line %1 should hold %2 as %3, but it holds \"%4\"").arg(line).arg(f.what, need, Quoted(found));
}

// The version of the algorithm the pedal holds, asked of the pedal when a
// report left it unknown. False, and said unless the link ended (whoever
// ended it has told), when the pedal did not tell it: `outcome` is what was
// not done.
bool VersionTold(TformMain& window, const QString& outcome)
{
    if (window.LearnEffectVersion()) return true;
    if (!Communication::LinkEnded())
        Dialogs::ShowMessage(QStringLiteral("The pedal did not tell which version of %1 it holds, so %2. Try again.")
                                 .arg(EffectOnPedalName, outcome));
    return false;
}

void ShowInvalidConfiguration(const QString& reason)
{
    Dialogs::ShowMessage(QStringLiteral("This configuration file cannot be loaded: %1. Nothing was changed.").arg(reason));
}

} // namespace

void TformMain::menuSaveConfigurationClick()
{
    using namespace FXParameters;
    const Conversation::Turn turn(QStringLiteral("Save Configuration"));
    if (!turn) return;
    // A request already waiting for the pedal's answer would have its answer
    // taken by this one.
    if (RequestInProgress) return;
    // The request is sized for the panel's algorithm, which must be the
    // pedal's while it is linked.
    if (!Communication::LinkEnded() && !PanelIsThePedals(QStringLiteral("Save Configuration"))) return;
    // The file names the version of the algorithm the pedal holds; one it
    // did not tell is not written, as the load refuses it.
    if (!VersionTold(*this, QStringLiteral("no configuration was saved"))) return;
    const bool asked = !Communication::LinkEnded();
    RequestInProgress = true;
    bool answered = false;
    try {
        answered = Communication::RequestPedalState();
    } catch (...) {
        RequestInProgress = false;
        throw;
    }
    RequestInProgress = false;
    // A configuration is what the pedal reports. A pedal that was asked and
    // did not answer gives none, and the panel's values, which may differ
    // from the pedal's, are not passed off as its configuration. A link that
    // ended meanwhile has been told of by whoever ended it.
    if (asked && !answered) {
        if (!Communication::LinkEnded())
            Dialogs::ShowMessage(QStringLiteral("The pedal did not answer the request for its settings, so no "
                                                "configuration was saved. Check that it is powered and connected, "
                                                "then try again."));
        uploadWithdrawn_ = true;
        EnableEditorObjects();
        return;
    }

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
    // "Upload Selected Effect" waits for the next choice of an effect.
    uploadWithdrawn_ = true;
    EnableEditorObjects();
}

void TformMain::SaveTextWithDialog(const QString& text, QString& fileName)
{
    const QString chosen = Dialogs::SaveFile(ConfigurationDialogFolder());
    if (chosen.isEmpty()) return;
    QString target = chosen;
    if (!target.endsWith(QLatin1String(".txt"), Qt::CaseSensitive)) target += QStringLiteral(".txt");
    // Only a regular file is replaced; a pipe, a socket, a device or a folder
    // (or a link to one) is refused before the question and left as it is.
    if (const QString refused = Platform::RefuseUnlessRegularFile(target, Platform::FileUse::Write); !refused.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Error saving file: ") + refused);
        return;
    }
    // A file this user may not write is refused before the question: a Yes
    // would only lead to the same refusal.
    if (const QString why = Platform::ReasonNotWritable(target); !why.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Error saving file: ") + Platform::WriteFailedMessage(target, why));
        return;
    }
    // The panel checked the name as typed, which may lack the ".txt" added
    // above: the question is asked here, for the name that is written.
    if (QFileInfo::exists(target) &&
        Dialogs::Confirm(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(target)) == Dialogs::Answer::No)
        return;
    fileName = target;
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
    const Conversation::Turn turn(QStringLiteral("Load Configuration"));
    if (!turn) return;
    // The values go to the panel's controls, which send them to the pedal.
    if (!Communication::LinkEnded() && !PanelIsThePedals(QStringLiteral("Load Configuration"))) return;
    QString text, fileName;
    LoadTextWithDialog(text, fileName);
    PrintConsole::PrintToConsole(text);
    if (text.isEmpty()) return;
    // The file is reported loaded once it has shown itself to be a
    // configuration: before a mismatch is told, or before it is applied. A
    // file refused as no configuration is never called a success.
    bool announced = false;
    auto announce = [&] {
        if (!std::exchange(announced, true))
            Dialogs::ShowMessage(QStringLiteral("File loaded successfully: ") + fileName);
    };

    // The file is checked against the version of the algorithm the pedal holds.
    if (!VersionTold(*this, QStringLiteral("the configuration was not loaded"))) return;
    const auto N = static_cast<int>(NumParams);
    const auto R = static_cast<int>(NumReadbackLEDs);

    // The header, field by field: each mismatch stops with its own message.
    const QString number = text.mid(0, 4);
    PrintConsole::PrintToConsole(QStringLiteral("FX number from file: ") + number);
    if (const QString why = CheckField(text, {QStringLiteral("the effect number"), 1, 4}); !why.isEmpty())
        return ShowInvalidConfiguration(why);
    if (static_cast<std::uint32_t>(HexToInt(number)) != EffectNumber) {
        announce();
        Dialogs::ShowMessage(QStringLiteral("Loaded configuration does not match the effect type currently stored on pedal"));
        return;
    }
    const QString version = text.mid(5, 2);
    PrintConsole::PrintToConsole(QStringLiteral("FX version from file: ") + version);
    if (const QString why = CheckField(text, {QStringLiteral("the effect version"), 6, 2}); !why.isEmpty())
        return ShowInvalidConfiguration(why);
    if (static_cast<std::uint32_t>(HexToInt(version)) != EffectVersion) {
        announce();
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
        announce();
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
    // The file was checked against the algorithm the pedal holds now; the
    // box lets the pedal report another before it is applied.
    const AlgorithmOnPedal noted = NoteAlgorithmOnPedal();
    announce();
    if (!StillOnPedal(noted, QStringLiteral("the configuration was not applied"))) return;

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

void TformMain::LoadTextWithDialog(QString& text, QString& fileName)
{
    text.clear();
    const QString path = Dialogs::OpenFile(QStringLiteral("Open Preset File"), ConfigurationDialogFolder(),
                                           QStringLiteral("Preset files (*.txt)|*.txt"));
    if (path.isEmpty()) return;
    try {
        if (const QString refused = Platform::RefuseUnlessRegularFile(path); !refused.isEmpty())
            throw Rtl::Exception(refused);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw Rtl::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
        // A file that grows while it is read is caught by reading one byte
        // past the largest size taken.
        const qint64 size = f.size();
        QByteArray data = size > MaxConfigurationFileBytes ? QByteArray() : f.read(MaxConfigurationFileBytes + 1);
        if (f.error() != QFileDevice::NoError)
            throw Rtl::Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString()));
        if (size > MaxConfigurationFileBytes || data.size() > MaxConfigurationFileBytes)
            throw Rtl::Exception(QStringLiteral("The file \"%1\" is too large to be a configuration: it holds %2 bytes, "
                                                "and a configuration holds a few hundred.")
                                     .arg(path, size > MaxConfigurationFileBytes
                                                    ? QString::number(size)
                                                    : QStringLiteral("more than %1").arg(MaxConfigurationFileBytes)));
        if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
        const QString all = QString::fromUtf8(data);
        if (all.trimmed().isEmpty())
            throw Rtl::Exception(QStringLiteral("The file \"%1\" holds no configuration.").arg(path));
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
        text = joined;
        fileName = path;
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
