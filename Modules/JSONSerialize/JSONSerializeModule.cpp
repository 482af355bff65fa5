#include "Modules/JSONSerialize/JSONSerializeModule.h"

#include "Modules/JSONSerialize/ManagedJSONTransfer.h"
#include "Modules/JSONSerialize/Public/JSONUtility.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    bool g_JSONModuleRegistered = false;
    bool g_JSONModuleInitialized = false;

    void EmitJSONCommandsForClass(ScriptingClassPtr klass, SerializationCache::CacheEntry& entry, bool* depthReported)
    {
        ManagedSerialization::ExecuteTransferCommands({kTransferBackendJSONRead, kTransferAllFields}, klass, entry,
                                                      depthReported);
        ManagedSerialization::ExecuteTransferCommands({kTransferBackendJSONWrite, kTransferAllFields}, klass, entry,
                                                      depthReported);
    }

    ScriptingStringPtr JsonUtility_ToJsonInternal(ScriptingObjectPtr object, int32_t prettyPrint)
    {
        if (object == nullptr)
            Scripting::RaiseArgumentNullException("obj");
        const core::string text = JSONUtility::ToJson(object, prettyPrint != 0);
        return ScriptingStringNewLength(text.c_str(), text.size());
    }

    ScriptingObjectPtr JsonUtility_FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite,
                                                    ScriptingObjectPtr type)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = nullptr;
        {
            const core::string text = ScriptingStringToCoreString(json);
            result = JSONUtility::FromJson(text, objectToOverwrite, ScriptingClassFromSystemType(type), &exception);
        }
        // The text copy is gone before the exception unwinds into the managed caller.
        if (exception != nullptr)
            Scripting::RaiseManagedException(exception);
        return result;
    }

    void RegisterJSONSerializeBindings()
    {
        Scripting::RegisterInternalCall("KolviEngine.JsonUtility::ToJsonInternal", &JsonUtility_ToJsonInternal);
        Scripting::RegisterInternalCall("KolviEngine.JsonUtility::FromJsonInternal", &JsonUtility_FromJsonInternal);
    }
} // namespace

void BuildJSONTraitsCaches()
{
    TransferFunctionScriptingTraitsCache::Set({kTransferBackendJSONRead, kTransferAllFields}, BuildJSONReadTraits());
    TransferFunctionScriptingTraitsCache::Set({kTransferBackendJSONWrite, kTransferAllFields}, BuildJSONWriteTraits());
}

namespace JSONSerializeModule
{
    void Register()
    {
        if (g_JSONModuleRegistered)
            return;
        g_JSONModuleRegistered = true;
        AddInternalCallRegistrar(&RegisterJSONSerializeBindings);
    }

    void Initialize()
    {
        if (g_JSONModuleInitialized)
            return;
        g_JSONModuleInitialized = true;
        GetModuleTransferTraitsBuilders().Register(&BuildJSONTraitsCaches);
        ManagedSerialization::RegisterTransferCallback(&EmitJSONCommandsForClass);
    }

    void Cleanup()
    {
        if (!g_JSONModuleInitialized)
            return;
        g_JSONModuleInitialized = false;
        GetModuleTransferTraitsBuilders().Unregister(&BuildJSONTraitsCaches);
        ManagedSerialization::UnregisterTransferCallback(&EmitJSONCommandsForClass);
    }
} // namespace JSONSerializeModule
