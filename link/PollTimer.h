#pragma once
// The timer of the pedal message poll. It keeps a timer's meaning for the
// routines that start and stop it (no tick while stopped; a tick at once when
// started with bytes waiting), but ticks only when the bridge has bytes for it,
// a millisecond after they arrive, instead of waking the processor a thousand
// times a second to find nothing. A bridge that cannot tell when bytes arrive
// gets the free-running millisecond tick.
#include <QObject>
#include <QTimer>

class PollTimer : public QObject {
    Q_OBJECT
public:
    explicit PollTimer(QObject* parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return active_; }
    int interval() const { return TickDelayMs; }

signals:
    void timeout();

private:
    static constexpr int TickDelayMs = 1;
    void choosePace();
    void arrived();
    void tick();

    bool active_ = false;
    // The one tick that follows an arrival.
    QTimer next_;
    // The tick of a bridge without arrival notices.
    QTimer free_;
};
