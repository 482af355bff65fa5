#pragma once
// Common part of every transfer back end.
//
// A type describes its fields once, in a template member
//     template<class TransferFunction> void Transfer(TransferFunction& transfer);
// that calls, in field order:
//     transfer.SetVersion(n);                         // once, first, when the layout changed
//     transfer.Transfer(m_Value, "m_Value");          // or TRANSFER(m_Value)
//     transfer.Transfer(m_Flag, "m_Flag"); transfer.Align();   // after bools, bytes, 16-bit values
//     transfer.TransferTypelessDataSize(size, "m_Bytes"); ... TransferTypelessDataPayload(size, ptr);
// and uses the queries below to choose a code path. The back ends shadow these members
// (static dispatch: the transfer function is instantiated per back end).

#include "Runtime/Serialize/SerializationMetaFlags.h"

#include <cstdint>

class ManagedReferencesRegistry;

class TransferBase
{
  public:
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsTypeTreeBuilder() const { return false; }
    bool IsSafeBinaryRead() const { return false; }
    // Object references are stored as {file ID, path ID} (flag kReadWriteFromSerializedFile).
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    // The stored bytes are in the opposite byte order (flag kSwapEndianess).
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }

    // Version queries: only the type-tree-checked reader knows a stored version.
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool StoredVersionEquals(int) const { return false; }
    bool StoredVersionAtMost(int) const { return false; }

    void Align() {}
    // True when the last field was found in the stored data (type-tree-checked reader only).
    bool DidReadLastProperty() const { return false; }

    // The registry of serialize-by-reference objects of the managed object being
    // transferred (set by the managed-field transfer for the length of one object).
    ManagedReferencesRegistry* GetManagedReferencesRegistry() const { return m_ManagedReferences; }
    void SetManagedReferencesRegistry(ManagedReferencesRegistry* registry) { m_ManagedReferences = registry; }

  protected:
    uint32_t m_Flags = 0;
    void* m_UserData = nullptr;
    ManagedReferencesRegistry* m_ManagedReferences = nullptr;
};

#define TRANSFER(x) transfer.Transfer(x, #x)
#define TRANSFER_WITH_FLAGS(x, flags) transfer.Transfer(x, #x, flags)
