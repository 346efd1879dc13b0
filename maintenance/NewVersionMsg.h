#pragma once
// The window that announces a newer editor and starts the updater.
#include <QWidget>

class TformNewVersionMsg : public QWidget {
    Q_OBJECT
public:
    explicit TformNewVersionMsg(QWidget* parent = nullptr);
};

extern TformNewVersionMsg* formNewVersionMsg;

namespace NewVersionMsg {
void ResetUnitState();
} // namespace NewVersionMsg
