#include "link/PollTimer.h"

#include "link/Communication.h"
#include "link/D2XXUnit.h"
#include "link/ftd2xx/ftd2xx.h"
#include "platform/Platform.h"

PollTimer::PollTimer(QObject* parent) : QObject(parent)
{
    next_.setSingleShot(true);
    next_.setInterval(TickDelayMs);
    next_.setTimerType(Qt::PreciseTimer);
    free_.setInterval(TickDelayMs);
    free_.setTimerType(Qt::PreciseTimer);
    connect(&next_, &QTimer::timeout, this, &PollTimer::tick);
    connect(&free_, &QTimer::timeout, this, &PollTimer::tick);
    D2XXUnit::BridgeEvents* events = D2XXUnit::Events();
    connect(events, &D2XXUnit::BridgeEvents::received, this, &PollTimer::arrived);
    // A bridge that vanished is noticed by the poll's own failing query.
    connect(events, &D2XXUnit::BridgeEvents::gone, this, &PollTimer::arrived);
    connect(events, &D2XXUnit::BridgeEvents::openChanged, this, [this] {
        if (active_) choosePace();
    });
}

void PollTimer::start()
{
    active_ = true;
    choosePace();
}

void PollTimer::stop()
{
    active_ = false;
    next_.stop();
    free_.stop();
}

void PollTimer::choosePace()
{
    if (D2XXUnit::Events()->notifying()) {
        free_.stop();
        // Bytes that came while the poll was stopped are read at once.
        if (!next_.isActive()) next_.start();
    } else if (!free_.isActive()) {
        next_.stop();
        free_.start();
    }
}

void PollTimer::arrived()
{
    if (active_ && !free_.isActive() && !next_.isActive()) next_.start();
}

void PollTimer::tick()
{
    if (!active_) return;
    emit timeout();
    // A read takes at most a buffer's worth; what it left, or what came while
    // the tick ran, gets the next tick without waiting for another arrival.
    if (!active_ || free_.isActive() || next_.isActive() || !D2XXUnit::DeviceOpen) return;
    DWORD queued = 0;
    if (FT_GetQueueStatus(static_cast<FT_HANDLE>(D2XXUnit::FTDeviceHandle), &queued) == FT_OK && queued > 0)
        next_.start();
}

PollHold::PollHold(PollTimer* poll) : poll_(poll), wasActive_(poll->isActive())
{
    poll_->stop();
}

PollHold::~PollHold()
{
    if (wasActive_ && !Communication::LinkEnded() && !Platform::Closing()) poll_->start();
}
