// zelvo-pedal-emulator: the emulated pedal on a pseudo-terminal.
//
// Prints the terminal's path as the first line of standard output, then serves
// until standard input closes or SIGTERM arrives. Commands on standard input
// (numbers in decimal or 0x-hex):
//   bank N                    the player selects bank N   (sends "0N")
//   effect ID                 the player selects effect ID (sends "1" + hex id)
//   control KIND INDEX VALUE  a knob or switch moved      (sends AA KIND INDEX VALUE)
//   upload complete|failed    an upload's result text     ("Upload complete" / "Upload Failed")
//   dump 50|51                a settings memory's content (sends AB and its 16384 bytes)
//   raw HEX                   any bytes, as hex digits    (e.g. "raw 55706C6F61640D0A")
//   silent on|off             the pedal answers nothing   (a firmware that did not start)
//   late MS                   every answer comes MS ms late (0: at once)
//   hold on|off               answers wait until "hold off", and what follows them on the line
//   uploads fail|ok           every upload is answered "Upload Failed" and changes nothing
//   b2 held|released          whether the player holds B2 (SAVE) when the bootloader entry
//                             message comes (held by default; released, the pedal stays in
//                             its application)
//   status                    prints "mode=... firmware=N effect=ID version=V bypass=on|off live=on|off"
//   heard                     prints "heard" and, since the last "heard", every message the
//                             application understood, each as hex digits after a space
//   quit
#include "tools/pedal-emulator/Catalogue.h"
#include "tools/pedal-emulator/PedalModel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

using Clock = std::chrono::steady_clock;

long long nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

void usage()
{
    std::fprintf(stderr,
                 "usage: zelvo-pedal-emulator [--firmware N] [--effect ID[:VERSION]] [--bootloader] [--silent]\n"
                 "                            [--pace] [--latency-ms N] [--latency-timer-ms N] [--flash-out FILE]\n");
}

bool parseNumber(const std::string& s, long& out, long min, long max)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno || *end || v < min || v > max)
        return false;
    out = v;
    return true;
}

struct Timed {
    long long at;
    uint8_t byte;
};

} // namespace

