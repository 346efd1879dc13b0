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

// The poll held off for the length of a command whose pauses let the window's
// events through: the answers the command asks for (a settings-memory dump)
// then wait in the queue until it is over, as they would behind a plain
// sleep, instead of being read piecemeal in its middle. The poll runs again
// afterwards if it ran before and the pedal is still linked: Unlink, a lost
// pedal and a close keep it stopped.
class PollHold {
public:
    explicit PollHold(PollTimer* poll);
    ~PollHold();
    PollHold(const PollHold&) = delete;
    PollHold& operator=(const PollHold&) = delete;

private:
    PollTimer* poll_;
    bool wasActive_;
};
