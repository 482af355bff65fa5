// The test XR plug-in's VR back end: when the boot configuration names the plug-in as the
// pre-initialisation library, its pre-init entry registers a VR device "TestVR" through the
// VR module's device registry, as a native VR back end does. A bundle enabling "TestVR" as
// its VR device then renders its cameras into the engine's eye textures (256 x 256 eyes, in
// the layout of the player settings' stereo path), which the device mirrors side by side onto
// the screen; the eyes' shape is the eye textures' own. With TESTVR_MONO_SKY
// set, the device asks for a mono sky (its context's monoSkybox). TESTVR_EYE_VIEWPORT (a
// scale in (0, 1]) has the device give each eye the lower left part of its texture of that
// scale (its context's GetEyeViewportOverride): the cameras draw there, and the mirror shows
// that part. It prints one line when it starts rendering.
// The device hears of the start-up splash: it prints the position and scale of the image
// when the splash offers it the image, and one line when the splash hands over to the first
// scene. With TESTVR_SHOWS_SPLASH set it answers that it shows the image itself.
// With TESTVR_DISTORTION set the device mirrors through its lens-distortion meshes (mirror
// mode 5): a 9 x 9 grid per eye that draws the whole eye inside its half of the screen less a
// border of a tenth of the half on every side.

#include "Modules/VR/VRDeviceRecords.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
    bool AlwaysPresent(VRDevice*)
    {
        return true;
    }

    void OnEvent(int code, intptr_t)
    {
        if (code == int(VRDeviceEvent::kRenderingStarted))
            std::printf("[TestVR] rendering started\n");
    }

    float g_EyeViewportScale = 1.0f;
    bool EyeViewport(int, float* rect, float*)
    {
        rect[0] = 0.0f;
        rect[1] = 0.0f;
        rect[2] = g_EyeViewportScale;
        rect[3] = g_EyeViewportScale;
        return true;
    }

    int ShowSplashTexture(void* texture, const float* position, const float* scale)
    {
        std::printf("[TestVR] splash image %s at %.2f %.2f %.2f scale=%.5f %.5f %.5f\n",
                    texture != nullptr ? "offered" : "missing", position[0], position[1], position[2], scale[0],
                    scale[1], scale[2]);
        return std::getenv("TESTVR_SHOWS_SPLASH") != nullptr ? 1 : 0;
    }

    void OnSplashScreenFinished()
    {
        std::printf("[TestVR] splash finished\n");
    }

    constexpr uint32_t kDistortionGrid = 9;
    constexpr float kDistortionBorder = 0.1f;
    void GetDistortionMesh(int, uint32_t columns, uint32_t rows, float* positions, float* uvs, uint32_t* indices)
    {
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < columns; ++x)
            {
                const uint32_t k = y * columns + x;
                uvs[2 * k] = float(x) / float(columns - 1);
                uvs[2 * k + 1] = float(y) / float(rows - 1);
                positions[2 * k] = kDistortionBorder + (1.0f - 2.0f * kDistortionBorder) * uvs[2 * k];
                positions[2 * k + 1] = kDistortionBorder + (1.0f - 2.0f * kDistortionBorder) * uvs[2 * k + 1];
            }
        for (uint32_t y = 0; y + 1 < rows; ++y)
            for (uint32_t x = 0; x + 1 < columns; ++x)
            {
                const uint32_t k = y * columns + x;
                const uint32_t cell[6] = {k, k + 1, k + columns, k + 1, k + columns + 1, k + columns};
                for (uint32_t corner : cell)
                    *indices++ = corner;
            }
    }

    bool Initialize(VRDeviceContext* context)
    {
        std::strncpy(context->model, "TestVR", kVRDeviceNameSize - 1);
        context->refreshRate = 60.0f;
        context->supportedLayouts = 1; // separate eye textures
        context->eyeTextureWidth = 256;
        context->eyeTextureHeight = 256;
        context->eyeTextureMode = kVREyeTexturesOneSet;
        context->mirrorViewMode = 3; // both eyes side by side
        if (std::getenv("TESTVR_DISTORTION") != nullptr)
        {
            context->mirrorViewMode = 5;
            context->distortionColumns = kDistortionGrid;
            context->distortionRows = kDistortionGrid;
            context->GetDistortionMesh = &GetDistortionMesh;
        }
        context->monoSkybox = std::getenv("TESTVR_MONO_SKY") != nullptr ? 1 : 0;
        context->OnEvent = &OnEvent;
        context->ShowSplashTexture = &ShowSplashTexture;
        context->OnSplashScreenFinished = &OnSplashScreenFinished;
        if (const char* scale = std::getenv("TESTVR_EYE_VIEWPORT"))
        {
            const float value = std::strtof(scale, nullptr);
            if (value > 0.0f && value <= 1.0f)
            {
                g_EyeViewportScale = value;
                context->GetEyeViewportOverride = &EyeViewport;
            }
        }
        return true;
    }
} // namespace

extern "C" __attribute__((visibility("default"))) void XRSDKPreInit(IKolviInterfaces* interfaces)
{
    const auto* registry = reinterpret_cast<const IVRDeviceRegistry*>(
        interfaces->GetInterfaceSplit(kVRDeviceRegistryGUIDHigh, kVRDeviceRegistryGUIDLow));
    if (registry == nullptr)
    {
        std::printf("[TestVR] no VR device registry\n");
        return;
    }
    VRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    std::strncpy(definition.deviceName, "TestVR", kVRDeviceNameSize - 1);
    std::strncpy(definition.productName, "TestVR", kVRDeviceNameSize - 1);
    definition.Initialize = &Initialize;
    definition.GetUserPresent = &AlwaysPresent;
    registry->RegisterDevice(definition);
}
