#pragma once
// The VR back end of the augmented-reality SDK's VR wrapper, which this program does not
// contain: the wrapper is a table of plain functions that the platform's integration class
// fills for the library name "VuforiaWrapper" (LoadVuforiaPlugin). The back end registers the
// device "Vuforia"; the device's Initialize loads the table and fills the device's context.
// Without the integration class the initialisation logs its errors and fails, and no device
// is made. The view matrix and the distortion meshes are the wrapper's culling and mesh
// services (VuforiaDeviceCallbacks).
//
// Contract:
// - Every callback answers false (and writes nothing but a zeroed node) while the table is
//   not loaded.
// - The back end's state lives from a successful Initialize to the device's shutdown event.
// Threading: main thread, except OnRenderEvent (the render thread, in command order).

#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <cstdint>

// The wrapper's table as the integration class fills it: 14 pointer-sized entries, those the
// back end calls named.
struct VuforiaWrapperTable
{
    bool (*isUserPresent)();
    void (*update)();
    void (*refresh)();
    void* reserved18;
    void* reserved20;
    // The field of view's two angles, in radians.
    void (*getFieldOfView)(float* first, float* second);
    void (*getRenderTargetSize)(int32_t* width, int32_t* height);
    void (*getDistortionGridSize)(uint32_t* columns, uint32_t* rows);
    void* reserved40;
    void (*getEyePoses)(float leftPosition[3], float leftRotation[4], float rightPosition[3], float rightRotation[4]);
    // The eye's projection, 16 floats, column-major.
    bool (*getProjection)(int32_t eye, float projection[16]);
    void* reserved58;
    void (*setSetting)(int32_t value);
    void* reserved68;
};
static_assert(sizeof(VuforiaWrapperTable) == 112, "the integration class fills 14 entries");

// The Vuforia interface's identifier in the plug-in interface registry; its first entry
// answers a value the wrapper keeps for itself.
inline constexpr uint64_t kVuforiaInterfaceGUIDHigh = 0x7cba0a9ca4ddb544ULL;
inline constexpr uint64_t kVuforiaInterfaceGUIDLow = 0x8c5ad4926eb17b11ULL;
struct IVuforiaInterface
{
    int32_t (*first)();
};

// Registers the device with the device registry the plug-in interface registry publishes;
// answers the device's name.
const char* RegisterVRVuforia(PluginInterfaceRegistry* registry);
// Whether a Vuforia device's state exists (from its Initialize to its shutdown event).
bool HasVRVuforiaState();
// The value the Vuforia interface's first entry answered at the last Initialize (0 without it).
int32_t GetVRVuforiaInterfaceValue();
