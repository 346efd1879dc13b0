#include "maintenance/NewVersionMsg.h"

TformNewVersionMsg* formNewVersionMsg = nullptr;

TformNewVersionMsg::TformNewVersionMsg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formNewVersionMsg"));
    setWindowTitle(QStringLiteral("New Version"));
    setFixedSize(282, 151);
    move(450, 25);
}

namespace NewVersionMsg {
void ResetUnitState() {}
} // namespace NewVersionMsg
