#include "maintenance/FirmwareUpgrade.h"

TformFirmwareUpgrade* formFirmwareUpgrade = nullptr;

TformFirmwareUpgrade::TformFirmwareUpgrade(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formFirmwareUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    setFixedSize(160, 144);
    move(31, 487);
}

namespace FirmwareUpgrade {
void ResetUnitState() {}
} // namespace FirmwareUpgrade
