#include "Runtime/Misc/SystemInfoPlatform.h"

#include "Runtime/Core/Seams/Seams.h"

namespace
{
    SystemInfoPlatformSeams s_SystemInfoPlatformSeams;
} // namespace

SystemInfoPlatformSeams& GetSystemInfoPlatformSeams()
{
    return s_SystemInfoPlatformSeams;
}

KOLVI_SEAMS(SystemInfoPlatformSeams, "SystemInfoPlatformSeams", &s_SystemInfoPlatformSeams,
            KOLVI_SEAM(SystemInfoPlatformSeams, operatingSystem, Subsystem::kShell),
            KOLVI_SEAM(SystemInfoPlatformSeams, processorCount, Subsystem::kShell),
            KOLVI_SEAM(SystemInfoPlatformSeams, physicalMemoryMB, Subsystem::kShell),
            KOLVI_SEAM(SystemInfoPlatformSeams, deviceName, Subsystem::kShell),
            KOLVI_SEAM(SystemInfoPlatformSeams, deviceModel, Subsystem::kShell))

namespace SystemInfo
{
    core::string GetOperatingSystem()
    {
        return s_SystemInfoPlatformSeams.operatingSystem != nullptr ? s_SystemInfoPlatformSeams.operatingSystem()
                                                                    : core::string();
    }

    int32_t GetOperatingSystemFamily()
    {
        return 0;
    }

    int32_t GetProcessorCount()
    {
        return s_SystemInfoPlatformSeams.processorCount != nullptr ? s_SystemInfoPlatformSeams.processorCount() : 0;
    }

    int32_t GetPhysicalMemoryMB()
    {
        return s_SystemInfoPlatformSeams.physicalMemoryMB != nullptr ? s_SystemInfoPlatformSeams.physicalMemoryMB() : 0;
    }

    const char* GetDeviceName()
    {
        return s_SystemInfoPlatformSeams.deviceName != nullptr ? s_SystemInfoPlatformSeams.deviceName() : nullptr;
    }

    const char* GetDeviceModel()
    {
        return s_SystemInfoPlatformSeams.deviceModel != nullptr ? s_SystemInfoPlatformSeams.deviceModel() : nullptr;
    }

    int32_t GetDeviceType()
    {
        return 1;
    }
} // namespace SystemInfo
