#pragma once
// The managed-field transfer's command records. Every transfer back end (binary read and
// write, type-tree generation, type-tree-checked read, reference remapping, JSON read and
// write) moves the serialized fields of a managed object by running one flat list of
// commands built once per managed class and back end (SerializationCache). A command names
// one field (its byte offset in its holder and its kind) and carries the back end's
// executor for it, copied out of the back end's traits table
// (TransferFunctionScriptingTraits), so running a list needs no lookup.
//
// A list is a flattened tree: a nested-object command (or an array command of nested
// objects) is followed at once by the commands of the nested class, `nestedCommandCount` of
// them. Runners share one cursor (CommandRange) with the executors; an executor that owns
// nested commands takes them from the cursor and moves it past them.
//
// Holders: a command addresses its field inside a holder. An object holder is a managed
// object (header pointer; field offsets include the 16-byte header). A raw-value holder is
// the memory of a struct inside something else: the field lives at holder + adjustment +
// offset - 16 (`CommandExecutionContext::FieldAddress`).
//
// Storage: command lists belong to their cache entry (SerializationCache) and live until the
// managed-class caches are cleared. Threads: lists are read without locks by any thread; a
// context lives on the stack of one transfer.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// Index of a back end's traits table (TransferFunctionScriptingTraitsCache).
enum TransferBackendIndex : int8_t
{
    kTransferBackendBinaryRead = 1,
    kTransferBackendBinaryWrite = 3,
    kTransferBackendSafeBinaryRead = 5,
    kTransferBackendTypeTreeBuilder = 6,
    kTransferBackendRemapPPtr = 7,
    kTransferBackendJSONWrite = 8,
    kTransferBackendJSONRead = 9,
    kTransferBackendAnalyticsRead = 13,
};

// Second byte of a key: which fields a list holds.
enum TransferTraitsOption : uint8_t
{
    kTransferAllFields = 0,
    // Only what can hold engine-object references (the remapping back end's visiting pass).
    kTransferObjectReferencesOnly = 1,
};

// Selects a back end's traits and its command list.
struct TransferTraitsKey
{
    int8_t backend = 0;
    uint8_t option = kTransferAllFields;

    bool operator==(const TransferTraitsKey& o) const { return backend == o.backend && option == o.option; }
};

// Meta flags the emitter adds to commands (the builtin entries' flags besides).
enum ManagedFieldMetaFlags : uint32_t
{
    kManagedFieldFixedBufferFlag = 0x8000000,
};

enum SerializationCommandKind : uint8_t
{
    kTransferBuiltinField = 0,
    kTransferFixedBufferField,
    kTransferObjectReferenceField,
    kTransferNestedObjectField,
    kTransferManagedReferenceField,
    kTransferArrayField,
    kInvokeSerializationCallback,
};

struct SerializationCommand;
struct CommandExecutionContext;

// The accessor pair of an array field: the managed array and its element count (-1 when
// the field holds nothing). Element executors replace `array` and set `count`; the array
// executor stores the pair back.
struct ManagedArrayRef
{
    ScriptingArrayPtr array = nullptr;
    int32_t count = -1;
};

typedef void (*CommandExecutor)(const SerializationCommand& command, CommandExecutionContext& context);
typedef void (*ArrayElementExecutor)(const SerializationCommand& command, CommandExecutionContext& context,
                                     ManagedArrayRef& elements);

// The common head of every command (all zero for callback commands).
struct SerializationFieldDescriptor
{
    ScriptingFieldPtr field = nullptr;
    const char* name = nullptr;
    // Name of the field's value class (for arrays the array or list class's).
    const char* typeName = nullptr;
    // Class of the field's type (for array fields the array or list class).
    ScriptingClassPtr fieldClass = nullptr;
    // The runtime's element-type code of the field's type (17, 18, 21, 29 or a primitive).
    int32_t typeCode = 0;
    // Offset of the field in its holder as the runtime reports it (header included).
    int32_t offset = 0;
    uint8_t isManagedReference = 0;
    uint32_t metaFlags = 0;
    uint8_t isValueType = 0;
    // Former names of the field ("\0"-separated, ending with an empty name), or null.
    const char* formerNames = nullptr;
};

struct SerializationCommand
{
    CommandExecutor executor = nullptr;
    SerializationFieldDescriptor field;
    SerializationCommandKind kind = kTransferBuiltinField;
    // The field's class, or the element class of an array command.
    ScriptingClassPtr valueClass = nullptr;
    int32_t valueTypeCode = 0;
    // Array commands: element class name and the function that transfers the contents.
    const char* elementClassName = nullptr;
    ArrayElementExecutor elementExecutor = nullptr;
    // How many of the following commands belong to this field's nested class.
    int32_t nestedCommandCount = 0;
    // InvokeSerializationCallback commands.
    ScriptingMethodPtr callbackMethod = nullptr;
    uint8_t runWhenWriting = 0;
    uint8_t runWhenReading = 0;
};

struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands{kMemDynamicArray};

    size_t size() const { return commands.size(); }
    const SerializationCommand* begin() const { return commands.begin(); }
    const SerializationCommand* end() const { return commands.end(); }
};

// The shared cursor of one run: the next command and the end of the range.
struct CommandRange
{
    const SerializationCommand* cursor = nullptr;
    const SerializationCommand* end = nullptr;
};

struct CommandExecutionContext
{
    // An object holder (managed header pointer), or raw value memory.
    bool holderIsObject = true;
    void* holder = nullptr;
    ScriptingClassPtr holderClass = nullptr;
    // -1 for an object holder.
    int32_t valueBaseAdjustment = -1;
    CommandRange* range = nullptr;
    // The back end (BinaryStreamRead, ...); each back end's executors know its type.
    void* transfer = nullptr;
    // Commands left after the one running.
    int32_t remaining = 0;

    template <class T> T& Transfer() const { return *static_cast<T*>(transfer); }
    // Address of a field of the holder given its runtime offset; null without a holder.
    uint8_t* FieldAddress(int32_t offset) const
    {
        if (holder == nullptr)
            return nullptr;
        uint8_t* base = static_cast<uint8_t*>(holder);
        return holderIsObject ? base + offset : base + valueBaseAdjustment + offset - 16;
    }
    // The holder memory of a value-type field (nested struct) in place.
    CommandExecutionContext ForValueField(int32_t offset, ScriptingClassPtr klass) const
    {
        CommandExecutionContext nested = *this;
        nested.holderIsObject = false;
        nested.holderClass = klass;
        nested.valueBaseAdjustment = holderIsObject ? offset : valueBaseAdjustment + offset - 16;
        return nested;
    }
};

// Runs [range.cursor, range.end) on the holder of `context` (whose range is replaced by
// `range`): each command moves the cursor past itself before its executor runs.
void RunSerializationCommands(CommandRange& range, CommandExecutionContext& context);
// Takes the command's nested commands from the context's cursor (moving it past them) and
// runs them on `holder` (its range is replaced). Without a holder the commands are only
// skipped when `runWithoutHolder` is false.
void RunNestedSerializationCommands(const SerializationCommand& command, CommandExecutionContext& context,
                                    CommandExecutionContext holder, bool runWithoutHolder = true);
// Moves the cursor past the command's nested commands; returns the first of them.
const SerializationCommand* SkipNestedSerializationCommands(const SerializationCommand& command,
                                                            CommandExecutionContext& context);
