// "Load IR" of a 10-second 48 kHz stereo 24-bit WAV, console included, up to
// the summary message, against the time the prepared program then takes on
// the line (program bytes x 10 bits / 115200 baud). Each of the four
// impulse-response algorithms is measured; the worst ratio is the result.
#include "editor/ImpulseResponse.h"
#include "editor/main.h"
#include "link/PrintConsole.h"
#include "tests/support/EditorFixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& b, quint32 v)
{
    for (int k = 0; k < 4; ++k) b.append(char((v >> (8 * k)) & 0xFF));
}

QByteArray tenSecondStereoWav()
{
    const int rate = 48000, channels = 2, bytes = 3, frames = rate * 10;
    QByteArray data;
    data.reserve(frames * channels * bytes);
    quint32 x = 12345;
    for (int i = 0; i < frames * channels; ++i) {
        x = x * 1664525u + 1013904223u; // any audio will do; only its size matters
        data.append(char(x >> 8)).append(char(x >> 16)).append(char(x >> 24));
    }
    QByteArray wav = "RIFF";
    put32(wav, quint32(36 + data.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, channels);
    put32(wav, rate);
    put32(wav, rate * channels * bytes);
    put16(wav, channels * bytes);
    put16(wav, bytes * 8);
    wav += "data";
    put32(wav, quint32(data.size()));
    return wav + data;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The description window's browser engine refuses to start as root with
    // its sandbox on; the benchmark runs where the tests run.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten-seconds.wav"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(tenSecondStereoWav());
    }

    const QStringList algorithms = {QStringLiteral("Cab Sim + EQ"), QStringLiteral("Drive + Cab Sim"),
                                    QStringLiteral("Fuzz + Cab Sim"), QStringLiteral("Plain Cab Sim")};
    constexpr int Runs = 5;
    double worst = 0;
    for (const QString& name : algorithms) {
        EditorFixture fx;
        formPrint->show();
        QElapsedTimer clock;
        qint64 atMessage = -1;
        fx.dialogs.onMessage = [&](const QString& text) {
            if (text.startsWith(QStringLiteral("Selected file data:"))) atMessage = clock.nsecsElapsed();
        };
        MainUnit::SelectedEffectName = name;
        MainUnit::CategoryName = QStringLiteral("Impulse Response");
        formMain->menuLoadIR->setEnabled(true);
        std::vector<double> seconds;
        for (int run = 0; run < Runs; ++run) {
            formPrint->btnClear->click();
            QCoreApplication::processEvents();
            fx.dialogs.queuePath(path);
            atMessage = -1;
            clock.start();
            formMain->menuLoadIR->trigger();
            if (atMessage < 0) {
                std::fprintf(stderr, "%s: no summary message\n", qPrintable(name));
                return 1;
            }
            seconds.push_back(atMessage / 1e9);
        }
        std::sort(seconds.begin(), seconds.end());
        const double load = seconds[Runs / 2];
        const qsizetype programBytes = MainUnit::IRAlgorithmHex.size() / 2;
        const double line = programBytes * 10.0 / 115200.0;
        const double ratio = load / line;
        worst = std::max(worst, ratio);
        std::printf("%-16s load (median of %d): %.3f s; program %lld bytes on the line: %.3f s; ratio %.3f\n",
                    qPrintable(name), Runs, load, static_cast<long long>(programBytes), line, ratio);
    }
    std::printf("target: ratio at most 0.5\n");
    std::printf("ratio: %.3f\n", worst);
    return 0;
}
