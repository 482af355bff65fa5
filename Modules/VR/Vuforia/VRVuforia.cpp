/*
 * Makes Vuforia available as a VR device: registration hands over a definition whose Initialize
 * loads the wrapper plugin, fills the device context with starting values and installs the
 * callbacks. From then on the device drives everything through those callbacks, which reach the
 * wrapper's functions through one shared state. That state exists from Initialize until the
 * shutdown event or a failed load. Callbacks that find no loaded wrapper, or lack the function
 * they need, answer false or log an error instead of calling through a null pointer.
 */
#include "Modules/VR/Vuforia/VRVuforia.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRDeviceRecords.h"
#include "Modules/VR/VRInput.h"
#include "Modules/VR/VRModule.h"
#include "Modules/XR/VRPluginHooks.h"
#include "Modules/XR/VuforiaDeviceCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
    // The back end's one state, from a successful Initialize to the shutdown event.
    struct VRVuforiaState
    {
        // Borrowed from the device, not owned. It is kept so that the distortion setup can read
        // the current grid size, since that callback is not given the context.
        VRDeviceContext* context = nullptr;
        // Single entries can be null even after a successful load, so each is checked before it is
        // called.
        VuforiaWrapperTable wrapper{};
        bool loadRequested = false;
        // Set only once the context has its starting values; until then LoadedWrapper answers null
        // although the state exists.
        bool loaded = false;
    };
    std::unique_ptr<VRVuforiaState> g_Vuforia;
    // Lives outside the state, so it survives shutdown and a failed load. It stays 0 until a
    // registered Vuforia interface supplies a value.
    int32_t g_InterfaceValue = 0;
    PluginInterfaceRegistry* g_VuforiaRegistry = nullptr;
    constexpr double kDegreesPerRadian = 57.29577951308232;

    // The pointer leads into the state and dies with it, so callers ask again on each call and
    // never keep it.
    const VuforiaWrapperTable* LoadedWrapper()
    {
        return g_Vuforia && g_Vuforia->loaded ? &g_Vuforia->wrapper : nullptr;
    }

    // The meshes the wrapper's distortion service made, and its services, go with the state.
    void ReleaseVuforiaState()
    {
        // The meshes go first, while the plugin table is still filled; then the table is emptied
        // and the state dropped. A failed Initialize also comes through here, before any mesh or
        // table was set up by it.
        VuforiaFreeDistortionMeshes();
        GetVuforiaPluginTable() = VuforiaPluginTable();
        g_Vuforia.reset();
    }

    // Without a loaded wrapper, or without this function in it, the answer is that no user is
    // present.
    bool VuforiaUserPresent(VRDevice*)
    {
        const VuforiaWrapperTable* wrapper = LoadedWrapper();
        return wrapper != nullptr && wrapper->isUserPresent != nullptr && wrapper->isUserPresent();
    }

    void VuforiaOnEvent(int code, intptr_t)
    {
        if (code == int(VRDeviceEvent::kShutdown))
            ReleaseVuforiaState();
    }

    // This back end has no render work of its own to end, so at shutdown it just runs the two
    // hooks one after the other. Either may be null.
    void VuforiaOnRenderEvent(int code, intptr_t, const VRRenderHooks* hooks)
    {
        if (code != int(VRDeviceRenderEvent::kShutdown) || hooks == nullptr)
            return;
        if (hooks->before != nullptr)
            hooks->before();
        if (hooks->after != nullptr)
            hooks->after();
    }

    // node must be 0, 1 or 2, as it indexes the name table unchecked; the loop in
    // VuforiaUpdateTrackingNodes keeps to that. The record is reset first, so a failure leaves it
    // marked unused rather than holding an old pose.
    bool FillNode(TrackedNodeState& record, int node)
    {
        record = MakeUnusedTrackedNode();
        const VuforiaWrapperTable* wrapper = LoadedWrapper();
        if (wrapper == nullptr || wrapper->getEyePoses == nullptr)
            return false;
        float positions[2][3] = {}, rotations[2][4] = {};
        // The wrapper gives both eyes in one call, so the poses are fetched whole for each node,
        // even for the centre eye, which uses neither.
        wrapper->getEyePoses(positions[0], rotations[0], positions[1], rotations[1]);
        static const char* const kNames[] = {"Left Eye", "Right Eye", "Center Eye"};
        std::strncpy(record.name, kNames[node], sizeof(record.name) - 1);
        record.uniqueId = node;
        record.nodeType = node;
        // No velocity or acceleration is announced, so a reader of the record should take only the
        // pose from it.
        record.availableData = kVRNodePosition | kVRNodeRotation;
        if (node < 2)
        {
            std::memcpy(record.position, positions[node], sizeof(record.position));
            std::memcpy(record.rotation, rotations[node], sizeof(record.rotation));
        }
        else
        {
            // The centre eye stands at the origin, unturned.
            std::memset(record.position, 0, sizeof(record.position));
            const float identity[4] = {0, 0, 0, 1};
            std::memcpy(record.rotation, identity, sizeof(record.rotation));
        }
        record.tracked = 1;
        return true;
    }

    // Fills at most three records and leaves those beyond them alone. The first failure ends the
    // loop, so the error is logged once per update and not once per node.
    void VuforiaUpdateTrackingNodes(void* nodes, int count)
    {
        auto* records = static_cast<TrackedNodeState*>(nodes);
        for (int node = 0; node < 3 && node < count; ++node)
            if (!FillNode(records[node], node))
            {
                ErrorString("VRVuforia: Update tracking failed, can't update tracking from VRVuforia.");
                return;
            }
    }

    void VuforiaUpdateDeviceInfo(VRDeviceContext* context)
    {
        const VuforiaWrapperTable* wrapper = LoadedWrapper();
        if (wrapper == nullptr || context == nullptr)
        {
            ErrorString("VRVuforia: Update device info failed, can't update device info from VRVuforia.");
            return;
        }
        // Clearing the whole buffer and copying at most one byte less than its size guarantees a
        // terminated name with nothing left of a longer earlier one.
        std::memset(context->model, 0, sizeof(context->model));
        std::strncpy(context->model, "Vuforia", sizeof(context->model) - 1);
        if (wrapper->update != nullptr)
            wrapper->update();
        int32_t width = 0, height = 0;
        if (wrapper->getRenderTargetSize != nullptr)
            wrapper->getRenderTargetSize(&width, &height);
        // A target without height has no aspect to speak of: the last one stays.
        if (height > 0)
            context->aspectRatio = float(width) / float(height);
        float first = 0.0f, second = 0.0f;
        if (wrapper->getFieldOfView != nullptr)
            wrapper->getFieldOfView(&first, &second);
        // The two angles, in radians, add up to the full horizontal view, which is turned into a
        // vertical one in degrees. With 0.7854 each and an aspect of 2: tan(0.7854) = 1, 1 / 2 =
        // 0.5, atan(0.5) = 0.4636, doubled 0.927, which is about 53.1 degrees. Without a positive
        // aspect the last field of view stays, which also avoids a division by zero.
        if (context->aspectRatio > 0.0f)
            context->fieldOfView =
                float(2.0 * std::atan(std::tan((first + second) * 0.5) / context->aspectRatio) * kDegreesPerRadian);
        // Written straight into the context, where VuforiaSetupDistortionMaterial reads the size
        // for its meshes.
        if (wrapper->getDistortionGridSize != nullptr)
            wrapper->getDistortionGridSize(&context->distortionColumns, &context->distortionRows);
        context->supportedLayouts = kVREyeLayoutSeparate;
        // Negative sizes are cut to 0 before the cast; -1 would otherwise become 4294967295.
        context->eyeTextureWidth = uint32_t(std::max(width, 0));
        context->eyeTextureHeight = uint32_t(std::max(height, 0));
        if (wrapper->refresh != nullptr)
            wrapper->refresh();
        if (wrapper->setSetting != nullptr)
            wrapper->setSetting(1);
        context->eyeTextureMode = kVREyeTexturesOneSet;
        context->renderFlags = 0;
    }

    // The two float arguments are ignored: the projection is the wrapper's own.
    bool VuforiaGetProjection(int eye, Matrix4x4f* matrix, float, float)
    {
        const VuforiaWrapperTable* wrapper = LoadedWrapper();
        if (eye < 0 || eye > 1 || wrapper == nullptr || wrapper->getProjection == nullptr || matrix == nullptr)
            return false;
        // The wrapper writes into a local array, so a failed call leaves the caller's matrix as it
        // was.
        float values[16] = {};
        if (!wrapper->getProjection(eye, values))
            return false;
        // The 16 values are copied without transposing, so the wrapper must deliver them in the
        // storage order of Matrix4x4f.
        std::memcpy(matrix->GetPtr(), values, sizeof(values));
        return true;
    }

    // One service call fills both matrices, so both pointers are required even if the caller wants
    // only one.
    bool VuforiaGetViewMatrix(Matrix4x4f* view, Matrix4x4f* projection)
    {
        return view != nullptr && projection != nullptr &&
               VuforiaGetCullingMatrices(view->GetPtr(), projection->GetPtr()) != 0;
    }

    // The callback returns nothing, so a failure shows only in the log.
    void VuforiaGetDistortionMesh(int eye, uint32_t columns, uint32_t rows, float* positions, float* uvs,
                                  uint32_t* indices)
    {
        if (VuforiaFillDistortionMesh(eye, int32_t(columns), int32_t(rows), positions, uvs, indices) == 0)
            ErrorString("VRVuforia: Get distortion mesh failed, can't get distortion mesh from VRVuforia.");
    }

    // Uses the grid size that Initialize or the latest device update left in the context. The
    // argument is ignored, and without a state the answer is false.
    bool VuforiaSetupDistortionMaterial(int32_t)
    {
        const VRVuforiaState* state = g_Vuforia.get();
        return state != nullptr && state->context != nullptr &&
               VuforiaCreateDistortionMeshes(int32_t(state->context->distortionColumns),
                                             int32_t(state->context->distortionRows)) != 0;
    }

    // context must not be null. It is not written until the plugin has loaded, so a failed start
    // leaves it without values or callbacks from here.
    bool VuforiaInitialize(VRDeviceContext* context)
    {
        PluginInterfaceRegistry* registry =
            g_VuforiaRegistry != nullptr ? g_VuforiaRegistry : GetPluginInterfaceRegistry();
        // This value is optional: without the interface or its function the earlier value stays
        // and the start goes on.
        if (auto* vuforia = reinterpret_cast<IVuforiaInterface*>(
                registry->GetInterfaceSplit(kVuforiaInterfaceGUIDHigh, kVuforiaInterfaceGUIDLow));
            vuforia != nullptr && vuforia->first != nullptr)
            g_InterfaceValue = vuforia->first();
        // The state must exist before the load, which fills the wrapper table inside it. An
        // earlier state is replaced.
        g_Vuforia = std::make_unique<VRVuforiaState>();
        g_Vuforia->context = context;
        g_Vuforia->loadRequested = true;
        if (!LoadVuforiaPlugin(&g_Vuforia->wrapper, "VuforiaWrapper"))
        {
            ErrorString("VRVuforia: Loading Vuforia Plugin failed.");
            ErrorString("VRVuforia: Initialization failed, can't initialize VRVuforia.");
            ReleaseVuforiaState();
            return false;
        }
        // Starting values only: VuforiaUpdateDeviceInfo later overwrites the 1024 x 1024 eye size,
        // and the 20 x 20 grid if the wrapper reports one.
        context->supportedLayouts = kVREyeLayoutSeparate;
        context->eyeTextureWidth = 1024;
        context->eyeTextureHeight = 1024;
        context->eyeTextureMode = kVREyeTexturesOneSet;
        context->renderFlags = 0;
        context->distortionColumns = 20;
        context->distortionRows = 20;
        context->mirrorViewMode = kVRMirrorViewDistortion;
        context->mirrorViewModeLocked = 0;
        context->gpuSyncMode = kVRGpuSyncFrameFence;
        context->monoSkybox = 1;
        context->invertEyeOffset = 0;
        context->tracksCameras = 1;
        context->usesDeviceFieldOfView = 1;
        context->useDeviceAspect = 1;
        context->usesDeviceEyeSeparation = 1;
        context->hasEyeViewports = 0;
        context->noBackgroundRendering = 0;
        context->cannotUnload = 0;
        context->nativeDevicePtr = nullptr;
        g_Vuforia->loaded = true;
        // The culling and distortion services come from the same wrapper; without them those
        // callbacks fail and the device computes its own.
        LoadVuforiaPluginTable();
        // Installed last, when the state is complete. Shutdown does not take them out again, so
        // each must cope with being called without a state.
        context->OnEvent = &VuforiaOnEvent;
        context->OnRenderEvent = &VuforiaOnRenderEvent;
        context->UpdateTrackingNodes = &VuforiaUpdateTrackingNodes;
        context->UpdateDeviceInfo = &VuforiaUpdateDeviceInfo;
        context->GetProjection = &VuforiaGetProjection;
        context->GetViewMatrix = &VuforiaGetViewMatrix;
        context->GetDistortionMesh = &VuforiaGetDistortionMesh;
        context->SetupDistortionMaterial = &VuforiaSetupDistortionMaterial;
        return true;
    }
} // namespace

