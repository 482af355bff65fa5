#pragma once
// The built-in back ends of the managed-field transfer: their traits tables and their
// per-object entries (what SerializableManagedRef's field-transfer hooks call).
//
// Per-object entry (TransferManagedFieldsForBackend): finds the class's command list for
// the back end (through the script record's cache slot when one is given), attaches a
// fresh managed-reference registry to the transfer, runs the list on the object, then
// transfers the registry when it collected anything. Thread: the transfer's.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"

struct TransferFunctionScriptingTraits;
class MonoScriptCache;

// Each allocates a table (KOLVI_NEW under kMemSerialization) and fills it.
TransferFunctionScriptingTraits* BuildBinaryStreamReadTraits();
TransferFunctionScriptingTraits* BuildBinaryStreamWriteTraits();
TransferFunctionScriptingTraits* BuildTypeTreeBuilderTraits();
TransferFunctionScriptingTraits* BuildRemapPPtrTraits();
TransferFunctionScriptingTraits* BuildSafeBinaryReadTraits();

// `record` may be null (no cache slot: the cache is asked every time).
void TransferManagedFields(BinaryStreamRead& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record);
void TransferManagedFields(BinaryStreamWrite& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record);
void TransferManagedFields(TypeTreeBuilder& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record);
void TransferManagedFields(RemapPPtrTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record);
void TransferManagedFields(SafeBinaryRead& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                           MonoScriptCache* record);

// Fills the script reference's field-transfer hooks with the entries above and the
// type-tree cache's layout query; the hooks' cache builder builds the traits tables and
// runs the module builders. Idempotent; start-up (InitializeScriptingRuntime).
void InstallManagedFieldTransfer();
