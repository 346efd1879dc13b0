// "Scan and Link" when the bridge's port cannot be opened, on the tty backend
// as the program runs it: one box with the wrapper's text and the cause, the
// port and the system's error in the console, the window as it was; and the
// next open that works links as before. Both at the first link after start-up
// (the USB error reports are still off) and at a later one (they are on).
#include "editor/main.h"
#include "link/D2XXUnit.h"
#include "link/ftd2xx/Backend.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/PtyPedal.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Serial = QStringLiteral("ZLV00001");

struct WindowState {
    bool linked, upload, request, firmwareMode, scan, connect, disconnect, poll;
    bool operator==(const WindowState&) const = default;
};

WindowState windowState()
{
    return {MainUnit::Linked,
            formMain->btnUpload->isEnabled(),
            formMain->btnRequest->isEnabled(),
            formMain->chkFirmwareUpgradeMode->isEnabled(),
            formMain->menuScan->isEnabled(),
            formMain->menuConnect->isEnabled(),
            formMain->menuDisconnect->isEnabled(),
            formMain->Timer_USB_read->isActive()};
}

// The editor on the tty backend, its one emulated bridge on a pty pedal. The
// bridge is listed under a link in the test's own folder, not the pty's own
// /dev/pts/N: once the pedal stops, another program (another test running
// beside this one) may be given that number, and the vanished device would be
// found again. The link goes with the pedal, and no one else can make it.
struct PtyBench {
    std::unique_ptr<PtyPedal> pedal;
    std::unique_ptr<EditorFixture> fx;
    QTemporaryDir folder;
    QString node = folder.filePath(QStringLiteral("pedal"));

    PtyBench()
    {
        EditorFixture::Options o;
        o.createForms = false;
        o.realSleep = true;
        fx = std::make_unique<EditorFixture>(o);
        startPedal();
        CreateForms();
    }
    ~PtyBench()
    {
        fx.reset();
        qunsetenv("ZELVO_EMULATED_BRIDGES");
        ftd2xx::InstallBackend(nullptr);
    }
    // A new pedal, on a pty of its own, listed under the same serial number
    // and the same link.
    void startPedal()
    {
        pedal = std::make_unique<PtyPedal>(QStringList{"--effect", "18:2"});
        QFile::remove(node);
        QVERIFY(QFile::link(pedal->path(), node));
        qputenv("ZELVO_EMULATED_BRIDGES", (Serial + "=" + node).toUtf8());
        ftd2xx::InstallBackend(nullptr);
    }
    // The pedal unplugged: its device goes, and the name it was listed under.
    bool unplug() { return pedal->stop() && QFile::remove(node); }
    bool linkedAfterScan()
    {
        formMain->menuScan->trigger();
        return MainUnit::Linked && formMain->lblDeviceName->text() == "FT230X Basic UART linked";
    }
};

// Root opens every node whatever its mode, so a row that needs a port the user
// may not open runs again in a child process as nobody.
void runAsNobody(const QString& testAndRow)
{
    const passwd* nobody = getpwnam("nobody");
    QVERIFY(nobody);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    QTemporaryDir home;
    QVERIFY(home.isValid() && chown(qPrintable(home.path()), uid, gid) == 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([uid, gid] {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    });
    child.start(QCoreApplication::applicationFilePath(), {testAndRow});
    QVERIFY(child.waitForFinished(240000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
}

} // namespace

class TestOpenFailure : public QObject {
    Q_OBJECT

private slots:
    void failedOpenIsShownEveryTime_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("later");
        // The system's error, in its own words and language.
        QTest::addColumn<QList<int>>("systemErrors");
        QTest::addColumn<QStringList>("causeNames");
        const QStringList denied{"No permission", "70-zelvo-pedal.rules", "dialout"};
        const QStringList held{"in use by another program"};
        const QStringList vanished{"is gone"};
        for (bool later : {false, true}) {
            const char* when = later ? ", later link" : ", first link";
            QTest::addRow("denied%s", when) << "denied" << later << QList<int>{EACCES} << denied;
            QTest::addRow("held%s", when) << "held" << later
                                         // the lock, or for a user without privileges the exclusive mode
                                         << QList<int>{EAGAIN, EBUSY} << held;
            QTest::addRow("vanished%s", when) << "vanished" << later << QList<int>{ENOENT} << vanished;
        }
    }
    void failedOpenIsShownEveryTime()
    {
        QFETCH(QString, cause);
        QFETCH(bool, later);
        QFETCH(QList<int>, systemErrors);
        QFETCH(QStringList, causeNames);
        if (cause == "denied" && geteuid() == 0) {
            runAsNobody(QStringLiteral("failedOpenIsShownEveryTime:") + QTest::currentDataTag());
            return;
        }

        PtyBench bench;
        QVERIFY(bench.pedal->started());
        auto& dialogs = bench.fx->dialogs;
        if (later) {
            QVERIFY(bench.linkedAfterScan());
            // Something the pedal sends makes the poll run, which turns the
            // error reports on.
            bench.pedal->command("bank 1");
            QTRY_VERIFY(D2XXUnit::ErrorReportEnabled);
            formMain->menuDisconnect->trigger();
            QVERIFY(!MainUnit::Linked);
            dialogs.clear();
        } else {
            QVERIFY(!D2XXUnit::ErrorReportEnabled);
        }

        const QString node = bench.node;
        FT_HANDLE holder = nullptr;
        if (cause == "denied") {
            QCOMPARE(chmod(qPrintable(node), 0), 0);
        } else if (cause == "held") {
            QByteArray serial = Serial.toLatin1();
            QCOMPARE(FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &holder), FT_OK);
        } else {
            QVERIFY(bench.unplug());
        }

        const WindowState before = windowState();
        formMain->menuScan->trigger();
        const QStringList boxes = dialogs.messages();
        QCOMPARE(boxes.size(), 1);
        const QStringList lines = boxes[0].split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("Open_USB_Device_By_Serial_Number - Device not opened..."));
        QVERIFY2(lines[1].contains(node), qPrintable(lines[1]));
        for (const QString& name : causeNames)
            QVERIFY2(lines[1].contains(name), qPrintable(lines[1]));
        const QStringList log = bench.fx->log();
        QVERIFY2(std::any_of(systemErrors.begin(), systemErrors.end(),
                             [&](int e) {
                                 return log.contains("cannot open " + node + ": " + QString::fromLocal8Bit(std::strerror(e)));
                             }),
                 qPrintable(log.join('\n')));
        QVERIFY(windowState() == before);
        QCOMPARE(formMain->lblDeviceName->text(), QString("FT230X Basic UART"));

        // Put right, the next scan links as it always did.
        dialogs.clear();
        if (cause == "denied")
            QCOMPARE(chmod(qPrintable(node), 0600), 0);
        else if (cause == "held")
            QCOMPARE(FT_Close(holder), FT_OK);
        else
            bench.startPedal();
        QVERIFY(bench.linkedAfterScan());
        QVERIFY(dialogs.messages().isEmpty());
    }
};

QTEST_MAIN(TestOpenFailure)
#include "tst_openfailure.moc"
