#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializableManagedRef.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TypeTreeCache.h"

namespace
{
    template <class TransferFunction>
    void TransferScriptFields(TransferFunction& transfer, ScriptingObjectPtr instance, MonoScriptCache& record)
    {
        ScriptingClassPtr klass = instance ? ScriptingObjectGetClass(instance) : record.GetClass();
        TransferManagedFields(transfer, instance, klass, &record);
    }

    // The traits tables are built when the script manager has loaded its assemblies; the
    // modules' tables follow. Command lists of the previous domain go first.
    void CreateTransferCaches()
    {
        SerializationCache::Clear();
        TransferFunctionScriptingTraitsCache::BuildAll();
        GetModuleTransferTraitsBuilders().Invoke();
    }

    // Without a script class only the native fields are stored, which the tree describes.
    // With one, only an instance can describe its fields; and trees of classes holding
    // managed references depend on the instance, so they are not shared.
    bool ScriptCanProvideLayout(Object& object)
    {
        MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(&object);
        ScriptingClassPtr klass = behaviour ? behaviour->GetScriptClass() : nullptr;
        if (klass == nullptr)
            return true;
        if (behaviour->GetInstance() == nullptr)
            return false;
        const SerializationCommandList* list = SerializationCache::Find(
            SerializationCache::GetOrCreate(klass), {kTransferBackendTypeTreeBuilder, kTransferAllFields});
        if (list != nullptr)
            for (const SerializationCommand& command : list->commands)
                if (command.field.isManagedReference)
                    return false;
        return true;
    }
} // namespace

void InstallManagedFieldTransfer()
{
    ManagedFieldTransferHooks hooks;
    hooks.binaryWrite = &TransferScriptFields<BinaryStreamWrite>;
    hooks.binaryRead = &TransferScriptFields<BinaryStreamRead>;
    hooks.remapPPtr = &TransferScriptFields<RemapPPtrTransfer>;
    hooks.typeTree = &TransferScriptFields<TypeTreeBuilder>;
    hooks.safeRead = &TransferScriptFields<SafeBinaryRead>;
    hooks.createCaches = &CreateTransferCaches;
    SetManagedFieldTransferHooks(hooks);

    TypeTreeCache::ScriptingHooks trees = TypeTreeCache::GetScriptingHooks();
    trees.canProvideLayout = &ScriptCanProvideLayout;
    TypeTreeCache::SetScriptingHooks(trees);
}
