// The firmware upgrade: entering the bootloader from the main window, the
// window, the bootloader conversation byte by byte, its failures and the way
// back to normal mode, on the in-process pedal.
#include "editor/main.h"
#include "link/Communication.h"
#include "link/Conversation.h"
#include "link/D2XXUnit.h"
#include "link/PrintConsole.h"
#include "maintenance/FirmwareUpgrade.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "platform/Resources.h"
#include "tests/support/EditorFixture.h"
#include "tools/pedal-emulator/InProcessBridge.h"

#include <QAction>
#include <QApplication>
#include <QWheelEvent>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTimer>

using pedal::Bytes;
using pedal::InProcessBridge;

Q_DECLARE_METATYPE(Dialogs::Answer)

class TestFirmwareUpgrade : public QObject {
    Q_OBJECT
private slots:
    void checksums();
    void splitting_data();
    void splitting();
    void windowOffersTwoImagesAndSelectsTheNewest();
    void hiddenImagesCannotBeChosen_data();
    void hiddenImagesCannotBeChosen();

    void entryWithYesOpensTheWindow();
    void entryDeclinedReturnsToNormalMode();
    void notLinkedOnlyArms();
    void failedSyncThenRetryOrWayBack();
    void armedLinkOpensTheWindow_data();
    void armedLinkOpensTheWindow();
    void armedLinkFailedThenDisarmed();

    void upgrade_data();
    void upgrade();
    void closeWithoutUpgradeSendsGo();
    void imageOfWrongSizeIsRefused_data();
    void imageOfWrongSizeIsRefused();
    void refusedStep_data();
    void refusedStep();
    void closingOverAnIncompleteFirmware();
    void eraseHasItsOwnTimeout_data();
    void eraseHasItsOwnTimeout();
    void silentBootloader_data();
    void silentBootloader();
    void noSecondConversationWhileWaiting();
    void closingTheEditorLeavesTheBootloader_data();
    void closingTheEditorLeavesTheBootloader();
    void closingTheEditorDuringTheUpgrade_data();
    void closingTheEditorDuringTheUpgrade();
    void closingTheEditorDuringUpgradeModesWait_data();
    void closingTheEditorDuringUpgradeModesWait();
};

namespace {

struct Write {
    Bytes data;
    UCHAR parity;
    bool operator==(const Write&) const = default;
};

QByteArray image(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator g(seed);
    for (char& c : b) c = char(g.bounded(256));
    return b;
}

Bytes bytesOf(const QByteArray& b, qsizetype from, qsizetype n)
{
    return Bytes(b.begin() + from, b.begin() + from + n);
}

// The writes of one complete upgrade, as the bootloader conversation makes them.
std::vector<Write> upgradeWrites(const QByteArray& img, uint8_t number)
{
    const UCHAR e = FT_PARITY_EVEN;
    std::vector<Write> w{{{0x43, 0xBC}, e}, {{0xFF, 0x00}, e}};
    auto writeCommand = [&](uint32_t a) {
        w.push_back({{0x31}, e});
        w.push_back({{0xCE}, e});
        const uint8_t b3 = a >> 24, b2 = a >> 16, b1 = a >> 8, b0 = a;
        w.push_back({{b3, b2, b1, b0, uint8_t(b3 ^ b2 ^ b1 ^ b0)}, e});
    };
    for (qsizetype at = 0; at < img.size(); at += 256) {
        const qsizetype n = std::min<qsizetype>(256, img.size() - at);
        writeCommand(0x08000000 + uint32_t(at));
        uint8_t c = uint8_t(n - 1);
        w.push_back({{c}, e});
        w.push_back({bytesOf(img, at, n), e});
        for (qsizetype k = 0; k < n; ++k) c ^= uint8_t(img[at + k]);
        w.push_back({{c}, e});
    }
    writeCommand(0x0801FC00);
    for (uint8_t b : {0x07, 0, 0, 0, 0, 0, 0, 0, int(number), 0x07 ^ number}) w.push_back({{b}, e});
    for (uint8_t b : {0x21, 0xDE, 0x08, 0x00, 0x00, 0x00, 0x08}) w.push_back({{b}, e});
    return w;
}

std::vector<Write> writesOf(const InProcessBridge& bridge)
{
    std::vector<Write> out;
    for (const pedal::BridgeCall& c : bridge.writes()) out.push_back({c.data, c.line.parity});
    return out;
}

// Line settings that the last FT_SetDataCharacteristics put on the bridge.
Bytes lastLineSettings(const InProcessBridge& bridge)
{
    for (auto it = bridge.calls().rbegin(); it != bridge.calls().rend(); ++it)
        if (it->function == "FT_SetDataCharacteristics") return it->data;
    return {};
}

// A pedal on the in-process bridge, linked through "Scan and Link".
struct Rig {
    explicit Rig(pedal::Options options = {}, bool link = true) : fx(EditorFixture::Options{.pedal = options})
    {
        bridge = fx.bridge;
        bridge->devices()[0].attached = true;
        // Fresh state is built once the fixture exists; the test waits stay short.
        FirmwareUpgrade::AckTimeoutMs = 300;
        FirmwareUpgrade::EraseAckTimeoutMs = 300;
        if (link) {
            formMain->menuScan->trigger();
            QVERIFY(MainUnit::Linked);
        }
        bridge->clearLog();
        fx.dialogs.clear();
    }
    pedal::PedalModel& pedal() { return bridge->pedal(); }

    // "Upgrade Mode" answered Yes; the bootloader answers the sync.
    void enterBootloader()
    {
        formMain->menuFirmwareUpgradeMode->trigger();
        QVERIFY(formFirmwareUpgrade->isVisible());
        bridge->clearLog();
        fx.dialogs.clear();
        fx.sleeps.clear();
    }

    void upgrade() { formFirmwareUpgrade->btnUpgradeFirmware->click(); }

