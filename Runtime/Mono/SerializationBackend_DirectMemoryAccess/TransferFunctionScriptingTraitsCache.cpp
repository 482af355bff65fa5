/*
 * Builds and owns the per-back-end tables that say which executor moves which managed type. A back
 * end's Build function passes its executor rows to FillTransferFunctionScriptingTraits, which
 * joins them with the classes of the current domain; BuildAll hands the results to Set, and Get
 * serves them by index. Class pointers are copied into the tables when they are filled, so the
 * class tables must be ready before BuildAll, and a change of classes needs a rebuild.
 */
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Services/ImmediateGUIServices.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedTransferBackends.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferFunctionScriptingTraits.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreScriptingClasses.h"

namespace
{
    // Null before first use and again after cleanup. The array owns the tables it points to, and a
    // slot may be null.
    dynamic_array<TransferFunctionScriptingTraits*>* g_Tables = nullptr;

    // Creates the array on demand, so Set also works before the initialise hook has run. The check
    // has no lock, so the first call must not run on two threads at once.
    dynamic_array<TransferFunctionScriptingTraits*>& Tables()
    {
        if (g_Tables == nullptr)
            g_Tables = KOLVI_NEW(dynamic_array<TransferFunctionScriptingTraits*>, kMemSerialization)(kMemSerialization);
        return *g_Tables;
    }

    void InitializeTraitsCache(void*)
    {
        Tables();
    }

    void CleanupTraitsCache(void*)
    {
        // Must come before the array is deleted, because DestroyAll walks it to free the tables.
        TransferFunctionScriptingTraitsCache::DestroyAll();
        if (g_Tables != nullptr)
            KOLVI_DELETE(g_Tables, kMemSerialization);
        // With the pointer back at null, Get answers null and a later Tables() call makes a new
        // array.
        g_Tables = nullptr;
    }

    RuntimeInitializeAndCleanupRegistration s_TraitsCacheRegistration(&InitializeTraitsCache, &CleanupTraitsCache, 0);

    // True for the twelve primitive types that C# accepts as elements of a fixed-size buffer;
    // strings, structs and wrapper classes fall to the default.
    bool IsFixedBufferElement(BuiltinManagedType type)
    {
        switch (type)
        {
        case kBuiltinInt32:
        case kBuiltinBoolean:
        case kBuiltinSingle:
        case kBuiltinByte:
        case kBuiltinInt16:
        case kBuiltinInt64:
        case kBuiltinChar:
        case kBuiltinSByte:
        case kBuiltinUInt16:
        case kBuiltinUInt32:
        case kBuiltinUInt64:
        case kBuiltinDouble:
            return true;
        default:
            return false;
        }
    }

    // Byte shares Boolean's executors and UInt16 Char's.
    BuiltinManagedType ExecutorRowOf(BuiltinManagedType type)
    {
        // The shared types have equal width, one byte here and two bytes below. Byte (12) thus
        // uses row 1 and UInt16 (28) uses row 15.
        if (type == kBuiltinByte)
            return kBuiltinBoolean;
        if (type == kBuiltinUInt16)
            return kBuiltinChar;
        return type;
    }
} // namespace

// The immediate-mode GUI module answers its managed style class, so that style fields get
// the style row of every back end's traits table.
KOLVI_SERVICE(GUIStyleClassService, NullGUIStyleClassService, Subsystem::kImmediateGUI)

