// Scan and Link against the pedal emulator on a pseudo-terminal: the pedal's
// effect is named, its panel opens beside the main window with its category
// listed, and the state request fills the panel from the pedal; a slider moved
// afterwards reaches the pedal.
#include "editor/FXParameters.h"
#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/ftd2xx/Backend.h"
#include "link/ftd2xx/ftd2xx.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

using namespace FXParameters;

namespace {

// The pedal answers from another process: real time has to pass.
QByteArray waitFor(FT_HANDLE h, int want)
{
    QDeadlineTimer deadline(5000);
    QByteArray got;
    while (!deadline.hasExpired() && got.size() < want) {
        DWORD n = 0;
        if (FT_GetQueueStatus(h, &n) != FT_OK) break;
        if (n) {
            QByteArray buf(int(n), '\0');
            DWORD read = 0;
            FT_Read(h, buf.data(), n, &read);
            got += buf.left(int(read));
        }
        QThread::msleep(5);
    }
    return got;
}

bool write(FT_HANDLE h, const QByteArray& bytes)
{
    DWORD n = 0;
    return FT_Write(h, const_cast<char*>(bytes.constData()), DWORD(bytes.size()), &n) == FT_OK &&
           n == DWORD(bytes.size());
}

// What an earlier session left on the pedal: the Vintage Fuzz program, one
// live value, assignments, a reverse flag and the MIDI channel.
bool prepare(const char* serial)
{
    FT_HANDLE h = nullptr;
    if (FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &h) != FT_OK) return false;
    FT_SetBaudRate(h, 115200);
    FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE);
    const QByteArray program = QByteArray::fromHex(Resources::Load(QStringLiteral("vintage_fuzz")).trimmed());
    bool ok = write(h, program) && waitFor(h, 15) == "Upload complete";
    const QByteArray address1 = program.mid(5, 2);
    ok = ok && write(h, "\x01" + address1 + QByteArray::fromHex("004B0000")); // 600 << 13
    QByteArray assign = QByteArray::fromHex("04");
    assign += QByteArray::fromHex("0B01FF08FFFFFFFFFFFFFFFFFFFFFFFF"); // EXP, KII, --, FS
    assign += QByteArray::fromHex("FFFFFFFF");                         // readback LEDs
    assign += QByteArray::fromHex("09FF");                             // bypass FL, preset none
    ok = ok && write(h, assign) && write(h, QByteArray::fromHex("080101")) && write(h, QByteArray::fromHex("0705"));
    QThread::msleep(100);
    FT_Close(h);
    return ok;
}

// Scan and Link with the pedal on its terminal as the one bridge.
void scanAndLink(const PtyPedal& pedal)
{
    qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
    ftd2xx::InstallBackend(nullptr);
    for (int c = 0; c < 17; ++c)
        if (!MainUnit::MIDIItems[c]) {
            MainUnit::MIDIItems[c] = new QAction(QString::number(c), formMain);
            MainUnit::MIDIItems[c]->setCheckable(true);
        }
    formMain->show();
    formMain->menuScan->trigger();
}

// Waits until the pedal has taken every message in `sent` (hex digits), in
// the order given, among whatever else it heard.
bool heardAll(PtyPedal& pedal, QStringList sent)
{
    return QTest::qWaitFor(
        [&] {
            for (const QString& m : pedal.heard())
                if (!sent.isEmpty() && m == sent.first()) sent.removeFirst();
            return sent.isEmpty();
        },
        10000);
}

// The hex digits of the last message the console logged as sent to a pot.
QString lastPotMessage(const EditorFixture& fx)
{
    return fx.log().last().section(QStringLiteral(": "), 1).remove(QLatin1Char(' ')).toUpper();
}

} // namespace

