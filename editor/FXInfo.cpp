#include "editor/FXInfo.h"

tformFXInfo* formFXInfo = nullptr;

tformFXInfo::tformFXInfo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formFXInfo"));
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(612, 640);
}

void tformFXInfo::showDescription() {}
