/*
 * Emulates the pedal on the far side of the bridge. Host bytes enter through receive and,
 * depending on the mode, go either to a framed application parser or to a byte-at-a-time
 * bootloader state machine. Replies go through answer, which applies the delivery faults and
 * queues timed pieces in pending_. tick moves due pieces into ready_ in order, and available and
 * take hand ready_ to the host. now_ advances only through tick, so delays, idle timeouts and
 * split answers are counted in host polls, and a Go from the bootloader returns to the application
 * with the firmware number read from emulated flash.
 */
#include "tools/pedal-emulator/PedalModel.h"

#include <algorithm>
#include <cstdio>

namespace pedal {
namespace {

constexpr uint8_t UploadPreset = 0x00;
constexpr uint8_t UploadBank1 = 0x0E;
constexpr uint8_t UploadBank3 = 0x10;

bool isUpload(uint8_t b)
{
    return b == UploadPreset || (b >= UploadBank1 && b <= UploadBank3);
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

void line(std::string& out, unsigned value)
{
    out += std::to_string(value);
    out += "\r\n";
}

// Big-endian: bytes 12 34 56 78 give 0x12345678.
uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

AppState::AppState()
{
    assignments.fill(0xFF);
    readbackLeds.fill(0xFF);
    reverseFlags.fill(0xFF);
    // A memory that was never erased holds something other than FF.
    for (Bytes& m : settingsMemory)
        m.assign(SettingsMemorySize, 0x00);
}

PedalModel::PedalModel(Options options)
    : options_(options), mode_(options.startInBootloader ? Mode::Bootloader : Mode::Application),
      flash_(FlashSize, 0xFF)
{
    app_.firmware = options.firmware;
    app_.effectId = options.effectId;
    app_.effectVersion = options.effectVersion;
    // The running firmware's own record, so that a Go without an upgrade
    // returns to the same number.
    flash_[VersionRecordAddress - FlashBase + 7] = options.firmware;
    // The seven bytes before the firmware number are zeroed; after a full erase with no rewrite,
    // the byte at offset 7 reads 0xFF and a Go sets firmware 0xFF.
    for (int i = 0; i < 7; ++i)
        flash_[VersionRecordAddress - FlashBase + i] = 0x00;
}

// ---------------------------------------------------------------- delivery

void PedalModel::sendNow(const Bytes& bytes)
{
    if (bytes.empty())
        return;
    // Unsolicited bytes skip the delay, split and hold faults, but they still queue behind any
    // earlier pending piece, since tick drains pending_ strictly in order.
    pending_.push_back({now_, bytes});
    tick(0);
}

void PedalModel::answer(const Bytes& bytes)
{
    // Only application answers are logged, and they are logged even when neverAnswer suppresses
    // delivery.
    if (mode_ == Mode::Application)
        answers_.push_back(bytes);
    if (faults.neverAnswer || bytes.empty())
        return;
    unsigned at = now_ + faults.answerDelayTicks;
    if (faults.answerInTwoPieces && bytes.size() >= 2) {
        // The first piece gets the shorter half: 15 bytes split into 7 and 8.
        std::size_t half = bytes.size() / 2;
        // Pieces queued while holdAnswers is set are marked held and stay pending until that fault
        // is cleared and a tick runs.
        pending_.push_back({at, Bytes(bytes.begin(), bytes.begin() + half), faults.holdAnswers});
        pending_.push_back({at + faults.pieceGapTicks, Bytes(bytes.begin() + half, bytes.end()), faults.holdAnswers});
    } else {
        pending_.push_back({at, bytes, faults.holdAnswers});
    }
    tick(0);
}

void PedalModel::tick(unsigned ticks)
{
    now_ += ticks;
    // Draining stops at the first piece that is not due or is still held, so later pieces never
    // overtake it.
    while (!pending_.empty() && pending_.front().readyAt <= now_ && !(pending_.front().held && faults.holdAnswers)) {
        ready_.insert(ready_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
        pending_.pop_front();
    }
    // Only a real tick checks for idleness, so the tick(0) calls from answer and sendNow never cut
    // off a message; with uploadIdleTicks of 3, a message is abandoned once three ticks pass after
    // its last byte.
    if (ticks && !partial_.empty() && now_ - lastByteAt_ >= options_.uploadIdleTicks) {
        // The host stopped in the middle of a message.
        if (isUpload(partial_[0]) && mode_ == Mode::Application) {
            // An unfinished upload is answered as a failed one; any other partial message goes
            // silently to discarded_.
            finishUpload(false);
        } else {
            discarded_.insert(discarded_.end(), partial_.begin(), partial_.end());
            partial_.clear();
        }
    }
}

std::size_t PedalModel::available() const
{
    return ready_.size();
}

Bytes PedalModel::take(std::size_t max)
{
    // Asking for more than is ready returns what there is; with nothing ready the result is empty.
    std::size_t n = std::min(max, ready_.size());
    Bytes out(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(n));
    ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(n));
    return out;
}

bool PedalModel::holdsBackAnswers() const
{
    return !pending_.empty();
}

void PedalModel::dropAvailable()
{
    ready_.clear();
}

void PedalModel::receive(const uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (mode_ == Mode::Application)
            appByte(data[i]);
        else
            bootByte(data[i]);
    }
}

// ---------------------------------------------------------------- application

std::size_t PedalModel::appMessageLength(uint8_t first) const
{
    switch (first) {
    case 0x01: return 7;
    case 0x02: return 2;
    case 0x03: return 2;
    case 0x04: return 23;
    case 0x05: return 1 + BootloaderEntryPayload.size();
    case 0x06: return 2;
    case 0x07: return 2;
    case 0x08: return 3;
    case 0x0A: return 3;
    case 0x0B: return 5;
    case 0x0C: return 6;
    case 0x0D: return 2;
    // For uploads only the 3-byte header is awaited at first; appByte then replaces expected_ with
    // the length the header carries.
    default: return isUpload(first) ? 3 : 0; // an upload's length follows in bytes 1-2
    }
}

void PedalModel::appByte(uint8_t b)
{
    if (partial_.empty()) {
        expected_ = appMessageLength(b);
        // Bytes that cannot start a message are discarded one by one until a known command byte
        // arrives.
        if (expected_ == 0) {
            discarded_.push_back(b);
            return;
        }
    }
    partial_.push_back(b);
    lastByteAt_ = now_;
    if (isUpload(partial_[0]) && partial_.size() == 3) {
        // The length counts the whole message, header included: 0E 00 40 announces 64 bytes, so 61
        // more follow.
        expected_ = (std::size_t(partial_[1]) << 8) | partial_[2];
        // A length below 3 cannot cover the header, so the upload fails at once.
        if (expected_ < 3) {
            finishUpload(false);
            return;
        }
    }
    if (partial_.size() == expected_) {
        Bytes m;
        // The message is taken out first so partial_ is empty when the handler runs; an upload is
        // put back because finishUpload takes its bytes from partial_.
        m.swap(partial_);
        if (isUpload(m[0])) {
            partial_ = std::move(m);
            finishUpload(true);
        } else {
            appMessage(m);
        }
    }
}

void PedalModel::finishUpload(bool complete)
{
    Bytes program;
    program.swap(partial_);
    // Every upload attempt is logged, including failed ones.
    messages_.push_back(program);
    // The algorithm id and version sit inside the program; one too short to hold
    // them is no algorithm.
    if (complete && !faults.uploadsFail && program.size() > ProgramIdOffset) {
        app_.program = program;
        app_.uploadDestination = program[0];
        app_.effectId = program[ProgramIdOffset];
        app_.effectVersion = program[ProgramVersionOffset];
        app_.valuesByAddress.clear();
        // A preset upload sets bank mode 0; bank uploads 0x0E to 0x10 set bank mode 1 with bank 0
        // to 2.
        app_.bankMode = program[0] == UploadPreset ? 0 : 1;
        if (app_.bankMode)
            app_.bankOrPreset = static_cast<uint8_t>(program[0] - UploadBank1);
        answer(text("Upload complete"));
    } else {
        answer(text("Upload Failed"));
    }
}

void PedalModel::appMessage(const Bytes& m)
{
    messages_.push_back(m);
    switch (m[0]) {
    case 0x01:
        // Bytes 1-2 give the address and bytes 3-6 the value, both big-endian; valueList reads the
        // values back by address.
        app_.valuesByAddress[static_cast<uint16_t>((m[1] << 8) | m[2])] = be32(&m[3]);
        break;
    case 0x02:
        answer(valueList(m[1]));
        break;
    case 0x03:
        ++app_.storeCount;
        app_.lastStoreParams = m[1];
        break;
    case 0x04:
        std::copy(m.begin() + 1, m.begin() + 17, app_.assignments.begin());
        std::copy(m.begin() + 17, m.begin() + 21, app_.readbackLeds.begin());
        app_.bypassControl = m[21];
        app_.presetControl = m[22];
        break;
    case 0x05:
        // A wrong payload, or the save button not held, leaves this message without effect or
        // answer; entering also makes the bootloader wait for the sync byte again.
        if (std::equal(BootloaderEntryPayload.begin(), BootloaderEntryPayload.end(), m.begin() + 1) &&
            faults.saveButtonHeld) {
            mode_ = Mode::Bootloader;
            synced_ = false;
            boot_ = Boot::Command;
        }
        break;
    case 0x06: {
        std::string s;
        // A negative effectId means no algorithm is held, and the first three lines then read 0.
        line(s, app_.effectId >= 0 ? 1 : 0);
        line(s, app_.effectId >= 0 ? unsigned(app_.effectId) : 0);
        line(s, app_.effectId >= 0 ? app_.effectVersion : 0);
        line(s, app_.firmware);
        answer(text(s));
        break;
    }
    case 0x07:
        app_.midiChannel = m[1];
        break;
    case 0x08:
        if (m[2] < app_.reverseFlags.size())
            app_.reverseFlags[m[2]] = m[1];
        break;
    case 0x0A:
        app_.live = m[1] == 0x01;
        break;
    case 0x0B:
        // Memory ids 0x50 and 0x51 select settings memory 0 and 1. The erase sends no answer, and
        // an eraseFails fault leaves the memory as it was.
        if ((m[1] == 0x50 || m[1] == 0x51) && !faults.eraseFails[m[1] - 0x50])
            std::fill(app_.settingsMemory[m[1] - 0x50].begin(), app_.settingsMemory[m[1] - 0x50].end(), 0xFF);
        break;
    case 0x0C:
        if (m[1] == 0x50 || m[1] == 0x51) {
            Bytes dump{0xAB};
            const Bytes& mem = app_.settingsMemory[m[1] - 0x50];
            dump.insert(dump.end(), mem.begin(), mem.end());
            answer(dump);
        }
        break;
    case 0x0D:
        app_.bypass = m[1] == 0x01;
        break;
    }
}

// The addresses of the algorithm the pedal holds: its uploaded program's
// when that program is the algorithm held, else the catalogue's for it, else
// whatever program was uploaded last.
std::optional<Addresses> PedalModel::heldAddresses() const
{
    const Bytes& p = app_.program;
    // The upload counts as held only while its id byte equals effectId; after sendEffectReport
    // switches effectId, the catalogue's addresses are used instead.
    const bool uploaded = p.size() > ProgramIdOffset && p[ProgramIdOffset] == app_.effectId;
    if (!uploaded) {
        if (auto it = options_.catalogue.find(app_.effectId); it != options_.catalogue.end())
            return it->second;
    }
    if (p.size() < 35)
        return std::nullopt;
    Addresses fromProgram;
    for (std::size_t i = 0; i < fromProgram.size(); ++i)
        fromProgram[i] = static_cast<uint16_t>((p[3 + 2 * i] << 8) | p[4 + 2 * i]);
    return fromProgram;
}

Bytes PedalModel::valueList(uint8_t n) const
{
    std::string s;
    const std::optional<Addresses> addresses = heldAddresses();
    for (unsigned i = 0; i < n; ++i) {
        uint32_t v = 0;
        // Parameters from index 16 on, those with no known addresses and those never set read as
        // 0. Each parameter takes four lines, high byte first, so 0x00010203 reads 0, 1, 2, 3.
        if (i < 16 && addresses) {
            auto it = app_.valuesByAddress.find((*addresses)[i]);
            if (it != app_.valuesByAddress.end())
                v = it->second;
        }
        line(s, (v >> 24) & 0xFF);
        line(s, (v >> 16) & 0xFF);
        line(s, (v >> 8) & 0xFF);
        line(s, v & 0xFF);
    }
    for (uint8_t a : app_.assignments)
        line(s, a);
    line(s, app_.bypassControl);
    line(s, app_.presetControl);
    for (uint8_t r : app_.readbackLeds)
        line(s, r);
    for (uint8_t f : app_.reverseFlags)
        line(s, f);
    line(s, app_.bankMode);
    line(s, app_.bankOrPreset);
    line(s, app_.midiChannel);
    return text(s);
}

void PedalModel::sendBankReport(int bank)
{
    app_.bankOrPreset = static_cast<uint8_t>(bank);
    sendNow(text("0" + std::to_string(bank)));
}

void PedalModel::sendEffectReport(int id)
{
    char hex[8];
    // Two upper-case hex digits of the low byte: id 42 is reported as 12A.
    std::snprintf(hex, sizeof hex, "%02X", id & 0xFF);
    app_.effectId = id & 0xFF;
    sendNow(text(std::string("1") + hex));
}

void PedalModel::sendSettingsDump(int memory)
{
    Bytes dump{0xAB};
    // at throws for a memory index outside settingsMemory.
    const Bytes& mem = app_.settingsMemory.at(static_cast<std::size_t>(memory));
    dump.insert(dump.end(), mem.begin(), mem.end());
    sendNow(dump);
}

void PedalModel::sendControlReport(uint8_t kind, uint8_t index, uint16_t value)
{
    sendNow({0xAA, kind, index, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

// ---------------------------------------------------------------- bootloader

uint8_t PedalModel::firmwareFromFlash() const
{
    return flash_[VersionRecordAddress - FlashBase + 7];
}

bool PedalModel::flashRange(uint32_t address, std::size_t count) const
{
    // The checks are ordered so no subtraction wraps: address FlashBase + FlashSize - 1 passes
    // with count 1 and fails with count 2.
    return address >= FlashBase && count <= FlashSize && address - FlashBase <= FlashSize - count;
}

bool PedalModel::refuse(int command, int phase)
{
    const NackStep& n = faults.nack;
    // Occurrence 0 refuses every time; otherwise only that numbered instance of the command is
    // refused, since the count is raised before refuse is asked.
    return n.command == command && n.phase == phase &&
           (n.occurrence == 0 || n.occurrence == commandCount_[static_cast<std::size_t>(command) & 0xFF]);
}

void PedalModel::leaveBootloader()
{
    // The firmware starts afresh: live mode and the bypass are off, as at
    // power-on; what the settings memory holds stays.
    app_.live = false;
    app_.bypass = false;
    mode_ = Mode::Application;
    synced_ = false;
    boot_ = Boot::Command;
    partial_.clear();
    // The firmware number comes from the version record in flash, so a record written while in the
    // bootloader takes effect here.
    app_.firmware = firmwareFromFlash();
}

void PedalModel::bootByte(uint8_t b)
{
    // Until synced, bytes other than 0x7F are discarded; a refused 0x7F leaves the model unsynced,
    // so the host can send it again.
    if (!synced_) {
        if (b != 0x7F) {
            discarded_.push_back(b);
            return;
        }
        ++commandCount_[0x7F];
        if (refuse(0x7F, 0)) {
            answer({Nack});
            return;
        }
        synced_ = true;
        answer({Ack});
        return;
    }

    auto nack = [this] {
        answer({Nack});
        boot_ = Boot::Command;
    };

    switch (boot_) {
    case Boot::Command:
        command_ = b;
        boot_ = Boot::Complement;
        return;

    case Boot::Complement: {
        // A bad complement, or an unsupported or refused command, answers NACK and waits for a new
        // command; only commands with a valid complement are counted.
        if (b != (command_ ^ 0xFF))
            return nack();
        ++commandCount_[command_];
        static const uint8_t supported[] = {0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x43};
        if (std::find(std::begin(supported), std::end(supported), command_) == std::end(supported) ||
            refuse(command_, 0))
            return nack();
        boot_ = Boot::Command;
        collected_.clear();
        switch (command_) {
        case 0x00: {
            // The reply gives the count of supported commands and the bootloader version, then
            // lists the commands and closes with a second ACK.
            Bytes a{Ack, static_cast<uint8_t>(std::size(supported)), BootloaderVersion};
            a.insert(a.end(), std::begin(supported), std::end(supported));
            a.push_back(Ack);
            answer(a);
            return;
        }
        case 0x01: answer({Ack, BootloaderVersion, 0x00, 0x00, Ack}); return;
        case 0x02: answer({Ack, 0x01, uint8_t(DeviceId >> 8), uint8_t(DeviceId & 0xFF), Ack}); return;
        case 0x43: answer({Ack}); boot_ = Boot::EraseCount; return;
        // The remaining commands, 0x11, 0x21 and 0x31, all go on to receive an address.
        default: answer({Ack}); boot_ = Boot::Address; return;
        }
    }

    case Boot::Address: {
        collected_.push_back(b);
        // Four address bytes, high first, then their XOR; here only the first byte must lie in
        // flash, and the length is checked later.
        if (collected_.size() < 5)
            return;
        uint32_t address = be32(collected_.data());
        uint8_t cs = collected_[0] ^ collected_[1] ^ collected_[2] ^ collected_[3];
        collected_.clear();
        if (cs != b || !flashRange(address, 1) || refuse(command_, 1))
            return nack();
        address_ = address;
        answer({Ack});
        if (command_ == 0x11)
            boot_ = Boot::ReadCount;
        else if (command_ == 0x31)
            boot_ = Boot::WriteCount;
        else { // Go: the processor jumps to the application
            boot_ = Boot::Command;
            // The ACK is queued before the switch, so it is still delivered after the model is
            // back in application mode.
            leaveBootloader();
        }
        return;
    }

    case Boot::ReadCount:
        collected_.push_back(b);
        if (collected_.size() < 2)
            return;
        {
            // The count byte is one less than the length, so 0x00 reads 1 byte and 0xFF reads 256.
            std::size_t n = std::size_t(collected_[0]) + 1;
            bool ok = collected_[1] == (collected_[0] ^ 0xFF) && flashRange(address_, n) && !refuse(0x11, 2);
            collected_.clear();
            if (!ok)
                return nack();
            Bytes a{Ack};
            auto from = flash_.begin() + (address_ - FlashBase);
            a.insert(a.end(), from, from + static_cast<std::ptrdiff_t>(n));
            answer(a);
            boot_ = Boot::Command;
        }
        return;

    case Boot::WriteCount:
        collected_.assign(1, b);
        want_ = std::size_t(b) + 1;
        boot_ = Boot::WriteData;
        return;

    case Boot::WriteData: {
        collected_.push_back(b);
        // The count byte, want_ data bytes and the checksum, which covers the count: count 0x03
        // waits for 1 + 4 + 1 = 6 bytes.
        if (collected_.size() < want_ + 2)
            return;
        uint8_t cs = 0;
        for (std::size_t i = 0; i + 1 < collected_.size(); ++i)
            cs ^= collected_[i];
        bool ok = cs == b && flashRange(address_, want_) && !refuse(0x31, 2);
        if (ok) {
            // Flash bits only go from 1 to 0: writing over unerased flash leaves
            // a mix, which a verify then catches.
            for (std::size_t i = 0; i < want_; ++i)
                flash_[address_ - FlashBase + i] &= collected_[1 + i];
        }
        collected_.clear();
        if (!ok)
            return nack();
        answer({Ack});
        boot_ = Boot::Command;
        return;
    }

    case Boot::EraseCount:
        collected_.assign(1, b);
        // For a page erase the count is one less than the number of pages, followed by the page
        // numbers and a checksum: count 1 waits for four bytes in all, count included.
        want_ = (b == 0xFF) ? 1 : std::size_t(b) + 2; // global: the code's second byte 00
        boot_ = Boot::ErasePages;
        return;

    case Boot::ErasePages: {
        collected_.push_back(b);
        if (collected_.size() < want_ + 1)
            return;
        bool ok;
        if (collected_[0] == 0xFF) {
            // A global erase checks only that its second byte is 0x00.
            ok = collected_[1] == 0x00 && !refuse(0x43, 1);
            if (ok)
                std::fill(flash_.begin(), flash_.end(), 0xFF);
        } else {
            uint8_t cs = 0;
            for (std::size_t i = 0; i + 1 < collected_.size(); ++i)
                cs ^= collected_[i];
            ok = cs == b && !refuse(0x43, 1);
            // All page numbers are checked before any page is erased, so one out of range erases
            // nothing.
            for (std::size_t i = 1; ok && i + 1 < collected_.size(); ++i)
                ok = collected_[i] < FlashSize / FlashPageSize;
            for (std::size_t i = 1; ok && i + 1 < collected_.size(); ++i)
                std::fill_n(flash_.begin() + collected_[i] * FlashPageSize, FlashPageSize, 0xFF);
        }
        collected_.clear();
        if (!ok)
            return nack();
        answer({Ack});
        boot_ = Boot::Command;
        return;
    }
    }
}

} // namespace pedal
