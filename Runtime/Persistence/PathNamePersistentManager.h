#pragma once
// The player's persistent manager: files are identified by path names (case-insensitive
// for ASCII letters, the first spelling kept). Creating it installs it as the global
// persistent manager and registers the checked reader's primitive conversions.

#include "Runtime/Persistence/PersistentManager.h"

#include <map>
#include <string>
#include <vector>

class PathNamePersistentManager : public PersistentManager
{
  public:
    explicit PathNamePersistentManager(MemLabelId label = kMemManager);
    ~PathNamePersistentManager() override;

    int32_t AddPathName(const char* path, bool create) override { return AddPathNameInternal(path, create); }
    int32_t AddPathNameInternal(const char* path, bool create) override;
    core::string FileIndexToPathName(int32_t fileIndex) override;
    ExternalFileRecord FileIndexToExternalRecord(int32_t fileIndex) override;

    // Allocates the manager under the manager label and installs it as the global one;
    // DestroyPersistentManager frees it.
    static PathNamePersistentManager* Create();

  private:
    std::map<std::string, int32_t> m_PathToIndex;
    std::vector<core::string> m_Paths;
};
