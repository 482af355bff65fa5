#pragma once
// One traits table per transfer back end: the executors that know how that back end moves
// each kind of managed field. The command emitter copies executors out of the table into
// the commands. TransferFunctionScriptingTraitsCache holds the tables by back-end index.
//
// Lifetime: the cache's array exists from runtime start to shutdown (runtime initialise
// and cleanup hook, order 0); the built-in tables (indices 1, 3, 5, 6, 7) are built by the
// script manager after it loaded the assemblies (BuildAll), then the module builders run
// (GetModuleTraitsBuilders: the JSON module builds 9 and 8 there). A table is never
// changed after it is stored. Main thread builds; any thread reads afterwards.

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Services/Service.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

struct BuiltinTypeTraits
{
    // Null in the nested-object and managed-reference entries.
    ScriptingClassPtr klass = nullptr;
    // One value in place.
    CommandExecutor fieldExecutor = nullptr;
    // A whole array of this type, through the accessor's {array, count}.
    ArrayElementExecutor arrayExecutor = nullptr;
    // Null for types that cannot be fixed-size buffer elements.
    CommandExecutor fixedBufferExecutor = nullptr;
    uint32_t metaFlags = 0;
    uint8_t holdsObjectReferences = 0;
};

struct TransferFunctionScriptingTraits
{
    // In lookup order (BuiltinManagedType order).
    dynamic_array<BuiltinTypeTraits> builtins{kMemSerialization};
    CommandExecutor callbackExecutor = nullptr;
    CommandExecutor arrayExecutor = nullptr;
    BuiltinTypeTraits nestedObject;
    BuiltinTypeTraits managedReference;
    BuiltinTypeTraits objectReference;
};

// The builtin value types of managed fields, in registration (and lookup) order.
enum BuiltinManagedType : int
{
    kBuiltinInt32 = 0,
    kBuiltinBoolean,
    kBuiltinSingle,
    kBuiltinString,
    kBuiltinVector3,
    kBuiltinVector3Int,
    kBuiltinVector2,
    kBuiltinVector2Int,
    kBuiltinQuaternion,
    kBuiltinColor,
    kBuiltinBounds,
    kBuiltinBoundsInt,
    kBuiltinByte,
    kBuiltinInt16,
    kBuiltinInt64,
    kBuiltinChar,
    kBuiltinVector4,
    kBuiltinRect,
    kBuiltinRectInt,
    kBuiltinMatrix4x4,
    kBuiltinColor32,
    kBuiltinLayerMask,
    kBuiltinPropertyName,
    kBuiltinSphericalHarmonicsL2,
    kBuiltinAnimationCurve,
    kBuiltinGradient,
    kBuiltinRectOffset,
    kBuiltinSByte,
    kBuiltinUInt16,
    kBuiltinUInt32,
    kBuiltinUInt64,
    kBuiltinDouble,
    kBuiltinGUIStyle,
    kBuiltinManagedTypeCount
};

// A back end's three executors of one builtin type. Byte takes Boolean's and UInt16
// takes Char's (their entries differ only in meta flags), so a back end's row for them is
// ignored.
struct BuiltinTypeExecutors
{
    CommandExecutor field = nullptr;
    ArrayElementExecutor array = nullptr;
    CommandExecutor fixedBuffer = nullptr;
};

// What a back end gives besides its builtin rows.
struct TransferTraitsSpecialExecutors
{
    CommandExecutor callback = nullptr;
    CommandExecutor array = nullptr;
    CommandExecutor nestedObjectField = nullptr;
    ArrayElementExecutor nestedObjectElements = nullptr;
    CommandExecutor managedReferenceField = nullptr;
    ArrayElementExecutor managedReferenceElements = nullptr;
    CommandExecutor objectReferenceField = nullptr;
    ArrayElementExecutor objectReferenceElements = nullptr;
};

// Fills a zeroed table the way every back end does: builtin entries in order (classes
// from the common and core class tables, the shared rows and flags of the builtin list,
// fixed-buffer executors for the numeric types only; the style entry only when the
// immediate-mode GUI module names a style class and the back end has a style row), then the
// special entries.
void FillTransferFunctionScriptingTraits(TransferFunctionScriptingTraits& traits,
                                         const BuiltinTypeExecutors (&builtins)[kBuiltinManagedTypeCount],
                                         const TransferTraitsSpecialExecutors& special);

// The managed class of a builtin type in the current domain (null when the domain lacks
// it); the style class comes from the immediate-mode GUI seam.
ScriptingClassPtr GetBuiltinManagedTypeClass(BuiltinManagedType type);
uint32_t GetBuiltinManagedTypeMetaFlags(BuiltinManagedType type);

namespace TransferFunctionScriptingTraitsCache
{
    // The table at the key's back-end index, or null.
    const TransferFunctionScriptingTraits* Get(TransferTraitsKey key);
    // Grows the array as needed and stores the table (a table already there is replaced,
    // not freed). The cache owns stored tables from then on.
    void Set(TransferTraitsKey key, TransferFunctionScriptingTraits* traits);
    // Builds and stores the tables of indices 1, 3, 6, 7, 5 (in that order).
    void BuildAll();
    // Frees every table (a later BuildAll builds them again).
    void DestroyAll();
    // Number of entries of the array (tests).
    size_t GetSlotCount();
} // namespace TransferFunctionScriptingTraitsCache

// Run by the script manager right after BuildAll: modules build and store their own tables
// here (the JSON module stores 9 and 8).
CallbackArray& GetModuleTransferTraitsBuilders();
