// What the user may do in each state of the pedal and the link: the rules of
// EditorState as a table of the states that matter, each with the controls
// that must be usable in it (every other one must not be).
#include "editor/EditorState.h"

#include <QObject>
#include <QStringList>
#include <QTest>

using EditorState::Controls;
using EditorState::Record;

Q_DECLARE_METATYPE(Record)

namespace {

// The pedal linked, its algorithm's panel filled with its settings, an
// effect chosen to upload, nothing running.
Record working()
{
    Record r;
    r.bridgeOpen = r.linked = true;
    r.algorithmKnown = r.panelShown = r.panelMatchesPedal = r.panelFilled = r.assignmentBoxesShown = true;
    r.effectSelected = r.uploadOffered = true;
    return r;
}

QStringList usable(const Controls& c)
{
    const std::pair<const char*, bool> all[] = {
        {"scan", c.scan},         {"unlink", c.unlink},
        {"getEffect", c.getEffect}, {"upload", c.upload},
        {"request", c.request},   {"assign", c.assign},
        {"store", c.store},       {"panel", c.panel},
        {"live", c.live},         {"banks", c.banks},
        {"midi", c.midi},         {"mode", c.mode},
        {"catalogue", c.catalogue}, {"loadIR", c.loadIR},
        {"files", c.configurationFiles}, {"describe", c.describe},
        {"upgradeMode", c.upgradeMode}, {"startFirmwareUpgrade", c.startFirmwareUpgrade},
        {"eraseSettings", c.eraseSettings}, {"service", c.serviceCommands},
    };
    QStringList out;
    for (const auto& [name, on] : all)
        if (on) out << QString::fromLatin1(name);
    return out;
}

const QStringList workingControls = {"unlink", "getEffect", "upload", "request", "assign", "store", "panel", "live",
                                     "midi", "mode", "catalogue", "files", "describe", "upgradeMode", "eraseSettings",
                                     "service"};

} // namespace

class TestEditorState : public QObject {
    Q_OBJECT
private slots:
    void controlsFollowTheRecord_data();
    void controlsFollowTheRecord();
};

void TestEditorState::controlsFollowTheRecord_data()
{
    QTest::addColumn<Record>("record");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("start-up: nothing linked") << Record{} << QStringList{"scan", "catalogue", "upgradeMode", "service"};
    QTest::newRow("linked, the pedal's settings in its panel") << working() << workingControls;
    Record r = working();
    r.bankMode = true;
    QTest::newRow("linked in bank mode") << r << (QStringList(workingControls) << "banks");

    // While a command waits for the pedal, nothing that would be dropped
    // looks ready: Store, the lists, the panel's switches and sliders.
    r = working();
    r.bankMode = true;
    r.conversation = true;
    QTest::newRow("a request waits for its answer") << r << QStringList{"unlink", "describe"};
    r = working();
    r.uploadAwaitsAnswer = true;
    QTest::newRow("an upload waits for its answer") << r << QStringList{"unlink", "describe"};

    // "Upload Failed": the pedal holds its algorithm, the panel shows the
    // one that was not uploaded. Nothing sized for it reaches the pedal.
    r = working();
    r.panelMatchesPedal = false;
    r.panelFilled = false;
    QTest::newRow("the panel of an algorithm the pedal does not hold")
        << r << QStringList{"unlink", "getEffect", "upload", "midi", "mode", "catalogue", "describe", "upgradeMode",
                            "eraseSettings", "service"};
    r.panelFilled = true;
    QTest::newRow("the same, its panel filled before") << r << QStringList{"unlink", "getEffect", "upload", "midi",
                                                                           "mode", "catalogue", "describe",
                                                                           "upgradeMode", "eraseSettings", "service"};

    // The pedal reported its algorithm: the panel waits for its settings.
    r = working();
    r.settingsPending = true;
    r.panelFilled = false;
    QTest::newRow("the pedal named its algorithm, its settings not read")
        << r << QStringList{"unlink", "getEffect", "upload", "request", "midi", "mode", "catalogue", "describe",
                            "upgradeMode", "eraseSettings", "service"};

    // Lost during an upload's wait: nothing that needs a pedal, the bank
    // buttons among them; the catalogue and the panel's last configuration stay.
    r = working();
    r.bankMode = true;
    r.bridgeOpen = r.linked = r.algorithmKnown = r.panelMatchesPedal = false;
    QTest::newRow("the pedal went away") << r << QStringList{"scan", "catalogue", "files", "describe", "upgradeMode", "service"};

    r = working();
    r.firmwareTooOld = true;
    QTest::newRow("the pedal's firmware must be upgraded")
        << r << QStringList{"unlink", "getEffect", "describe", "upgradeMode", "eraseSettings", "service"};
    r = working();
    r.firmwareUpgradeMode = r.inBootloader = true;
    QTest::newRow("in the bootloader") << r << QStringList{"unlink", "describe", "upgradeMode", "startFirmwareUpgrade", "service"};
    // Unlink would send live off into the firmware being written.
    r.conversation = r.withBootloader = true;
    QTest::newRow("a flash runs") << r << QStringList{"describe"};
    r = Record{};
    r.firmwareUpgradeMode = true;
    QTest::newRow("upgrade mode armed, nothing linked") << r << QStringList{"scan", "catalogue", "upgradeMode", "service"};

    r = working();
    r.uploadOffered = false;
    QStringList noUpload = workingControls;
    noUpload.removeAll("upload");
    QTest::newRow("the list shows another effect than the chosen one") << r << noUpload;
    r = working();
    r.irEffectSelected = true;
    QTest::newRow("an impulse-response algorithm chosen") << r << (QStringList(workingControls) << "loadIR");
}

void TestEditorState::controlsFollowTheRecord()
{
    QFETCH(Record, record);
    QFETCH(QStringList, expected);
    QStringList got = usable(EditorState::Derive(record));
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

QTEST_APPLESS_MAIN(TestEditorState)
#include "tst_editorstate.moc"
