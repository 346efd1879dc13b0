#include "link/Communication.h"
#include "link/D2XXUnit.h"

#include "editor/main.h"
#include "link/PrintConsole.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace Communication {

QString DeviceSerialNumber;
const QString BootloaderAckText = QStringLiteral("79");
QVector<std::uint8_t> ReceivedValues;

void ResetUnitState()
{
    DeviceSerialNumber.clear();
    ReceivedValues.clear();
}

namespace {

// The description under which the pedal's bridge comes, and the name shown for it.
const QByteArray PedalBridgeDescription = QByteArrayLiteral("FT230X Basic UART");
const QString ProductName = QStringLiteral("Zelvo");

} // namespace

void ListDevicesAtStartup()
{
    D2XXUnit::GetFTDeviceCount();
    const std::uint32_t count = D2XXUnit::DeviceCount;
    for (std::uint32_t i = 0; i < count; ++i) {
        D2XXUnit::GetFTDeviceSerialNo(i);
        // Several serial numbers run together: the caption has no separator.
        formMain->menuSerialNumber->setText(formMain->menuSerialNumber->text() +
                                            QString::fromLocal8Bit(D2XXUnit::FT_Device_String));
        DeviceSerialNumber = QString::fromLocal8Bit(D2XXUnit::FT_Device_String);
        D2XXUnit::GetFTDeviceDescription(i);
        formMain->lblDeviceName->setText(D2XXUnit::FT_Device_String == PedalBridgeDescription
                                             ? ProductName
                                             : QString::fromLocal8Bit(D2XXUnit::FT_Device_String));
    }
}

void ScanDevices()
{
    formMain->lblDeviceName->setText(QStringLiteral("Device Name"));
    D2XXUnit::GetFTDeviceCount();
    const std::uint32_t count = D2XXUnit::DeviceCount;
    PrintConsole::PrintToConsole(QStringLiteral("FT device count: ") + QString::number(count));
    if (count == 0) {
        Dialogs::ShowMessage(QStringLiteral("No device found"));
        formMain->lblDeviceName->setText(QStringLiteral("No device found"));
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        D2XXUnit::GetFTDeviceSerialNo(i);
        const QString serial = QString::fromLocal8Bit(D2XXUnit::FT_Device_String);
        PrintConsole::PrintToConsole(QStringLiteral("FT_Device_String: ") + serial);
        DeviceSerialNumber = serial;
        D2XXUnit::GetFTDeviceDescription(i);
        formMain->lblDeviceName->setText(QString::fromLocal8Bit(D2XXUnit::FT_Device_String));
        formMain->Link();
    }
}

void SetSerialParams(std::int32_t mode)
{
    D2XXUnit::BaudRate = 115200;
    D2XXUnit::WordLength = 8;
    D2XXUnit::StopBits = 0;
    if (mode == BootloaderLineSettings) D2XXUnit::Parity = 2;
    if (mode == NormalLineSettings) D2XXUnit::Parity = 0;
}

bool ConnectDevice()
{
    PrintConsole::PrintToConsole(QStringLiteral("serial number: ") + DeviceSerialNumber);
    const bool opened = D2XXUnit::Open_USB_Device_By_Serial_Number(DeviceSerialNumber) == 0;
    if (opened) {
        formMain->lblDeviceName->setText(formMain->lblDeviceName->text() + QStringLiteral(" linked"));
        D2XXUnit::SetFTBaudRate();
        D2XXUnit::SetFTDataCharacteristics();
        PrintConsole::PrintToConsole(
            QStringLiteral("FT_HANDLE: 0x") +
            QStringLiteral("%1").arg(reinterpret_cast<quintptr>(D2XXUnit::FTDeviceHandle), 16, 16, QLatin1Char('0')).toUpper());
        PrintConsole::AppendDirect(QStringLiteral("baud rate = ") + QString::number(D2XXUnit::BaudRate));
        formMain->btnUpload->setEnabled(true);
        formMain->btnRequest->setEnabled(true);
        formMain->chkFirmwareUpgradeMode->setEnabled(false);
        formMain->menuScan->setEnabled(false);
        formMain->menuConnect->setEnabled(false);
        formMain->menuDisconnect->setEnabled(true);
    }
    if (MainUnit::FirmwareUpgradeMode) {
        SetSerialParams(BootloaderLineSettings);
        D2XXUnit::SetFTDataCharacteristics();
        D2XXUnit::OutputBuffer[0] = 0x7F;
        D2XXUnit::WriteFTDevice(1);
        const QByteArray answer = ReceiveText();
        PrintConsole::AppendDirect(QStringLiteral("received Byte: ") + QString::fromLatin1(answer));
        if (QString::fromLatin1(answer) == BootloaderAckText) {
            Dialogs::ShowMessage(QStringLiteral("Connection to bootloader succeeded, ready for firmware upgrade"));
            formMain->menuStartFirmwareUpgrade->setVisible(true);
            formMain->menuStartFirmwareUpgrade->setEnabled(true);
            formMain->btnRequest->setEnabled(false);
            formMain->btnUpload->setEnabled(false);
            formMain->StartFirmwareUpgrade();
        } else {
            Dialogs::ShowMessage(QStringLiteral("Connection to bootloader failed"));
        }
    }
    return opened;
}
void ReceiveStateValues() {}
void ParseStateValues(const QByteArray&) {}
QByteArray ReceiveText() { return {}; }
void RequestPedalState() {}
void ShowMIDIChannel() {}

} // namespace Communication
