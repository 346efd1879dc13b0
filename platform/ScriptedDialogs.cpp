/*
 * Stands in for the dialog backend in tests: it records each message, question and file dialog in
 * entries and answers from queues. The constructor installs it as the Dialogs backend and the
 * destructor clears the backend, so a later instance replaces an earlier one.
 */
#include "platform/ScriptedDialogs.h"

ScriptedDialogs::ScriptedDialogs()
{
    Dialogs::SetBackend(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    Dialogs::SetBackend(nullptr);
}

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Entry& e : entries)
        if (e.kind == Entry::Message) out << e.text;
    return out;
}

QStringList ScriptedDialogs::questions() const
{
    QStringList out;
    for (const Entry& e : entries)
        if (e.kind == Entry::Question) out << e.text;
    return out;
}

void ScriptedDialogs::showMessage(const QString& text)
{
    entries.append({Entry::Message, text, {}});
    if (onMessage) onMessage(text);
}

Dialogs::Answer ScriptedDialogs::confirm(const QString& text, Dialogs::Answer defaultButton)
{
    entries.append({Entry::Question, text, {}, defaultButton});
    if (onQuestion) onQuestion(text);
    // Queued answers are used first, and defaultAnswer applies only once the queue is empty. The
    // caller's defaultButton is recorded but never picks the answer.
    return m_answers.isEmpty() ? defaultAnswer : m_answers.takeFirst();
}

QString ScriptedDialogs::openFile(const QString& title, const QString& initialDir, const QString& filter)
{
    entries.append({Entry::Open, title, initialDir + QLatin1Char('|') + filter});
    // Open and save dialogs take from the same path queue in call order; an empty queue means
    // cancelled.
    return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
}

QString ScriptedDialogs::saveFile(const QString& initialDir)
{
    entries.append({Entry::Save, initialDir, {}});
    return m_paths.isEmpty() ? QString() : m_paths.takeFirst();
}
