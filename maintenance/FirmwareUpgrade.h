#pragma once
// The firmware upgrade window and its conversation with the pedal's
// bootloader.
#include <QWidget>
#include <array>
#include <cstdint>

class TformFirmwareUpgrade : public QWidget {
    Q_OBJECT
public:
    explicit TformFirmwareUpgrade(QWidget* parent = nullptr);
};

extern TformFirmwareUpgrade* formFirmwareUpgrade;

namespace FirmwareUpgrade {
// Firmware numbers of the five images the editor carries; the last is the
// one the editor requires of the pedal.
constexpr std::array<std::int32_t, 5> FirmwareVersions = {1, 2, 3, 4, 5};
void ResetUnitState();
} // namespace FirmwareUpgrade
