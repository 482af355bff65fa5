/*
 * Turns managed fields and array elements into holders, native values and type names, and back
 * again. For nested commands, GetNestedHolder and GetNestedElementHolder derive a new context from
 * the outer one, creating missing objects on the way. Arrays that are read go through
 * ResizeManagedArray first and are then filled by index, so a caller has to store the array
 * reference back if it was replaced. References read as instance IDs are checked against the
 * field's class, and those without a wrapper are passed on for deferral. No state is kept here
 * between calls.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferConversions.h"

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/DeferredBehaviourReferences.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cstring>

namespace
{
    // GetManagedTypeTriple gives these three strings out and FindClassFromManagedTypeTriple
    // compares all three, so both directions must use the same constants; an end marker spelled
    // differently would be looked up as an ordinary class.
    const char kTerminusClassName[] = "Terminus";
    const char kTerminusNamespace[] = "KolviEngine.DMAT";
    const char kTerminusAssembly[] = "FAKE_ASM";
    // Never dereferenced: only compared.
    alignas(8) const char g_TerminusClass[8] = {};
} // namespace

namespace ManagedTransfer
{
    ScriptingObjectPtr LoadObjectFromField(const CommandExecutionContext& context, int32_t offset)
    {
        uint8_t* address = context.FieldAddress(offset);
        return address ? *reinterpret_cast<ScriptingObjectPtr*>(address) : nullptr;
    }

    void StoreObjectInField(const CommandExecutionContext& context, int32_t offset, ScriptingObjectPtr object)
    {
        if (uint8_t* address = context.FieldAddress(offset))
            ScriptingStoreRef(reinterpret_cast<void**>(address), object);
    }

    // The object is returned whatever its constructor did, so after an exception the caller goes
    // on with a partly initialised object.
    ScriptingObjectPtr CreateObjectWithDefaultConstructor(ScriptingClassPtr klass)
    {
        if (klass == nullptr)
            return nullptr;
        ScriptingObjectPtr object = ScriptingObjectNew(klass);
        Scripting::RunDefaultConstructor(object);
        return object;
    }

    int32_t ArrayElementSize(ScriptingClassPtr elementClass)
    {
        // A null class counts as a reference type here.
        if (elementClass == nullptr || !ScriptingClassIsValueType(elementClass))
            return 8;
        return ScriptingClassArrayElementSize(elementClass);
    }

    // Elements are not carried over: going from 3 to 4 gives an array of 4 empty elements, while 3
    // to 3 keeps the array and its contents. The comparison uses elements.count, not the array's
    // own length, so the two must agree on entry.
    void ResizeManagedArray(ManagedArrayRef& elements, ScriptingClassPtr elementClass, int32_t count)
    {
        if (count < 0)
            count = 0;
        if (elements.array == nullptr || elements.count != count)
            elements.array = ScriptingArrayNew(elementClass, ArrayElementSize(elementClass), count);
        elements.count = count;
    }

    // A null array is tolerated, but the index is not checked here; callers stay below the count.
    ScriptingObjectPtr GetArrayReference(ScriptingArrayPtr array, int32_t index)
    {
        return array ? *ScriptingArrayElementPtrRef(array, index) : nullptr;
    }

    void SetArrayReference(ScriptingArrayPtr array, int32_t index, ScriptingObjectPtr object)
    {
        if (array != nullptr)
            ScriptingArraySetRef(array, index, object);
    }

    CommandExecutionContext GetNestedHolder(const SerializationCommand& command, const CommandExecutionContext& context)
    {
        ScriptingClassPtr klass = command.valueClass;
        const bool valueType = command.field.isValueType != 0;
        // Without an outer holder the commands still need a context. A value type gets a boxed
        // value that is stored in no field; a class gets a null holder, so its own nested objects
        // arrive in this branch again.
        if (context.holder == nullptr)
        {
            CommandExecutionContext holder = context;
            holder.holderIsObject = true;
            holder.holder = valueType ? ScriptingObjectNew(klass) : nullptr;
            holder.holderClass = klass;
            holder.valueBaseAdjustment = -1;
            return holder;
        }
        if (valueType)
            return context.ForValueField(command.field.offset, klass);
        ScriptingObjectPtr object = LoadObjectFromField(context, command.field.offset);
        if (object == nullptr)
        {
            // Stored before the nested commands run, so what they read ends up in the field.
            // Writers share this path: writing an object therefore also turns its null class
            // fields into new instances.
            object = CreateObjectWithDefaultConstructor(klass);
            StoreObjectInField(context, command.field.offset, object);
        }
        // Copying the outer context carries over everything that is not about the holder; the four
        // members set below must change together.
        CommandExecutionContext holder = context;
        holder.holderIsObject = true;
        holder.holder = object;
        holder.holderClass = klass;
        holder.valueBaseAdjustment = -1;
        return holder;
    }

    CommandExecutionContext GetNestedElementHolder(const ManagedArrayRef& elements, ScriptingClassPtr elementClass,
                                                   int32_t index, const CommandExecutionContext& context)
    {
        CommandExecutionContext holder = context;
        holder.holderClass = elementClass;
        if (ScriptingClassIsValueType(elementClass))
        {
            holder.holderIsObject = false;
            // The holder is raw memory inside the array, so nested commands change the element in
            // place without boxing. With an element size of 12, index 2 lies 24 bytes after the
            // first element.
            holder.holder = ScriptingArrayElementPtr(elements.array, index, ArrayElementSize(elementClass));
            holder.valueBaseAdjustment = 0;
            return holder;
        }
        ScriptingObjectPtr element = GetArrayReference(elements.array, index);
        // The new element goes into the array at once, so it is reachable from there and the
        // nested commands fill the stored object.
        if (element == nullptr)
        {
            element = CreateObjectWithDefaultConstructor(elementClass);
            SetArrayReference(elements.array, index, element);
        }
        holder.holderIsObject = true;
        holder.holder = element;
        holder.valueBaseAdjustment = -1;
        return holder;
    }

    // Exactly one of the two targets is set and the other cleared. For an array element the
    // adjustment is 0, so the value target is the element's own address.
    void SetInvocationTargetFromContext(const CommandExecutionContext& context, ScriptingInvocation& invocation)
    {
        if (context.holderIsObject)
        {
            invocation.object = context.holder;
            invocation.valueTarget = nullptr;
        }
        else
        {
            invocation.object = nullptr;
            invocation.valueTarget = static_cast<uint8_t*>(context.holder) + context.valueBaseAdjustment;
        }
    }

    void InvokeSerializationCallback(const SerializationCommand& command, const CommandExecutionContext& context)
    {
        // A class field below a missing outer holder has no object to call the method on.
        if (command.callbackMethod == nullptr || context.holder == nullptr)
            return;
        ScriptingInvocation invocation(command.callbackMethod);
        SetInvocationTargetFromContext(context, invocation);
        // The exception is received here and not passed on, so a throwing callback does not stop
        // the rest of the transfer.
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void InvokeInternalOnAfterDeserialize(ScriptingObjectPtr style)
    {
        // A null at any stage skips the later lookups: no style means no class lookup, and no
        // class means no method lookup. The method searched for takes no parameters.
        ScriptingClassPtr styleClass = style != nullptr ? GetBuiltinManagedTypeClass(kBuiltinGUIStyle) : nullptr;
        ScriptingMethodPtr method =
            styleClass != nullptr ? ScriptingClassFindMethodInHierarchy(styleClass, "InternalOnAfterDeserialize", 0)
                                  : nullptr;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.object = style;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void InvokeInternalOnAfterDeserialize(const ManagedArrayRef& styles)
    {
        for (int32_t i = 0; i < styles.count; ++i)
            InvokeInternalOnAfterDeserialize(GetArrayReference(styles.array, i));
    }

    // The class matters for a new wrapper alone; one already in the slot is returned without
    // comparing its class.
    ScriptingObjectPtr GetOrCreateWrapper(ScriptingClassPtr klass, ScriptingObjectPtr& slot)
    {
        if (slot == nullptr)
            slot = CreateObjectWithDefaultConstructor(klass);
        return slot;
    }

    void ConvertManagedStringArray(std::vector<core::string>& out, const ManagedArrayRef& elements)
    {
        // A negative count must be caught before the conversion: -1 as size_t would be the largest
        // possible size and make reserve fail.
        const int32_t count = elements.count > 0 ? elements.count : 0;
        out.clear();
        out.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            out.push_back(ScriptingStringToCoreString(GetArrayReference(elements.array, i)));
    }

    void CreateManagedStringArray(const std::vector<core::string>& values, ManagedArrayRef& elements,
                                  ScriptingClassPtr stringClass)
    {
        // When the counts match, the existing array is overwritten in place, so other references
        // to the same array see the new strings.
        ResizeManagedArray(elements, stringClass, int32_t(values.size()));
        for (size_t i = 0; i < values.size(); ++i)
            SetArrayReference(elements.array, int32_t(i),
                              ScriptingStringNewLength(values[i].c_str(), values[i].size()));
    }

    void CollectInstanceIDsFromManagedArray(std::vector<int32_t>& out, const ManagedArrayRef& elements)
    {
        const int32_t count = elements.count > 0 ? elements.count : 0;
        // Null elements keep their position with an ID, so out[i] belongs to element i and the
        // array's length survives the round trip.
        out.assign(size_t(count), 0);
        for (int32_t i = 0; i < count; ++i)
            out[size_t(i)] = Scripting::GetInstanceIDFromManagedWrapper(GetArrayReference(elements.array, i));
    }

    ScriptingObjectPtr GetWrapperOfClass(int32_t instanceID, ScriptingClassPtr klass, uint32_t transferFlags)
    {
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapperForInstanceID(instanceID, int32_t(transferFlags));
        // With a null class there is nothing to check against and the wrapper is returned as
        // found.
        if (wrapper == nullptr || klass == nullptr)
            return wrapper;
        ScriptingClassPtr actual = ScriptingObjectGetClass(wrapper);
        // The first comparison accepts the class itself, the second its descendants. A field of a
        // derived class therefore refuses a wrapper of its base class.
        return actual == klass || ScriptingClassIsSubclassOf(actual, klass) ? wrapper : nullptr;
    }

    void ManagedArrayFromInstanceIDs(const std::vector<int32_t>& ids, ManagedArrayRef& elements,
                                     ScriptingClassPtr elementClass, uint32_t transferFlags)
    {
        ResizeManagedArray(elements, elementClass, int32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i)
            SetArrayReference(elements.array, int32_t(i), GetWrapperOfClass(ids[i], elementClass, transferFlags));
    }

    void StoreReadReferenceInField(const CommandExecutionContext& context, int32_t offset, int32_t instanceID,
                                   ScriptingClassPtr klass, uint32_t transferFlags)
    {
        ScriptingObjectPtr wrapper = GetWrapperOfClass(instanceID, klass, transferFlags);
        // A wrapper of the wrong class is null here as well, so it takes the same path as a
        // missing one. The null is stored in either case, so the field does not keep its previous
        // object.
        if (wrapper == nullptr)
            DeferBehaviourFieldReference(instanceID, klass, context, offset);
        StoreObjectInField(context, offset, wrapper);
    }

    void StoreReadReferencesInArray(const std::vector<int32_t>& ids, ManagedArrayRef& elements,
                                    ScriptingClassPtr elementClass, uint32_t transferFlags)
    {
        // Must come before the loop: deferred sites record elements.array, and a site recorded
        // earlier would point to the array that is being replaced.
        ResizeManagedArray(elements, elementClass, int32_t(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i)
        {
            ScriptingObjectPtr wrapper = GetWrapperOfClass(ids[i], elementClass, transferFlags);
            if (wrapper == nullptr)
                DeferBehaviourElementReference(ids[i], elementClass, elements.array, int32_t(i));
            SetArrayReference(elements.array, int32_t(i), wrapper);
        }
    }

    // The address of a private static serves as a unique value that no real class has. It must not
    // reach a runtime function that reads a class, so code that may receive it compares it first.
    ScriptingClassPtr GetTerminusClass()
    {
        return reinterpret_cast<ScriptingClassPtr>(const_cast<char*>(g_TerminusClass));
    }

    ManagedTypeTriple GetManagedTypeTriple(ScriptingClassPtr klass)
    {
        ManagedTypeTriple triple;
        if (klass == nullptr)
            return triple;
        // Has to come before the runtime queries below, which would read the marker as if it were
        // a class.
        if (klass == GetTerminusClass())
        {
            triple.className = kTerminusClassName;
            triple.nameSpace = kTerminusNamespace;
            triple.assembly = kTerminusAssembly;
            return triple;
        }
        core::string name = ScriptingClassGetName(klass);
        ScriptingClassPtr outermost = klass;
        // Walks outwards and puts each declaring class in front: for C inside B inside A the name
        // grows from "C" to "B/C" to "A/B/C", and `outermost` ends as A.
        while (ScriptingClassPtr outer = ScriptingClassGetDeclaringType(outermost))
        {
            name = core::string(ScriptingClassGetName(outer)) + "/" + name;
            outermost = outer;
        }
        triple.className = name;
        // The namespace is asked of the outermost class because a nested class carries none of its
        // own in its metadata.
        const char* ns = ScriptingClassGetNamespace(outermost);
        triple.nameSpace = ns ? ns : "";
        const char* assembly = ScriptingClassGetAssemblyName(klass);
        triple.assembly = assembly ? assembly : "";
        return triple;
    }

    ScriptingClassPtr FindClassFromManagedTypeTriple(const ManagedTypeTriple& triple)
    {
        if (triple.className == kTerminusClassName && triple.nameSpace == kTerminusNamespace &&
            triple.assembly == kTerminusAssembly)
            return GetTerminusClass();
        // An empty namespace is allowed, since a class may be declared outside any namespace;
        // without a class name or an assembly there is nothing to look up.
        if (triple.className.empty() || triple.assembly.empty())
            return nullptr;
        // The triple holds the assembly name without extension and the lookup takes a file name,
        // so "Game" becomes "Game.dll".
        core::string file = triple.assembly + ".dll";
        return LookupScriptingClass(file.c_str(), triple.nameSpace.c_str(), triple.className.c_str());
    }
} // namespace ManagedTransfer
