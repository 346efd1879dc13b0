// The rules that turn the record of the pedal's state into what the user may
// do. Each control is usable only where its command would be carried out:
// nothing that looks ready drops a click or reaches a pedal that cannot take it.
#include "editor/EditorState.h"

namespace EditorState {

Controls Derive(const Record& r)
{
    Controls c;
    // While a command talks to the pedal, or an upload waits for its answer,
    // nothing else may start: its messages would go between the other's, and
    // its waits would take the other's answers.
    const bool idle = !r.conversation && !r.uploadAwaitsAnswer;
    // The pedal's application is on the line.
    const bool application = r.bridgeOpen && r.linked && !r.firmwareUpgradeMode;
    // ... with a firmware the editor works with.
    const bool ready = application && !r.firmwareTooOld;
    // The panel is built for the algorithm the pedal holds: only then may its
    // controls, or a command sized for its parameters, reach the pedal.
    const bool pedalsPanel = ready && r.algorithmKnown && r.panelMatchesPedal && r.panelShown;
    // The editor waits while the pedal must be upgraded first, and while the
    // line leads to its bootloader.
    const bool editorFree = !r.firmwareTooOld && !(r.bridgeOpen && r.firmwareUpgradeMode);

    c.scan = !r.bridgeOpen && idle;
    // Unlink ends whatever runs in the pedal's application. Its bootloader
    // would take the live-off message into a firmware being written, and be
    // left with half of it: an upgrade, or the bootloader's answer, is seen
    // through first (closing the editor asks, and says where the pedal is).
    c.unlink = r.bridgeOpen && !r.withBootloader;
    c.getEffect = application && idle;
    c.upload = ready && idle && r.uploadOffered;
    c.request = pedalsPanel && idle;
    // The panel's controls and Store wait for the pedal's settings once it
    // named its algorithm; Assign and Live wait for them in the panel's boxes.
    c.store = c.request && !r.settingsPending;
    c.panel = c.store;
    c.assign = c.store && r.panelFilled && r.assignmentBoxesShown;
    c.live = c.store && r.panelFilled;
    c.banks = ready && idle && r.bankMode;
    c.midi = ready && idle;
    c.mode = ready && idle;
    // The catalogue can be browsed with no pedal linked, as at start-up.
    c.catalogue = idle && editorFree;
    c.loadIR = c.catalogue && r.irEffectSelected;
    // A configuration is the pedal's settings as the panel holds them: with
    // the pedal linked, only for the algorithm it holds; once unlinked, the
    // panel's last ones.
    c.configurationFiles = idle && r.panelFilled && (r.linked ? pedalsPanel : r.panelShown && editorFree);
    c.describe = r.effectSelected;
    c.upgradeMode = idle;
    c.startFirmwareUpgrade = r.inBootloader && idle;
    c.eraseSettings = application && idle;
    c.serviceCommands = idle;
    return c;
}

} // namespace EditorState
