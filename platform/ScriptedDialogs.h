#pragma once
// Test stand-in for the dialogs: answers questions and file dialogs in the
// order queued and records every text it was shown or asked.
#include "platform/Dialogs.h"

#include <QStringList>
#include <QList>
#include <functional>

class ScriptedDialogs : public Dialogs::Backend {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    struct Entry {
        enum Kind { Message, Question, Open, Save } kind;
        QString text; // message or question; for Open the title; for Save the initial folder
        QString extra; // Open: "initialDir|filter"
        Dialogs::Answer defaultButton = Dialogs::Answer::Yes; // Question: the one Return would press
    };

    // Answers used in order; when none is queued, questions answer `defaultAnswer`
    // and file dialogs are cancelled.
    void queueAnswer(Dialogs::Answer a) { m_answers << a; }
    void queuePath(const QString& path) { m_paths << path; }
    Dialogs::Answer defaultAnswer = Dialogs::Answer::Yes;
    // Called after a message or a question is recorded (lets a test act
    // while the "box" is open).
    std::function<void(const QString&)> onMessage;
    std::function<void(const QString&)> onQuestion;

    QList<Entry> entries;
    QStringList messages() const;  // texts of the message boxes, in order
    QStringList questions() const; // texts of the yes/no questions, in order
    void clear() { entries.clear(); m_answers.clear(); m_paths.clear(); }

    void showMessage(const QString& text) override;
    Dialogs::Answer confirm(const QString& text, Dialogs::Answer defaultButton) override;
    QString openFile(const QString& title, const QString& initialDir, const QString& filter) override;
    QString saveFile(const QString& initialDir) override;

private:
    QList<Dialogs::Answer> m_answers;
    QStringList m_paths;
};
