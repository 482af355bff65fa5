#include "Runtime/Serialize/TransferFunctions/BinaryStreamRead.h"
#include "Runtime/Serialize/TransferFunctions/BinaryStreamWrite.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

#include <atomic>

namespace
{
    std::atomic<PersistentToInstanceIDFunc> s_ToInstance{nullptr};
    std::atomic<InstanceToPersistentIDFunc> s_ToPersistent{nullptr};
} // namespace

void SetPersistentIDConverters(PersistentToInstanceIDFunc toInstance, InstanceToPersistentIDFunc toPersistent)
{
    s_ToInstance = toInstance;
    s_ToPersistent = toPersistent;
}

int32_t ConvertPersistentToInstanceID(const SerializedPPtrID& id)
{
    if (id.pathID == 0)
        return 0;
    PersistentToInstanceIDFunc f = s_ToInstance;
    return f ? f(id) : 0;
}

SerializedPPtrID ConvertInstanceToPersistentID(int32_t instanceID)
{
    if (instanceID == 0)
        return SerializedPPtrID{};
    InstanceToPersistentIDFunc f = s_ToPersistent;
    return f ? f(instanceID) : SerializedPPtrID{};
}

void BinaryStreamWrite::TransferPPtr(int32_t& instanceID)
{
    if (NeedsInstanceIDRemapping())
    {
        SerializedPPtrID id = ConvertInstanceToPersistentID(instanceID);
        m_Cache.Write(id.fileID);
        m_Cache.Write(id.pathID);
    }
    else
    {
        int64_t zero = 0;
        m_Cache.Write(instanceID);
        m_Cache.Write(zero);
    }
}

void BinaryStreamRead::TransferPPtr(int32_t& instanceID)
{
    SerializedPPtrID id;
    m_Cache.Read(id.fileID);
    m_Cache.Read(id.pathID);
    if (NeedsInstanceIDRemapping())
        instanceID = ConvertPersistentToInstanceID(id);
    else
        instanceID = id.fileID;
}

int32_t BinaryStreamRead::ReadCount(size_t elementSize)
{
    int32_t count = 0;
    m_Cache.Read(count);
    if (count < 0 || (count > 0 && uint64_t(count) * elementSize > m_Cache.GetRemainingBytes()))
    {
        m_Cache.MarkCorrupted();
        return 0;
    }
    return count;
}

void BinaryStreamRead::TransferTypelessDataPayload(int32_t size, void* data)
{
    if (size <= 0)
        return;
    if (data != nullptr)
        m_Cache.ReadDirect(data, size_t(size));
    else
        m_Cache.Skip(size_t(size));
    Align();
}

RemapPPtrTransfer::RemapPPtrTransfer(uint32_t flags, bool writeBack) : m_WriteBack(writeBack)
{
    m_Flags = flags;
    m_MetaFlagStack.reserve(8);
    m_MetaFlagStack.push_back(0);
}

void RemapPPtrTransfer::PushMetaFlag(TransferMetaFlags flags)
{
    m_CachedMetaFlag = uint32_t(flags) | m_MetaFlagStack.back();
    m_MetaFlagStack.push_back(m_CachedMetaFlag);
}

void RemapPPtrTransfer::PopMetaFlag()
{
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CachedMetaFlag = m_MetaFlagStack.back();
}

void RemapPPtrTransfer::TransferPPtr(int32_t& instanceID)
{
    if (m_Functor == nullptr)
        return;
    int32_t newID = m_Functor->GenerateInstanceID(instanceID, TransferMetaFlags(m_CachedMetaFlag));
    if (m_WriteBack)
        instanceID = newID;
}