    // Normal mode, as after an upgrade or the window's close.
    void verifyNormalMode()
    {
        QVERIFY(!MainUnit::FirmwareUpgradeMode);
        QVERIFY(!formMain->menuFirmwareUpgradeMode->isChecked());
        QCOMPARE(D2XXUnit::Parity, UCHAR(0));
        QCOMPARE(lastLineSettings(*bridge), (Bytes{8, 0, 0}));
        QVERIFY(formMain->Timer_USB_read->isActive());
        QVERIFY(!Conversation::Running());
    }

    EditorFixture fx;
    std::shared_ptr<InProcessBridge> bridge;
};

const QString Complete = QStringLiteral("Firmware Upgrade Complete, device will now restart");
const QString RetryOrCloseAdvice = QStringLiteral(
    " Click \"Upgrade Firmware\" to try again, or close this window to restart the pedal with the firmware it holds.");
const QString IncompleteAdvice =
    QStringLiteral(" The pedal's firmware is now incomplete and the pedal will not work until an upgrade completes: "
                   "click \"Upgrade Firmware\" to write it again.");
const QString Confirmation =
    QStringLiteral("To enter Firmware Upgrade Mode keep B2(SAVE) button on the pedal pressed while clicking YES.");
const QString EntrySucceeded =
    QStringLiteral("Connection to bootloader succeeded. Release B2(SAVE) button and click OK.");

} // namespace

void TestFirmwareUpgrade::checksums()
{
    using namespace FirmwareUpgrade;
    QCOMPARE(CalcAddressChecksum(0x08000000), uint8_t(0x08));
    QCOMPARE(CalcAddressChecksum(0x0801FC00), uint8_t(0xF5));
    QCOMPARE(CalcAddressChecksum(0x0800A200), uint8_t(0xAA));
    ChunkBytes[3][0] = 0x12;
    ChunkBytes[3][1] = 0x34;
    ChunkBytes[3][2] = 0xFF; // past the count: not part of the sum
    QCOMPARE(CalcChunkChecksum(3, 1), uint8_t(0x01 ^ 0x12 ^ 0x34));
}

void TestFirmwareUpgrade::splitting_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("lastChunk");
    QTest::newRow("Firmware_5 size") << 41712 << 163 << 240;
    QTest::newRow("Firmware_4 size") << 41356 << 162 << 140;
    QTest::newRow("exact multiple") << 512 << 2 << 256;
    QTest::newRow("one byte") << 1 << 1 << 1;
    QTest::newRow("largest") << 131072 << 512 << 256;
}

void TestFirmwareUpgrade::splitting()
{
    QFETCH(int, size);
    QFETCH(int, chunks);
    QFETCH(int, lastChunk);
    EditorFixture fx;
    using namespace FirmwareUpgrade;
    const QByteArray img = image(size, 7);
    Resources::SetOverride(QStringLiteral("Firmware_5"), img);
    FirmwareResourceName = QStringLiteral("Firmware_5");
    LoadFirmwareImage();
    SplitFirmwareIntoChunks();
    QCOMPARE(FirmwareSize, size);
    QCOMPARE(ChunkCount, chunks);
    QCOMPARE(LastChunkSize, size % 256);
    QCOMPARE(ChunkTexts[chunks - 1].size(), 2 * lastChunk);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(ChunkBytes[chunks - 1]), lastChunk),
             img.right(lastChunk));
    QCOMPARE(ChunkTexts[0], QString::fromLatin1(img.left(256).toHex().toUpper()));
    const QStringList log = fx.log();
    const int at = int(log.indexOf(QStringLiteral("num of chunks: ") + QString::number(size / 256)));
    QVERIFY(at >= 0);
    QCOMPARE(log[at - 1], QStringLiteral("Firmware num of bytes: ") + QString::number(size));
    QCOMPARE(log[at + 1], QStringLiteral("num of bytes last chunk: ") + QString::number(size % 256));
    // Per chunk: its heading, its hex text, its size and two empty lines; the
    // last chunk repeats the count of its bytes first.
    QCOMPARE(log.mid(log.size() - 6),
             (QStringList{QStringLiteral("num of bytes last chunk: ") + QString::number(size % 256),
                          QStringLiteral("chunk from string %1: ").arg(chunks - 1), ChunkTexts[chunks - 1],
                          QStringLiteral("chunk %1 size: %2").arg(chunks - 1).arg(lastChunk), QString(), QString()}));
}

void TestFirmwareUpgrade::windowOffersTwoImagesAndSelectsTheNewest()
{
    EditorFixture fx;
    QComboBox* cmb = formFirmwareUpgrade->cmbFirmwareChoose;
    QCOMPARE(formFirmwareUpgrade->windowTitle(), QStringLiteral("Firmware Upgrade"));
    QCOMPARE(cmb->count(), 5);
    QCOMPARE(cmb->currentIndex(), -1);
    auto* view = qobject_cast<QListView*>(cmb->view());
    QVERIFY(view);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(cmb->itemText(i), QStringLiteral("Firmware_%1").arg(i + 1));
        QCOMPARE(view->isRowHidden(i), i < 3);
    }
    formFirmwareUpgrade->show();
    QCOMPARE(cmb->currentText(), QStringLiteral("Firmware_5"));
    QCOMPARE(FirmwareUpgrade::FirmwareResourceName, QStringLiteral("Firmware_5"));
    QCOMPARE(FirmwareUpgrade::SelectedFirmwareNumber, 5);
    QCOMPARE(fx.log().mid(fx.log().size() - 2), (QStringList{"Firmware Version: 5", "Firmware_5"}));
    cmb->setCurrentIndex(3);
    QCOMPARE(FirmwareUpgrade::SelectedFirmwareNumber, 4);
    formFirmwareUpgrade->hide();
    formFirmwareUpgrade->show();
    QCOMPARE(FirmwareUpgrade::SelectedFirmwareNumber, 5);
    EditorFixture::screenshot(formFirmwareUpgrade, QStringLiteral("firmware-upgrade"));
}

void TestFirmwareUpgrade::hiddenImagesCannotBeChosen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Up keys") << "up";
    QTest::newRow("Home and Page Up") << "home";
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("typing") << "type";
}

