// Executors of the reference remapper (traits key 7): engine-object references in managed
// fields go through the transfer's ID functor (the new IDs stored back in a write-back
// pass), managed objects held by reference are registered (their fields are visited by
// the registry pass), and wrapper values are copied out of and back into their wrappers,
// a style's nine references remapped on the way. Plain values stay unchanged (with the
// references-only list they have no command).

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/BuiltinManagedTypeCodecs.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedArrayAccessor.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedFieldTransfer.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

#include <vector>

namespace ManagedRemapBackend
{
    using namespace ManagedTransfer;

    // Executors are plain function pointers without state of their own, so each one gets its
    // transfer back from the context. The type asked for here has to match the transfer that
    // TransferManagedFields hands to RunCommandsOnObject.
    RemapPPtrTransfer& RemapperOf(const CommandExecutionContext& context)
    {
        return context.Transfer<RemapPPtrTransfer>();
    }

    // Pushes the command's meta flags (when any) for its scope.
    class MetaFlagScope
    {
      public:
        // m_Pushed records the decision so that the destructor pops exactly when a push was made.
        // With flags of 0 neither happens, and the flags of the enclosing scope stay in force.
        MetaFlagScope(RemapPPtrTransfer& transfer, uint32_t flags) : m_Transfer(transfer), m_Pushed(flags != 0)
        {
            if (m_Pushed)
                transfer.PushMetaFlag(TransferMetaFlags(flags));
        }
        ~MetaFlagScope()
        {
            if (m_Pushed)
                m_Transfer.PopMetaFlag();
        }

      private:
        RemapPPtrTransfer& m_Transfer;
        bool m_Pushed;
    };

    // The root object and the objects reached through the registry both get their command lists by
    // this key, so one transfer treats them alike. A transfer flagged for a serialized file gets
    // the list of all fields, others the references-only list.
    TransferTraitsKey RemapKey(const RemapPPtrTransfer& transfer)
    {
        const uint8_t option =
            (transfer.GetFlags() & kReadWriteFromSerializedFile) ? kTransferAllFields : kTransferObjectReferencesOnly;
        return {kTransferBackendRemapPPtr, option};
    }

    // With the list of all fields, plain values do have commands, and those need something to
    // call. NoElements leaves the array just as RemapArrayField read it.
    void Nothing(const SerializationCommand&, CommandExecutionContext&) {}
    void NoElements(const SerializationCommand&, CommandExecutionContext&, ManagedArrayRef&) {}

    // S defaults to the codec's storage, which lets the kWrapper specialization below take over
    // for wrapper types by itself. Of the storages left here, kPrimitive alone fills the third
    // slot, the one for fixed buffers.
    template <BuiltinManagedType T, BuiltinStorage S = BuiltinCodec<T>::kStorage> struct RemapExecutors
    {
        static BuiltinTypeExecutors Make()
        {
            if constexpr (S == BuiltinStorage::kNone)
                return {};
            else
                return {&Nothing, &NoElements, S == BuiltinStorage::kPrimitive ? &Nothing : nullptr};
        }
    };

    // What a wrapper's native value holds of engine references: nothing, but in a style,
    // whose references go through the functor in the order its codec gives them.
    template <class Native> void RemapWrappedReferences(RemapPPtrTransfer&, uint32_t, Native&) {}
    // Overload resolution prefers this plain function to the template above, so a style lands here
    // and other natives get the empty body. Keep it declared before WrapperRemapExecutors, or the
    // call there would silently pick the template.
    void RemapWrappedReferences(RemapPPtrTransfer& transfer, uint32_t metaFlags, GUIStyleFieldValue& style)
    {
        MetaFlagScope flags(transfer, metaFlags);
        style.RemapReferences(transfer);
    }

