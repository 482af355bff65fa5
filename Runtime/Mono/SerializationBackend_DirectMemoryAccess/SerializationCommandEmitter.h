#pragma once
// Emission of command lists from managed metadata (used by SerializationCache; tests call
// it directly). Metadata is walked once per class and back end. Main thread or a loading
// thread; the depth-limit warning looks up its context script on the main thread only.

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

struct TransferFunctionScriptingTraits;

// The runtime's element-type codes the emitter tests.
enum ManagedFieldTypeCode : int32_t
{
    kFieldTypeInt64 = 10,
    kFieldTypeUInt64 = 11,
    kFieldTypeValueType = 17,
    kFieldTypeClass = 18,
    kFieldTypeGenericInstance = 21,
    kFieldTypeSzArray = 29,
};
struct CoreScriptingClasses;

// One field while emitting.
struct SerializationFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClassPtr valueClass = nullptr;
    ScriptingTypePtr fieldType = nullptr;
    int32_t typeCode = 0;
    uint32_t fieldAttributes = 0;
    const char* name = nullptr;
    // The class that declares the field.
    ScriptingClassPtr declaringClass = nullptr;
    TransferTraitsKey key;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CoreScriptingClasses* core = nullptr;
    // The record of the enclosing field (null at a class's top level and in base classes).
    const SerializationFieldInfo* parent = nullptr;
};

struct SerializationEmissionContext
{
    ScriptingClassPtr klass = nullptr;
    const CoreScriptingClasses* core = nullptr;
    int32_t depth = 0;
    TransferTraitsKey key;
    const TransferFunctionScriptingTraits* traits = nullptr;
    // Shared by every list of one cache entry: the depth warning is logged once per class.
    bool* depthReported = nullptr;
};

enum SerializableClassMode
{
    kSerializableNested = 0,
    kSerializableManagedReference = 1,
};

void EmitSerializationCommandsForClass(const SerializationEmissionContext& context, SerializationCommandList& list,
                                       bool isBaseClass, const SerializationFieldInfo* enclosing);
void EmitSerializationCommandsForField(const SerializationEmissionContext& context, SerializationFieldInfo& info,
                                       SerializationCommandList& list);
bool ShouldTransferField(const SerializationEmissionContext& context, SerializationFieldInfo& info);
bool IsSerializableClass(ScriptingClassPtr klass, SerializableClassMode mode);
// "Namespace::Class.field" or "Class.field".
void FormatSerializedFieldPath(const SerializationFieldInfo& info, char* out, size_t size);
// A process-lifetime copy of the text (names kept by commands).
const char* InternSerializationName(const char* text, size_t length);
