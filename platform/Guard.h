#pragma once
// Every event handler runs through the guard: an exception ends only that
// handler and its text is shown in a message box, and the program goes on.
// No exception may cross a Qt frame.
#include <QObject>
#include <functional>
#include <type_traits>
#include <utility>

namespace Guard {

// Runs fn; returns false when it ended with an exception (already shown).
bool Run(const std::function<void()>& fn);

// Calls the handler with every argument of the signal, or with none when it
// takes none. A function of its own rather than a branch inside the connected
// lambda: clang checks both branches of such a branch in a nested lambda.
template <typename Handler, typename... Args>
void Invoke(const Handler& handler, Args&&... args)
{
    if constexpr (std::is_invocable_v<const Handler&, Args...>)
        handler(std::forward<Args>(args)...);
    else
        handler();
}

// QObject::connect through the guard.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection Connect(Sender* sender, Signal signal, const QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler](auto&&... args) {
        Run([&] { Invoke(handler, std::forward<decltype(args)>(args)...); });
    });
}

} // namespace Guard
