/*
 * Finds the command list of a class for a transfer key, through cache entries where possible, and
 * runs a list with one managed object as the holder.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedFieldTransfer.h"

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCache.h"

namespace ManagedTransfer
{
    const SerializationCommandList& GetCommandList(ScriptingClassPtr klass, MonoScriptCache* record,
                                                   TransferTraitsKey key, SerializationCommandList& temporary)
    {
        const uint32_t generation = SerializationCache::GetGeneration();
        auto* entry =
            record ? static_cast<SerializationCache::CacheEntry*>(record->GetSerializationCache(generation)) : nullptr;
        if (entry == nullptr)
        {
            entry = SerializationCache::GetOrCreate(klass);
            // The slot serves the record's own class, so an entry for a different klass, such as
            // that of an instance of another class, is not put there.
            if (record != nullptr && entry != nullptr && record->GetClass() == klass)
                record->SetSerializationCache(entry, generation);
        }
        if (const SerializationCommandList* list = SerializationCache::Find(entry, key))
            return *list;
        bool depthReported = false;
        // The list is emitted into the caller's object and not cached, so the returned reference
        // is good only while temporary lives.
        ManagedSerialization::EmitCommandList(key, klass, temporary, &depthReported);
        return temporary;
    }

    void RunCommandsOnObject(const SerializationCommandList& list, void* transfer, ScriptingObjectPtr object,
                             ScriptingClassPtr klass)
    {
        CommandExecutionContext context;
        context.holderIsObject = true;
        context.holder = object;
        context.holderClass = klass;
        context.valueBaseAdjustment = -1;
        context.transfer = transfer;
        CommandRange range{list.begin(), list.end()};
        RunSerializationCommands(range, context);
    }
} // namespace ManagedTransfer
