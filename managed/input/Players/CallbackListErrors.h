#pragma once
// What the players' callback lists do with a handler that throws: the error is logged and the
// remaining handlers still run.
#include "KolviEngine/Object.h"

namespace KolviEngine::InputSystem
{
    // Called inside a catch block for the error being handled: an error line naming the error's
    // type and the list (with `context`, when given), then the error itself as an exception log.
    // Any throw that is neither a managed exception nor a std::exception goes on unwinding.
    void LogCallbackListError(const char* listName, KolviEngine::Object* context);
} // namespace KolviEngine::InputSystem