    // Wrapper values: out of the wrapper (a missing wrapper is created), their references
    // remapped, back in.
    template <class Native> struct WrapperRemapExecutors
    {
        static void Field(const SerializationCommand& command, CommandExecutionContext& context)
        {
            ScriptingObjectPtr wrapper = LoadObjectFromField(context, command.field.offset);
            Native value;
            CopyFromManagedWrapper(command.valueClass, wrapper, value);
            RemapWrappedReferences(RemapperOf(context), command.field.metaFlags, value);
            CopyToManagedWrapper(command.valueClass, value, wrapper);
            // The store is needed because a null field has a newly created wrapper by now. It
            // happens in both passes, as nothing here asks IsWriteBack.
            StoreObjectInField(context, command.field.offset, wrapper);
        }

        // The references are remapped in native copies and then written back through `elements`.
        // Whether the field itself receives that array is left to RemapArrayField.
        static void Elements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
        {
            std::vector<Native> values;
            CopyFromManagedWrapperArray(values, elements);
            for (Native& value : values)
                RemapWrappedReferences(RemapperOf(context), command.field.metaFlags, value);
            CopyToManagedWrapperArray(values, elements, command.valueClass);
        }

        static BuiltinTypeExecutors Make() { return {&Field, &Elements, nullptr}; }
    };
    template <BuiltinManagedType T>
    struct RemapExecutors<T, BuiltinStorage::kWrapper> : WrapperRemapExecutors<typename BuiltinCodec<T>::Native>
    {
    };

    // A remap pass counts as a write for the callbacks that run before writing, and as a read only
    // when it is a write-back pass. For example, a read-only pass without
    // kDontRunSerializationCallbacks runs the runWhenWriting callback and skips the runWhenReading
    // one. The flag is tested for the writing callbacks alone.
    void RemapCallback(const SerializationCommand& command, CommandExecutionContext& context)
    {
        const RemapPPtrTransfer& transfer = RemapperOf(context);
        if (command.runWhenWriting && (transfer.GetFlags() & kDontRunSerializationCallbacks))
            return;
        if (command.runWhenReading && !transfer.IsWriteBack())
            return;
        InvokeSerializationCallback(command, context);
    }

    void RemapArrayField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        ManagedArrayAccessor accessor(command, context);
        ManagedArrayRef elements = accessor.Read(true);
        // Without a holder or an array, an empty array of the field's class takes its place, so
        // element executors can rely on a count of 0 or more. A null array field thus becomes an
        // empty array in a write-back pass and stays null in a read-only one, where Store is not
        // reached.
        if (!accessor.HasHolder() || elements.count < 0)
        {
            elements = ManagedArrayRef();
            ResizeManagedArray(elements, command.valueClass, 0);
        }
        command.elementExecutor(command, context, elements);
        if (RemapperOf(context).IsWriteBack())
            accessor.Store(elements);
    }

    void RemapNestedField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        CommandExecutionContext holder = GetNestedHolder(command, context);
        // The scope spans the whole nested run, so the field's flags also apply to the references
        // found inside the nested object.
        MetaFlagScope flags(RemapperOf(context), command.field.metaFlags);
        RunNestedSerializationCommands(command, context, holder);
    }

    void RemapNestedElements(const SerializationCommand& command, CommandExecutionContext& context,
                             ManagedArrayRef& elements)
    {
        // Skipping moves the cursor in context.range past the nested commands and returns where
        // they began. It is done before the loop so that an array with 0 elements also leaves the
        // cursor at the next command of the outer object.
        const SerializationCommand* first = SkipNestedSerializationCommands(command, context);
        for (int32_t i = 0; i < elements.count; ++i)
        {
            CommandExecutionContext holder = GetNestedElementHolder(elements, command.valueClass, i, context);
            MetaFlagScope flags(RemapperOf(context), command.field.metaFlags);
            // A new range for each element restarts at the first nested command; its end is the
            // cursor already moved by the skip above.
            CommandRange range{first, context.range->cursor};
            RunSerializationCommands(range, holder);
        }
    }

    void RegisterReference(const CommandExecutionContext& context, ScriptingObjectPtr object)
    {
        if (ManagedReferencesRegistry* registry = RemapperOf(context).GetManagedReferencesRegistry())
            registry->Register(object);
    }

    // The field is not written, since remapping changes IDs and not the identity of managed
    // objects. The object's own references are handled later by VisitReferencedObjects.
    void RemapManagedReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        if (context.holder != nullptr)
            RegisterReference(context, LoadObjectFromField(context, command.field.offset));
    }

    void RemapManagedReferenceElements(const SerializationCommand&, CommandExecutionContext& context,
                                       ManagedArrayRef& elements)
    {
        for (int32_t i = 0; i < elements.count; ++i)
            RegisterReference(context, GetArrayReference(elements.array, i));
    }

    // Even a read-only pass stores the wrapper looked up for the (unchanged) ID.
    void RemapObjectReferenceField(const SerializationCommand& command, CommandExecutionContext& context)
    {
        RemapPPtrTransfer& transfer = RemapperOf(context);
        int32_t instanceID =
            Scripting::GetInstanceIDFromManagedWrapper(LoadObjectFromField(context, command.field.offset));
        {
            // The inner block pops the flags as soon as the functor has seen the ID, before the
            // wrapper lookup and the store.
            MetaFlagScope flags(transfer, command.field.metaFlags);
            transfer.TransferPPtr(instanceID);
        }
        StoreObjectInField(context, command.field.offset,
                           GetWrapperOfClass(instanceID, command.valueClass, transfer.GetFlags()));
    }

    void RemapObjectReferenceElements(const SerializationCommand& command, CommandExecutionContext& context,
                                      ManagedArrayRef& elements)
    {
        RemapPPtrTransfer& transfer = RemapperOf(context);
        std::vector<int32_t> ids;
        // The IDs go through the functor in array order under one flag scope, and the array is
        // rebuilt from them afterwards. RemapArrayField stores the result in a write-back pass
        // only, unlike the single field above.
        CollectInstanceIDsFromManagedArray(ids, elements);
        {
            MetaFlagScope flags(transfer, command.field.metaFlags);
            for (int32_t& id : ids)
                transfer.TransferPPtr(id);
        }
        ManagedArrayFromInstanceIDs(ids, elements, command.valueClass, transfer.GetFlags());
    }

    // Runs the commands of each registered object, which may register further objects. With A at
    // id 0 holding a reference to B, running A's commands adds B at id 1, and the loop then
    // reaches it.
    void VisitReferencedObjects(RemapPPtrTransfer& transfer, ManagedReferencesRegistry& registry)
    {
        if (registry.IsEmpty())
            return;
        MetaFlagScope flags(transfer, kHideInEditorMask);
        const TransferTraitsKey key = RemapKey(transfer);
        // The count has to be read again on each round; a copy taken before the loop would miss
        // objects registered while it runs.
        for (int32_t id = 0; id < registry.GetObjectCount(); ++id)
        {
            ScriptingObjectPtr object = registry.GetObject(id);
            if (object == nullptr)
                continue;
            if (ManagedObjectVisitor* visitor = transfer.GetManagedObjectVisitor())
                visitor->VisitManagedObject(object, transfer.GetCurrentMetaFlags());
            // The list is chosen by the object's actual class, which can be more derived than the
            // type of the field that refers to it.
            ScriptingClassPtr klass = ScriptingObjectGetClass(object);
            // The list reference may point into `temporary`, so both live until the commands have
            // run.
            SerializationCommandList temporary;
            const SerializationCommandList& list = GetCommandList(klass, nullptr, key, temporary);
            RunCommandsOnObject(list, &transfer, object, klass);
        }
    }
    // One template parameter, as the row maker expects.
    template <BuiltinManagedType T> using RemapExecutorsRow = RemapExecutors<T>;
} // namespace ManagedRemapBackend

