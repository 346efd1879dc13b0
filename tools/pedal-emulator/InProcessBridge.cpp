/*
 * Implements the bridge library's backend with emulated pedals in the same process. open hands out
 * an InProcessPort bound to one device index. Each port call builds a BridgeCall carrying the
 * port's current line settings, and finish and record set its status and append it to the bridge's
 * log. Writes reach the device's PedalModel only when the port's line settings match what the
 * model's mode expects; otherwise they go to the lost bytes. Reads and queue queries drain and
 * advance the same model, and a detached or vanished device fails port calls with FT_IO_ERROR
 * unless a status is forced for that function.
 */
#include "tools/pedal-emulator/InProcessBridge.h"

#include "link/ftd2xx/TtyBackend.h"

#include <algorithm>

namespace pedal {

class InProcessPort : public ftd2xx::Port {
public:
    InProcessPort(std::shared_ptr<InProcessBridge> bridge, std::size_t device)
        : bridge_(std::move(bridge)), device_(device)
    {
    }

    FT_STATUS read(uint8_t* buffer, DWORD count, DWORD* got) override
    {
        BridgeCall c = call("FT_Read", count);
        if (!gone()) {
            Bytes b = model().take(count);
            std::copy(b.begin(), b.end(), buffer);
            *got = static_cast<DWORD>(b.size());
            c.data = std::move(b);
        }
        return finish(std::move(c));
    }

    FT_STATUS write(const uint8_t* data, DWORD count, DWORD* written) override
    {
        BridgeCall c = call("FT_Write", count);
        c.data.assign(data, data + count);
        // The write is logged and can fail before the model sees it; a failed write delivers
        // nothing and leaves *written untouched.
        FT_STATUS status = finish(c);
        if (status != FT_OK)
            return status;
        // Bytes sent at mismatched settings are still reported as written, but they reach only
        // lost_.
        if (lineMatches())
            model().receive(data, count);
        else
            bridge_->lost_.insert(bridge_->lost_.end(), data, data + count);
        *written = count;
        return FT_OK;
    }

    FT_STATUS setBaudRate(ULONG baudRate) override
    {
        // The setting is kept only on success, so a forced failure leaves the old baud rate in
        // force for later line checks.
        FT_STATUS status = finish(call("FT_SetBaudRate", baudRate));
        if (status == FT_OK)
            line_.baudRate = baudRate;
        return status;
    }

    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        BridgeCall c = call("FT_SetDataCharacteristics", 0);
        c.data = {wordLength, stopBits, parity};
        FT_STATUS status = finish(std::move(c));
        if (status == FT_OK) {
            line_.wordLength = wordLength;
            line_.stopBits = stopBits;
            line_.parity = parity;
        }
        return status;
    }

    FT_STATUS purge(ULONG mask) override
    {
        FT_STATUS status = finish(call("FT_Purge", mask));
        // Only ready bytes are dropped; answers still pending in the model arrive on later polls.
        if (status == FT_OK && (mask & FT_PURGE_RX))
            model().dropAvailable();
        return status;
    }

    FT_STATUS queueStatus(DWORD* rxBytes) override
    {
        BridgeCall c = call("FT_GetQueueStatus", 0);
        if (!gone()) {
            // Each query is one tick of the pedal's clock, so late answers and
            // second pieces arrive after a known number of polls.
            model().tick();
            *rxBytes = static_cast<DWORD>(model().available());
            c.argument = *rxBytes;
        }
        return finish(std::move(c));
    }

    FT_STATUS close() override
    {
        // Close goes through record rather than finish, so a vanished device does not turn it into
        // an I/O error.
        return bridge_->record(call("FT_Close", 0));
    }

private:
    PedalModel& model() { return bridge_->pedal(device_); }
    // Attachment is read from devices_ on each call, so detaching a device after open also makes
    // its open ports fail.
    bool gone() { return model().faults.vanished || !bridge_->devices_[device_].attached; }

