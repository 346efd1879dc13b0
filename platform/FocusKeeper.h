#pragma once
// Keeps the keyboard focus of a window from walking onto another control when
// the focused one is disabled by code. Qt hands such a focus to the next
// control in the chain; when a command disables its own button while it runs,
// that next button may be one that writes to the pedal, and one more Space
// would press it. Here the focus goes to the window itself instead, where keys
// do nothing, and back to the control when it is enabled again, unless the
// user has moved it meanwhile.
#include <QObject>
#include <QPointer>

class QWidget;

class FocusKeeper : public QObject {
    Q_OBJECT
public:
    explicit FocusKeeper(QWidget* window);

    // For the window's focusNextPrevChild: true when the move was one away
    // from a disabled control, which this keeper has taken over.
    bool park(QWidget* focused);
    // Gives the focus to a control of the window; while it is disabled (a
    // command runs), it takes the focus once it is enabled again.
    void give(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QPointer<QWidget> parked_;
};
