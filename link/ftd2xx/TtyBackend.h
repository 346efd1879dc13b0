// Bridges reached through the kernel's tty layer: FTDI bridges bound to the
// ftdi_sio driver (/dev/ttyUSBn, found through sysfs) and emulated bridges on
// pseudo-terminals.
#pragma once

#include "link/ftd2xx/Backend.h"

#include <string>
#include <vector>

namespace ftd2xx {

// Description under which every emulated bridge is listed.
inline constexpr const char* EmulatedBridgeDescription = "FT230X Basic UART";

struct EmulatedBridge {
    std::string serial;
    std::string path;
};

// Parses "SERIAL=/dev/pts/N[,SERIAL2=PATH...]"; malformed entries are skipped.
std::vector<EmulatedBridge> ParseEmulatedBridges(const std::string& spec);

class TtyBackend : public Backend {
public:
    // sysfsRoot is normally "/sys" and devRoot "/dev"; tests point them at a
    // tree of their own.
    TtyBackend(std::string sysfsRoot, std::string devRoot, std::vector<EmulatedBridge> emulated);
    // The real system, with the emulated bridges from ZELVO_EMULATED_BRIDGES.
    static std::shared_ptr<TtyBackend> FromEnvironment();

    // Bytes the receive buffer of an open device holds before it drops what
    // arrives (and reports that once).
    static constexpr std::size_t DefaultReceiveBufferLimit = std::size_t(4) << 20;
    void setReceiveBufferLimit(std::size_t bytes) { receiveLimit_ = bytes; }

    std::vector<DeviceInfo> listDevices() override;
    FT_STATUS open(const std::string& serial, std::unique_ptr<Port>& port) override;
    OpenFailure lastOpenFailure() const override { return lastFailure_; }

private:
    struct Entry {
        DeviceInfo info;
        std::string node;
    };
    std::vector<Entry> enumerate() const;

    std::string sysfsRoot_;
    std::string devRoot_;
    std::vector<EmulatedBridge> emulated_;
    std::size_t receiveLimit_ = DefaultReceiveBufferLimit;
    OpenFailure lastFailure_;
};

} // namespace ftd2xx
