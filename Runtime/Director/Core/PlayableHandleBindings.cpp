/*
 * Serves two queries of the managed playable handle. The validity query only tests and never
 * raises; the type query first passes through a check that turns a null or stale handle into a
 * managed exception, so the playable is read only after it resolved. The registration at the end
 * binds both functions to their managed names.
 */
#include "Runtime/Director/Core/PlayableHandleBindings.h"

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <cstdarg>

namespace
{
    // Packs its arguments into the va_list the raise takes; noreturn tells the compiler that code
    // after a call runs only for a handle that passed.
    [[noreturn]] void RaisePlayableArgumentNull(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        Scripting::RaiseSystemException("ArgumentNullException", format, args);
    }

    // The playable of a handle passed from managed code, or the managed exception.
    Playable& ValidateManagedPlayable(const HPlayable* handle)
    {
        // Tested before Resolve, which answers null for both kinds of bad handle and could not
        // tell the two exceptions apart.
        if (handle == nullptr || handle->IsNull())
            RaisePlayableArgumentNull("The Playable is null.");
        // A handle {node, 4} whose node has moved on to version 6 is not null, yet resolves to
        // null and raises the second exception.
        Playable* playable = handle->Resolve();
        if (playable == nullptr)
            Scripting::RaiseArgumentException("The Playable is invalid. It has either been Disposed or was never "
                                              "created.");
        return *playable;
    }

    int32_t PlayableHandle_IsValid_Injected(const HPlayable* handle)
    {
        // A missing pointer counts as invalid here, where the type query raises for it.
        return handle != nullptr && handle->IsValid() ? 1 : 0;
    }

    ScriptingObjectPtr PlayableHandle_GetPlayableType_Injected(const HPlayable* handle)
    {
        return ScriptingClassGetTypeObject(ValidateManagedPlayable(handle).GetPlayableType());
    }
} // namespace

void RegisterPlayableHandleInternalCalls()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Playables.PlayableHandle::IsValid_Injected", &PlayableHandle_IsValid_Injected);
    RegisterInternalCall("KolviEngine.Playables.PlayableHandle::GetPlayableType_Injected",
                         &PlayableHandle_GetPlayableType_Injected);
}
