// The USB-serial bridge library: the D2XX-style calls that the editor makes,
// with their status codes, over a backend that reaches the actual device.
// Plain C++; no Qt here, so the pedal emulator can share it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef uint8_t UCHAR;
typedef DWORD* LPDWORD;
typedef void* PVOID;
typedef void* LPVOID;
typedef void* FT_HANDLE;
typedef ULONG FT_STATUS;

// Status codes (0 = success).
enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_OTHER_ERROR = 17,
};

// FT_ListDevices flags.
constexpr DWORD FT_LIST_NUMBER_ONLY = 0x80000000;
constexpr DWORD FT_LIST_BY_INDEX = 0x40000000;
// FT_OpenEx flags; combined with FT_LIST_BY_INDEX they pick what FT_ListDevices returns.
constexpr DWORD FT_OPEN_BY_SERIAL_NUMBER = 1;
constexpr DWORD FT_OPEN_BY_DESCRIPTION = 2;

// Text buffers handed to FT_ListDevices by index hold at most this many bytes,
// terminating zero included.
constexpr DWORD FT_LIST_TEXT_SIZE = 64;

// FT_SetDataCharacteristics coding.
constexpr UCHAR FT_BITS_7 = 7;
constexpr UCHAR FT_BITS_8 = 8;
constexpr UCHAR FT_STOP_BITS_1 = 0;
constexpr UCHAR FT_STOP_BITS_2 = 2;
constexpr UCHAR FT_PARITY_NONE = 0;
constexpr UCHAR FT_PARITY_ODD = 1;
constexpr UCHAR FT_PARITY_EVEN = 2;
constexpr UCHAR FT_PARITY_MARK = 3;
constexpr UCHAR FT_PARITY_SPACE = 4;

// FT_Purge masks.
constexpr ULONG FT_PURGE_RX = 1;
constexpr ULONG FT_PURGE_TX = 2;

// With FT_LIST_NUMBER_ONLY: pArg1 is a DWORD* that receives the number of bridges.
// With FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER (or _DESCRIPTION): pArg1 is the
// index itself (cast to a pointer), pArg2 a buffer of FT_LIST_TEXT_SIZE bytes.
FT_STATUS FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags);
// With FT_OPEN_BY_SERIAL_NUMBER: pArg1 is the zero-terminated serial number.
FT_STATUS FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle);
FT_STATUS FT_Close(FT_HANDLE ftHandle);
// Copies at most dwBytesToRead received bytes and never waits for more.
FT_STATUS FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpBytesReturned);
// Hands every byte to the device before it returns.
FT_STATUS FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite, LPDWORD lpBytesWritten);
FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits, UCHAR Parity);
FT_STATUS FT_Purge(FT_HANDLE ftHandle, ULONG Mask);
FT_STATUS FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes);

// What a caller can ask to be told of. The maker's library signals an event
// object; ours calls a function, on the thread that reads the device, so the
// function must return quickly and must not call back into the library.
constexpr DWORD FT_EVENT_RXCHAR = 1;           // bytes are waiting in the receive buffer
constexpr DWORD FT_EVENT_DEVICE_GONE = 0x100;  // the device went away (unplugged, hung up)
constexpr DWORD FT_EVENT_RX_OVERFLOW = 0x200;  // the receive buffer was full and bytes were lost
namespace ftd2xx {
using EventCallback = std::function<void(DWORD events)>;
}
// FT_OTHER_ERROR when the device cannot tell (the caller then has to ask).
FT_STATUS FT_SetEventCallback(FT_HANDLE ftHandle, DWORD Mask, ftd2xx::EventCallback callback);

namespace ftd2xx {
// Why the last FT_OpenEx failed, as far as the system said: the device node it
// tried and the errno of that open (0 when the failure was not the system's,
// such as a serial number that is not listed; the node is then empty too).
struct OpenFailure {
    std::string node;
    int error = 0;
};
OpenFailure LastOpenFailure();
// The device node of an open handle (empty for a handle that is not open, or
// a device without one).
std::string DeviceNode(FT_HANDLE handle);
} // namespace ftd2xx