void TestFirmwareUpgrade::hiddenImagesCannotBeChosen()
{
    QFETCH(QString, how);
    EditorFixture fx;
    QComboBox* cmb = formFirmwareUpgrade->cmbFirmwareChoose;
    formFirmwareUpgrade->show();
    QVERIFY(QTest::qWaitForWindowExposed(formFirmwareUpgrade));
    cmb->setFocus();
    if (how == "up") {
        for (int i = 0; i < 5; ++i) QTest::keyClick(cmb, Qt::Key_Up);
    } else if (how == "home") {
        QTest::keyClick(cmb, Qt::Key_Home);
        QTest::keyClick(cmb, Qt::Key_PageUp);
    } else if (how == "wheel") {
        for (int i = 0; i < 5; ++i) {
            QWheelEvent wheel(QPointF(20, 10), cmb->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(cmb, &wheel);
        }
    } else {
        QTest::keyClicks(cmb, QStringLiteral("Firmware_1"));
        QTest::keyClicks(cmb, QStringLiteral("F"));
    }
    QVERIFY2(cmb->currentIndex() >= 3, qPrintable(cmb->currentText()));
    QVERIFY(FirmwareUpgrade::SelectedFirmwareNumber >= 4);
    // Firmware_4 is still reachable.
    QTest::keyClick(cmb, Qt::Key_Down);
    QTest::keyClick(cmb, Qt::Key_Up);
    QCOMPARE(cmb->currentText(), QStringLiteral("Firmware_4"));
}

void TestFirmwareUpgrade::entryWithYesOpensTheWindow()
{
    Rig rig;
    formMain->menuFirmwareUpgradeMode->trigger();
    QCOMPARE(rig.fx.dialogs.questions(), QStringList{Confirmation});
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{EntrySucceeded});
    // Bypass and the entry message to the application at 8N1, then 7F to the
    // bootloader at even parity.
    QCOMPARE(writesOf(*rig.bridge),
             (std::vector<Write>{{{0x0D, 0x01}, FT_PARITY_NONE},
                                 {{0x05, 0xA7, 0x5E, 0xC3, 0x19, 0xB2, 0x6D, 0xF0}, FT_PARITY_NONE},
                                 {{0x7F}, FT_PARITY_EVEN}}));
    QVERIFY(rig.fx.sleeps.contains(100u));
    QCOMPARE(rig.pedal().mode(), pedal::Mode::Bootloader);
    QVERIFY(MainUnit::FirmwareUpgradeMode);
    QVERIFY(formMain->menuFirmwareUpgradeMode->isChecked());
    QVERIFY(formMain->menuStartFirmwareUpgrade->isVisible());
    QVERIFY(formMain->menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(!formMain->btnRequest->isEnabled());
    QVERIFY(!formMain->btnUpload->isEnabled());
    QVERIFY(!formMain->Timer_USB_read->isActive());
    QVERIFY(!D2XXUnit::ErrorReportEnabled);
    QVERIFY(formFirmwareUpgrade->isVisible());
    const QRect main = formMain->frameGeometry();
    QCOMPARE(formFirmwareUpgrade->pos(), QPoint(main.left(), main.top() + main.height()));
    QCOMPARE(formFirmwareUpgrade->cmbFirmwareChoose->currentText(), QStringLiteral("Firmware_5"));
    QVERIFY(rig.fx.log().contains(QStringLiteral("received Byte: 79")));
    QVERIFY(rig.fx.log().contains(QStringLiteral("stringa_totale: 79")));

    // "Start Firmware Upgrade" shows the window again, in the same place.
    formFirmwareUpgrade->hide();
    formMain->move(50, 60);
    formMain->menuStartFirmwareUpgrade->trigger();
    QVERIFY(formFirmwareUpgrade->isVisible());
    QCOMPARE(formFirmwareUpgrade->pos().x(), formMain->frameGeometry().left());
}

void TestFirmwareUpgrade::entryDeclinedReturnsToNormalMode()
{
    Rig rig;
    rig.fx.dialogs.queueAnswer(Dialogs::Answer::No);
    formMain->menuFirmwareUpgradeMode->trigger();
    QCOMPARE(rig.fx.dialogs.questions(), QStringList{Confirmation});
    QVERIFY(rig.fx.dialogs.messages().isEmpty());
    // The pedal leaves the bypass the command put it in.
    QCOMPARE(writesOf(*rig.bridge),
             (std::vector<Write>{{{0x0D, 0x01}, FT_PARITY_NONE}, {{0x0D, 0x00}, FT_PARITY_NONE}}));
    QVERIFY(!rig.pedal().app().bypass);
    QCOMPARE(rig.pedal().mode(), pedal::Mode::Application);
    QVERIFY(!formMain->btnUpload->isEnabled()); // nothing is selected to upload
    QVERIFY(formMain->lstEffects->isEnabled());
    QVERIFY(D2XXUnit::ErrorReportEnabled);
    rig.verifyNormalMode();
    QVERIFY(!formFirmwareUpgrade->isVisible());
}

void TestFirmwareUpgrade::notLinkedOnlyArms()
{
    Rig rig({}, false);
    formMain->menuFirmwareUpgradeMode->trigger();
    QVERIFY(MainUnit::FirmwareUpgradeMode);
    QVERIFY(formMain->menuFirmwareUpgradeMode->isChecked());
    formMain->menuFirmwareUpgradeMode->trigger();
    QVERIFY(!MainUnit::FirmwareUpgradeMode);
    QVERIFY(!formMain->menuFirmwareUpgradeMode->isChecked());
    QVERIFY(rig.bridge->writes().empty());
    QVERIFY(rig.fx.dialogs.entries.isEmpty());
    QCOMPARE(D2XXUnit::Parity, UCHAR(0));
}

void TestFirmwareUpgrade::failedSyncThenRetryOrWayBack()
{
    Rig rig;
    rig.pedal().faults.nack = {0x7F, 0, 1}; // the first sync is refused
    formMain->menuFirmwareUpgradeMode->trigger();
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{"Connection to bootloader failed"});
    QVERIFY(rig.fx.log().contains(QStringLiteral("received Byte: 1F")));
    QVERIFY(MainUnit::FirmwareUpgradeMode);
    QVERIFY(formMain->menuFirmwareUpgradeMode->isChecked());
    QCOMPARE(D2XXUnit::Parity, UCHAR(2));
    QVERIFY(!formMain->Timer_USB_read->isActive());
    QVERIFY(!formFirmwareUpgrade->isVisible());

    // A second click takes the mark off, asks again and repeats the entry.
    rig.fx.dialogs.clear();
    formMain->menuFirmwareUpgradeMode->trigger();
    QCOMPARE(rig.fx.dialogs.questions(), QStringList{Confirmation});
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{EntrySucceeded});
    QVERIFY(!formMain->menuFirmwareUpgradeMode->isChecked());
    QVERIFY(MainUnit::FirmwareUpgradeMode);
    QVERIFY(formFirmwareUpgrade->isVisible());
    formFirmwareUpgrade->close();
    rig.verifyNormalMode();

    // After a failure that never ends (no answer), No is the way back.
    rig.pedal().faults.neverAnswer = true;
    rig.fx.dialogs.clear();
    formMain->menuFirmwareUpgradeMode->trigger();
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{"Connection to bootloader failed"});
    QVERIFY(rig.fx.log().contains(QStringLiteral("received Byte: ")));
    rig.fx.dialogs.queueAnswer(Dialogs::Answer::No);
    formMain->menuFirmwareUpgradeMode->trigger();
    rig.verifyNormalMode();
    QVERIFY(D2XXUnit::ErrorReportEnabled);
    QVERIFY(formMain->btnOpenEffect->isEnabled());
}

