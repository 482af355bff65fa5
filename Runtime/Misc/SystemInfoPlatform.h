#pragma once
// What scripts learn of the device beyond the graphics capabilities: the operating system,
// processors, memory and the device's name and model, as the platform shell answers them
// (ShellServices; without a shell: empty text, 0, null names). Nothing is kept here.
// Threading: main thread (the shell's answers are computed once and kept by the shell).

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace SystemInfo
{
    core::string GetOperatingSystem();
    // The operating-system family of this build: always 0 ("other").
    int32_t GetOperatingSystemFamily();
    int32_t GetProcessorCount();
    int32_t GetPhysicalMemoryMB();
    // Null when the shell has none.
    const char* GetDeviceName();
    const char* GetDeviceModel();
    // The device kind of this build: always 1 (handheld).
    int32_t GetDeviceType();
} // namespace SystemInfo
