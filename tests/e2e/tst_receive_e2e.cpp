// What the pedal sends reaches the editor whole through the tty backend, as
// the demo runs it (the emulator paced at the line rate, with the bridge's
// latency timer): the settings-memory dumps that arrive while the editor
// sleeps, the upload answers, and nothing at all while the line is idle.
#include "editor/main.h"
#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "tests/support/PtyEditor.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// The emulator as scripts/run starts it.
const QStringList DemoPedal{"--pace", "--effect", "18:1"};

// A click where a person clicks: at the widget's centre, delivered to its
// window, which hands it to whatever lies on top there.
void clickAt(QWidget* w)
{
    QWidget* window = w->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, w->mapTo(window, w->rect().center()));
}

int countStarting(const QStringList& lines, const QString& start)
{
    int n = 0;
    for (const QString& l : lines)
        if (l.startsWith(start)) ++n;
    return n;
}

} // namespace

class TestReceiveE2E : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ftd2xx::InstallBackend(nullptr); }

    // The dump arrives during the read's four-second pause and is logged
    // whole from one arrival.
    void readEepromIsLoggedWhole()
    {
        PtyEditor ed(DemoPedal);
        QVERIFY(ed.linked);
        formPrint->show();
        QVERIFY(QTest::qWaitForWindowExposed(formPrint));
        const int before = int(ed.fx->log().size());
        clickAt(formPrint->btnReadEEPROM);
        QTRY_VERIFY_WITH_TIMEOUT(ed.fx->log().size() >= before + 16386, 15000);
        const QStringList lines = ed.fx->log().mid(before);
        QCOMPARE(countStarting(lines, "Data(ASCII): "), 1);
        const qsizetype first = lines.indexOf(QRegularExpression("^Data\\(ASCII\\): .*")) + 1;
        for (int k = 0; k < 16384; ++k)
            QCOMPARE(lines.value(first + k), QString::number(k) + ": 00");
        QVERIFY(ed.fx->dialogs.messages().isEmpty());
    }

    void eraseSettingsEndsInMemoryErased()
    {
        PtyEditor ed(DemoPedal);
        QVERIFY(ed.linked);
        const int before = int(ed.fx->log().size());
        formMain->menuEraseSettings->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(ed.fx->dialogs.messages(), QStringList{"Memory Erased"}, 15000);
        const QStringList lines = ed.fx->log().mid(before);
        // Both dumps came in the one read that followed the command.
        QCOMPARE(countStarting(lines, "Data(ASCII): "), 1);
        QCOMPARE(lines.count("0: FF"), 2);
        QCOMPARE(lines.count("16383: FF"), 2);
    }

    // Every upload's answer arrives whole, so none ends in "Upload Status Unknown".
    void twentyUploadsInARowEndComplete()
    {
        PtyEditor ed(DemoPedal);
        QVERIFY(ed.linked);
        MainUnit::SelectedEffectName = QStringLiteral("Vintage Fuzz");
        MainUnit::CategoryName = QStringLiteral("Gain");
        for (int i = 0; i < 20; ++i) {
            formMain->btnUploadClick();
            QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
            QTRY_VERIFY_WITH_TIMEOUT(formMain->lblStatus->text() != QLatin1String("Uploading..."), 15000);
            QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload complete"));
            formMain->TimerAutoRequest->stop();
        }
        QCOMPARE(ed.fx->log().count("Data(ASCII): Upload complete"), 20);
    }

    // Idle, the poll does not run; bytes that arrive get a tick at once.
    void idlePollWaitsForBytes()
    {
        PtyEditor ed(DemoPedal);
        QVERIFY(ed.linked);
        int ticks = 0;
        QObject::connect(formMain->Timer_USB_read, &PollTimer::timeout, [&] { ++ticks; });
        QTest::qWait(500);
        QVERIFY2(ticks <= 1, qPrintable(QString::number(ticks)));
        ed.pedal.command("bank 2");
        QTRY_VERIFY(formMain->rdbtnBank3->isChecked());
        QVERIFY2(ticks <= 3, qPrintable(QString::number(ticks)));

        // Stopped, it stays stopped whatever arrives; started, it reads what came.
        formMain->Timer_USB_read->stop();
        ed.pedal.command("bank 0");
        QTest::qWait(200);
        QVERIFY(formMain->rdbtnBank3->isChecked());
        formMain->Timer_USB_read->start();
        QTRY_VERIFY(formMain->rdbtnBank1->isChecked());
    }

    // A pedal that goes away under an open handle, idle or in the middle of
    // an upload: the editor says so once, is left as Unlink leaves it, with
    // no wait still running, and links again once the pedal is back.
    void unpluggedPedalUnlinksOnce_data()
    {
        QTest::addColumn<bool>("uploading");
        QTest::newRow("idle") << false;
        QTest::newRow("while uploading") << true;
    }
    void unpluggedPedalUnlinksOnce()
    {
        QFETCH(bool, uploading);
        PtyEditor ed(DemoPedal);
        QVERIFY(ed.linked);
        int ticks = 0;
        QObject::connect(formMain->Timer_USB_read, &PollTimer::timeout, [&] { ++ticks; });
        if (uploading) {
            MainUnit::SelectedEffectName = QStringLiteral("Vintage Fuzz");
            MainUnit::CategoryName = QStringLiteral("Gain");
            formMain->btnUploadClick();
            QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Uploading..."));
            QVERIFY(QGuiApplication::overrideCursor());
        }
        QVERIFY(ed.pedal.stop());
        QTRY_COMPARE(ed.fx->dialogs.messages(),
                     QStringList{"The pedal was disconnected. Connect it again and choose Scan and Link."});
        QTest::qWait(300);
        QCOMPARE(ed.fx->dialogs.messages().size(), 1);
        QVERIFY2(ticks <= 3, qPrintable(QString::number(ticks)));
        QVERIFY(!D2XXUnit::DeviceOpen);
        QVERIFY(!MainUnit::Linked);
        QVERIFY(!formMain->lblDeviceName->text().contains(" linked"));
        QVERIFY(formMain->menuScan->isEnabled());
        QVERIFY(!formMain->menuDisconnect->isEnabled());
        QVERIFY(!formMain->btnUpload->isEnabled());
        QVERIFY(!formMain->Timer_USB_read->isActive());
        QVERIFY(formMain->lstEffects->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        if (uploading) QCOMPARE(formMain->lblStatus->text(), QStringLiteral("Upload Status Unknown"));

        // A waiting read on the dead link ends at once and quietly.
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(Communication::ReceiveText(), QByteArray());
        QVERIFY(waited.elapsed() < Communication::ReceiveTimeoutMs);

        PtyPedal back(DemoPedal);
        QVERIFY(back.started());
        qputenv("ZELVO_EMULATED_BRIDGES", ("ZLV00001=" + back.path()).toUtf8());
        ftd2xx::InstallBackend(nullptr);
        formMain->menuScan->trigger();
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        QVERIFY(MainUnit::Linked);
        QVERIFY(formMain->lblDeviceName->text().endsWith(" linked"));
        formMain->TimerAutoRequest->stop();
        back.command("bank 2");
        QTRY_VERIFY(formMain->rdbtnBank3->isChecked());
        QCOMPARE(ed.fx->dialogs.messages().size(), 1);
        formMain->menuDisconnect->trigger();
    }
};

QTEST_MAIN(TestReceiveE2E)
#include "tst_receive_e2e.moc"
