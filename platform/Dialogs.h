#pragma once
// The one way the editor reaches modal message boxes, yes/no questions and
// file dialogs. Tests install a scripted backend that answers and records.
#include <QString>

class QWidget;

namespace Dialogs {

enum class Answer { Yes, No, Other };

class Backend {
public:
    virtual ~Backend() = default;
    virtual void showMessage(const QString& text) = 0;
    virtual Answer confirm(const QString& text, Answer defaultButton) = 0;
    virtual QString openFile(const QString& title, const QString& initialDir, const QString& filter) = 0;
    virtual QString saveFile(const QString& initialDir) = 0;
};

// Modal box with one OK button. Every box shows its text as plain text, never
// as markup or links, whatever the text holds: much of it comes from outside
// (a server's answer, a file, a device).
void ShowMessage(const QString& text);
// Yes/No question; only an explicit No cancels. `defaultButton` is the one
// that Return presses: No where Yes would destroy what the pedal holds.
Answer Confirm(const QString& text, Answer defaultButton = Answer::Yes);
// Filter in the editor's form "Description (*.ext)|*.ext"; empty when cancelled.
QString OpenFile(const QString& title, const QString& initialDir, const QString& filter);
// Save panel starting in `initialDir`, any name may be typed; empty when
// cancelled. It does not ask about replacing an existing file: the caller does.
QString SaveFile(const QString& initialDir);

// The window that every box and dialog opens over, whichever window was used
// last (the main window); until one is set, the active window.
void SetMainWindow(QWidget* window);

// nullptr puts the real Qt dialogs back.
void SetBackend(Backend* backend);
Backend* CurrentBackend();

} // namespace Dialogs
