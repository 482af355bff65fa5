/*
 * Connects script instances to the transfer back ends through one static object that serves both
 * as the field transfer service and as the type tree's script service. A call arrives at the
 * overload for its transfer type and goes through a shared template to TransferManagedFields. The
 * same object rebuilds the caches and tells whether an object can provide a layout for a type
 * tree. InstallManagedFieldTransfer has to run before either service can reach it.
 */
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
        // A null instance is allowed: the class then comes from the script record. With an
        // instance, its own class takes precedence over the record's.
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
        // A class without a list for this key passes the check, as there are then no commands to
        // search for managed references.
        if (list != nullptr)
            for (const SerializationCommand& command : list->commands)
                if (command.field.isManagedReference)
                    return false;
        return true;
    }

    // Virtual functions cannot be templates, so each transfer type here has its own overload that
    // forwards to the same template.
    class ScriptFieldTransfer : public ManagedFieldTransferService, public TypeTreeScriptService
    {
      public:
        void TransferFields(BinaryStreamWrite& t, ScriptingObjectPtr i, MonoScriptCache& r) override
        {
            TransferScriptFields(t, i, r);
        }
        void TransferFields(BinaryStreamRead& t, ScriptingObjectPtr i, MonoScriptCache& r) override
        {
            TransferScriptFields(t, i, r);
        }
        void TransferFields(RemapPPtrTransfer& t, ScriptingObjectPtr i, MonoScriptCache& r) override
        {
            TransferScriptFields(t, i, r);
        }
        void TransferFields(TypeTreeBuilder& t, ScriptingObjectPtr i, MonoScriptCache& r) override
        {
            TransferScriptFields(t, i, r);
        }
        void TransferFields(SafeBinaryRead& t, ScriptingObjectPtr i, MonoScriptCache& r) override
        {
            TransferScriptFields(t, i, r);
        }
        void CreateCaches() override { CreateTransferCaches(); }

        bool ScriptClass(Object& object, ScriptingClassPtr& scriptClass) override
        {
            MonoBehaviour* behaviour = dynamic_kolvi_object_cast<MonoBehaviour>(&object);
            scriptClass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
            // An object that is no MonoBehaviour also gives true, with a null class, so a caller
            // has to look at scriptClass and not just at the result.
            return true;
        }
        bool CanProvideLayout(Object& object) override { return ScriptCanProvideLayout(object); }
    };
    // Both services are handed the address of this object, so it needs static lifetime.
    ScriptFieldTransfer s_ScriptFieldTransfer;
} // namespace

void InstallManagedFieldTransfer()
{
    ManagedFieldTransferService::Set(&s_ScriptFieldTransfer);
    TypeTreeScriptService::Set(&s_ScriptFieldTransfer);
}
