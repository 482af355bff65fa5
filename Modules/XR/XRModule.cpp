#include "Modules/XR/XRModule.h"

#include "Modules/XR/RegisteredVRDevice.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/Stats/XRStats.h"
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRPreInit.h"
#include "Modules/XR/XRScriptingBindings.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/XRService.h"

namespace
{
    bool g_XRModuleStarted = false;

    void ReloadXRSubsystems()
    {
        XRSubsystemManager::Get().ReloadSubsystems();
    }
    void DestroyXRSubsystemManager()
    {
        // Input subsystems tell the listeners of their devices as they shut down.
        XRSubsystemManager::DestroyInstance();
        XRStats::TearDown();
        DestroyXRPreInit();
        DestroyXRInputListeners();
        XRInputSubsystemRegistry::Destroy();
        XREngineCallbacks::Destroy();
    }

    // The engine's frame points reach the XR layer's lists, and the engine's VR device
    // questions the device registered (a display's shim); the device's frame decisions stay
    // "no device" until the VR module, which loads devices, installs its own service.
    class XRModuleService final : public NullXRService
    {
      public:
        void FrameStarted() override { XREngineCallbacks::Get().OnFrameStarted(); }
        void FrameComplete() override { XREngineCallbacks::Get().OnFrameComplete(); }
        void PostPresent() override { XREngineCallbacks::Get().OnPostPresent(); }
        bool DeviceWaitsForPresent() override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            return device != nullptr && device->WaitsForPresent();
        }
        IVRDevice* Device() override { return GetRegisteredVRDevice(); }
    };
    XRModuleService g_XRModuleService;

    template <class Callbacks, class Function> void RegisterOnce(Callbacks& callbacks, Function function)
    {
        if (!callbacks.IsRegistered(function))
            callbacks.Register(function);
    }
} // namespace

XRService& XRModule::GetService()
{
    return g_XRModuleService;
}

void XRModule::Initialize()
{
    if (g_XRModuleStarted)
        return;
    g_XRModuleStarted = true;
    XRSubsystemManager& manager = XRSubsystemManager::Get();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Made first, so that its pre-graphics step runs before the discovery below.
    CreateXRPreInit();
    XRStats::PublishInterface();
    XRTrace::Get();
    RegisterOnce(callbacks.beforeGraphicsDeviceCreation, &ReloadXRSubsystems);
    RegisterOnce(callbacks.playerWillShutdown, &DestroyXRSubsystemManager);
    RegisterOnce(callbacks.domainReloaded, &XRModule::RebuildManagedMirrors);
    XREngineCallbacks::Get();
    CreateXRInputListeners();
    RegisterXRScriptingBindings();
    XRService::Set(&g_XRModuleService);
    if (!manager.GetDescriptorPrototypes().empty())
        return;
    RegisterDescriptorPrototypes(manager);
}

void XRModule::RegisterDescriptorPrototypes(XRSubsystemManager& manager)
{
    manager.RegisterDescriptorPrototype(new XRExampleSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRInputSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRCameraSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRDisplaySubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRDepthSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new MeshSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRPlaneSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRRaycastSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRReferencePointSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRSessionSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRExperienceSubsystemDescriptor());
    manager.RegisterDescriptorPrototype(new XRGestureSubsystemDescriptor());
}

void XRModule::RebuildManagedMirrors()
{
    XRSubsystemManager* manager = XRSubsystemManager::Existing();
    if (manager == nullptr)
        return;
    // Instances made for the old domain go; the new domain gets its own descriptor objects.
    manager->DestroyAllInstances();
    manager->ConstructManagedDescriptors();
}

void XRModule::Cleanup()
{
    g_XRModuleStarted = false;
}
