#include "Runtime/Misc/AssetBundleManager.h"

#include "Runtime/Core/RuntimeStatic.h"

namespace
{
    RuntimeStatic<AssetBundleManager> s_AssetBundleManager(kMemManager, 16);
    bool s_Registered = false;
} // namespace

void RegisterAssetBundleManager()
{
    if (s_Registered)
        return;
    s_Registered = true;
    s_AssetBundleManager.SetNames("Managers", "AssetBundleManager");
    s_AssetBundleManager.RegisterInitializeAndCleanup(0);
}

AssetBundleManager* GetAssetBundleManagerPtr()
{
    return s_AssetBundleManager.GetIfExists();
}

const char* Hash128ByteFieldName(int index)
{
    static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                           "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                           "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    return index >= 0 && index < 16 ? kNames[index] : "";
}
