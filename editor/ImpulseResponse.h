#pragma once
// The impulse-response loader: a WAV file's first samples spliced into the
// selected impulse-response algorithm's program.
#include <QString>
#include <QWidget>

class TformImpulseResponse : public QWidget {
    Q_OBJECT
public:
    explicit TformImpulseResponse(QWidget* parent = nullptr);
};

extern TformImpulseResponse* formImpulseResponse;

namespace ImpulseResponse {
void LoadImpulseResponse();
QString SwapIREndianness(const QString& hex, int bits);
void ResetUnitState();
} // namespace ImpulseResponse
