/*
 * Lets scripts read and switch the realtime GI manager's synchronous mode and ask whether it has
 * converged; each call fetches the manager anew, so it may be absent at any time.
 */
#include "Runtime/GI/DynamicGIBindings.h"

#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

#include <cstdint>

namespace
{
    int32_t DynamicGI_get_synchronousMode()
    {
        EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
        // Without a manager the answer is 0, the same as for a manager that updates
        // asynchronously.
        return manager != nullptr && manager->GetSynchronousUpdate() ? 1 : 0;
    }

    void DynamicGI_set_synchronousMode(int32_t value)
    {
        // Without a manager the value is dropped, not kept for one made later.
        if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
            manager->SetSynchronousUpdate(value != 0);
    }

    int32_t DynamicGI_get_isConverged()
    {
        EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
        return manager != nullptr && manager->IsConverged() ? 1 : 0;
    }
} // namespace

void RegisterDynamicGIBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.DynamicGI::get_synchronousMode", &DynamicGI_get_synchronousMode);
    Scripting::RegisterInternalCall("KolviEngine.DynamicGI::set_synchronousMode", &DynamicGI_set_synchronousMode);
    Scripting::RegisterInternalCall("KolviEngine.DynamicGI::get_isConverged", &DynamicGI_get_isConverged);
}