ScriptingClassPtr GetBuiltinManagedTypeClass(BuiltinManagedType type)
{
    // The common table can be missing, hence the null check in each case that uses it; the core
    // table is a reference and needs none.
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    switch (type)
    {
    case kBuiltinInt32:
        return common ? common->int32 : nullptr;
    case kBuiltinBoolean:
        return common ? common->boolean : nullptr;
    case kBuiltinSingle:
        return common ? common->floatSingle : nullptr;
    case kBuiltinString:
        return common ? common->string : nullptr;
    case kBuiltinVector3:
        return core.vector3;
    case kBuiltinVector3Int:
        return core.vector3Int;
    case kBuiltinVector2:
        return core.vector2;
    case kBuiltinVector2Int:
        return core.vector2Int;
    case kBuiltinQuaternion:
        return core.quaternion;
    case kBuiltinColor:
        return core.color;
    case kBuiltinBounds:
        return core.bounds;
    case kBuiltinBoundsInt:
        return core.boundsInt;
    case kBuiltinByte:
        return common ? common->byte : nullptr;
    case kBuiltinInt16:
        return common ? common->int16 : nullptr;
    case kBuiltinInt64:
        return common ? common->int64 : nullptr;
    case kBuiltinChar:
        return common ? common->charClass : nullptr;
    case kBuiltinVector4:
        return core.vector4;
    case kBuiltinRect:
        return core.rect;
    case kBuiltinRectInt:
        return core.rectInt;
    case kBuiltinMatrix4x4:
        return core.matrix4x4;
    case kBuiltinColor32:
        return core.color32;
    case kBuiltinLayerMask:
        return core.layerMask;
    case kBuiltinPropertyName:
        return core.propertyName;
    case kBuiltinSphericalHarmonicsL2:
        return core.sphericalHarmonicsL2;
    case kBuiltinAnimationCurve:
        return core.animationCurve;
    case kBuiltinGradient:
        return core.gradient;
    case kBuiltinRectOffset:
        return core.rectOffset;
    case kBuiltinSByte:
        return common ? common->sByte : nullptr;
    case kBuiltinUInt16:
        return common ? common->uInt16 : nullptr;
    case kBuiltinUInt32:
        return common ? common->uInt32 : nullptr;
    case kBuiltinUInt64:
        return common ? common->uInt64 : nullptr;
    case kBuiltinDouble:
        return common ? common->floatDouble : nullptr;
    case kBuiltinGUIStyle:
        // A null answer makes FillTransferFunctionScriptingTraits leave out the style entry.
        return GUIStyleClassService::Get().StyleClass();
    default:
        return nullptr;
    }
}

uint32_t GetBuiltinManagedTypeMetaFlags(BuiltinManagedType type)
{
    // Tests the type itself and not its executor row, so Byte gets 0 although it runs Boolean's
    // executors.
    if (type == kBuiltinBoolean)
        return 0x100;
    if (type == kBuiltinChar)
        return 0x2000000;
    return 0;
}

void FillTransferFunctionScriptingTraits(TransferFunctionScriptingTraits& traits,
                                         const BuiltinTypeExecutors (&builtins)[kBuiltinManagedTypeCount],
                                         const TransferTraitsSpecialExecutors& special)
{
    traits.builtins.clear();
    // Only the style type can be skipped, and it comes last. Entries 0 to 31 therefore sit at
    // their enum value: the table has 33 entries with the style and 32 without. A type added after
    // the style would break this.
    for (int i = 0; i < kBuiltinManagedTypeCount; ++i)
    {
        const BuiltinManagedType type = BuiltinManagedType(i);
        BuiltinTypeTraits entry;
        // Apart from the style, a type whose class is null still gets its entry, which keeps the
        // later positions in place.
        entry.klass = GetBuiltinManagedTypeClass(type);
        const BuiltinTypeExecutors& row = builtins[ExecutorRowOf(type)];
        if (type == kBuiltinGUIStyle)
        {
            // The style entry exists only with the immediate-mode GUI module: its class, and
            // the back end's style row (the built-in back ends have one while its codec is in).
            if (entry.klass == nullptr || row.field == nullptr)
                continue;
            entry.holdsObjectReferences = 1;
        }
        entry.fieldExecutor = row.field;
        entry.arrayExecutor = row.array;
        // A back end may supply a fixed-buffer executor for another type, but it is dropped here.
        entry.fixedBufferExecutor = IsFixedBufferElement(type) ? row.fixedBuffer : nullptr;
        entry.metaFlags = GetBuiltinManagedTypeMetaFlags(type);
        traits.builtins.push_back(entry);
    }
    traits.callbackExecutor = special.callback;
    traits.arrayExecutor = special.array;
    // The three special entries are reset before they are set, so filling a table twice leaves no
    // old flags or executors behind.
    traits.objectReference = BuiltinTypeTraits();
    traits.objectReference.klass = GetCoreScriptingClasses().object;
    traits.objectReference.fieldExecutor = special.objectReferenceField;
    traits.objectReference.arrayExecutor = special.objectReferenceElements;
    traits.objectReference.holdsObjectReferences = 1;
    traits.nestedObject = BuiltinTypeTraits();
    traits.nestedObject.fieldExecutor = special.nestedObjectField;
    traits.nestedObject.arrayExecutor = special.nestedObjectElements;
    traits.managedReference = BuiltinTypeTraits();
    traits.managedReference.fieldExecutor = special.managedReferenceField;
    traits.managedReference.arrayExecutor = special.managedReferenceElements;
}

