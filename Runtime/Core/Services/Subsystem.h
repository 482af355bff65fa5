#pragma once

#include <cstdint>

// The subsystems that fill services and seams; SubsystemName gives the names the lists use.
enum class Subsystem : uint8_t
{
    kCoreRuntime,
    kObjectModel,
    kAssetLoading,
    kScenes,
    kScripting,
    kShell,
    kBindings,
    kManagedEngineApi,
    kGraphicsDevice,
    kTexturesAndRenderers,
    kTextureServices,
    kMeshes,
    kShadersAndMaterials,
    kCompute,
    kCameras,
    kRenderLoop,
    kCommandBuffers,
    kRenderPipeline,
    kSplashScreen,
    kCanvas,
    kImmediateGUI,
    kText,
    kAudio,
    kVideo,
    kAnimation,
    kParticles,
    kPhysics,
    kXR,
    kRealtimeGI,
    kGameControllers,
    kOnScreenKeyboard,
    kMotionSensors,
    kInputPackage,
    kCount
};
const char* SubsystemName(Subsystem subsystem);
