#pragma once
// Conversions the managed-field executors of every back end share (the JSON back ends
// use them too): fields and array elements that hold managed objects, the holders of
// nested objects, wrapper classes and their native values, arrays of strings and of
// engine-object references, and the type triple of a referenced object.
//
// Wrapper classes (AnimationCurve, Gradient, RectOffset, GUIStyle) are managed objects
// whose first field after the header points to their native value; a wrapper made here
// is allocated and its parameterless constructor run (an exception is logged).
//
// Threads: the transfer's. Managed objects are kept on the stack or in managed memory only.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <vector>

class ScriptingInvocation;

namespace ManagedTransfer
{
    // The object reference stored in a field of the holder (null without a holder).
    ScriptingObjectPtr LoadObjectFromField(const CommandExecutionContext& context, int32_t offset);
    // Stores through the runtime's reference store (nothing without a holder).
    void StoreObjectInField(const CommandExecutionContext& context, int32_t offset, ScriptingObjectPtr object);

    // A new object of the class with its parameterless constructor run (exception logged);
    // null for a null class or when allocation fails.
    ScriptingObjectPtr CreateObjectWithDefaultConstructor(ScriptingClassPtr klass);

    // Element storage size of arrays of the class (8 for references).
    int32_t ArrayElementSize(ScriptingClassPtr elementClass);
    // Replaces the array by a new one of `count` elements when the count differs (a null
    // array is always replaced); the count is stored.
    void ResizeManagedArray(ManagedArrayRef& elements, ScriptingClassPtr elementClass, int32_t count);
    ScriptingObjectPtr GetArrayReference(ScriptingArrayPtr array, int32_t index);
    void SetArrayReference(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr object);

    // The holder of a nested object field (shared by the writer, the remapper, the
    // type-tree reader and generator): a value-type field in place; a class field's object,
    // created with its default constructor and stored when the field is null; without an
    // outer holder a fresh boxed value for a value type and no object for a class.
    CommandExecutionContext GetNestedHolder(const SerializationCommand& command,
                                            const CommandExecutionContext& context);
    // The holder of element `index` for nested commands: a value-type element is its memory
    // in the array; a reference element is the element object, a null one replaced by a new
    // instance (default constructor) stored into the array.
    CommandExecutionContext GetNestedElementHolder(const ManagedArrayRef& elements, ScriptingClassPtr elementClass,
                                                   int32_t index, const CommandExecutionContext& context);

    // The invocation's target: the holder object, or the value memory of a raw holder.
    void SetInvocationTargetFromContext(const CommandExecutionContext& context, ScriptingInvocation& invocation);
    // Calls a serialization callback method on the holder with no arguments; an exception
    // is logged by the invocation.
    void InvokeSerializationCallback(const SerializationCommand& command, const CommandExecutionContext& context);