void TestFirmwareUpgrade::armedLinkOpensTheWindow_data()
{
    QTest::addColumn<bool>("synchronisedBefore");
    // The player holds B2 while plugging the pedal in: it starts in its bootloader.
    QTest::newRow("a bootloader just started") << false;
    // An editor was closed during an upgrade and left the bootloader waiting
    // for a command: it takes the first 7F as one and refuses the second.
    QTest::newRow("a bootloader left synchronised") << true;
}

void TestFirmwareUpgrade::armedLinkOpensTheWindow()
{
    QFETCH(bool, synchronisedBefore);
    Rig rig({.firmware = 4, .startInBootloader = true}, false);
    if (synchronisedBefore) {
        rig.pedal().receive(Bytes{0x7F});
        rig.pedal().tick(10);
        QVERIFY(rig.pedal().awaitsBootloaderCommand());
        // Its answer then was read by the run before, or is still queued.
        Communication::ReceiveTimeoutMs = 300;
    }
    formMain->menuFirmwareUpgradeMode->trigger();
    formMain->menuScan->trigger();
    QCOMPARE(rig.fx.dialogs.messages(),
             QStringList{"Connection to bootloader succeeded, ready for firmware upgrade"});
    QCOMPARE(rig.bridge->writes().size(), std::size_t(synchronisedBefore ? 2 : 1)); // 7F (and 7F)
    QVERIFY(!MainUnit::Linked);
    QVERIFY(formFirmwareUpgrade->isVisible());
    rig.upgrade();
    QCOMPARE(rig.fx.dialogs.messages().last(), Complete);
    QCOMPARE(rig.pedal().mode(), pedal::Mode::Application);
    QCOMPARE(rig.pedal().app().firmware, uint8_t(5));
    rig.verifyNormalMode();
}

void TestFirmwareUpgrade::armedLinkFailedThenDisarmed()
{
    Rig rig({.startInBootloader = true}, false);
    rig.pedal().faults.nack = {0x7F, 0, 0};
    formMain->menuFirmwareUpgradeMode->trigger();
    formMain->menuScan->trigger();
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{"Connection to bootloader failed"});
    QCOMPARE(D2XXUnit::Parity, UCHAR(2));
    // Disarming puts the application's line back, so the next link speaks 8N1.
    formMain->menuFirmwareUpgradeMode->trigger();
    QVERIFY(!MainUnit::FirmwareUpgradeMode);
    QCOMPARE(D2XXUnit::Parity, UCHAR(0));
    QCOMPARE(lastLineSettings(*rig.bridge), (Bytes{8, 0, 0}));
}

void TestFirmwareUpgrade::upgrade_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("lastCount");
    QTest::newRow("Firmware_5") << 4 << 41712 << 163 << 0xEF;
    QTest::newRow("Firmware_4") << 3 << 41356 << 162 << 0x8B;
    QTest::newRow("512-byte image") << 4 << 512 << 2 << 0xFF;
}

