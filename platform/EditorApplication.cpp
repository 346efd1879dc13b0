/*
 * Delivers every event through Guard::Run, so a handler's exception is shown and notify() returns
 * false.
 */
#include "platform/EditorApplication.h"
#include "platform/Guard.h"

EditorApplication::EditorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool EditorApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    Guard::Run([&] { result = QApplication::notify(receiver, event); });
    return result;
}