// The registry pointer is kept for Initialize, so it must stay valid until then. With a null
// registry no device is registered, yet the name is still returned, and Initialize would fall back
// to the global registry.
const char* RegisterVRVuforia(PluginInterfaceRegistry* registry)
{
    g_VuforiaRegistry = registry;
    VRDeviceDefinition definition = MakeVRDeviceDefinition("Vuforia", "Vuforia");
    definition.flag784 = 1;
    definition.flag785 = 1;
    definition.rendersPerEyeToBackBuffer = 0;
    // With 0 here the default splash settings let the image follow the head.
    definition.splashNoFollow = 0;
    definition.Initialize = &VuforiaInitialize;
    definition.GetUserPresent = &VuforiaUserPresent;
    if (registry != nullptr)
        if (auto* devices = reinterpret_cast<const IVRDeviceRegistry*>(
                registry->GetInterfaceSplit(kVRDeviceRegistryGUIDHigh, kVRDeviceRegistryGUIDLow));
            devices != nullptr && devices->RegisterDevice != nullptr)
            devices->RegisterDevice(definition);
    return "Vuforia";
}

// Tells whether a state exists, not whether the wrapper finished loading; it is false again after
// a failed start or a shutdown.
bool HasVRVuforiaState()
{
    return g_Vuforia != nullptr;
}

int32_t GetVRVuforiaInterfaceValue()
{
    return g_InterfaceValue;
}