void TestFirmwareUpgrade::upgrade()
{
    QFETCH(int, item);
    QFETCH(int, size);
    QFETCH(int, chunks);
    QFETCH(int, lastCount);
    Rig rig({.firmware = 3});
    const uint8_t number = uint8_t(item + 1);
    const QByteArray img = image(size, quint32(size));
    Resources::SetOverride(QStringLiteral("firmware_%1").arg(number), img);
    rig.enterBootloader();
    formFirmwareUpgrade->cmbFirmwareChoose->setCurrentIndex(item);
    rig.upgrade();

    const std::vector<Write> w = writesOf(*rig.bridge);
    QCOMPARE(w, upgradeWrites(img, number));
    int commands = 0;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) commands += w[i].data == Bytes{0x31} && w[i + 1].data == Bytes{0xCE};
    QCOMPARE(commands, chunks + 1);
    // From the end: Go (7 writes), the record (31, CE, address, 10 bytes), then
    // the last chunk's checksum, data and count byte.
    const std::size_t lastCountByte = w.size() - 7 - 13 - 3;
    QCOMPARE(int(w[lastCountByte].data.at(0)), lastCount);
    QCOMPARE(w[lastCountByte - 1].data.at(3), uint8_t(0x00));
    QCOMPARE(w[lastCountByte - 1].data.at(2), uint8_t(chunks - 1));
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{Complete});
    // The bootloader's answers are read without any pause; only the record has one.
    QCOMPARE(rig.fx.sleeps, QList<unsigned>{10u});

    // Flash holds the image and the record; the pedal runs the new number.
    const Bytes& flash = rig.pedal().flash();
    QVERIFY(std::equal(img.begin(), img.end(), flash.begin(),
                       [](char a, uint8_t b) { return uint8_t(a) == b; }));
    QCOMPARE(Bytes(flash.begin() + 0x1FC00, flash.begin() + 0x1FC08), (Bytes{0, 0, 0, 0, 0, 0, 0, number}));
    QCOMPARE(rig.pedal().mode(), pedal::Mode::Application);
    QCOMPARE(rig.pedal().app().firmware, number);

    rig.verifyNormalMode();
    QVERIFY(!formFirmwareUpgrade->isVisible());
    QVERIFY(!formMain->menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(!formMain->menuStartFirmwareUpgrade->isVisible());
    QVERIFY(formMain->btnOpenEffect->isEnabled());
    QCOMPARE(formFirmwareUpgrade->ProgressBar1->value(), 0);
    QCOMPARE(formFirmwareUpgrade->ProgressBar1->maximum(), chunks);
    const QStringList log = rig.fx.log();
    QVERIFY(log.contains(QStringLiteral("********************FIRMWARE UPGRADE********************")));
    QVERIFY(log.contains(QStringLiteral("Start Erase Command")));
    QVERIFY(log.contains(QStringLiteral("N_byte: ") + QString::number(lastCount, 16).toUpper()));
    QVERIFY(log.contains(QStringLiteral("address checksum: F5")));
    QVERIFY(!log.contains(QStringLiteral("NOT ACK")));
}

void TestFirmwareUpgrade::closeWithoutUpgradeSendsGo()
{
    Rig rig({.firmware = 4});
    rig.enterBootloader();
    formFirmwareUpgrade->close();
    const UCHAR e = FT_PARITY_EVEN;
    QCOMPARE(writesOf(*rig.bridge), (std::vector<Write>{{{0x21}, e}, {{0xDE}, e}, {{0x08}, e}, {{0x00}, e},
                                                         {{0x00}, e}, {{0x00}, e}, {{0x08}, e}}));
    QCOMPARE(rig.pedal().mode(), pedal::Mode::Application);
    QCOMPARE(rig.pedal().app().firmware, uint8_t(4));
    rig.verifyNormalMode();
    QVERIFY(D2XXUnit::ErrorReportEnabled);
    QVERIFY(!formFirmwareUpgrade->isVisible());
    QVERIFY(!formMain->menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(formMain->menuStartFirmwareUpgrade->isVisible());
    QVERIFY(formMain->btnOpenEffect->isEnabled());
    QVERIFY(!formMain->btnUpload->isEnabled()); // nothing is selected to upload
    QVERIFY(rig.fx.dialogs.messages().isEmpty());
}

void TestFirmwareUpgrade::imageOfWrongSizeIsRefused_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte too many") << 131073;
}

void TestFirmwareUpgrade::imageOfWrongSizeIsRefused()
{
    QFETCH(int, size);
    Rig rig;
    Resources::SetOverride(QStringLiteral("Firmware_5"), image(size, 1));
    rig.enterBootloader();
    rig.upgrade();
    QVERIFY(rig.bridge->writes().empty());
    QCOMPARE(rig.fx.dialogs.messages().size(), 1);
    QVERIFY(rig.fx.dialogs.messages()[0].contains(QStringLiteral("must hold 1 to 131072 bytes")));
    QVERIFY(formFirmwareUpgrade->isVisible());
    QVERIFY(MainUnit::FirmwareUpgradeMode);
    QVERIFY(!Conversation::Running());
}

void TestFirmwareUpgrade::refusedStep_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("incomplete"); // the flash was erased and not written whole
    // A 1024-byte image: four chunks, the record is the fifth write command.
    QTest::newRow("erase command") << 0x43 << 0 << 0 << "the erase command (43 BC)" << false;
    QTest::newRow("mass erase") << 0x43 << 1 << 0 << "the mass erase (FF 00)" << false;
    QTest::newRow("chunk's write command") << 0x31 << 0 << 2 << "the write command (31 CE) for address 08000100" << true;
    QTest::newRow("chunk's address") << 0x31 << 1 << 3 << "the write address 08000200" << true;
    QTest::newRow("chunk's data") << 0x31 << 2 << 4 << "the data of chunk 4 of 4 (256 bytes at 08000300)" << true;
    QTest::newRow("record's address") << 0x31 << 1 << 5 << "the write address 0801FC00" << true;
    QTest::newRow("record") << 0x31 << 2 << 5 << "the firmware version record" << true;
    QTest::newRow("go") << 0x21 << 0 << 0 << "the go command (21 DE)" << false;
    QTest::newRow("go address") << 0x21 << 1 << 0 << "the go address 08000000" << false;
}

