/*
 * Forwards each device question to the shell services at the moment of the call, so no answer is
 * stored here; the operating-system family and the device type are constants of this build and do
 * not involve the shell.
 */
#include "Runtime/Misc/SystemInfoPlatform.h"

#include "Runtime/Core/Services/ShellServices.h"

namespace SystemInfo
{
    core::string GetOperatingSystem()
    {
        return ShellServices::Get().OperatingSystem();
    }

    int32_t GetOperatingSystemFamily()
    {
        return 0;
    }

    int32_t GetProcessorCount()
    {
        return ShellServices::Get().ProcessorCount();
    }

    int32_t GetPhysicalMemoryMB()
    {
        return ShellServices::Get().PhysicalMemoryMB();
    }

    const char* GetDeviceName()
    {
        return ShellServices::Get().DeviceName();
    }

    const char* GetDeviceModel()
    {
        return ShellServices::Get().DeviceModel();
    }

    int32_t GetDeviceType()
    {
        return 1;
    }
} // namespace SystemInfo
