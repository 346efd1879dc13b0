/*
 * Keeps the state of the single conversation in file-local flags: whether one runs and with which
 * party, a pending end request, an upload awaiting its answer, and the count of open whole steps.
 * Turn sets and clears them, and Notices announces a turn's start and end and each real change of
 * the upload flag.
 */
#include "link/Conversation.h"

#include "link/PrintConsole.h"

namespace Conversation {
namespace {

bool g_running = false;
Party g_party = Party::Application;
bool g_endRequested = false;
bool g_uploadAnswerPending = false;
int g_wholeSteps = 0;

} // namespace

bool Running() { return g_running; }
bool WithBootloader() { return g_running && g_party == Party::Bootloader; }

void SetUploadAnswerPending(bool pending)
{
    if (g_uploadAnswerPending == pending) return;
    g_uploadAnswerPending = pending;
    emit Events()->changed();
}
bool Busy() { return g_running || g_uploadAnswerPending; }

void RequestEnd()
{
    // If the flag were set with nothing running, it would survive into the next conversation,
    // which would then end at its first wait.
    if (g_running) g_endRequested = true;
}

// The request is held back while any WholeStep lives: with two nested steps, both must end before
// it shows.
bool EndRequested() { return g_endRequested && g_wholeSteps == 0; }

WholeStep::WholeStep() { ++g_wholeSteps; }
WholeStep::~WholeStep() { --g_wholeSteps; }

Turn::Turn(const QString& command, Party party)
{
    if (Busy()) {
        if (!command.isEmpty())
            PrintConsole::PrintToConsole((g_running ? QStringLiteral("Not started while another command talks to the pedal: ")
                                                    : QStringLiteral("Not started while the pedal takes an upload: ")) +
                                         command);
        return;
    }
    g_running = true;
    g_party = party;
    held_ = true;
    emit Events()->changed();
}

Turn::~Turn() { end(); }

void Turn::end()
{
    // A refused turn, or one already ended, leaves the state alone, so it never clears another
    // conversation's flags.
    if (!held_) return;
    held_ = false;
    g_running = false;
    g_party = Party::Application;
    g_endRequested = false;
    emit Events()->changed();
    emit Events()->ended();
}

Notices* Events()
{
    // Lives as long as the program, like the windows that listen to it.
    static Notices* notices = new Notices;
    return notices;
}

void ResetUnitState()
{
    g_uploadAnswerPending = false;
    g_running = false;
    g_party = Party::Application;
    g_endRequested = false;
    g_wholeSteps = 0;
}

} // namespace Conversation