void TestFirmwareUpgrade::refusedStep()
{
    QFETCH(int, command);
    QFETCH(int, phase);
    QFETCH(int, occurrence);
    QFETCH(QString, step);
    QFETCH(bool, incomplete);
    Rig rig({.firmware = 4});
    const QByteArray img = image(1024, 99);
    Resources::SetOverride(QStringLiteral("Firmware_5"), img);
    rig.enterBootloader();
    rig.pedal().faults.nack = {command, phase, occurrence};
    rig.upgrade();

    QCOMPARE(rig.fx.dialogs.messages().size(), 1);
    const QString message = rig.fx.dialogs.messages()[0];
    QVERIFY2(message.startsWith(QStringLiteral("Firmware upgrade failed at %1: the bootloader answered 1F (NOT ACK).")
                                    .arg(step)),
             qPrintable(message));
    // Go into an erased flash would start half an image: only another
    // upgrade brings the pedal back.
    QVERIFY2(message.endsWith(incomplete ? IncompleteAdvice : RetryOrCloseAdvice), qPrintable(message));
    QVERIFY(rig.fx.log().contains(QStringLiteral("NOT ACK")));
    // The conversation ends with the refused phase.
    const std::vector<Write> w = writesOf(*rig.bridge);
    const std::vector<Write> full = upgradeWrites(img, 5);
    QVERIFY(w.size() <= full.size());
    QVERIFY(std::equal(w.begin(), w.end(), full.begin()));
    QVERIFY(formFirmwareUpgrade->isVisible());
    QVERIFY(MainUnit::FirmwareUpgradeMode);
    QCOMPARE(D2XXUnit::Parity, UCHAR(2));
    QVERIFY(!formMain->Timer_USB_read->isActive());

    if (incomplete) {
        // Closing asks first; No keeps the window and sends nothing.
        rig.bridge->clearLog();
        rig.fx.dialogs.clear();
        rig.fx.dialogs.queueAnswer(Dialogs::Answer::No);
        formFirmwareUpgrade->close();
        QCOMPARE(rig.fx.dialogs.questions(), QStringList{FirmwareUpgrade::IncompleteFirmwareCloseQuestion()});
        QVERIFY(rig.bridge->writes().empty());
        QVERIFY(formFirmwareUpgrade->isVisible());
        QVERIFY(MainUnit::FirmwareUpgradeMode);
    }

    // The bootloader dropped the refused command: a second try goes through.
    rig.pedal().faults.nack = {};
    rig.bridge->clearLog();
    rig.fx.dialogs.clear();
    rig.upgrade();
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{Complete});
    QCOMPARE(writesOf(*rig.bridge), full);
    QCOMPARE(rig.pedal().app().firmware, uint8_t(5));
    rig.verifyNormalMode();
    QVERIFY(rig.fx.dialogs.questions().isEmpty());
}

// A user who closes the window over half an image anyway, having been told,
// gets the way back to normal mode that a close always gives.
void TestFirmwareUpgrade::closingOverAnIncompleteFirmware()
{
    Rig rig({.firmware = 4});
    Resources::SetOverride(QStringLiteral("Firmware_5"), image(1024, 7));
    rig.enterBootloader();
    rig.pedal().faults.nack = {0x31, 2, 1}; // the second chunk's data
    rig.upgrade();
    rig.bridge->clearLog();
    rig.fx.dialogs.clear();
    formFirmwareUpgrade->close();
    QCOMPARE(rig.fx.dialogs.questions(), QStringList{FirmwareUpgrade::IncompleteFirmwareCloseQuestion()});
    const UCHAR e = FT_PARITY_EVEN;
    QCOMPARE(writesOf(*rig.bridge), (std::vector<Write>{{{0x21}, e}, {{0xDE}, e}, {{0x08}, e}, {{0x00}, e},
                                                         {{0x00}, e}, {{0x00}, e}, {{0x08}, e}}));
    QVERIFY(!formFirmwareUpgrade->isVisible());
    rig.verifyNormalMode();
}

void TestFirmwareUpgrade::eraseHasItsOwnTimeout_data()
{
    QTest::addColumn<int>("eraseTimeoutMs");
    QTest::addColumn<bool>("completes");
    QTest::newRow("erase allowed longer than the other steps") << 5000 << true;
    QTest::newRow("erase slower than its time-out") << 100 << false;
}

void TestFirmwareUpgrade::eraseHasItsOwnTimeout()
{
    QFETCH(int, eraseTimeoutMs);
    QFETCH(bool, completes);
    Rig rig({.firmware = 4});
    Resources::SetOverride(QStringLiteral("Firmware_5"), image(256, 11));
    rig.enterBootloader();
    FirmwareUpgrade::AckTimeoutMs = 100;
    FirmwareUpgrade::EraseAckTimeoutMs = eraseTimeoutMs;
    // Every poll of the wait takes a millisecond; the mass erase is answered
    // 300 polls late, every other step at once.
    Platform::SetProcessMessagesHook([&] {
        QThread::msleep(1);
        const auto w = rig.bridge->writes();
        rig.pedal().faults.answerDelayTicks = !w.empty() && w.back().data == Bytes{0x43, 0xBC} ? 300 : 0;
        QCoreApplication::processEvents();
    });
    rig.upgrade();
    Platform::SetProcessMessagesHook({});
    QCOMPARE(rig.fx.dialogs.messages().size(), 1);
    if (completes)
        QCOMPARE(rig.fx.dialogs.messages()[0], Complete);
    else
        QVERIFY(rig.fx.dialogs.messages()[0].startsWith(
            QStringLiteral("Firmware upgrade failed at the mass erase (FF 00): no answer came from the bootloader.")));
}

void TestFirmwareUpgrade::silentBootloader_data()
{
    QTest::addColumn<bool>("vanished");
    QTest::newRow("never answers") << false;
    QTest::newRow("bridge gone") << true;
}

void TestFirmwareUpgrade::silentBootloader()
{
    QFETCH(bool, vanished);
    Rig rig({.firmware = 4});
    Resources::SetOverride(QStringLiteral("Firmware_5"), image(1024, 5));
    rig.enterBootloader();
    rig.pedal().faults.neverAnswer = !vanished;
    rig.pedal().faults.vanished = vanished;
    rig.upgrade();
    QCOMPARE(rig.fx.dialogs.messages().size(), 1);
    QVERIFY2(rig.fx.dialogs.messages()[0].startsWith(
                 QStringLiteral("Firmware upgrade failed at the erase command (43 BC): no answer came from the bootloader.")),
             qPrintable(rig.fx.dialogs.messages()[0]));
    QVERIFY(formFirmwareUpgrade->isVisible());

    // Closing still brings the editor back, and says that Go went unanswered.
    rig.fx.dialogs.clear();
    formFirmwareUpgrade->close();
    QVERIFY(!rig.fx.dialogs.messages().isEmpty());
    QCOMPARE(rig.fx.dialogs.messages()[0],
             QStringLiteral("Leaving the bootloader failed at the go command (21 DE): no answer came from the "
                            "bootloader. The pedal may still be in its bootloader: switch it off and on."));
    QVERIFY(!formFirmwareUpgrade->isVisible());
    QVERIFY(!MainUnit::FirmwareUpgradeMode);
    QCOMPARE(D2XXUnit::Parity, UCHAR(0));
    QVERIFY(formMain->Timer_USB_read->isActive());
    QVERIFY(D2XXUnit::ErrorReportEnabled);
}

