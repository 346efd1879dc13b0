#pragma once
#include <QApplication>

// The application object; its notify() is the last net for exceptions that a
// handler let through: its text is shown and the program goes on.
class EditorApplication : public QApplication {
public:
    EditorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
