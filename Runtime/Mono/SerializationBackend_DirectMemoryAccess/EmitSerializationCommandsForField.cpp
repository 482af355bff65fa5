/*
 * Turns the fields of a managed class into a flat list of serialization commands.
 * EmitSerializationCommandsForClass walks base classes first, then the class's own fields, and
 * hands each accepted field to EmitSerializationCommandsForField, which picks the first rule that
 * fits: array or list, fixed buffer, table entry, managed reference, nested object. Nested classes
 * go back through the class function into a separate list, which is then appended behind a header
 * command that carries its length. The traits in the context supply the executors, and the option
 * in its key decides whether fields without object references are left out.
 */
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandEmitter.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Threads/Mutex.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

    int32_t TypeCodeOfClass(ScriptingClassPtr klass)
    {
        return klass ? ScriptingTypeGetTypeEnum(ScriptingClassGetType(klass)) : 0;
    }

    // Enums map to their underlying type (64-bit ones are refused with an error); classes
    // derived from the engine's Object take the object-reference entry.
    const BuiltinTypeTraits* FindBuiltinTypeTraits(const TransferFunctionScriptingTraits& traits,
                                                   ScriptingClassPtr klass, const SerializationFieldInfo& info)
    {
        if (klass == nullptr)
            return nullptr;
        if (ScriptingClassIsEnum(klass))
        {
            ScriptingTypePtr base = ScriptingClassGetEnumBaseType(klass);
            const int32_t code = base ? ScriptingTypeGetTypeEnum(base) : 0;
            if (code == kFieldTypeInt64 || code == kFieldTypeUInt64)
            {
                core::string message = Scripting::FormatUnsupportedEnumFieldError(info.field);
                DebugStringToFile(message.c_str(), "EmitSerializationCommandsForField", 152, kLogMessageFlagError);
                return nullptr;
            }
            // From here on the search uses the underlying class, so an enum based on a 16-bit
            // integer finds the entry of that integer type.
            klass = base ? ScriptingTypeToClass(base) : nullptr;
            if (klass == nullptr)
                return nullptr;
        }
        // Exact entries are tried before the engine-object rule, so a class with its own entry
        // keeps it even if it derives from the engine's Object.
        for (const BuiltinTypeTraits& entry : traits.builtins)
            if (entry.klass == klass)
                return &entry;
        const ScriptingClassPtr engineObject = info.core->object;
        if (engineObject != nullptr && !ScriptingClassIsValueType(klass) &&
            ScriptingClassIsSubclassOf(klass, engineObject))
            return &traits.objectReference;
        return nullptr;
    }

    // "a\0b\0\0" for the field's FormerlySerializedAs names, interned; null without any.
    const char* CollectFormerNames(ScriptingFieldPtr field, const CoreScriptingClasses& core)
    {
        ScriptingClassPtr attributeClass = core.formerlySerializedAsAttribute;
        if (attributeClass == nullptr || !ScriptingFieldHasAttribute(field, attributeClass))
            return nullptr;
        ScriptingCustomAttrsPtr attrs = ScriptingFieldGetCustomAttrs(field);
        ScriptingArrayPtr all = ScriptingCustomAttrsConstruct(attrs);
        // The constructed array is all that is used below, so the attribute info is freed before
        // the early return that follows.
        ScriptingCustomAttrsFree(attrs);
        ScriptingFieldPtr oldName = ScriptingClassGetField(attributeClass, "m_oldName");
        if (all == nullptr || oldName == nullptr)
            return nullptr;
        std::string names;
        const int32_t count = ScriptingArrayLength(all);
        for (int32_t i = 0; i < count; ++i)
        {
            ScriptingObjectPtr attribute = *ScriptingArrayElementPtrRef(all, i);
            if (attribute == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(attribute), attributeClass))
                continue;
            ScriptingStringPtr text = *reinterpret_cast<ScriptingStringPtr*>(static_cast<uint8_t*>(attribute) +
                                                                             ScriptingFieldGetOffset(oldName));
            core::string name = ScriptingStringToCoreString(text);
            // An empty name would put two zero bytes in a row, which readers of the list would
            // take for its end.
            if (name.empty())
                continue;
            names.append(name.c_str(), name.size());
            names.push_back('\0');
        }
        if (names.empty())
            return nullptr;
        names.push_back('\0');
        // The length is passed because the text holds zero bytes: "oldA" and "oldB" make 4 + 1 + 4
        // + 1 + 1 = 11 bytes, and a plain C string copy would stop after the first name.
        return InternSerializationName(names.data(), names.size());
    }

    // Fills the parts common to the field commands. The flags are copied from info at the time of
    // the call, so a caller must either update info.metaFlags beforehand or change the returned
    // command's own copy.
    SerializationCommand MakeFieldCommand(const SerializationFieldInfo& info, SerializationCommandKind kind,
                                          CommandExecutor executor)
    {
        SerializationCommand command;
        command.executor = executor;
        command.kind = kind;
        SerializationFieldDescriptor& d = command.field;
        d.field = info.field;
        d.name = info.name;
        d.typeName = info.valueClass ? ScriptingClassGetName(info.valueClass) : "";
        d.fieldClass = info.valueClass;
        d.typeCode = info.typeCode;
        d.offset = ScriptingFieldGetOffset(info.field);
        d.metaFlags = info.metaFlags;
        d.isValueType = info.valueClass && ScriptingClassIsValueType(info.valueClass) ? 1 : 0;
        // The descriptor holds a bare pointer, which stays valid because the names are interned.
        d.formerNames = CollectFormerNames(info.field, *info.core);
        command.valueClass = info.valueClass;
        command.valueTypeCode = info.typeCode;
        return command;
    }

    bool HasSerializeReference(const SerializationFieldInfo& info)
    {
        return info.core->serializeReference != nullptr &&
               ScriptingFieldHasAttribute(info.field, info.core->serializeReference);
    }

    // The commands of `klass` as a nested run one level deeper; true when a command for
    // the run should be emitted (always with all fields, only when not empty otherwise).
    bool EmitNestedRun(const SerializationEmissionContext& context, ScriptingClassPtr klass,
                       const SerializationFieldInfo& info, SerializationCommandList& nested)
    {
        // The copy keeps the key, traits and core and changes just the class and depth. The new
        // depth reaches ShouldTransferField through each field's info.
        SerializationEmissionContext inner = context;
        inner.klass = klass;
        inner.depth = context.depth + 1;
        // Passing false makes the nested class emit its own callback commands, and these count
        // towards the run's size. With a references-only option, a class that has callbacks but no
        // references therefore still gives a run that is not empty.
        EmitSerializationCommandsForClass(inner, nested, false, &info);
        return context.key.option == kTransferAllFields || nested.size() != 0;
    }

    // The count covers the whole flattened run, not just direct children. A class with an int and
    // a struct of two floats gives int, struct header, float, float, so its header gets 4 while
    // the struct's header gets 2; an executor can step over the run by that count.
    void AppendNested(SerializationCommandList& list, SerializationCommand command,
                      const SerializationCommandList& nested)
    {
        command.nestedCommandCount = int32_t(nested.size());
        list.commands.push_back(command);
        for (const SerializationCommand& c : nested.commands)
            list.commands.push_back(c);
    }

    // Emits at most one command for the container, followed by a nested run when the elements are
    // serialized inline. Elements that fit no rule leave the list unchanged, so the field is not
    // transferred.
    void EmitArrayField(const SerializationEmissionContext& context, SerializationFieldInfo& info,
                        SerializationCommandList& list)
    {
        ScriptingClassPtr element = nullptr;
        if (info.typeCode == kFieldTypeSzArray)
            element = ScriptingTypeGetElementOrOwnClass(info.fieldType);
        else if (ScriptingFieldPtr items = ScriptingClassGetListItemsField(info.valueClass))
            element = ScriptingTypeGetElementOrOwnClass(ScriptingFieldGetType(items));
        if (element == nullptr)
            return;
        const TransferFunctionScriptingTraits& traits = *context.traits;
        const int32_t elementCode = TypeCodeOfClass(element);
        SerializationCommand command = MakeFieldCommand(info, kTransferArrayField, traits.arrayExecutor);
        // valueClass now names the element while field.fieldClass still names the container.
        // ManagedArrayAccessor depends on this split: it tells a list from an array by fieldClass
        // and takes its element class from valueClass.
        command.valueClass = element;
        command.valueTypeCode = elementCode;
        command.elementClassName = ScriptingClassGetName(element);

        // An entry without an array executor leaves the element to the rules below.
        const BuiltinTypeTraits* builtin = FindBuiltinTypeTraits(traits, element, info);
        if (builtin != nullptr && builtin->arrayExecutor != nullptr)
        {
            if (context.key.option == kTransferObjectReferencesOnly && !builtin->holdsObjectReferences)
                return;
            // The command was built before the entry was known, so the flags go into its copy;
            // changing info here would come too late.
            command.field.metaFlags |= builtin->metaFlags;
            command.elementExecutor = builtin->arrayExecutor;
            list.commands.push_back(command);
            return;
        }
        // Past this point only structs and classes can be handled. An array of arrays, for
        // instance, ends here without a command unless the table has an entry for the inner array.
        if (elementCode != kFieldTypeValueType && elementCode != kFieldTypeClass)
            return;
        // With any other option an element marked this way goes on to the nested rule below.
        if (HasSerializeReference(info) && context.key.option == kTransferAllFields &&
            IsSerializableClass(element, kSerializableManagedReference))
        {
            command.field.isManagedReference = 1;
            command.elementExecutor = traits.managedReference.arrayExecutor;
            list.commands.push_back(command);
            return;
        }
        if (!IsSerializableClass(element, kSerializableNested))
            return;
        SerializationCommandList nested;
        if (EmitNestedRun(context, element, info, nested))
        {
            command.elementExecutor = traits.nestedObject.arrayExecutor;
            AppendNested(list, command, nested);
        }
    }

    // Returns true when the field is a fixed buffer, even if no command was emitted for it. The
    // caller must then stop, or the struct that wraps the buffer would be examined as an ordinary
    // nested object.
    bool EmitFixedBufferField(const SerializationEmissionContext& context, SerializationFieldInfo& info,
                              SerializationCommandList& list)
    {
        const CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (info.typeCode != kFieldTypeValueType || info.parent == nullptr || common == nullptr ||
            common->fixedBufferAttribute == nullptr ||
            !ScriptingFieldHasAttribute(info.field, common->fixedBufferAttribute))
            return false;
        // The C# compiler wraps a fixed buffer in a struct whose single field has the element
        // type, so that field's class is what the table is searched for.
        ScriptingFieldPtr elementField = ScriptingClassGetField(info.valueClass, "FixedElementField");
        ScriptingClassPtr element = elementField ? ScriptingTypeToClass(ScriptingFieldGetType(elementField)) : nullptr;
        for (const BuiltinTypeTraits& entry : context.traits->builtins)
        {
            if (element == nullptr || entry.klass != element)
                continue;
            // The entry matches but cannot be used: leaving the loop drops the field, and the
            // function still returns true.
            if (entry.fixedBufferExecutor == nullptr ||
                (context.key.option == kTransferObjectReferencesOnly && !entry.holdsObjectReferences))
                break;
            // The flags are set on info before MakeFieldCommand, which copies them into the
            // descriptor.
            info.metaFlags |= entry.metaFlags | kManagedFieldFixedBufferFlag;
            SerializationCommand command = MakeFieldCommand(info, kTransferFixedBufferField, entry.fixedBufferExecutor);
            command.valueClass = element;
            command.valueTypeCode = TypeCodeOfClass(element);
            command.elementClassName = ScriptingClassGetName(element);
            list.commands.push_back(command);
            break;
        }
        return true;
    }

    // Adds a command for one of the two callbacks when the class implements the receiver
    // interface. The before-serialize command runs only when writing and the after-deserialize one
    // only when reading, so one list can serve both directions.
    void EmitSerializationCallbackCommand(const SerializationEmissionContext& context, SerializationCommandList& list,
                                          bool writing)
    {
        const CoreScriptingClasses& core = *context.core;
        ScriptingClassPtr receiver = core.iSerializationCallbackReceiver;
        ScriptingMethodPtr method = writing ? core.iSerializationCallbackReceiver_OnBeforeSerialize
                                            : core.iSerializationCallbackReceiver_OnAfterDeserialize;
        if (receiver == nullptr || method == nullptr || !ScriptingClassIsSubclassOf(context.klass, receiver))
            return;
        // The interface method has to be resolved to the class's own implementation, and that
        // lookup needs an instance. The object serves no other purpose and is not stored in the
        // command.
        ScriptingObjectPtr temporary = ScriptingObjectNew(context.klass);
        ScriptingMethodPtr implementation = temporary ? ScriptingObjectGetVirtualMethod(temporary, method) : nullptr;
        if (implementation == nullptr)
            return;
        SerializationCommand command;
        command.executor = context.traits->callbackExecutor;
        command.kind = kInvokeSerializationCallback;
        command.callbackMethod = implementation;
        command.runWhenWriting = writing ? 1 : 0;
        command.runWhenReading = writing ? 0 : 1;
        list.commands.push_back(command);
    }
} // namespace