void TestFirmwareUpgrade::noSecondConversationWhileWaiting()
{
    Rig rig({.firmware = 4});
    Resources::SetOverride(QStringLiteral("Firmware_5"), image(512, 3));
    rig.enterBootloader();
    rig.pedal().faults.neverAnswer = true;
    std::size_t writesDuringWait = 0;
    bool visibleAfterClose = false;
    bool markAfterClick = false;
    QTimer::singleShot(50, [&] {
        const std::size_t before = rig.bridge->writes().size();
        formFirmwareUpgrade->btnUpgradeFirmware->click();
        formFirmwareUpgrade->close();
        formMain->menuFirmwareUpgradeMode->trigger();
        writesDuringWait = rig.bridge->writes().size() - before;
        visibleAfterClose = formFirmwareUpgrade->isVisible();
        markAfterClick = formMain->menuFirmwareUpgradeMode->isChecked();
    });
    rig.upgrade();
    QCOMPARE(writesDuringWait, std::size_t(0));
    QVERIFY(visibleAfterClose);
    QVERIFY(markAfterClick);
    QCOMPARE(rig.bridge->writes().size(), std::size_t(1)); // 43 BC, then the time-out
    QCOMPARE(rig.fx.dialogs.messages().size(), 1);
}

void TestFirmwareUpgrade::closingTheEditorLeavesTheBootloader_data()
{
    QTest::addColumn<bool>("incomplete"); // an upgrade failed after the erase
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("firmware as it was") << false << Dialogs::Answer::Yes << true;
    QTest::newRow("incomplete firmware, closed anyway") << true << Dialogs::Answer::Yes << true;
    QTest::newRow("incomplete firmware, kept") << true << Dialogs::Answer::No << false;
}

// The main window closed while the firmware window is open: the bootloader
// hears Go, as when the firmware window is closed, and no message of the
// pedal's application; the port is released. Over half an image the firmware
// window's question is asked first, and on Yes the pedal stays in its
// bootloader, where the next upgrade reaches it (Go would start the half
// image), and the user reads so.
void TestFirmwareUpgrade::closingTheEditorLeavesTheBootloader()
{
    QFETCH(bool, incomplete);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(bool, closes);
    Rig rig({.firmware = 4});
    formMain->show();
    rig.enterBootloader();
    if (incomplete) {
        Resources::SetOverride(QStringLiteral("Firmware_5"), image(1024, 7));
        rig.pedal().faults.nack = {0x31, 2, 1}; // the second chunk's data
        rig.upgrade();
        rig.pedal().faults.nack = {};
        rig.bridge->clearLog();
        rig.fx.dialogs.clear();
    }
    rig.fx.dialogs.queueAnswer(answer);

    QCOMPARE(formMain->close(), closes);

    QCOMPARE(rig.fx.dialogs.questions(),
             incomplete ? QStringList{FirmwareUpgrade::IncompleteFirmwareCloseQuestion()} : QStringList{});
    if (!closes) {
        QVERIFY(rig.fx.dialogs.messages().isEmpty());
        QVERIFY(rig.bridge->writes().empty());
        QVERIFY(formFirmwareUpgrade->isVisible());
        QVERIFY(formMain->isVisible());
        QVERIFY(D2XXUnit::DeviceOpen);
        return;
    }
    const UCHAR e = FT_PARITY_EVEN;
    if (incomplete) {
        QCOMPARE(rig.fx.dialogs.messages(), QStringList{FirmwareUpgrade::LeftInBootloaderMessage()});
        QVERIFY(rig.bridge->writes().empty());
        QCOMPARE(rig.pedal().mode(), pedal::Mode::Bootloader);
    } else {
        QVERIFY(rig.fx.dialogs.messages().isEmpty());
        QCOMPARE(writesOf(*rig.bridge), (std::vector<Write>{{{0x21}, e}, {{0xDE}, e}, {{0x08}, e}, {{0x00}, e},
                                                             {{0x00}, e}, {{0x00}, e}, {{0x08}, e}}));
        QCOMPARE(rig.pedal().mode(), pedal::Mode::Application);
    }
    QVERIFY(rig.bridge->lost().empty());
    QVERIFY(!formFirmwareUpgrade->isVisible());
    QVERIFY(!D2XXUnit::DeviceOpen);
}

void TestFirmwareUpgrade::closingTheEditorDuringTheUpgrade_data()
{
    QTest::addColumn<int>("atChunk"); // -1: the erase command's answer; 0: the mass erase
    QTest::addColumn<Dialogs::Answer>("answer");
    // The bootloader then waits to hear what to erase, and would not take Go as Go.
    QTest::newRow("at the erase command, closed anyway") << -1 << Dialogs::Answer::Yes;
    QTest::newRow("during the mass erase, closed anyway") << 0 << Dialogs::Answer::Yes;
    QTest::newRow("during the writes, kept") << 5 << Dialogs::Answer::No;
    QTest::newRow("during the writes, closed anyway") << 5 << Dialogs::Answer::Yes;
}

