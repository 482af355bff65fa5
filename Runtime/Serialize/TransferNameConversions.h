#pragma once
// Registry of renamed serialized fields: (type name, current field name) -> the field's
// former names. The process-wide table is filled during start-up (RegisterFieldRename)
// before any loading and read without locks afterwards.

#include <map>
#include <set>
#include <string>
#include <utility>

class TransferNameConversions
{
  public:
    TransferNameConversions() = default;
    TransferNameConversions(const TransferNameConversions&) = delete;
    TransferNameConversions& operator=(const TransferNameConversions&) = delete;

    void AddRename(const char* typeName, const char* oldName, const char* newName);
    // The former names of (typeName, newName), or null.
    const std::set<std::string>* GetOldNames(const char* typeName, const char* newName) const;
    bool IsOldName(const char* typeName, const char* newName, const char* storedName) const;
    void Clear() { m_Renames.clear(); }

    static TransferNameConversions& Global();

  private:
    std::map<std::pair<std::string, std::string>, std::set<std::string>> m_Renames;
};

// Registers once, at start-up, that field newName of typeName was stored as oldName.
void RegisterFieldRename(const char* typeName, const char* oldName, const char* newName);