// Equal texts share one pointer. Elements of a std::set do not move when others are inserted, and
// none is erased here, so a returned pointer stays valid while later names are added.
const char* InternSerializationName(const char* text, size_t length)
{
    // Both objects are allocated and never deleted, so interned names outlive static destruction
    // at exit.
    static Mutex* s_Mutex = new Mutex();
    static std::set<std::string>* s_Names = new std::set<std::string>();
    Mutex::AutoLock lock(*s_Mutex);
    return s_Names->emplace(text, length).first->data();
}

// The order of the rules matters: each one that claims a field returns, so a later rule sees only
// what the earlier ones left. A field that no rule accepts adds nothing to the list.
void EmitSerializationCommandsForField(const SerializationEmissionContext& context, SerializationFieldInfo& info,
                                       SerializationCommandList& list)
{
    // Lists are tested here because their type code is that of a generic instance, which the
    // struct-or-class test further down would turn away.
    if (info.typeCode == kFieldTypeSzArray || ScriptingClassIsGenericList(info.valueClass))
    {
        EmitArrayField(context, info, list);
        return;
    }
    if (EmitFixedBufferField(context, info, list))
        return;
    const TransferFunctionScriptingTraits& traits = *context.traits;
    // An entry without a field executor leaves the field to the nested and reference rules.
    const BuiltinTypeTraits* builtin = FindBuiltinTypeTraits(traits, info.valueClass, info);
    if (builtin != nullptr && builtin->fieldExecutor != nullptr)
    {
        if (context.key.option == kTransferObjectReferencesOnly && !builtin->holdsObjectReferences)
            return;
        info.metaFlags |= builtin->metaFlags;
        const SerializationCommandKind kind =
            builtin == &traits.objectReference ? kTransferObjectReferenceField : kTransferBuiltinField;
        list.commands.push_back(MakeFieldCommand(info, kind, builtin->fieldExecutor));
        return;
    }
    // Of the generic instances that get this far, only this one may go on. A field of some other
    // generic class without a table entry ends at the next test.
    const bool exposedReference = info.typeCode == kFieldTypeGenericInstance && info.valueClass != nullptr &&
                                  std::strcmp(ScriptingClassGetName(info.valueClass), "ExposedReference`1") == 0;
    if (info.typeCode != kFieldTypeValueType && info.typeCode != kFieldTypeClass && !exposedReference)
        return;
    // This comes before the nested rule, so a marked field is stored as a reference and its class
    // is not expanded in place.
    if (HasSerializeReference(info))
    {
        SerializationCommand command =
            MakeFieldCommand(info, kTransferManagedReferenceField, traits.managedReference.fieldExecutor);
        command.field.isManagedReference = 1;
        list.commands.push_back(command);
        return;
    }
    if (!IsSerializableClass(info.valueClass, kSerializableNested))
        return;
    SerializationCommandList nested;
    // The run is built first, because whether the header is emitted at all may depend on the run
    // being empty.
    if (EmitNestedRun(context, info.valueClass, info, nested))
        AppendNested(list, MakeFieldCommand(info, kTransferNestedObjectField, traits.nestedObject.fieldExecutor),
                     nested);
}

