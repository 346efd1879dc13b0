// The emulated pedal: its application and its STM32 system-memory bootloader,
// as one byte-in, bytes-out engine that never touches a port. Transports feed it
// what the host wrote, advance its clock with tick() and hand the host what
// take() gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pedal {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t FlashBase = 0x08000000;
inline constexpr uint32_t FlashSize = 128 * 1024;
inline constexpr uint32_t FlashPageSize = 1024;
inline constexpr uint32_t VersionRecordAddress = 0x0801FC00;
inline constexpr uint16_t DeviceId = 0x410;
inline constexpr uint8_t BootloaderVersion = 0x31;
inline constexpr uint8_t Ack = 0x79;
inline constexpr uint8_t Nack = 0x1F;
inline constexpr std::size_t SettingsMemorySize = 16384;
inline constexpr std::array<uint8_t, 7> BootloaderEntryPayload = {0xA7, 0x5E, 0xC3, 0x19, 0xB2, 0x6D, 0xF0};
// Where an uploaded program keeps its algorithm id and version.
inline constexpr std::size_t ProgramIdOffset = 126;
inline constexpr std::size_t ProgramVersionOffset = 125;

enum class Mode { Application, Bootloader };

// Bootloader steps that a fault can refuse. Phase 0 is the command byte pair
// (or the sync byte 7F), phase 1 the address or erase code, phase 2 the data.
struct NackStep {
    int command = -1; // -1: none; 0x7F: the synchronisation
    int phase = 0;
    int occurrence = 0; // 1-based; 0 refuses every occurrence
};

struct Faults {
    unsigned answerDelayTicks = 0; // every answer is held back this long
    bool answerInTwoPieces = false; // every answer arrives in two pieces...
    unsigned pieceGapTicks = 1;     // ...this far apart
    bool neverAnswer = false;       // nothing the pedal would send is sent
    // Answers wait, in order, until this is cleared (what comes after them
    // on the line waits behind them).
    bool holdAnswers = false;
    // Every upload is answered "Upload Failed" and leaves the pedal as it was.
    bool uploadsFail = false;
    NackStep nack;
    bool vanished = false; // transports: every call on the bridge fails
    std::array<bool, 2> eraseFails = {false, false}; // settings memory 50 / 51 keep their content
    // The player holds B2 (SAVE) when the bootloader entry message arrives;
    // without it the pedal restarts into its application.
    bool saveButtonHeld = true;
};

// The sixteen parameter addresses of an algorithm, as bytes 3-34 of its
// program give them.
using Addresses = std::array<uint16_t, 16>;

struct Options {
    uint8_t firmware = 5;
    int effectId = -1; // -1: nothing stored
    uint8_t effectVersion = 1;
    bool startInBootloader = false;
    // An upload that stops arriving for this long before its length is reached fails.
    unsigned uploadIdleTicks = 200;
    // The addresses of the algorithms the pedal may hold without having been
    // sent their program in this run (stored before, or chosen on the
    // pedal), by id: the values sent for such an algorithm are kept too.
    std::map<int, Addresses> catalogue{};
};

// What the application keeps of the host's messages.
struct AppState {
    int effectId = -1;
    uint8_t effectVersion = 0;
    uint8_t firmware = 5;
    Bytes program;                 // last program uploaded
    int uploadDestination = -1;    // 0x00, 0x0E, 0x0F, 0x10
    std::map<uint16_t, uint32_t> valuesByAddress; // live parameter values as sent (value << 13)
    std::array<uint8_t, 16> assignments;
    std::array<uint8_t, 4> readbackLeds;
    uint8_t bypassControl = 0xFF;
    uint8_t presetControl = 0xFF;
    std::array<uint8_t, 16> reverseFlags;
    uint8_t bankMode = 0;
    uint8_t bankOrPreset = 0;
    uint8_t midiChannel = 0;
    bool live = false;
    bool bypass = false;
    int storeCount = 0;
    int lastStoreParams = -1;
    std::array<Bytes, 2> settingsMemory; // I2C 0x50 and 0x51
    AppState();
};

class PedalModel {
public:
    explicit PedalModel(Options options = {});

    Faults faults;

    // Bytes that arrived from the host.
    void receive(const uint8_t* data, std::size_t count);
    void receive(const Bytes& data) { receive(data.data(), data.size()); }
    // Advances the model's clock; answers held back become available.
    void tick(unsigned ticks = 1);
    // Bytes the host can read now.
    std::size_t available() const;
    Bytes take(std::size_t max = SIZE_MAX);
    // Bytes still held back (late answers, second pieces).
    bool holdsBackAnswers() const;
    // The host purged its receive side: what has arrived is dropped.
    void dropAvailable();

    // What the player does on the pedal; sent at once, unasked.
    void sendBankReport(int bank);
    void sendEffectReport(int id);
    void sendControlReport(uint8_t kind, uint8_t index, uint16_t value);
    // Any bytes, sent at once and unasked: the upload answers, a settings-memory
    // dump, or an arrival that is no message at all.
    void sendRaw(const Bytes& bytes) { sendNow(bytes); }
    // The content of settings memory 0 (I2C 0x50) or 1 (0x51) as the 0C read sends it.
    void sendSettingsDump(int memory);

    Mode mode() const { return mode_; }
    // A synchronised bootloader between commands: the next byte it takes is a
    // command's (not an address, a count or data of one under way).
    bool awaitsBootloaderCommand() const { return mode_ == Mode::Bootloader && synced_ && boot_ == Boot::Command; }
    const AppState& app() const { return app_; }
    AppState& app() { return app_; }
    const Bytes& flash() const { return flash_; }
    Bytes& flash() { return flash_; }
    // Every complete host message the application understood, in order (uploads
    // included); bytes it could not place are in discarded().
    const std::vector<Bytes>& messages() const { return messages_; }
    const Bytes& discarded() const { return discarded_; }
    // Answers the application sent, text or binary, in order.
    const std::vector<Bytes>& answers() const { return answers_; }

    // The firmware number that the version record in flash gives.
    uint8_t firmwareFromFlash() const;

private:
    struct Segment {
        unsigned readyAt;
        Bytes bytes;
        bool held = false; // an answer given while answers were held
    };

    void answer(const Bytes& bytes);
    void sendNow(const Bytes& bytes);
    void appByte(uint8_t b);
    void appMessage(const Bytes& m);
    std::size_t appMessageLength(uint8_t first) const;
    void finishUpload(bool ok);
    Bytes valueList(uint8_t n) const;
    std::optional<Addresses> heldAddresses() const;
    void bootByte(uint8_t b);
    bool refuse(int command, int phase);
    void leaveBootloader();
    bool flashRange(uint32_t address, std::size_t count) const;

    Options options_;
    Mode mode_;
    AppState app_;
    Bytes flash_;
    unsigned now_ = 0;
    std::deque<Segment> pending_;
    Bytes ready_;
    std::vector<Bytes> messages_;
    std::vector<Bytes> answers_;
    Bytes discarded_;

    // application framing
    Bytes partial_;
    std::size_t expected_ = 0;
    unsigned lastByteAt_ = 0;

    // bootloader conversation
    bool synced_ = false;
    enum class Boot { Command, Complement, Address, EraseCount, ErasePages, ReadCount, WriteCount, WriteData };
    Boot boot_ = Boot::Command;
    uint8_t command_ = 0;
    Bytes collected_;
    uint32_t address_ = 0;
    std::size_t want_ = 0;
    std::array<int, 256> commandCount_{};
};

} // namespace pedal
