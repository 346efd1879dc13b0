#pragma once
// Every event handler runs through the guard: an exception ends only that
// handler and its text is shown in a message box, as the original GUI's
// default handler did. No exception may cross a Qt frame.
#include <QObject>
#include <functional>
#include <type_traits>
#include <utility>

namespace Guard {

// Runs fn; returns false when it ended with an exception (already shown).
bool Run(const std::function<void()>& fn);

// QObject::connect through the guard.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, const QObject* context, Handler handler)
{
    // The handler takes either every argument of the signal or none.
    return QObject::connect(sender, signal, context, [handler](auto&&... args) {
        Run([&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    });
}

} // namespace Guard
