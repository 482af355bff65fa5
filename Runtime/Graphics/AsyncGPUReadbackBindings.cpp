/*
 * Connects managed read-back requests to AsyncGPUReadbackManager: each thin function unpacks what
 * managed code passes, makes one call on the manager or on the request value, and hands the result
 * back in a plain type. Request values cross by pointer and hold just a node and a version, so
 * nothing is stored here for them. RegisterAsyncGPUReadbackBindings has to run first, as it adds
 * the registrar that ties each function to its managed name.
 */
#include "Runtime/Graphics/AsyncGPUReadbackBindings.h"

#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    using ReadbackRequestValue = AsyncGPUReadbackManager::Request;

    // The bool widens to a 32-bit 0 or 1, which fixes the width of the value that managed code
    // reads.
    int32_t Request_IsDone_Injected(const ReadbackRequestValue* request)
    {
        return request->IsDone();
    }

    int32_t Request_HasError_Injected(const ReadbackRequestValue* request)
    {
        return request->HasError();
    }

    int32_t Request_GetLayerCount_Injected(const ReadbackRequestValue* request)
    {
        return request->GetLayerCount();
    }

    int32_t Request_GetLayerDataSize_Injected(const ReadbackRequestValue* request)
    {
        return int32_t(request->GetLayerDataSize());
    }

    void Request_WaitForCompletion_Injected(const ReadbackRequestValue* request)
    {
        request->WaitForCompletion();
    }

    // The layer is not range-checked here: the managed caller does that.
    const void* Request_GetDataRaw_Injected(const ReadbackRequestValue* request, int32_t layer)
    {
        // The pointer leads into the node's own storage, so it must not be used after the manager
        // has recycled that node.
        return request->GetDataRaw(layer);
    }

    // For a request that is already done or stale, the callback runs inside this call, before it
    // returns to managed code.
    void Request_SetScriptingCallback_Injected(const ReadbackRequestValue* request, ScriptingObjectPtr callback)
    {
        AsyncGPUReadbackManager::GetInstance().SetScriptingCallback(*request, callback);
    }

    void AsyncGPUReadback_Request_Internal_Texture_1_Injected(ScriptingObjectPtr source, int32_t mipIndex,
                                                              ReadbackRequestValue* out)
    {
        Texture* texture = dynamic_kolvi_object_cast<Texture>(Scripting::GetEngineObjectFromWrapper(source));
        // An object that is not a Texture leaves the cast null as well, so it is reported as a
        // missing "src" too.
        if (texture == nullptr)
            Scripting::RaiseArgumentNullException("src");
        *out = AsyncGPUReadbackManager::GetInstance().RequestTexture(texture, mipIndex);
    }

    void RegisterReadbackCalls()
    {
        using Scripting::RegisterInternalCall;
        // These strings are the lookup keys, so renaming a managed type or method means changing
        // them too.
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadbackRequest::IsDone_Injected",
                             &Request_IsDone_Injected);
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadbackRequest::HasError_Injected",
                             &Request_HasError_Injected);
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadbackRequest::GetLayerCount_Injected",
                             &Request_GetLayerCount_Injected);
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadbackRequest::GetLayerDataSize_Injected",
                             &Request_GetLayerDataSize_Injected);
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadbackRequest::WaitForCompletion_Injected",
                             &Request_WaitForCompletion_Injected);
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadbackRequest::GetDataRaw_Injected",
                             &Request_GetDataRaw_Injected);
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadbackRequest::SetScriptingCallback_Injected",
                             &Request_SetScriptingCallback_Injected);
        RegisterInternalCall("KolviEngine.Rendering.AsyncGPUReadback::Request_Internal_Texture_1_Injected",
                             &AsyncGPUReadback_Request_Internal_Texture_1_Injected);
    }
} // namespace

void RegisterAsyncGPUReadbackBindings()
{
    // Makes repeated calls harmless: without the flag the registrar would be added again each
    // time.
    static bool s_Added = false;
    if (s_Added)
        return;
    s_Added = true;
    AddInternalCallRegistrar(&RegisterReadbackCalls);
}
