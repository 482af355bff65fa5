#pragma once
// What the per-object entries of every back end share: finding a class's command list for
// a key (through the script record's cache slot when there is one; a list emitted for this
// call only when the class's entry has none), running a list on an object, and attaching
// a fresh managed-reference registry to the transfer for the length of one object.

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ManagedReferencesRegistry.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class MonoScriptCache;

namespace ManagedTransfer
{
    // `temporary` receives the list when it has to be emitted for this call.
    const SerializationCommandList& GetCommandList(ScriptingClassPtr klass, MonoScriptCache* record,
                                                   TransferTraitsKey key, SerializationCommandList& temporary);
    // Runs the list with `object` as an object holder.
    void RunCommandsOnObject(const SerializationCommandList& list, void* transfer, ScriptingObjectPtr object,
                             ScriptingClassPtr klass);

    // The transfer points at a fresh registry while the scope lives (the previous one is
    // restored).
    class RegistryScope
    {
      public:
        explicit RegistryScope(TransferBase& transfer)
            : m_Transfer(transfer), m_Previous(transfer.GetManagedReferencesRegistry())
        {
            transfer.SetManagedReferencesRegistry(&m_Registry);
        }
        ~RegistryScope() { m_Transfer.SetManagedReferencesRegistry(m_Previous); }
        RegistryScope(const RegistryScope&) = delete;
        RegistryScope& operator=(const RegistryScope&) = delete;
        ManagedReferencesRegistry& Get() { return m_Registry; }

      private:
        TransferBase& m_Transfer;
        ManagedReferencesRegistry* m_Previous;
        ManagedReferencesRegistry m_Registry;
    };
} // namespace ManagedTransfer
