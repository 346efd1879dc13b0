#include "platform/Guard.h"
#include "platform/Dialogs.h"
#include "platform/Rtl.h"

#include <exception>

namespace Guard {

bool Run(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const Rtl::Abort&) {
        // The user chose what happens instead; there is nothing to say.
    } catch (const std::exception& e) {
        Dialogs::ShowMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        Dialogs::ShowMessage(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace Guard