CallbackArray& GetModuleTransferTraitsBuilders()
{
    // Constructed at the first call, so code that registers a builder during static initialisation
    // does not depend on the order of source files.
    static CallbackArray s_Builders;
    return s_Builders;
}

namespace TransferFunctionScriptingTraitsCache
{
    const TransferFunctionScriptingTraits* Get(TransferTraitsKey key)
    {
        // Null has three causes: no array yet, an index outside it, or a slot that was never
        // filled.
        if (g_Tables == nullptr || key.backend < 0 || size_t(key.backend) >= g_Tables->size())
            return nullptr;
        return (*g_Tables)[size_t(key.backend)];
    }

    void Set(TransferTraitsKey key, TransferFunctionScriptingTraits* traits)
    {
        // A negative index stores nothing, so the table stays the caller's.
        if (key.backend < 0)
            return;
        dynamic_array<TransferFunctionScriptingTraits*>& tables = Tables();
        // Fills the gap up to the index with null slots. Storing index 3 in an array of size 2
        // adds slots 2 and 3, and slot 2 stays null.
        while (tables.size() <= size_t(key.backend))
            tables.push_back(nullptr);
        tables[size_t(key.backend)] = traits;
    }

    void BuildAll()
    {
        // A rebuild replaces the tables; the old ones go first so nothing leaks.
        DestroyAll();
        // Set and Get use only the key's back-end index; the second member plays no part in the
        // lookup. After the five calls the array has 8 slots, of which 0, 2 and 4 are null.
        Set({kTransferBackendBinaryRead, 0}, BuildBinaryStreamReadTraits());
        Set({kTransferBackendBinaryWrite, 0}, BuildBinaryStreamWriteTraits());
        Set({kTransferBackendTypeTreeBuilder, 0}, BuildTypeTreeBuilderTraits());
        Set({kTransferBackendRemapPPtr, 0}, BuildRemapPPtrTraits());
        Set({kTransferBackendSafeBinaryRead, 0}, BuildSafeBinaryReadTraits());
    }

    void DestroyAll()
    {
        if (g_Tables == nullptr)
            return;
        // The loop variable is a reference to the slot, so the null below lands in the array.
        // Pointers that Get returned earlier are dead after this, which also holds after BuildAll.
        for (TransferFunctionScriptingTraits*& table : *g_Tables)
        {
            if (table != nullptr)
                KOLVI_DELETE(table, kMemSerialization);
            table = nullptr;
        }
        g_Tables->clear_dealloc();
    }

    size_t GetSlotCount()
    {
        // Counts slots, null ones included, and not tables.
        return g_Tables ? g_Tables->size() : 0;
    }
} // namespace TransferFunctionScriptingTraitsCache