// For C deriving from B deriving from a MonoBehaviour the list reads: before-serialize callback,
// fields of B, fields of C, after-deserialize callback. isBaseClass is true for the recursive step
// to B, which keeps each callback to one command per object and resolves it on C.
void EmitSerializationCommandsForClass(const SerializationEmissionContext& context, SerializationCommandList& list,
                                       bool isBaseClass, const SerializationFieldInfo* enclosing)
{
    if (context.klass == nullptr || context.traits == nullptr || context.core == nullptr)
        return;
    const CoreScriptingClasses& core = *context.core;
    if (!isBaseClass)
        EmitSerializationCallbackCommand(context, list, true);

    ScriptingClassPtr parent = ScriptingClassGetParent(context.klass);
    // The climb ends at the engine's own base classes and at dictionaries, so their fields are not
    // emitted as part of the derived class.
    if (parent != nullptr && parent != core.monoBehaviour && parent != core.scriptableObject && parent != core.object &&
        !IsDictionaryClass(parent))
    {
        SerializationEmissionContext base = context;
        base.klass = parent;
        EmitSerializationCommandsForClass(base, list, true, nullptr);
    }

    std::vector<ScriptingFieldPtr> fields;
    ScriptingClassGetFields(context.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        // A fresh info for each field keeps the flags that the emitters add from leaking into the
        // next one.
        SerializationFieldInfo info;
        info.field = field;
        info.name = ScriptingFieldGetName(field);
        info.fieldType = ScriptingFieldGetType(field);
        info.typeCode = info.fieldType ? ScriptingTypeGetTypeEnum(info.fieldType) : 0;
        info.valueClass = info.fieldType ? ScriptingTypeToClass(info.fieldType) : nullptr;
        info.fieldAttributes = ScriptingFieldGetFlags(field);
        info.declaringClass = context.klass;
        info.key = context.key;
        info.depth = context.depth;
        info.core = context.core;
        // Points to the info in the caller's frame, which outlives this call; it must not be kept
        // beyond it. It is null for top-level and base-class fields, and the fixed-buffer rule
        // turns those away.
        info.parent = enclosing;
        if (ShouldTransferField(context, info))
            EmitSerializationCommandsForField(context, info, list);
    }

    // When references are remapped over all fields the after-deserialize command is left out,
    // though the before-serialize one at the top is still emitted.
    if (!isBaseClass && !(context.key.backend == kTransferBackendRemapPPtr && context.key.option == kTransferAllFields))
        EmitSerializationCallbackCommand(context, list, false);
}
