#pragma once
// One conversation with the pedal at a time.
//
// A conversation is what one command says to the pedal and waits for: a
// question whose Yes sends, the messages, the pauses and the waits for the
// answers. Its waits and questions let the window handle clicks, keys, menus
// and timers; a second command started from one of them would put its
// messages between the first one's and take the first one's answers for its
// own. So every command that talks to the pedal and waits takes a Turn, and
// a command that finds a conversation running is dropped. This is the one
// place that knows whether a conversation runs.
//
// Unlink, a pedal that goes away and closing the main window are no
// conversations: they end the one that runs (see Communication::LinkEnded).
#include <QObject>
#include <QString>

namespace Conversation {

enum class Party {
    Application,
    // The pedal's bootloader: the conversation tells of a lost pedal in its
    // own terms, or hands the loss on when it ends.
    Bootloader,
};

bool Running();
bool WithBootloader();

// An upload was written and the pedal's answer, which the poll reads, has
// not come: no command may start meanwhile, or its writes would reach the
// pedal while it takes the program and its waits would take the answer.
void SetUploadAnswerPending(bool pending);
// A conversation runs or an upload waits for its answer.
bool Busy();

// The main window is closing: the running conversation ends at its next
// wait, as if the link had ended there. Cleared once it has ended.
void RequestEnd();
bool EndRequested();

// A message the pedal must hear whole, with the answer it draws: a bootloader
// command with its address and data. An end requested meanwhile is not seen
// until the step is over, so the pedal is left between commands, where it
// takes the next one (a link that ended still ends the step at once).
class WholeStep {
public:
    WholeStep();
    ~WholeStep();
    WholeStep(const WholeStep&) = delete;
    WholeStep& operator=(const WholeStep&) = delete;
};

// Holds the conversation from its construction to its end. A turn that found
// another conversation running holds nothing and is false: the command must
// then do nothing. A refused turn is logged under `command`; an unnamed one
// (a timer's) is not.
class Turn {
public:
    explicit Turn(const QString& command = QString(), Party party = Party::Application);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    explicit operator bool() const { return held_; }
    // Ends the conversation before the command has returned.
    void end();

private:
    bool held_ = false;
};

// Emits changed() when a conversation starts or ends and when an upload
// starts or stops waiting for its answer, so that what the user may do
// follows at once; and ended() when a conversation has ended, so that what
// came during it and could not be acted on then (a lost bootloader, a close)
// is acted on.
class Notices : public QObject {
    Q_OBJECT
signals:
    void changed();
    void ended();
};
Notices* Events();

void ResetUnitState();

} // namespace Conversation