    // The native value a wrapper points to (null for a null wrapper or a null pointer).
    template <class Native> Native* GetWrapperNative(ScriptingObjectPtr wrapper)
    {
        return static_cast<Native*>(ScriptingObjectGetCachedPtr(wrapper));
    }
    // The wrapper in `slot`, created (and stored in the slot) when the slot holds null.
    ScriptingObjectPtr GetOrCreateWrapper(ScriptingClassPtr klass, ScriptingObjectPtr& slot);
    // A wrapper's native value copied out and in by assignment; a value that a module's codec
    // holds brings overloads of its own, found by argument lookup (GUIStyleFieldCodec.h).
    template <class Native> void CopyWrappedNative(Native& destination, const void* native)
    {
        destination = *static_cast<const Native*>(native);
    }
    template <class Native> void StoreWrappedNative(void* native, const Native& value)
    {
        *static_cast<Native*>(native) = value;
    }
    template <class Native>
    void CopyToManagedWrapper(ScriptingClassPtr klass, const Native& value, ScriptingObjectPtr& slot)
    {
        if (void* native = ScriptingObjectGetCachedPtr(GetOrCreateWrapper(klass, slot)))
            StoreWrappedNative(native, value);
    }
    // Callers pass a local copy of the field: a null one gets a new wrapper there, so the
    // destination receives the defaults of a new wrapper and the field stays null.
    template <class Native>
    void CopyFromManagedWrapper(ScriptingClassPtr klass, ScriptingObjectPtr wrapper, Native& destination)
    {
        if (const void* native = ScriptingObjectGetCachedPtr(GetOrCreateWrapper(klass, wrapper)))
            CopyWrappedNative(destination, native);
    }
    // Null elements give the default native value.
    template <class Native> void CopyFromManagedWrapperArray(std::vector<Native>& out, const ManagedArrayRef& elements)
    {
        out.assign(size_t(elements.count > 0 ? elements.count : 0), Native());
        for (size_t i = 0; i < out.size(); ++i)
            if (const void* native = ScriptingObjectGetCachedPtr(GetArrayReference(elements.array, int32_t(i))))
                CopyWrappedNative(out[i], native);
    }
    template <class Native>
    void CopyToManagedWrapperArray(const std::vector<Native>& values, ManagedArrayRef& elements,
                                   ScriptingClassPtr elementClass)
    {
        ResizeManagedArray(elements, elementClass, int32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
        {
            ScriptingObjectPtr wrapper = GetArrayReference(elements.array, int32_t(i));
            const bool created = wrapper == nullptr;
            CopyToManagedWrapper(elementClass, values[i], wrapper);
            if (created)
                SetArrayReference(elements.array, int32_t(i), wrapper);
        }
    }

    // Lets a style just read from a stream finish its own set-up: calls the method
    // "InternalOnAfterDeserialize" of the immediate-mode GUI's style class (or of a base
    // class) on it. Nothing for a null style, without a style class or without the method;
    // an exception is logged by the invocation.
    void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr style);
    // The same for every element of a style array, in index order.
    void InvokeInternalOnAfterDeserialize(const ManagedArrayRef& styles);

    // UTF-8 copies of the elements (null gives an empty string).
    void ConvertManagedStringArray(std::vector<core::string>& out, const ManagedArrayRef& elements);
    // Replaces the array when the counts differ, then a new managed string per element.
    void CreateManagedStringArray(const std::vector<core::string>& values, ManagedArrayRef& elements,
                                  ScriptingClassPtr stringClass);
    // Instance IDs of the elements' engine objects (0 for null or destroyed ones).
    void CollectInstanceIDsFromManagedArray(std::vector<int32_t>& out, const ManagedArrayRef& elements);
    // Replaces the array when the counts differ, then the wrapper of each instance ID looked
    // up for the element class (null when there is none or it is of another class).
    void ManagedArrayFromInstanceIDs(const std::vector<int32_t>& ids, ManagedArrayRef& elements,
                                     ScriptingClassPtr elementClass, uint32_t transferFlags);
    // The wrapper of an instance ID when its class is `klass` or derives from it, else null.
    ScriptingObjectPtr GetWrapperOfClass(int32_t instanceID, ScriptingClassPtr klass, uint32_t transferFlags);
    // What the readers store for a read reference: the wrapper as above; a script component
    // of the load still without its instance is stored as null and its site deferred (see
    // DeferredBehaviourReferences.h).
    void StoreReadReferenceInField(const CommandExecutionContext& context, int32_t offset, int32_t instanceID,
                                   ScriptingClassPtr klass, uint32_t transferFlags);
    void StoreReadReferencesInArray(const std::vector<int32_t>& ids, ManagedArrayRef& elements,
                                    ScriptingClassPtr elementClass, uint32_t transferFlags);

    // Class name ("Outer/Inner" for nested classes), namespace (the outermost class's) and
    // assembly name without extension; the terminus triple for the terminus class; three
    // empty strings for null.
    struct ManagedTypeTriple
    {
        core::string className;
        core::string nameSpace;
        core::string assembly;
    };
    ManagedTypeTriple GetManagedTypeTriple(ScriptingClassPtr klass);
    // The terminus class for the terminus triple, the class found by assembly, namespace and
    // name, or null.
    ScriptingClassPtr FindClassFromManagedTypeTriple(const ManagedTypeTriple& triple);
    // Stands for "no class": the end of a referenced-object list.
    ScriptingClassPtr GetTerminusClass();
} // namespace ManagedTransfer