    bool lineMatches()
    {
        if (!bridge_->requireMatchingLine)
            return true;
        // The expected parity follows the model's mode at each write, so the host must change its
        // settings when the pedal enters or leaves the bootloader.
        UCHAR parity = model().mode() == Mode::Bootloader ? FT_PARITY_EVEN : FT_PARITY_NONE;
        return line_ == ftd2xx::LineSettings{115200, FT_BITS_8, FT_STOP_BITS_1, parity};
    }

    BridgeCall call(const char* function, uint32_t argument)
    {
        BridgeCall c;
        c.function = function;
        c.serial = bridge_->devices_[device_].serial;
        c.line = line_;
        c.argument = argument;
        return c;
    }

    FT_STATUS finish(BridgeCall c)
    {
        // A forced status for the function takes precedence over the I/O error, because record
        // applies it afterwards.
        if (gone() && bridge_->failures.count(c.function) == 0)
            c.status = FT_IO_ERROR;
        return bridge_->record(std::move(c));
    }

    std::shared_ptr<InProcessBridge> bridge_;
    std::size_t device_;
    ftd2xx::LineSettings line_;
};

InProcessBridge::InProcessBridge(Options options)
    : InProcessBridge(std::vector<Device>{
          {"ZLV00001", ftd2xx::EmulatedBridgeDescription, std::make_shared<PedalModel>(options), true}})
{
}

InProcessBridge::InProcessBridge(std::vector<Device> devices) : devices_(std::move(devices))
{
    for (Device& d : devices_) {
        // A device given without a model gets a default-built one, so every device starts with a
        // pedal.
        if (!d.pedal)
            d.pedal = std::make_shared<PedalModel>();
    }
}

std::shared_ptr<InProcessBridge> InProcessBridge::Install(Options options)
{
    auto bridge = std::make_shared<InProcessBridge>(options);
    ftd2xx::InstallBackend(bridge);
    return bridge;
}

std::shared_ptr<InProcessBridge> InProcessBridge::Install(std::vector<Device> devices)
{
    auto bridge = std::make_shared<InProcessBridge>(std::move(devices));
    ftd2xx::InstallBackend(bridge);
    return bridge;
}

FT_STATUS InProcessBridge::record(BridgeCall call)
{
    // A forced status replaces whatever the call computed, including FT_OK and FT_IO_ERROR.
    auto it = failures.find(call.function);
    if (it != failures.end())
        call.status = it->second;
    FT_STATUS status = call.status;
    calls_.push_back(std::move(call));
    return status;
}

std::vector<BridgeCall> InProcessBridge::writes() const
{
    std::vector<BridgeCall> out;
    // Failed writes are left out, so written() holds only bytes the host was told went out,
    // whether or not the line settings matched.
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(out),
                 [](const BridgeCall& c) { return c.function == "FT_Write" && c.status == FT_OK; });
    return out;
}

Bytes InProcessBridge::written() const
{
    Bytes out;
    for (const BridgeCall& c : writes())
        out.insert(out.end(), c.data.begin(), c.data.end());
    return out;
}

void InProcessBridge::clearLog()
{
    // Only the logs are cleared; the models' state and queued answers stay.
    calls_.clear();
    lost_.clear();
}

std::vector<ftd2xx::DeviceInfo> InProcessBridge::listDevices()
{
    std::vector<ftd2xx::DeviceInfo> out;
    for (const Device& d : devices_) {
        if (d.attached)
            out.push_back({d.serial, d.description});
    }
    return out;
}

FT_STATUS InProcessBridge::open(const std::string& serial, std::unique_ptr<ftd2xx::Port>& port)
{
    BridgeCall c;
    c.function = "FT_OpenEx";
    c.serial = serial;
    c.status = FT_DEVICE_NOT_FOUND;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].attached && devices_[i].serial == serial) {
            c.status = FT_OK;
            FT_STATUS status = record(std::move(c));
            if (status == FT_OK)
                port = std::make_unique<InProcessPort>(shared_from_this(), i);
            return status;
        }
    }
    return record(std::move(c));
}

} // namespace pedal
