#include "platform/Guard.h"
#include "platform/Dialogs.h"

#include <exception>

namespace Guard {

bool Run(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        Dialogs::ShowMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        Dialogs::ShowMessage(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace Guard
