// What sits under the FT_* calls: a backend lists bridges and opens ports.
// The library keeps the handle table, so a backend never sees a call on a
// handle that is not open.
#pragma once

#include "link/ftd2xx/ftd2xx.h"

#include <memory>
#include <string>
#include <vector>

namespace ftd2xx {

struct DeviceInfo {
    std::string serial;
    std::string description;
};

// Line settings in the library's coding; a freshly opened FTDI bridge runs at 9600 8N1.
struct LineSettings {
    ULONG baudRate = 9600;
    UCHAR wordLength = FT_BITS_8;
    UCHAR stopBits = FT_STOP_BITS_1;
    UCHAR parity = FT_PARITY_NONE;
    bool operator==(const LineSettings&) const = default;
};

class Port {
public:
    virtual ~Port() = default;
    virtual FT_STATUS read(uint8_t* buffer, DWORD count, DWORD* got) = 0;
    virtual FT_STATUS write(const uint8_t* data, DWORD count, DWORD* written) = 0;
    virtual FT_STATUS setBaudRate(ULONG baudRate) = 0;
    virtual FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) = 0;
    virtual FT_STATUS purge(ULONG mask) = 0;
    virtual FT_STATUS queueStatus(DWORD* rxBytes) = 0;
    // Calls `callback` with the events of `mask` as they happen; false when
    // the port has no reader of its own to notice them.
    virtual bool setEventCallback(DWORD /*mask*/, EventCallback /*callback*/) { return false; }
    // The system's name for the device (its node under /dev), empty when it has none.
    virtual std::string node() const { return {}; }
    // Called once, by FT_Close; the port is destroyed afterwards whatever it returns.
    virtual FT_STATUS close() = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::vector<DeviceInfo> listDevices() = 0;
    // Opens the bridge whose serial number is exactly `serial`.
    virtual FT_STATUS open(const std::string& serial, std::unique_ptr<Port>& port) = 0;
    // After an open that failed: what the system said about it.
    virtual OpenFailure lastOpenFailure() const { return {}; }
};

// Replaces the backend (tests install the in-process pedal this way); nullptr
// puts the default back: the tty backend with the real bridges and the emulated
// ones named in ZELVO_EMULATED_BRIDGES. Ports opened through the previous
// backend are closed first.
void InstallBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> CurrentBackend();

// Number of handles open at the moment (tests check that nothing leaks).
std::size_t OpenHandleCount();

} // namespace ftd2xx
