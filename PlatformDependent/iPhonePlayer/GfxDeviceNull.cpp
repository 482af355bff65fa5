/*
 * Owns the single graphics device, s_Device, and exposes it to the player through captureless
 * lambdas that look the pointer up at call time. The seams can therefore be installed before a
 * device exists and stay usable after DestroyGfxDevice. A second InitializeGfxDevice keeps the
 * existing device and its API, but still runs the callback.
 */
#include "PlatformDependent/iPhonePlayer/GfxDeviceNull.h"

#include "PlatformDependent/iPhonePlayer/KolviAppController.h"

#include "Runtime/Misc/PlayerServiceSeams.h"

namespace
{
    GfxDevice* s_Device = nullptr;
}

bool InitializeGfxDevice(int api)
{
    if (s_Device == nullptr)
        s_Device = new GfxDeviceNull(api);
    KolviGfxInitedCallback();
    return s_Device != nullptr;
}

void DestroyGfxDevice()
{
    delete s_Device;
    s_Device = nullptr;
}

GfxDevice* GetGfxDevicePtr()
{
    return s_Device;
}

void GfxDeviceNullBeginFrameStats()
{
    if (s_Device != nullptr)
        s_Device->BeginFrameStats();
}

void InstallGfxDeviceNullSeams()
{
    PlayerGfxSeams& gfx = GetPlayerServiceSeams().gfx;
    gfx.hasDevice = [] { return s_Device != nullptr; };
    gfx.isValidState = [] { return s_Device == nullptr || s_Device->IsValidState(); };
    gfx.isInsideFrame = [] { return s_Device != nullptr && s_Device->IsInsideFrame(); };
    gfx.beginFrame = []
    {
        if (s_Device != nullptr)
            s_Device->BeginFrame();
    };
    gfx.endFrame = []
    {
        if (s_Device != nullptr)
            s_Device->EndFrame();
    };
}
