#pragma once
// The firmware upgrade window and its conversation with the pedal's
// bootloader.
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

class QCloseEvent;
class QComboBox;
class QProgressBar;
class QPushButton;
class QShowEvent;

class TformFirmwareUpgrade : public QWidget {
    Q_OBJECT
public:
    explicit TformFirmwareUpgrade(QWidget* parent = nullptr);

    // Items itmFirmware1 .. itmFirmware5; the first three stay hidden.
    QComboBox* cmbFirmwareChoose;
    QPushButton* btnUpgradeFirmware;
    QProgressBar* ProgressBar1;

    void FirmwareSelect();
    void btnUpgradeFirmwareClick();
    void FormShow();
    void FormClose();
    // An upgrade runs: from "Upgrade Firmware" to its end.
    bool Flashing() const { return flashing_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool flashing_ = false;
};

extern TformFirmwareUpgrade* formFirmwareUpgrade;

namespace FirmwareUpgrade {

// Firmware numbers of the five images the editor carries; the last is the
// one the editor requires of the pedal.
constexpr std::array<std::int32_t, 5> FirmwareVersions = {1, 2, 3, 4, 5};

constexpr int MaxChunks = 512;
constexpr int ChunkSize = 256;
constexpr std::int32_t MaxFirmwareSize = MaxChunks * ChunkSize;

constexpr std::array<std::uint8_t, 2> WriteMemoryCommand = {0x31, 0xCE};
constexpr std::array<std::uint8_t, 2> EraseCommand = {0x43, 0xBC};
constexpr std::array<std::uint8_t, 2> GlobalEraseCode = {0xFF, 0x00};
constexpr std::array<std::uint8_t, 2> GoCommand = {0x21, 0xDE};
constexpr std::uint32_t VersionRecordAddress = 0x0801FC00;
constexpr std::uint32_t FlashStartAddress = 0x08000000;

extern QString FirmwareResourceName;
extern std::int32_t SelectedFirmwareNumber;
extern std::int32_t FirmwareSize;
extern QString FirmwareHex;
extern std::int32_t ChunkCount;
extern std::int32_t LastChunkSize;
extern std::array<QString, MaxChunks> ChunkTexts;
extern std::uint8_t ChunkBytes[MaxChunks][ChunkSize];
extern std::uint32_t FlashAddress;

// How long each bootloader answer may take. A mass erase of the whole flash
// takes tens of seconds; every other step answers within milliseconds.
extern int EraseAckTimeoutMs;
extern int AckTimeoutMs;
// Set from the erase command on and until a whole image and its version
// record are written: the pedal then has no firmware it can run.
extern bool FlashIncomplete;
QString IncompleteFirmwareCloseQuestion();
// What the user reads when the editor closes over an incomplete firmware:
// where the pedal is left, and the way to a working pedal again.
QString LeftInBootloaderMessage();
// How long after the synchronisation byte a close still looks for the
// bootloader's answer to it (Upgrade Mode's entry): a bootloader answers
// within milliseconds, a pedal that did not enter its bootloader never.
extern int SyncAnswerOnCloseMs;

void LoadFirmwareImage();
void SplitFirmwareIntoChunks();
void EraseFlash();
void WriteFirmwareChunks();
void WriteVersionRecord(std::int32_t number);
void SendGoCommand();
void SendWriteCommandAndAddress();
// The waiting read for one bootloader answer, bounded by the step's time-out:
// the first byte as two hex digits, empty when none came in time.
QByteArray ReceiveBootloaderAnswer(int timeoutMs);
// The same, logged.
QByteArray WaitBootloaderAck(int timeoutMs = AckTimeoutMs);
std::uint8_t CalcAddressChecksum(std::uint32_t address);
std::uint8_t CalcChunkChecksum(std::int32_t chunk, std::uint8_t countByte);
// Go to the start of flash: empty when the bootloader acknowledged it,
// otherwise what failed (logged).
QString StartFirmware();
void LeaveBootloaderMode(TformFirmwareUpgrade* window);
// The pedal went away while its bootloader was linked: the window closes and
// the editor leaves firmware upgrade mode, with nothing sent.
void AbandonBootloaderMode(TformFirmwareUpgrade* window);

void ResetUnitState();

} // namespace FirmwareUpgrade
