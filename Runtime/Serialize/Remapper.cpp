/*
 * Maps pairs of file and local identifier to instance IDs and back. Ordinary IDs are handed out on
 * demand and recorded in two maps that must stay mirror images. One file at a time may instead
 * have a reserved range, where both directions are plain arithmetic and nothing is recorded. The
 * range is consulted before the maps, so while it is active its file's objects get new IDs even if
 * they were mapped earlier.
 */
#include "Runtime/Serialize/Remapper.h"

#include "Runtime/Logging/LogAssert.h"

int32_t Remapper::GetOrCreateInstanceID(const FileObjectKey& key)
{
    if (key.fileIndex == -1)
        return 0;
    if (m_ActiveFileIndex != -1 && key.fileIndex == m_ActiveFileIndex)
    {
        // A local identifier outside the range (a damaged reference) names no object of
        // the file; by arithmetic it would name an ID handed out to another object.
        if (key.localID < 0 || key.localID > int64_t(m_ActiveFileLastID - m_ActiveFileFirstID) / 2)
            return 0;
        return int32_t(uint32_t(m_ActiveFileFirstID) + uint32_t(2 * key.localID));
    }
    auto it = m_SerializedToInstanceID.find(key);
    if (it != m_SerializedToInstanceID.end())
        return it->second;
    IncreaseHighestInstanceID(2);
    int32_t id = m_HighestInstanceID;
    m_SerializedToInstanceID[key] = id;
    m_InstanceIDToSerialized[id] = key;
    return id;
}

bool Remapper::InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& out) const
{
    if (m_ActiveFileIndex != -1 && instanceID >= m_ActiveFileFirstID && instanceID <= m_ActiveFileLastID)
    {
        out = FileObjectKey{m_ActiveFileIndex, (instanceID - m_ActiveFileFirstID) / 2};
        return true;
    }
    auto it = m_InstanceIDToSerialized.find(instanceID);
    if (it != m_InstanceIDToSerialized.end())
    {
        out = it->second;
        return true;
    }
    out = FileObjectKey{-1, 0};
    return false;
}

bool Remapper::ReserveInstanceIDRange(int64_t count, int32_t fileIndex, int32_t& firstID, int32_t& lastID)
{
    // Tested before anything changes, so a refused count leaves the counter and any active range
    // as they were. The extra 2 pays for the step to the first ID.
    if (count < 0 || count > (int64_t(2147483647) - m_HighestInstanceID - 2) / 2)
        return false;
    IncreaseHighestInstanceID(2);
    m_ActiveFileFirstID = m_HighestInstanceID;
    IncreaseHighestInstanceID(2 * count);
    m_ActiveFileLastID = m_HighestInstanceID;
    m_ActiveFileIndex = fileIndex;
    firstID = m_ActiveFileFirstID;
    lastID = m_ActiveFileLastID;
    return true;
}

void Remapper::ClearReservedRange()
{
    m_ActiveFileFirstID = 0;
    m_ActiveFileLastID = 0;
    m_ActiveFileIndex = -1;
}

void Remapper::RemoveInstanceID(int32_t instanceID)
{
    auto it = m_InstanceIDToSerialized.find(instanceID);
    if (it == m_InstanceIDToSerialized.end())
        return;
    // The key is read through the iterator, so this erase has to come before the one that
    // invalidates it.
    m_SerializedToInstanceID.erase(it->second);
    m_InstanceIDToSerialized.erase(it);
}

void Remapper::IncreaseHighestInstanceID(int64_t n)
{
    // Subtracting from the limit in 64 bits keeps the test itself from overflowing.
    if (n >= 0 && int64_t(2147483647) - m_HighestInstanceID >= n)
    {
        m_HighestInstanceID += int32_t(n);
        return;
    }
    AbortProcess("The highest instance ID in the Remapper has overflown. The application will now exit.");
}
