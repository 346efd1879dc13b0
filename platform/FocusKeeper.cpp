/*
 * Moves the keyboard focus onto the window when the focused control is disabled, and returns it
 * through an event filter once that control is enabled again. At most one control is parked at a
 * time: parking another removes the filter from the previous one.
 */
#include "platform/FocusKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

FocusKeeper::FocusKeeper(QWidget* window) : QObject(window), window_(window)
{
    // A control whose parent is disabled loses the focus without any move:
    // Qt just clears it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Only a focus cleared outright, with no new widget, counts here.
        if (old && !now && old != window_ && old->window() == window_ && !old->isEnabled()) park(old);
    });
}

bool FocusKeeper::park(QWidget* focused)
{
    // Refuses the window itself, a control still enabled, or one not shown in the window, so the
    // caller's own focus move goes ahead.
    if (!focused || focused == window_ || focused->isEnabled() || !focused->isVisibleTo(window_)) return false;
    if (parked_) parked_->removeEventFilter(this);
    parked_ = focused;
    focused->installEventFilter(this);
    window_->setFocus(Qt::OtherFocusReason);
    return true;
}

void FocusKeeper::give(QWidget* control)
{
    if (!control) return;
    if (control->isEnabled()) {
        control->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (parked_) parked_->removeEventFilter(this);
    parked_ = control;
    control->installEventFilter(this);
    window_->setFocus(Qt::OtherFocusReason);
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parked_ && event->type() == QEvent::EnabledChange && parked_->isEnabled()) {
        QWidget* control = parked_;
        control->removeEventFilter(this);
        parked_ = nullptr;
        // Back where it was, unless the user or the program put it elsewhere.
        const QWidget* now = window_->focusWidget();
        if (!now || now == window_) control->setFocus(Qt::OtherFocusReason);
    }
    // The event is never consumed, so the control still handles its own enable change.
    return QObject::eventFilter(watched, event);
}