// Closed while the upgrade waits for the bootloader: the firmware window's
// question comes first, and Unlink cannot be used meanwhile (its live-off
// message would go into the image). No lets the upgrade go on to its end,
// with the editor open. Yes ends the upgrade once the bootloader command
// under way is over (a mass erase is not waited out): the flash holds half an
// image, which Go would start, so the pedal stays in its bootloader, nothing
// more is sent, the user reads where the pedal is and how to upgrade it
// again, and the window closes.
void TestFirmwareUpgrade::closingTheEditorDuringTheUpgrade()
{
    QFETCH(int, atChunk);
    QFETCH(Dialogs::Answer, answer);
    Rig rig({.firmware = 4});
    const QByteArray img = image(4096, 9);
    Resources::SetOverride(QStringLiteral("Firmware_5"), img);
    formMain->show();
    rig.enterBootloader();
    bool closed = true;
    bool unlinkOffered = true;
    std::size_t writesAtClose = 0;
    Platform::SetProcessMessagesHook([&] {
        const auto w = rig.bridge->writes();
        const Bytes last = w.empty() ? Bytes{} : w.back().data;
        const bool there = atChunk == -1  ? last == Bytes{0x43, 0xBC}
                           : atChunk == 0 ? last == Bytes{0xFF, 0x00}
                                          : formFirmwareUpgrade->ProgressBar1->value() == atChunk;
        if (!there || writesAtClose) return;
        writesAtClose = w.size();
        unlinkOffered = formMain->menuDisconnect->isEnabled();
        rig.fx.dialogs.queueAnswer(answer);
        closed = formMain->close();
    });
    rig.upgrade();
    Platform::SetProcessMessagesHook({});
    QVERIFY(writesAtClose);
    QVERIFY(!closed);
    QVERIFY(!unlinkOffered);
    QCOMPARE(rig.fx.dialogs.questions(), QStringList{FirmwareUpgrade::IncompleteFirmwareCloseQuestion()});

    const std::vector<Write> w = writesOf(*rig.bridge);
    const std::vector<Write> full = upgradeWrites(img, 5);
    if (answer == Dialogs::Answer::No) {
        QCOMPARE(w, full);
        QCOMPARE(rig.fx.dialogs.messages(), QStringList{"Firmware Upgrade Complete, device will now restart"});
        QCOMPARE(rig.pedal().app().firmware, uint8_t(5));
        QVERIFY(formMain->isVisible());
        QVERIFY(D2XXUnit::DeviceOpen);
        QVERIFY(formMain->menuDisconnect->isEnabled());
        return;
    }
    QTRY_VERIFY(!formMain->isVisible());
    // The command under way was heard whole, and no other after it: the
    // bootloader is left waiting for a command (the next, a write), where a
    // later run's synchronisation finds it.
    QVERIFY(w.size() >= writesAtClose && w.size() < full.size());
    QVERIFY(std::equal(w.begin(), w.end(), full.begin()));
    QCOMPARE(full[w.size()].data, Bytes{0x31});
    QVERIFY(rig.pedal().awaitsBootloaderCommand());
    QCOMPARE(rig.pedal().mode(), pedal::Mode::Bootloader);
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{FirmwareUpgrade::LeftInBootloaderMessage()});
    QVERIFY(rig.fx.log().contains(QStringLiteral("The pedal stays in its bootloader: its firmware is incomplete")));
    QVERIFY(!D2XXUnit::DeviceOpen);
    QVERIFY(!Conversation::Running());
}

void TestFirmwareUpgrade::closingTheEditorDuringUpgradeModesWait_data()
{
    QTest::addColumn<bool>("enters"); // B2 held: the pedal restarts into its bootloader
    QTest::addColumn<bool>("failedFirst"); // closed after "Connection to bootloader failed"
    QTest::newRow("the pedal entered its bootloader") << true << false;
    QTest::newRow("B2 not held") << false << false;
    QTest::newRow("B2 not held, the entry failed first") << false << true;
}

// Upgrade Mode's Yes has sent bypass, the entry message and 7F, and the close
// comes before the bootloader's answer is seen. The pedal is left as a No
// would leave it: a bootloader that answered gets Go and starts its firmware;
// an application that stayed hears bypass off, then live off. The close ends
// the wait at once and says nothing.
void TestFirmwareUpgrade::closingTheEditorDuringUpgradeModesWait()
{
    QFETCH(bool, enters);
    QFETCH(bool, failedFirst);
    Rig rig;
    formMain->show();
    rig.pedal().faults.saveButtonHeld = enters;
    rig.pedal().faults.answerDelayTicks = 20; // the answer comes after the close
    // The close looks for the answer that long after 7F (a silent pedal's
    // is not waited for here).
    FirmwareUpgrade::SyncAnswerOnCloseMs = enters ? 30000 : 0;
    const UCHAR n = FT_PARITY_NONE, e = FT_PARITY_EVEN;
    std::vector<Write> expected{{{0x0D, 0x01}, n}, {{0x05, 0xA7, 0x5E, 0xC3, 0x19, 0xB2, 0x6D, 0xF0}, n}, {{0x7F}, e}};
    if (failedFirst) {
        formMain->menuFirmwareUpgradeMode->trigger();
        QCOMPARE(rig.fx.dialogs.messages(), QStringList{"Connection to bootloader failed"});
        rig.fx.dialogs.clear();
        QVERIFY(formMain->close());
    } else {
        bool closed = true;
        Platform::SetProcessMessagesHook([&] {
            if (formMain->BootloaderEntryUnsettled() && !Platform::Closing()) closed = formMain->close();
        });
        formMain->menuFirmwareUpgradeMode->trigger();
        Platform::SetProcessMessagesHook({});
        QVERIFY(!closed);
        QTRY_VERIFY(!formMain->isVisible());
    }

    if (enters)
        for (uint8_t b : {0x21, 0xDE, 0x08, 0x00, 0x00, 0x00, 0x08}) expected.push_back({{b}, e});
    else
        expected.insert(expected.end(), {{{0x0D, 0x00}, n}, {{0x0A, 0x00, 0x00}, n}});
    QCOMPARE(writesOf(*rig.bridge), expected);
    QCOMPARE(rig.pedal().mode(), pedal::Mode::Application);
    QVERIFY(!rig.pedal().app().bypass);
    QCOMPARE(rig.fx.dialogs.messages(), QStringList{});
    QVERIFY(!formFirmwareUpgrade->isVisible());
    QVERIFY(!D2XXUnit::DeviceOpen);
}

QTEST_MAIN(TestFirmwareUpgrade)
#include "tst_firmwareupgrade.moc"
