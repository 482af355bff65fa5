/*
 * Gives every path name a file index and answers which path belongs to an index. Lookups use a
 * lowered copy of the path as key, while the spelling first seen is kept for display and opening.
 * An index is the position in the path list and in the base class's file slots, so both grow
 * together.
 */
#include "Runtime/Persistence/PathNamePersistentManager.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

namespace
{
    std::string Lowered(const char* path)
    {
        // A null path is looked up as the empty string.
        std::string key(path ? path : "");
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return key;
    }
    bool s_ConvertersRegistered = false;
} // namespace

PathNamePersistentManager::PathNamePersistentManager(MemLabelId label) : PersistentManager(label) {}

// The converters registered by the first manager stay for the process: a later manager
// finds them in place.
PathNamePersistentManager::~PathNamePersistentManager() = default;

PathNamePersistentManager* PathNamePersistentManager::Create()
{
    PathNamePersistentManager* manager = KOLVI_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
    SetPersistentManager(manager);
    // The flag outlives the manager, so creating a second one does not register the converters
    // again.
    if (!s_ConvertersRegistered)
    {
        s_ConvertersRegistered = true;
        SafeBinaryRead::RegisterDefaultConverters();
        RegisterTypePointerConverters();
    }
    return manager;
}

int32_t PathNamePersistentManager::AddPathNameInternal(const char* path, bool create)
{
    std::string key = Lowered(path);
    auto it = m_PathToIndex.find(key);
    if (it != m_PathToIndex.end())
        return it->second;
    if (!create)
        return -1;
    int32_t index = int32_t(m_Paths.size());
    m_PathToIndex[key] = index;
    m_Paths.push_back(core::string(path));
    // Keeps the slot array as long as m_Paths; without it the new index would point past the
    // slots.
    AddFileSlot();
    return index;
}

core::string PathNamePersistentManager::FileIndexToPathName(int32_t fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Paths.size())
        return core::string();
    return m_Paths[size_t(fileIndex)];
}

ExternalFileRecord PathNamePersistentManager::FileIndexToExternalRecord(int32_t fileIndex)
{
    ExternalFileRecord record;
    record.pathName = FileIndexToPathName(fileIndex);
    return record;
}