TransferFunctionScriptingTraits* BuildRemapPPtrTraits()
{
    using namespace ManagedRemapBackend;
    BuiltinTypeExecutors rows[kBuiltinManagedTypeCount];
    MakeBuiltinExecutorRows<RemapExecutorsRow>(rows);
    TransferTraitsSpecialExecutors special;
    special.callback = &RemapCallback;
    special.array = &RemapArrayField;
    special.nestedObjectField = &RemapNestedField;
    special.nestedObjectElements = &RemapNestedElements;
    special.managedReferenceField = &RemapManagedReferenceField;
    special.managedReferenceElements = &RemapManagedReferenceElements;
    special.objectReferenceField = &RemapObjectReferenceField;
    special.objectReferenceElements = &RemapObjectReferenceElements;
    // Nothing here keeps the traits: the caller receives the allocation, made under
    // kMemSerialization.
    TransferFunctionScriptingTraits* traits = KOLVI_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTransferFunctionScriptingTraits(*traits, rows, special);
    return traits;
}

void TransferManagedFields(RemapPPtrTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record)
{
    using namespace ManagedRemapBackend;
    if (object == nullptr || klass == nullptr)
        return;
    SerializationCommandList temporary;
    const SerializationCommandList& list = GetCommandList(klass, record, RemapKey(transfer), temporary);
    // The scope must open before the commands run, as RegisterReference drops objects while the
    // transfer has no registry. It must still be open when the registered objects are visited.
    RegistryScope registry(transfer);
    RunCommandsOnObject(list, &transfer, object, klass);
    VisitReferencedObjects(transfer, registry.Get());
}