int main(int argc, char* argv[])
{
    pedal::Options options;
    bool pace = false;
    bool silent = false;
    long latencyMs = 0;
    // The bridge's latency timer, 16 ms as an FTDI bridge comes: bytes that
    // came off the line wait until a USB packet is full (62 bytes) or this
    // long has passed without more, and are then handed over together
    // (0: each byte as it comes).
    long latencyTimerMs = 16;
    std::string flashOut;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--firmware" && value(v) && parseNumber(v, n, 0, 255)) {
            options.firmware = static_cast<uint8_t>(n);
        } else if (a == "--effect" && value(v)) {
            std::string id = v.substr(0, v.find(':'));
            if (!parseNumber(id, n, 0, 255)) {
                usage();
                return 2;
            }
            options.effectId = static_cast<int>(n);
            if (v.find(':') != std::string::npos) {
                if (!parseNumber(v.substr(v.find(':') + 1), n, 0, 255)) {
                    usage();
                    return 2;
                }
                options.effectVersion = static_cast<uint8_t>(n);
            }
        } else if (a == "--bootloader") {
            options.startInBootloader = true;
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--silent") {
            silent = true;
        } else if (a == "--latency-ms" && value(v) && parseNumber(v, n, 0, 10000)) {
            latencyMs = n;
        } else if (a == "--latency-timer-ms" && value(v) && parseNumber(v, n, 0, 255)) {
            latencyTimerMs = n;
        } else if (a == "--flash-out" && value(v)) {
            flashOut = v;
        } else {
            usage();
            return 2;
        }
    }

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("zelvo-pedal-emulator: pseudo-terminal");
        return 1;
    }
    std::string slavePath = ptsname(master);
    // Holding the slave open keeps the master readable while no host has it
    // open, and lets us put the line in raw mode before anyone writes.
    int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("zelvo-pedal-emulator: open slave");
        return 1;
    }
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    // It knows the catalogue's algorithms as the pedal does, so that the
    // values sent for the one it was started with are kept.
    options.catalogue = pedal::CatalogueAddresses();
    pedal::PedalModel model(options);
    model.faults.neverAnswer = silent;

    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    auto byteUs = [&]() -> long long {
        // 10 bits a byte at 8N1, 11 at 8E1, at 115200 baud.
        int bits = model.mode() == pedal::Mode::Bootloader ? 11 : 10;
        return bits * 1000000LL / 115200;
    };

    std::deque<Timed> inbox, outbox;
    long long inLineFree = 0, outLineFree = 0;
    long long lastTickUs = nowUs();
    std::string stdinBuffer;
    bool stdinOpen = true;
    std::size_t heardUpTo = 0;

    auto command = [&](const std::string& lineText) {
        std::istringstream in(lineText);
        std::string word;
        in >> word;
        std::string a, b, c;
        long x = 0, y = 0, z = 0;
        if (word == "bank" && in >> a && parseNumber(a, x, 0, 255)) {
            model.sendBankReport(static_cast<int>(x));
        } else if (word == "effect" && in >> a && parseNumber(a, x, 0, 255)) {
            model.sendEffectReport(static_cast<int>(x));
        } else if (word == "control" && in >> a >> b >> c && parseNumber(a, x, 0, 255) && parseNumber(b, y, 0, 255) &&
                   parseNumber(c, z, 0, 65535)) {
            model.sendControlReport(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint16_t>(z));
        } else if (word == "upload" && in >> a && (a == "complete" || a == "failed")) {
            const std::string t = a == "complete" ? "Upload complete" : "Upload Failed";
            model.sendRaw(pedal::Bytes(t.begin(), t.end()));
        } else if (word == "dump" && in >> a && (a == "50" || a == "51")) {
            model.sendSettingsDump(a == "50" ? 0 : 1);
        } else if (word == "raw" && in >> a && a.size() % 2 == 0 &&
                   a.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            pedal::Bytes bytes;
            for (std::size_t i = 0; i < a.size(); i += 2)
                bytes.push_back(static_cast<uint8_t>(std::stoul(a.substr(i, 2), nullptr, 16)));
            model.sendRaw(bytes);
        } else if (word == "silent" && in >> a && (a == "on" || a == "off")) {
            model.faults.neverAnswer = a == "on";
        } else if (word == "late" && in >> a && parseNumber(a, x, 0, 600000)) {
            model.faults.answerDelayTicks = static_cast<unsigned>(x);
        } else if (word == "hold" && in >> a && (a == "on" || a == "off")) {
            model.faults.holdAnswers = a == "on";
            model.tick(0);
        } else if (word == "uploads" && in >> a && (a == "fail" || a == "ok")) {
            model.faults.uploadsFail = a == "fail";
        } else if (word == "b2" && in >> a && (a == "held" || a == "released")) {
            model.faults.saveButtonHeld = a == "held";
        } else if (word == "status") {
            std::printf("mode=%s firmware=%u effect=%d version=%u bypass=%s live=%s\n",
                        model.mode() == pedal::Mode::Bootloader ? "bootloader" : "application",
                        model.app().firmware, model.app().effectId, model.app().effectVersion,
                        model.app().bypass ? "on" : "off", model.app().live ? "on" : "off");
            std::fflush(stdout);
        } else if (word == "heard") {
            std::string out = "heard";
            static const char digits[] = "0123456789ABCDEF";
            const auto& messages = model.messages();
            for (; heardUpTo < messages.size(); ++heardUpTo) {
                out += ' ';
                for (uint8_t b : messages[heardUpTo]) {
                    out += digits[b >> 4];
                    out += digits[b & 15];
                }
            }
            std::printf("%s\n", out.c_str());
            std::fflush(stdout);
        } else if (word == "quit") {
            stopRequested = 1;
        } else if (!word.empty()) {
            std::fprintf(stderr, "zelvo-pedal-emulator: unknown command: %s\n", lineText.c_str());
        }
    };

    while (!stopRequested && stdinOpen) {
        pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (!outbox.empty())
            fds[0].events |= POLLOUT;
        ::poll(fds, 2, 1);
        long long now = nowUs();

        // Host -> pedal.
        uint8_t buf[4096];
        for (;;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i) {
                long long at = now;
                if (pace) {
                    inLineFree = std::max(inLineFree, now) + byteUs();
                    at = inLineFree;
                }
                inbox.push_back({at, buf[i]});
            }
        }
        while (!inbox.empty() && inbox.front().at <= now) {
            uint8_t b = inbox.front().byte;
            inbox.pop_front();
            model.receive(&b, 1);
        }

        // The pedal's clock runs in milliseconds.
        long long elapsedMs = (now - lastTickUs) / 1000;
        if (elapsedMs > 0) {
            model.tick(static_cast<unsigned>(elapsedMs));
            lastTickUs += elapsedMs * 1000;
        }

        // Pedal -> host, after the USB latency and at the line rate.
        for (uint8_t b : model.take()) {
            long long at = now + latencyMs * 1000;
            if (pace) {
                outLineFree = std::max(outLineFree, at) + byteUs();
                at = outLineFree;
            }
            outbox.push_back({at, b});
        }
        std::size_t due = 0;
        while (due < outbox.size() && outbox[due].at <= now && due < sizeof buf)
            buf[due] = outbox[due].byte, ++due;
        constexpr std::size_t UsbPacketPayload = 62; // 64 bytes less the two status bytes
        if (due && latencyTimerMs > 0 && due < UsbPacketPayload && now - outbox[due - 1].at < latencyTimerMs * 1000)
            due = 0;
        if (due) {
            ssize_t n = ::write(master, buf, due);
            if (n > 0)
                outbox.erase(outbox.begin(), outbox.begin() + n);
        }

        // Commands.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char cb[512];
            ssize_t n = ::read(STDIN_FILENO, cb, sizeof cb);
            if (n <= 0) {
                stdinOpen = false;
            } else {
                stdinBuffer.append(cb, static_cast<std::size_t>(n));
                std::size_t nl;
                while ((nl = stdinBuffer.find('\n')) != std::string::npos) {
                    std::string lineText = stdinBuffer.substr(0, nl);
                    stdinBuffer.erase(0, nl + 1);
                    command(lineText);
                }
            }
        }
    }

    if (!flashOut.empty()) {
        std::ofstream out(flashOut, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(model.flash().data()), static_cast<std::streamsize>(model.flash().size()));
        if (!out) {
            std::fprintf(stderr, "zelvo-pedal-emulator: cannot write %s\n", flashOut.c_str());
            return 1;
        }
    }
    ::close(slave);
    ::close(master);
    return 0;
}
