#pragma once
// The impulse-response loader: a WAV file's first samples spliced into the
// selected impulse-response algorithm's program.
#include <QString>
#include <QWidget>

class TformImpulseResponse : public QWidget {
    Q_OBJECT
public:
    explicit TformImpulseResponse(QWidget* parent = nullptr);

    // The window is never shown; it only holds the open dialog.
    struct OpenDialog {
        QString Filter;      // "Description (*.ext)|*.ext"
        int FilterIndex = 1; // 1-based, as the dialog counts its filters
        QString FileName;    // the path chosen by the last Execute
        // Runs the dialog; false (and FileName empty) when cancelled.
        bool Execute();
    } OpenDialog1;
};

extern TformImpulseResponse* formImpulseResponse;

namespace ImpulseResponse {

// Display name of the algorithm that MainUnit::IRAlgorithmHex was prepared
// for; set together with it, empty until the first complete load.
extern QString PreparedForEffect;

// True for the four algorithms whose program carries an impulse response.
// "Load IR" makes sense only while one of them is selected.
bool IsIRAlgorithm(const QString& name);
// The message shown when "Load IR" is asked for with another selection.
QString NotAnIRAlgorithmMessage();

void LoadImpulseResponse();
QString SwapIREndianness(const QString& hex, int bits);
void ResetUnitState();

} // namespace ImpulseResponse
