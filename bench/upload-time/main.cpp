// The largest algorithm program uploaded to the pty pedal emulator paced at
// 115200 baud 8N1 behind a bridge with the usual 16 ms latency timer: from the click to "Upload complete" in the status label,
// against the line-time limit (bytes on the wire x 10 bits / 115200 plus the
// 40 ms pause that the upload makes after the bypass message).
#include "tests/support/PtyEditor.h"
#include "platform/Resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qputenv("ZELVO_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());

    // The largest program of the catalogue.
    QString largest;
    qsizetype largestBytes = 0;
    {
        EditorFixture fx;
        formMain->read_file_from_stream(QStringLiteral("effect_list"));
        const QStringList catalogue = MainUnit::EffectList;
        for (const QString& line : catalogue) {
            const QString name = line.mid(line.indexOf(':') + 1);
            const QString resource = formMain->format_resource_name(name);
            if (name == QLatin1String("empty") || !Resources::Exists(resource)) continue;
            const qsizetype bytes = Resources::Load(resource).trimmed().size() / 2;
            if (bytes > largestBytes) largestBytes = bytes, largest = name;
        }
    }
    if (largest.isEmpty()) {
        std::printf("no program found in the catalogue\n");
        return 1;
    }

    constexpr int Runs = 3;
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        PtyEditor ed({"--pace", "--latency-timer-ms", "16"});
        if (!ed.linked) {
            std::printf("could not link the pty emulator\n");
            return 1;
        }
        MainUnit::SelectedEffectName = largest;
        MainUnit::CategoryName = QStringLiteral("Gain");
        formMain->lblStatus->setText(QStringLiteral("Status: "));
        QElapsedTimer t;
        t.start();
        formMain->btnUploadClick();
        while (formMain->lblStatus->text() != QLatin1String("Upload complete") && t.elapsed() < 20000)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double seconds = t.nsecsElapsed() / 1e9;
        if (formMain->lblStatus->text() != QLatin1String("Upload complete")) {
            std::printf("no \"Upload complete\" (status: %s)\n", qPrintable(formMain->lblStatus->text()));
            return 1;
        }
        times.push_back(seconds);
        formMain->Timer_USB_read->stop();
        formMain->TimerAutoRequest->stop();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    // Bypass message, the program, and the pedal's answer.
    const qsizetype wireBytes = 2 + largestBytes + 15;
    const double limit = wireBytes * 10.0 / 115200 + 0.040;
    std::printf("program: %s, %lld bytes\n", qPrintable(largest), static_cast<long long>(largestBytes));
    std::printf("click to \"Upload complete\", median of %d: %.4f s (fastest %.4f s, slowest %.4f s)\n", Runs, median,
                times.front(), times.back());
    std::printf("line-time limit: %lld bytes on the wire x 10 bits / 115200 + 0.040 s = %.4f s\n",
                static_cast<long long>(wireBytes), limit);
    std::printf("target: ratio at most 1.10\n");
    std::printf("ratio: %.4f\n", median / limit);
    return 0;
}
