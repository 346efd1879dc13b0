#include "link/ftd2xx/TtyBackend.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ftd2xx {
namespace {

constexpr const char* FtdiVendorId = "0403";
// A write that makes no progress for this long counts as failed rather than
// hanging the GUI thread forever.
constexpr int WriteStallMs = 5000;

std::string readAttribute(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// ttyUSB2 before ttyUSB10.
bool naturalLess(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& s) {
        std::size_t i = s.find_last_not_of("0123456789");
        std::size_t cut = (i == std::string::npos) ? 0 : i + 1;
        long n = cut < s.size() ? std::strtol(s.c_str() + cut, nullptr, 10) : -1;
        return std::pair(s.substr(0, cut), n);
    };
    return split(a) < split(b);
}

bool speedFor(ULONG baud, speed_t& speed)
{
    static const std::pair<ULONG, speed_t> table[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},     {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600}, {1000000, B1000000},
        {2000000, B2000000}, {3000000, B3000000},
    };
    for (auto [b, s] : table) {
        if (b == baud) {
            speed = s;
            return true;
        }
    }
    return false;
}

class TtyPort : public Port {
public:
    explicit TtyPort(int fd) : fd_(fd) {}
    ~TtyPort() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    FT_STATUS configureDefaults()
    {
        termios t{};
        if (tcgetattr(fd_, &t) != 0)
            return FT_DEVICE_NOT_OPENED;
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB | PARODD | CSIZE);
        t.c_cflag |= CS8;
        t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        if (tcsetattr(fd_, TCSANOW, &t) != 0)
            return FT_DEVICE_NOT_OPENED;
        tcflush(fd_, TCIOFLUSH);
        return FT_OK;
    }

    FT_STATUS read(uint8_t* buffer, DWORD count, DWORD* got) override
    {
        DWORD total = 0;
        while (total < count) {
            ssize_t n = ::read(fd_, buffer + total, count - total);
            if (n > 0) {
                total += static_cast<DWORD>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            *got = total;
            return FT_IO_ERROR;
        }
        *got = total;
        return FT_OK;
    }

    FT_STATUS write(const uint8_t* data, DWORD count, DWORD* written) override
    {
        DWORD total = 0;
        while (total < count) {
            ssize_t n = ::write(fd_, data + total, count - total);
            if (n > 0) {
                total += static_cast<DWORD>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                int r = ::poll(&p, 1, WriteStallMs);
                if (r > 0 && !(p.revents & (POLLERR | POLLHUP)))
                    continue;
            }
            *written = total;
            return FT_IO_ERROR;
        }
        *written = total;
        return FT_OK;
    }

    FT_STATUS setBaudRate(ULONG baudRate) override
    {
        speed_t speed;
        if (!speedFor(baudRate, speed))
            return FT_INVALID_BAUD_RATE;
        termios t{};
        if (tcgetattr(fd_, &t) != 0)
            return FT_IO_ERROR;
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        return tcsetattr(fd_, TCSANOW, &t) == 0 ? FT_OK : FT_IO_ERROR;
    }

    FT_STATUS setDataCharacteristics(UCHAR wordLength, UCHAR stopBits, UCHAR parity) override
    {
        termios t{};
        if (tcgetattr(fd_, &t) != 0)
            return FT_IO_ERROR;
        t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
        switch (wordLength) {
        case FT_BITS_7: t.c_cflag |= CS7; break;
        case FT_BITS_8: t.c_cflag |= CS8; break;
        default: return FT_INVALID_PARAMETER;
        }
        switch (stopBits) {
        case FT_STOP_BITS_1: break;
        case FT_STOP_BITS_2: t.c_cflag |= CSTOPB; break;
        default: return FT_INVALID_PARAMETER;
        }
        switch (parity) {
        case FT_PARITY_NONE: break;
        case FT_PARITY_ODD: t.c_cflag |= PARENB | PARODD; break;
        case FT_PARITY_EVEN: t.c_cflag |= PARENB; break;
        case FT_PARITY_MARK: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case FT_PARITY_SPACE: t.c_cflag |= PARENB | CMSPAR; break;
        default: return FT_INVALID_PARAMETER;
        }
        if (tcsetattr(fd_, TCSANOW, &t) == 0)
            return FT_OK;
        // The pty driver drops PARENB and forces CS8, so the C library reports
        // that the settings did not take. For an emulated bridge that is fine
        // as long as nothing but those bits differs.
        termios now{};
        const tcflag_t dropped = CSIZE | PARENB | PARODD | CMSPAR;
        if (isPseudoTerminal() && tcgetattr(fd_, &now) == 0 &&
            (now.c_cflag & ~dropped) == (t.c_cflag & ~dropped))
            return FT_OK;
        return FT_IO_ERROR;
    }

    bool isPseudoTerminal() const
    {
        struct stat st{};
        // Unix98 pty slaves have majors 136 to 143.
        return fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
    }

    FT_STATUS purge(ULONG mask) override
    {
        if (mask & ~(FT_PURGE_RX | FT_PURGE_TX))
            return FT_INVALID_PARAMETER;
        int which = -1;
        if (mask == (FT_PURGE_RX | FT_PURGE_TX))
            which = TCIOFLUSH;
        else if (mask == FT_PURGE_RX)
            which = TCIFLUSH;
        else if (mask == FT_PURGE_TX)
            which = TCOFLUSH;
        if (which < 0)
            return FT_OK;
        return tcflush(fd_, which) == 0 ? FT_OK : FT_IO_ERROR;
    }

    FT_STATUS queueStatus(DWORD* rxBytes) override
    {
        int queued = 0;
        if (ioctl(fd_, FIONREAD, &queued) != 0)
            return FT_IO_ERROR;
        if (queued == 0) {
            // An unplugged bridge, or an emulator that went away, hangs up the
            // line; report it so that waiting reads end.
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                return FT_IO_ERROR;
        }
        *rxBytes = static_cast<DWORD>(queued);
        return FT_OK;
    }

    FT_STATUS close() override
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? FT_OK : FT_IO_ERROR;
    }

