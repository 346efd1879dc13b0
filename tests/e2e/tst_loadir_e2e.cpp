// "Load IR" then "Upload Selected Effect" through the tty backend and the pty
// pedal emulator: the spliced impulse-response program reaches the pedal.
#include "editor/ImpulseResponse.h"
#include "editor/main.h"
#include "link/ftd2xx/Backend.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

void put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray& b, quint32 v)
{
    for (int k = 0; k < 4; ++k) b.append(char((v >> (8 * k)) & 0xFF));
}

// One second of a decaying click, 48 kHz mono 24-bit.
QByteArray impulseWav()
{
    QByteArray data;
    for (int i = 0; i < 48000; ++i) {
        const qint32 v = i == 0 ? 0x7FFFFF : (i % 2 ? -1 : 1) * (0x400000 >> qMin(i, 22));
        data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)).append(char((v >> 16) & 0xFF));
    }
    QByteArray wav = "RIFF";
    put32(wav, quint32(36 + data.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 1);
    put32(wav, 48000);
    put32(wav, 48000 * 3);
    put16(wav, 3);
    put16(wav, 24);
    wav += "data";
    put32(wav, quint32(data.size()));
    return wav + data;
}

void clickRow(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

} // namespace

class TestLoadIRE2E : public QObject {
    Q_OBJECT

private slots:
    void loadIRThenUpload()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("click.wav"));
        {
            QFile f(wav);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(impulseWav());
        }

        // Paced like the line, with the bridge's latency timer, so the
        // pedal's answer arrives as the real bridge delivers it.
        PtyPedal pedal({"--pace", "--latency-ms", "2", "--latency-timer-ms", "16"});
        QVERIFY(pedal.started());
        EditorFixture::Options o;
        o.createForms = false;
        o.realSleep = true; // the pauses give the pedal its time, as in the program
        EditorFixture fx(o);
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr);
        CreateForms();
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        formMain->show();
        formMain->menuScan->trigger();
        QVERIFY(MainUnit::Linked);

        clickRow(formMain->lstCategory, QStringLiteral("Impulse Response"));
        clickRow(formMain->lstEffects, QStringLiteral("Cab Sim + EQ"));
        QCOMPARE(MainUnit::SelectedEffectName, QStringLiteral("Cab Sim + EQ"));
        QVERIFY(formMain->menuLoadIR->isEnabled());

        fx.dialogs.queuePath(wav);
        formMain->menuLoadIR->trigger();
        QCOMPARE(ImpulseResponse::PreparedForEffect, QStringLiteral("Cab Sim + EQ"));
        // The click's first word is full scale less one step.
        QCOMPARE(MainUnit::IRAlgorithmHex.mid(460, 16), QStringLiteral("007FFFFFFFE00000"));
        QVERIFY(fx.dialogs.messages().last().startsWith(QStringLiteral("Selected file data:\nName: click.wav\n")));

        QTest::mouseClick(formMain->btnUpload, Qt::LeftButton);
        QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
        QVERIFY(fx.log().contains(QStringLiteral("file content size: %1").arg(MainUnit::IRAlgorithmHex.size() / 2)));
        QTRY_COMPARE_WITH_TIMEOUT(formMain->lblStatus->text(), QStringLiteral("Upload complete"), 10000);
        // The pedal holds the impulse-response algorithm (catalogue id 0x27).
        QVERIFY2(pedal.command("status").contains("effect=39 "), qPrintable(pedal.command("status")));

        formMain->menuDisconnect->trigger();
        QVERIFY(pedal.stop());
    }
};

QTEST_MAIN(TestLoadIRE2E)
#include "tst_loadir_e2e.moc"
