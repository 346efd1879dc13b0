#include "editor/ImpulseResponse.h"

TformImpulseResponse* formImpulseResponse = nullptr;

TformImpulseResponse::TformImpulseResponse(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formImpulseResponse"));
    setWindowTitle(QStringLiteral("IR"));
    setFixedSize(197, 129);
}

namespace ImpulseResponse {
void LoadImpulseResponse() {}
QString SwapIREndianness(const QString&, int) { return {}; }
void ResetUnitState() {}
} // namespace ImpulseResponse
