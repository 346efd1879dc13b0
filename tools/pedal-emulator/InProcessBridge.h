// The emulated pedal as a bridge backend inside the test process: it runs the
// model directly and records every call with the line settings in force.
#pragma once

#include "link/ftd2xx/Backend.h"
#include "tools/pedal-emulator/PedalModel.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pedal {

struct BridgeCall {
    std::string function;      // "FT_Write", "FT_Read", ... (the listing calls are not recorded)
    std::string serial;        // bridge the call went to
    ftd2xx::LineSettings line; // in force when the call was made
    Bytes data;                // bytes written or read
    uint32_t argument = 0;     // count asked, baud rate, purge mask...
    FT_STATUS status = FT_OK;
};

class InProcessBridge : public ftd2xx::Backend, public std::enable_shared_from_this<InProcessBridge> {
public:
    struct Device {
        std::string serial;
        std::string description;
        std::shared_ptr<PedalModel> pedal;
        bool attached = true; // false: no longer listed and cannot be opened
    };

    // One pedal behind a bridge "ZLV00001" described as "FT230X Basic UART".
    explicit InProcessBridge(Options options = {});
    InProcessBridge(std::vector<Device> devices);

    // Installs it as the library's backend and returns it.
    static std::shared_ptr<InProcessBridge> Install(Options options = {});
    static std::shared_ptr<InProcessBridge> Install(std::vector<Device> devices);

    PedalModel& pedal(std::size_t device = 0) { return *devices_.at(device).pedal; }
    std::vector<Device>& devices() { return devices_; }

    // Hands the host only bytes sent at the line settings that the pedal's side
    // expects (115200 8N1 for the application, 8E1 for the bootloader); others
    // are lost as on a real line. On by default.
    bool requireMatchingLine = true;
    // Forces a status on every call of the named function ("FT_Close", "FT_OpenEx", ...).
    std::map<std::string, FT_STATUS> failures;

    const std::vector<BridgeCall>& calls() const { return calls_; }
    // The FT_Write calls, in order; and all bytes written as one sequence.
    std::vector<BridgeCall> writes() const;
    Bytes written() const;
    // Bytes lost because the line settings did not match.
    const Bytes& lost() const { return lost_; }
    void clearLog();

    std::vector<ftd2xx::DeviceInfo> listDevices() override;
    FT_STATUS open(const std::string& serial, std::unique_ptr<ftd2xx::Port>& port) override;

private:
    friend class InProcessPort;
    FT_STATUS record(BridgeCall call);

    std::vector<Device> devices_;
    std::vector<BridgeCall> calls_;
    Bytes lost_;
};

} // namespace pedal
