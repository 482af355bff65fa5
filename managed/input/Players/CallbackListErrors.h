#pragma once
// What the players' callback lists do with a handler that throws: the error is logged and the
// remaining handlers still run.
#include "KolviEngine/Object.h"

#include <algorithm>
#include <cstdint>

namespace KolviEngine::InputSystem
{
    // Called inside a catch block for the error being handled: an error line naming the error's
    // type and the list (and `context`, when given), then the error itself as an exception log.
    // Any throw that is neither a managed exception nor a std::exception goes on unwinding.
    void LogCallbackListError(const char* listName, KolviEngine::Object* context);

    // Calls each handler of `list` (pairs of an id and a function, ids rising in list order)
    // once with `args`; one that throws is logged under `listName` and the rest still run. A
    // handler may add handlers (they are called in this walk too) or remove any, itself
    // included: one removed before its turn is not called, and the others keep their turns.
    // Each runs from a copy of its function, which its own removal cannot destroy.
    template <class List, class... Args>
    void InvokeCallbacksSafe(List& list, const char* listName, KolviEngine::Object* context, Args&... args)
    {
        int32_t last = 0;
        for (;;)
        {
            const auto next =
                std::find_if(list.begin(), list.end(), [last](const auto& entry) { return entry.first > last; });
            if (next == list.end())
                return;
            last = next->first;
            const auto callback = next->second;
            try
            {
                callback(args...);
            }
            catch (...)
            {
                LogCallbackListError(listName, context);
            }
        }
    }
} // namespace KolviEngine::InputSystem
