/*
 * Implements the D2XX-style calls over one process-wide Library, whose mutex guards the backend,
 * the table of open ports and the last open failure. The backend is built from the environment on
 * first use unless InstallBackend has set one, and installing a backend closes and forgets every
 * open port. FT_OpenEx asks the backend for a Port and files it under a fresh handle number. Every
 * later per-handle call goes through withPort, which looks the handle up and runs the port
 * operation with the lock held, so operations on ports never overlap.
 */
#include "link/ftd2xx/ftd2xx.h"

#include "link/ftd2xx/Backend.h"
#include "link/ftd2xx/TtyBackend.h"

#include <cstring>
#include <map>
#include <mutex>

namespace ftd2xx {
namespace {

struct Library {
    std::mutex mutex;
    std::shared_ptr<Backend> backend;
    // Keyed by the handle's integer value; the map owns each Port until FT_Close succeeds or a
    // backend is installed.
    std::map<std::uintptr_t, std::unique_ptr<Port>> ports;
    // Handles are never reused, so a stale handle can never reach another port.
    std::uintptr_t nextHandle = 0x1000;
    // Cleared at the start of each FT_OpenEx and filled from the backend only when its open
    // returns an error.
    OpenFailure lastOpenFailure;

    // Callers hold the mutex; the lazy creation happens at most once per installed-backend gap.
    Backend& currentBackend()
    {
        if (!backend)
            backend = TtyBackend::FromEnvironment();
        return *backend;
    }

    // Null for a handle never issued or already closed; the caller must hold the mutex.
    Port* port(FT_HANDLE handle)
    {
        auto it = ports.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == ports.end() ? nullptr : it->second.get();
    }
};

Library& library()
{
    // A function-local static, so it is built on first use and its initialisation is thread-safe.
    static Library lib;
    return lib;
}

void copyText(const std::string& text, char* buffer)
{
    // Truncates so the terminator fits: a 70-byte serial copies 63 bytes and writes the zero at
    // buffer[63].
    std::size_t n = std::min<std::size_t>(text.size(), FT_LIST_TEXT_SIZE - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// f runs with the library mutex held, and std::mutex is not recursive, so f must not call any
// function here that locks it.
template <typename F>
FT_STATUS withPort(FT_HANDLE handle, F&& f)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Port* p = lib.port(handle);
    if (!p)
        return FT_INVALID_HANDLE;
    return f(*p);
}

} // namespace

void InstallBackend(std::shared_ptr<Backend> backend)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Close results are ignored: every old handle becomes invalid regardless, and nextHandle keeps
    // counting, so none of them will match a new port.
    for (auto& [handle, port] : lib.ports)
        port->close();
    lib.ports.clear();
    lib.backend = std::move(backend);
}

std::shared_ptr<Backend> CurrentBackend()
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Forces the lazy creation so the pointer returned is never null.
    lib.currentBackend();
    return lib.backend;
}

std::size_t OpenHandleCount()
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    return lib.ports.size();
}

OpenFailure LastOpenFailure()
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    return lib.lastOpenFailure;
}

std::string DeviceNode(FT_HANDLE handle)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    Port* p = lib.port(handle);
    return p ? p->node() : std::string();
}

} // namespace ftd2xx

using namespace ftd2xx;

FT_STATUS FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (Flags == FT_LIST_NUMBER_ONLY) {
        if (!pArg1)
            return FT_INVALID_PARAMETER;
        *static_cast<DWORD*>(pArg1) = static_cast<DWORD>(lib.currentBackend().listDevices().size());
        return FT_OK;
    }
    if ((Flags & FT_LIST_BY_INDEX) == 0)
        return FT_INVALID_ARGS;
    DWORD what = Flags & ~FT_LIST_BY_INDEX;
    if ((what != FT_OPEN_BY_SERIAL_NUMBER && what != FT_OPEN_BY_DESCRIPTION) || !pArg2)
        return FT_INVALID_PARAMETER;
    // By index, pArg1 carries the index itself, not a pointer to it.
    auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(pArg1));
    // The list is fetched again on every call, so an index from an earlier count can find a
    // changed list.
    std::vector<DeviceInfo> devices = lib.currentBackend().listDevices();
    if (index >= devices.size())
        return FT_DEVICE_NOT_FOUND;
    const DeviceInfo& d = devices[index];
    copyText(what == FT_OPEN_BY_SERIAL_NUMBER ? d.serial : d.description, static_cast<char*>(pArg2));
    return FT_OK;
}

FT_STATUS FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle)
{
    if (!pArg1 || !pHandle)
        return FT_INVALID_PARAMETER;
    if (Flags != FT_OPEN_BY_SERIAL_NUMBER)
        return FT_INVALID_ARGS;
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // A success, or the null-port path below, leaves the failure empty.
    lib.lastOpenFailure = {};
    std::unique_ptr<Port> port;
    FT_STATUS status = lib.currentBackend().open(static_cast<const char*>(pArg1), port);
    if (status != FT_OK) {
        lib.lastOpenFailure = lib.currentBackend().lastOpenFailure();
        return status;
    }
    if (!port)
        return FT_DEVICE_NOT_OPENED;
    // Handles run 0x1000, 0x1010, 0x1020, and so on.
    std::uintptr_t handle = lib.nextHandle;
    lib.nextHandle += 0x10;
    lib.ports.emplace(handle, std::move(port));
    *pHandle = reinterpret_cast<FT_HANDLE>(handle);
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    auto it = lib.ports.find(reinterpret_cast<std::uintptr_t>(ftHandle));
    if (it == lib.ports.end())
        return FT_INVALID_HANDLE;
    FT_STATUS status = it->second->close();
    // A port whose close failed is still open on the device side; keep its handle
    // so that the caller can try again.
    if (status == FT_OK)
        lib.ports.erase(it);
    return status;
}

FT_STATUS FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpBytesReturned)
{
    if (!lpBuffer || !lpBytesReturned)
        return FT_INVALID_PARAMETER;
    return withPort(ftHandle, [&](Port& p) {
        *lpBytesReturned = 0;
        return p.read(static_cast<uint8_t*>(lpBuffer), dwBytesToRead, lpBytesReturned);
    });
}

FT_STATUS FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite, LPDWORD lpBytesWritten)
{
    // A null buffer is accepted only with a count of zero.
    if ((!lpBuffer && dwBytesToWrite) || !lpBytesWritten)
        return FT_INVALID_PARAMETER;
    return withPort(ftHandle, [&](Port& p) {
        *lpBytesWritten = 0;
        return p.write(static_cast<const uint8_t*>(lpBuffer), dwBytesToWrite, lpBytesWritten);
    });
}

FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate)
{
    return withPort(ftHandle, [&](Port& p) { return p.setBaudRate(BaudRate); });
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits, UCHAR Parity)
{
    return withPort(ftHandle, [&](Port& p) { return p.setDataCharacteristics(WordLength, StopBits, Parity); });
}

FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG Mask)
{
    return withPort(ftHandle, [&](Port& p) { return p.purge(Mask); });
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes)
{
    if (!dwRxBytes)
        return FT_INVALID_PARAMETER;
    return withPort(ftHandle, [&](Port& p) { return p.queueStatus(dwRxBytes); });
}

FT_STATUS FT_SetEventCallback(FT_HANDLE ftHandle, DWORD Mask, ftd2xx::EventCallback callback)
{
    // The port's false, meaning the device cannot signal events, becomes FT_OTHER_ERROR.
    return withPort(ftHandle, [&](Port& p) { return p.setEventCallback(Mask, std::move(callback)) ? FT_OK : FT_OTHER_ERROR; });
}
