#include "Runtime/Misc/ApplicationPlatform.h"

#include "Runtime/Core/Seams/Seams.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
    ApplicationPlatformSeams s_ApplicationPlatformSeams;

    bool IsFolder(const core::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    // The folder itself when it exists or could be made (parents included), else empty.
    core::string UsableFolder(core::string (*source)())
    {
        if (source == nullptr)
            return core::string();
        core::string path = source();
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

ApplicationPlatformSeams& GetApplicationPlatformSeams()
{
    return s_ApplicationPlatformSeams;
}

KOLVI_SEAMS(ApplicationPlatformSeams, "ApplicationPlatformSeams", &s_ApplicationPlatformSeams,
            KOLVI_SEAM(ApplicationPlatformSeams, documentsFolder, Subsystem::kShell),
            KOLVI_SEAM(ApplicationPlatformSeams, cachesFolder, Subsystem::kShell),
            KOLVI_SEAM(ApplicationPlatformSeams, internetReachability, Subsystem::kShell),
            KOLVI_SEAM(ApplicationPlatformSeams, openURL, Subsystem::kShell),
            KOLVI_SEAM(ApplicationPlatformSeams, requestUserAuthorization, Subsystem::kVideo),
            KOLVI_SEAM(ApplicationPlatformSeams, userAuthorizationState, Subsystem::kVideo))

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
    return UsableFolder(s_ApplicationPlatformSeams.documentsFolder);
}

core::string GetTemporaryCachePath()
{
    return UsableFolder(s_ApplicationPlatformSeams.cachesFolder);
}

int32_t GetRuntimePlatform()
{
    return 8;
}
