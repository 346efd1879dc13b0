// The editor's firmware upgrade of Firmware_5 against stm32flash writing the
// same image, both through the pedal emulator's terminal paced at 115200 baud
// (11 bits a byte at even parity) with a 2 ms USB latency on every answer.
//
// Prints both times, the line-time limit of the editor's conversation (every
// byte on the line x 11 bits / 115200, plus the latency of each answer), and
// last "ratio: X" with X = editor time / stm32flash time.
#include "editor/main.h"
#include "link/ftd2xx/Backend.h"
#include "maintenance/FirmwareUpgrade.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "platform/ScriptedDialogs.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Interleaved runs; the best of each side is taken, since the machine's other
// load only ever adds time.
constexpr int Runs = 5;
const QStringList Pacing = {"--pace", "--latency-ms", "2"};

[[noreturn]] void fail(const QString& why)
{
    std::fprintf(stderr, "bench-firmware-upgrade: %s\n", qPrintable(why));
    std::exit(1);
}

double best(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// Seconds from "Upgrade Firmware" to the end of the upgrade, with the pedal
// already in its bootloader as the firmware window finds it.
double editorUpgrade(const QString& documents)
{
    PtyPedal pedal(QStringList{"--firmware", "4"} + Pacing);
    if (!pedal.started()) fail("the pedal emulator did not start");
    ScriptedDialogs dialogs;
    ResetAllUnits();
    Platform::SetDocumentsPath(documents);
    CreateForms();
    qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
    ftd2xx::InstallBackend(nullptr);
    formMain->menuScan->trigger();
    formMain->menuFirmwareUpgradeMode->trigger();
    if (!formFirmwareUpgrade->isVisible()) fail("the bootloader did not answer the editor's sync");
    QElapsedTimer clock;
    clock.start();
    formFirmwareUpgrade->btnUpgradeFirmware->click();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (dialogs.messages().last() != QStringLiteral("Firmware Upgrade Complete, device will now restart"))
        fail("the editor's upgrade failed: " + dialogs.messages().last());
    formMain->menuDisconnect->trigger();
    DestroyForms();
    ftd2xx::InstallBackend(nullptr);
    qunsetenv("ZELVO_EMULATED_BRIDGES");
    if (!pedal.command("status").contains("firmware=5")) fail("the pedal does not run firmware 5 after the editor's upgrade");
    return seconds;
}

// Seconds of a whole stm32flash run (its own sync, identification, the erase
// it chooses, the writes and Go).
double stm32flashUpgrade(const QString& stm32flash, const QString& imagePath)
{
    PtyPedal pedal(QStringList{"--bootloader", "--firmware", "4"} + Pacing);
    if (!pedal.started()) fail("the pedal emulator did not start");
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    host.start(stm32flash, {"-b", "115200", "-m", "8n1", "-w", imagePath, "-g", "0x08000000", pedal.path()});
    if (!host.waitForFinished(120000) || host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0)
        fail("stm32flash failed: " + QString::fromLocal8Bit(host.readAll().right(1000)));
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("ZELVO_BIN_DIR", QCoreApplication::applicationDirPath().toUtf8());
    const QString stm32flash = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
    if (stm32flash.isEmpty()) fail("stm32flash is not installed (scripts/deps installs it)");

    QTemporaryDir dir;
    const QByteArray image = Resources::Load(QStringLiteral("Firmware_5"));
    const QString imagePath = dir.filePath(QStringLiteral("Firmware_5.bin"));
    {
        QFile f(imagePath);
        if (!f.open(QIODevice::WriteOnly) || f.write(image) != image.size()) fail("cannot write the image");
    }

    std::vector<double> editor, peer;
    for (int i = 0; i < Runs; ++i) {
        editor.push_back(editorUpgrade(dir.path()));
        peer.push_back(stm32flashUpgrade(stm32flash, imagePath));
    }

    // The editor's conversation after the sync: erase, the chunks, the record, Go.
    const long long size = image.size();
    const long long chunks = (size + 255) / 256;
    const long long hostBytes = 4 + chunks * (2 + 5 + 2) + size + (2 + 5 + 10) + (2 + 5);
    const long long answers = 2 + 3 * chunks + 3 + 2;
    const double limit = double(hostBytes + answers) * 11.0 / 115200.0 + double(answers) * 0.002;

    const double e = best(editor), s = best(peer);
    std::printf("image: Firmware_5, %lld bytes, %lld chunks; best of %d runs each\n", size, chunks, Runs);
    auto all = [](const std::vector<double>& v) {
        QStringList t;
        for (double x : v) t << QString::number(x, 'f', 3);
        return t.join(QStringLiteral(" "));
    };
    std::printf("editor upgrade: %.3f s (runs: %s)\n", e, qPrintable(all(editor)));
    std::printf("stm32flash: %.3f s (runs: %s)\n", s, qPrintable(all(peer)));
    std::printf("line-time limit of the editor's conversation: %.3f s (%lld bytes, %lld answers)\n", limit,
                hostBytes + answers, answers);
    std::printf("editor / limit: %.3f\n", e / limit);
    std::printf("ratio: %.3f\n", e / s);
    return 0;
}
