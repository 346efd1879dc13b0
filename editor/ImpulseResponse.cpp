#include "editor/ImpulseResponse.h"

#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/Rtl.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

TformImpulseResponse* formImpulseResponse = nullptr;

TformImpulseResponse::TformImpulseResponse(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formImpulseResponse"));
    setWindowTitle(QStringLiteral("IR"));
    setFixedSize(197, 129);
}

bool TformImpulseResponse::OpenDialog::Execute()
{
    FileName = Dialogs::OpenFile(QString(), QString(), Filter);
    return !FileName.isEmpty();
}

namespace ImpulseResponse {

QString PreparedForEffect;

namespace {

using PrintConsole::PrintToConsole;

// Where each algorithm keeps its impulse response. Positions are 1-based
// characters of the program text; the slot holds exactly `converted` words of
// 8 characters, so splicing keeps the program's length.
struct IRAlgorithm {
    const char* name;
    int taken;     // samples read from the WAV (those past `converted` may be missing)
    int converted; // samples written into the slot
    int slotFirst; // the prefix is 1 .. slotFirst - 1
    int slotLast;  // the suffix starts at slotLast + 1
};

constexpr std::array<IRAlgorithm, 4> Algorithms = {{
    {"Cab Sim + EQ", 882, 882, 461, 7516},
    {"Drive + Cab Sim", 773, 703, 725, 6348},
    {"Fuzz + Cab Sim", 773, 703, 741, 6364},
    {"Plain Cab Sim", 912, 912, 461, 7756},
}};

const IRAlgorithm* FindAlgorithm(const QString& name)
{
    for (const IRAlgorithm& a : Algorithms)
        if (name == QLatin1String(a.name)) return &a;
    return nullptr;
}

// An impulse response is a fraction of a second; the loader logs the whole
// file as hex text twice, so a file of this size already costs half a GiB.
constexpr qint64 MaxFileBytes = 32 * 1024 * 1024;

// The sub-format GUID that marks integer PCM in the extensible format, after
// its first two bytes (the format code 0x0001).
const QByteArray PcmGuidTail = QByteArray::fromHex("000000001000800000AA00389B71");

constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatExtensible = 0xFFFE;

quint32 le32(const QByteArray& b, qint64 at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
        | quint32(quint8(b[at + 3])) << 24;
}

quint16 le16(const QByteArray& b, qint64 at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

QString ascii(const QByteArray& b, qint64 at, qint64 n)
{
    return QString::fromLatin1(b.mid(at, n));
}

// One sample byte of the hex text; a missing or broken one fails as the
// run-time library's hex conversion does.
QString HexByte(const QString& hex, qsizetype at)
{
    const QString s = hex.mid(at, 2);
    const auto isHex = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
    };
    if (s.size() != 2 || !isHex(s[0]) || !isHex(s[1]))
        throw Rtl::Exception(QStringLiteral("'$%1' is not a valid integer value").arg(s));
    return s;
}

void Refuse(const QString& reason)
{
    Dialogs::ShowMessage(QStringLiteral("Cannot load the impulse response: ") + reason);
}

// The chunks that matter, found by walking the RIFF chunk list, so that any
// other chunk ("LIST", "fact", ...) before or between them is skipped.
struct WavChunks {
    qint64 fmt = -1;        // offset of the "fmt " chunk's body
    quint32 fmtSize = 0;
    qint64 data = -1;       // offset of the "data" chunk's body
    quint32 dataSizeField = 0;
    qint64 dataBytes = 0;   // what the file really holds of it
};

// Empty when the chunks were found, else why not.
QString FindChunks(const QByteArray& b, WavChunks& c)
{
    const qint64 size = b.size();
    if (size < 12 || b.left(4) != "RIFF" || b.mid(8, 4) != "WAVE")
        return QStringLiteral("the file is not a WAV file (no RIFF/WAVE header).");
    qint64 pos = 12;
    while (pos + 8 <= size && (c.fmt < 0 || c.data < 0)) {
        const QByteArray id = b.mid(pos, 4);
        const quint32 chunkSize = le32(b, pos + 4);
        const qint64 body = pos + 8;
        if (id == "fmt " && c.fmt < 0) {
            c.fmt = body;
            c.fmtSize = chunkSize;
        } else if (id == "data" && c.data < 0) {
            c.data = body;
            c.dataSizeField = chunkSize;
            // A recorder that stopped early may leave a size larger than the
            // file, or 0, as a tool that streams does: the samples then run to
            // the end of the file, and nothing after them is a chunk.
            if (chunkSize == 0) {
                c.dataBytes = size - body;
                break;
            }
            c.dataBytes = std::min<qint64>(chunkSize, size - body);
        }
        pos = body + qint64(chunkSize) + (chunkSize & 1);
    }
    if (c.fmt < 0) return QStringLiteral("the WAV file has no \"fmt \" chunk.");
    if (c.fmtSize < 16 || c.fmt + 16 > size) return QStringLiteral("the WAV file's \"fmt \" chunk is incomplete.");
    if (c.data < 0) return QStringLiteral("the WAV file has no \"data\" chunk.");
    return {};
}

bool IsIntegerPcm(const QByteArray& b, const WavChunks& c, quint16 audioFormat)
{
    if (audioFormat == FormatPcm) return true;
    if (audioFormat != FormatExtensible) return false;
    // Extensible: cbSize 22, then valid bits, channel mask and the sub-format GUID.
    if (c.fmtSize < 40 || c.fmt + 40 > b.size()) return false;
    return le16(b, c.fmt + 24) == FormatPcm && b.mid(c.fmt + 26, 14) == PcmGuidTail;
}

} // namespace

bool IsIRAlgorithm(const QString& name)
{
    return FindAlgorithm(name) != nullptr;
}

QString NotAnIRAlgorithmMessage()
{
    return QStringLiteral("Select one of the algorithms of the Impulse Response category before loading an impulse response.");
}

void ResetUnitState()
{
    PreparedForEffect.clear();
}

QString SwapIREndianness(const QString& hex, int bits)
{
    const IRAlgorithm* algorithm = FindAlgorithm(MainUnit::SelectedEffectName);
    if (!algorithm || (bits != 24 && bits != 32)) return {};
    const int width = bits / 4; // hex characters per little-endian sample
    QString result;
    result.reserve(algorithm->converted * 8);
    qsizetype at = 0;
    for (int i = 0; i < algorithm->converted; ++i, at += width) {
        const QString b0 = HexByte(hex, at);
        const QString b1 = HexByte(hex, at + 2);
        const QString b2 = HexByte(hex, at + 4);
        // 32-bit samples lose their least significant byte.
        const QString top = bits == 24 ? b2 : HexByte(hex, at + 6);
        const QString sign = top.toInt(nullptr, 16) >= 0x80 ? QStringLiteral("FF") : QStringLiteral("00");
        const QString word = bits == 24 ? sign + b2 + b1 + b0 : sign + top + b2 + b1;
        result += word;
        PrintToConsole(word);
    }
    return result;
}

void LoadImpulseResponse()
{
    using namespace MainUnit;
    const IRAlgorithm* algorithm = FindAlgorithm(SelectedEffectName);
    if (!algorithm) {
        Dialogs::ShowMessage(NotAnIRAlgorithmMessage());
        return;
    }

    auto& dialog = formImpulseResponse->OpenDialog1;
    dialog.Filter = QStringLiteral("Wave Files (*.wav)|*.wav");
    dialog.FilterIndex = 1;
    if (!dialog.Execute()) return;

    const QString path = dialog.FileName;
    const QString fileName = QFileInfo(path).fileName();
    PrintToConsole(path);
    PrintToConsole(fileName);

    if (const QString refused = Platform::RefuseUnlessRegularFile(path); !refused.isEmpty()) {
        Refuse(refused);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Rtl::Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    if (file.size() > MaxFileBytes) {
        Refuse(QStringLiteral("the file is larger than %1 MiB, far longer than an impulse response.")
                   .arg(MaxFileBytes / (1024 * 1024)));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    PrintToConsole(QString::number(bytes.size()));

    const QString H = QString::fromLatin1(bytes.toHex().toUpper());
    PrintToConsole(H);

    WavChunks chunks;
    const QString bad = FindChunks(bytes, chunks);
    if (!bad.isEmpty()) {
        Refuse(bad);
        return;
    }

    PrintToConsole(QStringLiteral("ID: ") + ascii(bytes, 0, 4));
    PrintToConsole(QStringLiteral("chunk size: ") + QString::number(le32(bytes, 4)));
    // The chunk that follows the RIFF header, whatever it is.
    PrintToConsole(QStringLiteral("Subchunk ID: ") + ascii(bytes, 12, 4));
    const qint64 f = chunks.fmt;
    const quint16 audioFormat = le16(bytes, f);
    const quint16 channels = le16(bytes, f + 2);
    const quint32 sampleRate = le32(bytes, f + 4);
    const quint16 bitsPerSample = le16(bytes, f + 14);
    PrintToConsole(QStringLiteral("Subchink size: ") + QString::number(qint32(chunks.fmtSize)));
    PrintToConsole(QStringLiteral("Audio format: ") + QString::number(audioFormat));
    PrintToConsole(QStringLiteral("Num_of_channels: ") + QString::number(channels));
    PrintToConsole(QStringLiteral("Sample_Rate: ") + QString::number(sampleRate));
    PrintToConsole(QStringLiteral("Byte_Rate: ") + QString::number(le32(bytes, f + 8)));
    PrintToConsole(QStringLiteral("Block align: ") + QString::number(le16(bytes, f + 12)));
    PrintToConsole(QStringLiteral("Bits_per_sample: ") + QString::number(bitsPerSample));
    PrintToConsole(QStringLiteral("subchunk2size: ") + QString::number(chunks.dataSizeField));

    if (!IsIntegerPcm(bytes, chunks, audioFormat)) {
        Refuse(QStringLiteral("only integer PCM WAV files can be loaded; this file's audio format is %1%2.")
                   .arg(audioFormat)
                   .arg(audioFormat == 3 ? QStringLiteral(" (floating point)") : QString()));
        return;
    }
    if (bitsPerSample != 24 && bitsPerSample != 32) {
        Refuse(QStringLiteral("only 24-bit and 32-bit WAV files can be loaded; this file has %1 bits per sample.")
                   .arg(bitsPerSample));
        return;
    }
    if (channels == 0) {
        Refuse(QStringLiteral("the WAV file declares no channel."));
        return;
    }
    const qint64 sampleBytes = bitsPerSample / 8;
    const qint64 frameBytes = sampleBytes * channels;
    const qint64 frames = chunks.dataBytes / frameBytes;
    if (frames < algorithm->converted) {
        Refuse(QStringLiteral("the file holds %1 samples; \"%2\" needs at least %3.")
                   .arg(frames)
                   .arg(SelectedEffectName)
                   .arg(algorithm->converted));
        return;
    }

    PrintToConsole(QStringLiteral("Audio data: ") + H.mid(chunks.data * 2, chunks.dataBytes * 2));

    // The first channel of each frame; the others are left out.
    const qint64 taken = std::min<qint64>(algorithm->taken, frames);
    QString sampleText;
    if (channels == 1) {
        sampleText = H.mid(chunks.data * 2, taken * sampleBytes * 2);
    } else {
        sampleText.reserve(taken * sampleBytes * 2);
        for (qint64 i = 0; i < taken; ++i)
            sampleText += QStringView(H).mid((chunks.data + i * frameBytes) * 2, sampleBytes * 2);
    }
    PrintToConsole(QStringLiteral("irdata: ") + sampleText);

    sampleText = SwapIREndianness(sampleText, bitsPerSample);
    PrintToConsole(QStringLiteral("irdata swapped endianess: ") + sampleText);

    formMain->read_file_from_stream(formMain->format_resource_name(SelectedEffectName));
    const QString program = Rtl::ListItem(EffectList, 0);
    if (program.size() < algorithm->slotLast)
        throw Rtl::Exception(QStringLiteral("The program of \"%1\" is too short for its impulse response (%2 characters).")
                                 .arg(SelectedEffectName)
                                 .arg(program.size()));
    IRAlgorithmHex = program.left(algorithm->slotFirst - 1) + sampleText + program.mid(algorithm->slotLast);
    PreparedForEffect = SelectedEffectName;
    PrintToConsole(IRAlgorithmHex);

    Dialogs::ShowMessage(QStringList{QStringLiteral("Selected file data:"),
                                     QStringLiteral("Name: ") + fileName,
                                     QStringLiteral("Size: ") + QString::number(bytes.size()),
                                     QStringLiteral("Sample rate: ") + QString::number(sampleRate),
                                     QStringLiteral("Bits per sample: ") + QString::number(bitsPerSample)}
                             .join(QLatin1Char('\n')));
}

} // namespace ImpulseResponse