private:
    int fd_;
};

} // namespace

std::vector<EmulatedBridge> ParseEmulatedBridges(const std::string& spec)
{
    std::vector<EmulatedBridge> out;
    std::size_t start = 0;
    while (start <= spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos)
            end = spec.size();
        std::string entry = spec.substr(start, end - start);
        std::size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0 && eq + 1 < entry.size())
            out.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
        start = end + 1;
    }
    return out;
}

TtyBackend::TtyBackend(std::string sysfsRoot, std::string devRoot, std::vector<EmulatedBridge> emulated)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)), emulated_(std::move(emulated))
{
}

std::shared_ptr<TtyBackend> TtyBackend::FromEnvironment()
{
    const char* spec = std::getenv("ZELVO_EMULATED_BRIDGES");
    return std::make_shared<TtyBackend>("/sys", "/dev", ParseEmulatedBridges(spec ? spec : ""));
}

std::vector<TtyBackend::Entry> TtyBackend::enumerate() const
{
    std::vector<Entry> real;
    std::error_code ec;
    fs::path classDir = fs::path(sysfsRoot_) / "class" / "tty";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(classDir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind("ttyUSB", 0) == 0)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    for (const std::string& name : names) {
        // device -> the usb-serial port; its ancestors are the USB interface and
        // then the USB device, which carries idVendor, serial and product.
        fs::path dir = fs::canonical(classDir / name / "device", ec);
        if (ec)
            continue;
        fs::path root = fs::canonical(sysfsRoot_, ec);
        while (!dir.empty() && dir != root && dir != dir.root_path()) {
            if (fs::exists(dir / "idVendor"))
                break;
            dir = dir.parent_path();
        }
        if (!fs::exists(dir / "idVendor") || readAttribute(dir / "idVendor") != FtdiVendorId)
            continue;
        real.push_back({{readAttribute(dir / "serial"), readAttribute(dir / "product")},
                        (fs::path(devRoot_) / name).string()});
    }
    for (const EmulatedBridge& b : emulated_)
        real.push_back({{b.serial, EmulatedBridgeDescription}, b.path});
    return real;
}

std::vector<DeviceInfo> TtyBackend::listDevices()
{
    std::vector<DeviceInfo> out;
    for (const Entry& e : enumerate())
        out.push_back(e.info);
    return out;
}

FT_STATUS TtyBackend::open(const std::string& serial, std::unique_ptr<Port>& port)
{
    for (const Entry& e : enumerate()) {
        if (e.info.serial != serial)
            continue;
        int fd = ::open(e.node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return FT_DEVICE_NOT_OPENED;
        // Only a terminal device is a bridge; a path from the environment that
        // names anything else is refused.
        if (!isatty(fd)) {
            ::close(fd);
            return FT_DEVICE_NOT_OPENED;
        }
        auto tty = std::make_unique<TtyPort>(fd);
        FT_STATUS status = tty->configureDefaults();
        if (status != FT_OK)
            return status;
        port = std::move(tty);
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

} // namespace ftd2xx
