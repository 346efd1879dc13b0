#include "link/ftd2xx/TtyBackend.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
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

// A bridge on a tty, with a receive buffer of its own as the bridge maker's
// library keeps one: from open to close a reader thread moves every byte the
// kernel hands over into it. A Linux tty holds only about 4 KiB and, when it is
// full, stops reading from the USB device, whose own small buffer then
// overflows; so nothing may depend on the GUI thread coming back in time.
class TtyPort : public Port {
public:
    TtyPort(int fd, std::string node, std::size_t bufferLimit) : fd_(fd), node_(std::move(node)), limit_(bufferLimit) {}
    ~TtyPort() override
    {
        stopReader();
        if (fd_ >= 0)
            release(fd_);
    }

    // The bridge library opens a device for one program at a time; a tty
    // does not, so the port takes both locks Linux offers: flock for every
    // program that asks (another editor), TIOCEXCL against any other opener
    // without privileges (a terminal program). Released on close, since the
    // terminal's exclusive flag can outlive this descriptor.
    static bool takeExclusive(int fd)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        ::ioctl(fd, TIOCEXCL);
        return true;
    }
    static int release(int fd)
    {
        ::ioctl(fd, TIOCNXCL);
        return ::close(fd);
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

    FT_STATUS startReader()
    {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0)
            return FT_INSUFFICIENT_RESOURCES;
        try {
            reader_ = std::thread([this] { readerLoop(); });
        } catch (const std::system_error&) {
            ::close(wake_);
            wake_ = -1;
            return FT_INSUFFICIENT_RESOURCES;
        }
        return FT_OK;
    }

    FT_STATUS read(uint8_t* buffer, DWORD count, DWORD* got) override
    {
        FT_STATUS status = FT_OK;
        {
            std::lock_guard lock(mutex_);
            pullLocked();
            const std::size_t n = std::min<std::size_t>(count, buffered());
            std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(head_), n, buffer);
            consumeLocked(n);
            *got = static_cast<DWORD>(n);
            if (n == 0 && count > 0 && gone_)
                status = FT_IO_ERROR;
        }
        reportGoneOnce();
        return status;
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
            bool hungUp = n < 0 && errno == EIO;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_, POLLOUT, 0};
                int r = ::poll(&p, 1, WriteStallMs);
                if (r > 0 && !(p.revents & (POLLERR | POLLHUP)))
                    continue;
                hungUp = r > 0 && (p.revents & POLLHUP);
            }
            if (hungUp) {
                std::lock_guard lock(mutex_);
                gone_ = true;
            }
            reportGoneOnce();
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
        // Under the lock, so that the reader cannot put back bytes it took
        // from the kernel before the flush.
        std::lock_guard lock(mutex_);
        if (mask & FT_PURGE_RX) {
            buffer_.clear();
            head_ = 0;
        }
        int which = -1;
        if (mask == (FT_PURGE_RX | FT_PURGE_TX))
            which = TCIOFLUSH;
        else if (mask == FT_PURGE_RX)
            which = TCIFLUSH;
        else if (mask == FT_PURGE_TX)
            which = TCOFLUSH;
        if (which < 0)
            return FT_OK;
        return tcflush(fd_, which) == 0 || gone_ ? FT_OK : FT_IO_ERROR;
    }

    FT_STATUS queueStatus(DWORD* rxBytes) override
    {
        FT_STATUS status = FT_OK;
        {
            std::lock_guard lock(mutex_);
            pullLocked();
            if (buffered() == 0) {
                // An unplugged bridge, or an emulator that went away, hangs up the
                // line; report it so that waiting reads end.
                pollfd p{fd_, POLLIN, 0};
                if (!gone_ && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                    gone_ = true;
                if (gone_)
                    status = FT_IO_ERROR;
            }
            if (status == FT_OK)
                *rxBytes = static_cast<DWORD>(std::min<std::size_t>(buffered(), UINT32_MAX));
        }
        reportGoneOnce();
        return status;
    }

    bool setEventCallback(DWORD mask, EventCallback callback) override
    {
        DWORD pending = 0;
        {
            std::lock_guard lock(mutex_);
            mask_ = mask;
            callback_ = std::move(callback);
            // What happened before the caller asked is not lost on it.
            if (buffered() > 0)
                pending |= FT_EVENT_RXCHAR;
            if (gone_)
                pending |= FT_EVENT_DEVICE_GONE;
        }
        notify(pending);
        return true;
    }

    std::string node() const override { return node_; }

    FT_STATUS close() override
    {
        stopReader();
        int fd = fd_;
        fd_ = -1;
        return release(fd) == 0 ? FT_OK : FT_IO_ERROR;
    }

private:
    std::size_t buffered() const { return buffer_.size() - head_; }

    // Whoever finds the device gone first tells, before its call returns: a
    // caller on the GUI thread that sees the failure must already be able to
    // tell it from an ordinary one, whatever the reader thread is doing.
    void reportGoneOnce()
    {
        {
            std::lock_guard lock(mutex_);
            if (!gone_ || goneReported_)
                return;
            goneReported_ = true;
        }
        notify(FT_EVENT_DEVICE_GONE);
    }

    void consumeLocked(std::size_t n)
    {
        head_ += n;
        if (head_ == buffer_.size()) {
            buffer_.clear();
            head_ = 0;
        } else if (head_ > (1u << 16) && head_ > buffer_.size() / 2) {
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    // Moves what the kernel holds into the buffer without waiting.
    void pullLocked()
    {
        if (gone_ || fd_ < 0)
            return;
        uint8_t chunk[4096];
        for (;;) {
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                const std::size_t room = limit_ > buffered() ? limit_ - buffered() : 0;
                const std::size_t kept = std::min<std::size_t>(room, static_cast<std::size_t>(n));
                buffer_.insert(buffer_.end(), chunk, chunk + kept);
                if (kept < static_cast<std::size_t>(n))
                    lost_ += static_cast<std::size_t>(n) - kept;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                gone_ = true; // EIO: the device is gone (a pty whose other side closed, an unplugged bridge)
            return;
        }
    }

    void notify(DWORD events)
    {
        EventCallback callback;
        {
            std::lock_guard lock(mutex_);
            events &= mask_;
            callback = callback_;
        }
        if (events && callback)
            callback(events);
    }

    void readerLoop()
    {
        bool lostReported = false;
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            bool gone;
            {
                std::lock_guard lock(mutex_);
                gone = gone_;
            }
            // Once the device is gone only the stop request is waited for.
            const nfds_t count = gone ? 1 : 2;
            pollfd* watched = gone ? &fds[1] : fds;
            if (::poll(watched, count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            DWORD events = 0;
            bool idleWake = false;
            {
                std::lock_guard lock(mutex_);
                const std::size_t before = buffered();
                pullLocked();
                if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
                    gone_ = true;
                if (buffered() > 0)
                    events |= FT_EVENT_RXCHAR;
                idleWake = buffered() == before && !gone_;
                if (lost_ > 0 && !lostReported) {
                    events |= FT_EVENT_RX_OVERFLOW;
                    lostReported = true;
                }
                if (gone_ && !goneReported_) {
                    events |= FT_EVENT_DEVICE_GONE;
                    goneReported_ = true;
                }
            }
            notify(events);
            // A wake-up that brought nothing (the GUI thread took the bytes
            // first) must not turn into a tight loop if it keeps happening.
            if (idleWake)
                ::poll(&fds[1], 1, 5);
        }
    }

    void stopReader()
    {
        if (!reader_.joinable())
            return;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(wake_, &one, sizeof one);
        reader_.join();
        ::close(wake_);
        wake_ = -1;
    }

    int fd_;
    const std::string node_;
    int wake_ = -1;
    const std::size_t limit_;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<uint8_t> buffer_;
    std::size_t head_ = 0;
    std::size_t lost_ = 0;
    bool gone_ = false;
    bool goneReported_ = false;
    DWORD mask_ = 0;
    EventCallback callback_;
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
    lastFailure_ = {};
    for (const Entry& e : enumerate()) {
        if (e.info.serial != serial)
            continue;
        int fd = ::open(e.node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            lastFailure_ = {e.node, errno};
            return FT_DEVICE_NOT_OPENED;
        }
        // Only a terminal device is a bridge; a path from the environment that
        // names anything else is refused.
        if (!isatty(fd)) {
            lastFailure_ = {e.node, errno};
            ::close(fd);
            return FT_DEVICE_NOT_OPENED;
        }
        if (!TtyPort::takeExclusive(fd)) {
            lastFailure_ = {e.node, errno};
            ::close(fd);
            return FT_DEVICE_NOT_OPENED;
        }
        auto tty = std::make_unique<TtyPort>(fd, e.node, receiveLimit_);
        FT_STATUS status = tty->configureDefaults();
        if (status == FT_OK)
            status = tty->startReader();
        if (status != FT_OK) {
            lastFailure_ = {e.node, errno};
            return status;
        }
        port = std::move(tty);
        return FT_OK;
    }
    return FT_DEVICE_NOT_FOUND;
}

} // namespace ftd2xx