class TstLinkE2E : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        ftd2xx::InstallBackend(nullptr);
    }

    void scanAndLinkFillsThePanel()
    {
        EditorFixture::Options options;
        options.realSleep = true;
        EditorFixture fx(options);
        PtyPedal pedal({"--effect", "18:2", "--firmware", "5"});
        QVERIFY2(pedal.started(), qPrintable(PtyPedal::program()));
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + pedal.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr);
        QVERIFY(prepare("ZLV00001"));

        scanAndLink(pedal);

        QVERIFY(MainUnit::Linked);
        QCOMPARE(MainUnit::EffectOnPedalName, QStringLiteral("Vintage Fuzz"));
        QVERIFY(formFXParameters->isVisible());
        QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Vintage Fuzz v7"));
        QCOMPARE(formFXParameters->x(), formMain->x() + formMain->frameGeometry().width());
        QCOMPARE(formFXParameters->y(), formMain->y());
        QCOMPARE(formFXParameters->height(), int(NumParams + NumReadbackLEDs + 4) * 25 + 10);
        QCOMPARE(formMain->lstCategory->currentRow(), 0);
        QCOMPARE(formMain->lstEffects->currentItem()->text(), QStringLiteral("Vintage Fuzz"));

        // The state request that followed.
        QCOMPARE(PotControls[1]->value(), 600);
        QVERIFY(PotControls[1]->isEnabled());
        QCOMPARE(AssignmentBoxes[0]->currentText(), QStringLiteral("EXP"));
        QCOMPARE(AssignmentBoxes[1]->currentText(), QStringLiteral("KII"));
        QCOMPARE(AssignmentBoxes[2]->currentText(), QStringLiteral("--"));
        QVERIFY(!ReverseCheckBoxes[2]->isEnabled());
        QVERIFY(ReverseCheckBoxes[1]->isChecked());
        QCOMPARE(BypassBox->currentText(), QStringLiteral("FL"));
        QCOMPARE(PresetBox->currentText(), QStringLiteral("--"));
        QVERIFY(fx.log().contains("Mode: Preset"));
        QVERIFY(fx.log().contains("MIDI channel: 5"));
        QVERIFY(MainUnit::MIDIItems[5]->isChecked());
        QVERIFY(formMain->Timer_USB_read->isActive());
        QVERIFY(formMain->btnAssign->isEnabled());
        EditorFixture::screenshot(formFXParameters, QStringLiteral("link_e2e_panel"));

        // A slider moved by the user reaches the pedal: the next request
        // reads it back.
        pedal.heard();
        PotControls[0]->setValue(300);
        QVERIFY(fx.log().last().startsWith("data sent pot 0: 01"));
        // The request purges what the bridge has not handed over yet: the
        // emulator takes the slider's message first.
        QVERIFY(heardAll(pedal, {lastPotMessage(fx)}));
        formMain->doAutomaticRequest();
        QCOMPARE(ParamValues[0], 300);
        QCOMPARE(PotControls[0]->value(), 300);

        formMain->menuDisconnect->trigger();
    }

    // The demo's pedal, as scripts/run starts it: it holds Vintage Fuzz from
    // before and is sent no program in this run. It keeps what the panel
    // sends it, so the configuration saved holds what the panel shows.
    void demoPedalSavesWhatThePanelShows()
    {
        EditorFixture::Options options;
        options.realSleep = true;
        EditorFixture fx(options);
        PtyPedal pedal({"--pace", "--effect", "18:1"});
        QVERIFY2(pedal.started(), qPrintable(PtyPedal::program()));
        scanAndLink(pedal);
        QVERIFY(MainUnit::Linked);
        QCOMPARE(formFXParameters->windowTitle(), QStringLiteral("Vintage Fuzz v1"));
        QCOMPARE(NumPots, 3u);
        pedal.heard();

        const QList<int> shown{300, 512, 1000};
        QStringList sent;
        for (int i = 0; i < shown.size(); ++i) {
            PotControls[i]->setValue(shown[i]);
            sent << lastPotMessage(fx);
        }
        QVERIFY(heardAll(pedal, sent));
        const QString file = fx.documents() + QStringLiteral("/demo.txt");
        fx.dialogs.queuePath(file);
        formMain->menuSaveConfiguration->trigger();
        QCOMPARE(fx.dialogs.messages().last(), QStringLiteral("File saved successfully: ") + file);

        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = saved.readAll().mid(3).split('\r');
        QCOMPARE(fields.mid(0, 3), (QList<QByteArray>{"0012", "01", "04"}));
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(fields[3 + i], QByteArray::number(shown[i] << 13, 16).toUpper().rightJustified(8, '0'));
            QCOMPARE(PotControls[i]->value(), shown[i]);
        }
        formMain->menuDisconnect->trigger();
    }
};

QTEST_MAIN(TstLinkE2E)
#include "tst_link_e2e.moc"
