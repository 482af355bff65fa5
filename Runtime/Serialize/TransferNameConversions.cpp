#include "Runtime/Serialize/TransferNameConversions.h"

void TransferNameConversions::AddRename(const char* typeName, const char* oldName, const char* newName)
{
    m_Renames[{typeName, newName}].insert(oldName);
}

const std::set<std::string>* TransferNameConversions::GetOldNames(const char* typeName, const char* newName) const
{
    if (m_Renames.empty())
        return nullptr;
    auto it = m_Renames.find({typeName, newName});
    return it == m_Renames.end() ? nullptr : &it->second;
}

bool TransferNameConversions::IsOldName(const char* typeName, const char* newName, const char* storedName) const
{
    if (typeName == nullptr)
        return false;
    const std::set<std::string>* names = GetOldNames(typeName, newName);
    return names != nullptr && names->count(storedName) != 0;
}

TransferNameConversions& TransferNameConversions::Global()
{
    static TransferNameConversions table;
    return table;
}

void RegisterFieldRename(const char* typeName, const char* oldName, const char* newName)
{
    TransferNameConversions::Global().AddRename(typeName, oldName, newName);
}
