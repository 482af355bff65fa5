#include "Runtime/Misc/ApplicationPlatform.h"

#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
    core::string* s_DataFolder = nullptr;

    bool IsFolder(const core::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // The folder itself when it exists or could be made (parents included), else empty.
    core::string UsableFolder(const core::string& path)
    {
        if (path.empty() || IsFolder(path))
            return path;
        for (size_t i = 1; i <= path.size(); ++i)
        {
            if (i < path.size() && path[i] != '/')
                continue;
            core::string prefix(path.c_str(), i);
            if (!IsFolder(prefix) && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                return core::string();
        }
        return IsFolder(path) ? path : core::string();
    }
} // namespace

core::string GetDataFolderPath()
{
    if (s_DataFolder == nullptr)
    {
        VirtualFileSystem* fs = GetFileSystem();
        core::string app = fs != nullptr ? fs->GetApplicationPath() : core::string();
        s_DataFolder = KOLVI_NEW(core::string, kMemUtility)(AppendPathName(app.c_str(), "Data"));
    }
    return *s_DataFolder;
}

void ReleaseDataFolderPath()
{
    if (s_DataFolder != nullptr)
    {
        KOLVI_DELETE(s_DataFolder, kMemUtility);
        s_DataFolder = nullptr;
    }
}

core::string GetApplicationDataPath()
{
    return GetDataFolderPath();
}

core::string GetStreamingAssetsPath()
{
    return AppendPathName(GetApplicationDataPath().c_str(), "Raw");
}

core::string GetPersistentDataPath()
{
    return UsableFolder(ShellServices::Get().DocumentsFolder());
}

core::string GetTemporaryCachePath()
{
    return UsableFolder(ShellServices::Get().CachesFolder());
}

int32_t GetRuntimePlatform()
{
    return 8;
}
