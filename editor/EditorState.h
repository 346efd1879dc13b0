#pragma once
// What the user may do follows from one record of what the pedal and the
// link are doing. The main window gathers the record (TformMain::CurrentState)
// and EnableEditorObjects shows what Derive makes of it; nothing here knows
// a widget, so every rule can be read, and tested, as a table.

namespace EditorState {

struct Record {
    // The link.
    bool bridgeOpen = false;          // a bridge is open and its device has not gone
    bool linked = false;              // Linked: the pedal's application answered on it
    bool firmwareUpgradeMode = false; // FirmwareUpgradeMode: armed, entering, or in the bootloader
    bool inBootloader = false;        // the bootloader answered and the firmware window is open
    bool firmwareTooOld = false;      // the pedal said its firmware must be upgraded first
    // What the pedal holds, as far as the editor knows.
    bool algorithmKnown = false;      // EffectOnPedalName names it
    bool settingsPending = false;     // it was named (report, question, upload) and its settings not read since
    // The editor's side.
    bool panelShown = false;
    bool panelMatchesPedal = false;   // EffectMatchesPedal: the panel is built for the pedal's algorithm
    bool panelFilled = false;         // a state request filled the panel since it was built
    bool assignmentBoxesShown = false;
    bool effectSelected = false;      // SelectedEffectName names an effect
    bool uploadOffered = false;       // that effect is chosen to upload (the list shows no other)
    bool irEffectSelected = false;    // it is one of the impulse-response algorithms
    bool bankMode = false;
    // What runs.
    bool conversation = false;        // a command talks to the pedal
    bool withBootloader = false;      // ... to its bootloader (an upgrade, Upgrade Mode's entry, leaving it)
    bool uploadAwaitsAnswer = false;  // an upload was written and the pedal has not answered
};

// The enabled state of every control that depends on the record.
struct Controls {
    bool scan = false;              // Connection > Scan and Link
    bool unlink = false;            // Connection > Unlink
    bool getEffect = false;         // "Get FX Stored on Pedal"
    bool upload = false;            // "Upload Selected Effect"
    bool request = false;           // "Request Settings from Pedal"
    bool assign = false;            // "Assign"
    bool store = false;             // "Store Settings On Pedal"
    bool panel = false;             // the parameter panel's controls
    bool live = false;              // the live switch
    bool banks = false;             // the bank buttons
    bool midi = false;              // Settings > MIDI
    bool mode = false;              // Settings > Mode
    bool catalogue = false;         // the category and effect lists
    bool loadIR = false;            // File > Load IR
    bool configurationFiles = false; // File > Load and Save Configuration
    bool describe = false;          // "?", the effect's description
    bool upgradeMode = false;       // Firmware Upgrade > Upgrade Mode
    bool startFirmwareUpgrade = false;
    bool eraseSettings = false;     // Firmware Upgrade > Erase Settings
    bool serviceCommands = false;   // the service console's Erase, Read and Send

    bool operator==(const Controls&) const = default;
};

Controls Derive(const Record& r);

} // namespace EditorState
