/*
 * Connects the native subsystem manager with managed code in both directions. Outward, a mirror
 * object passes reloads, descriptors and instances to the invoke wrappers, creating the managed
 * object for each descriptor or instance as it goes. Inward, internal calls receive native
 * pointers that managed objects hold, look them up in the manager's lists, and only then act on
 * them. The two directions meet in the weak handle that SetHandle stores on a subsystem, through
 * which XRManagedObjectOf later finds the managed object. RegisterXRScriptingBindings installs
 * both halves.
 */
#include "Modules/XR/XRScriptingBindings.h"

#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Camera/Camera.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <algorithm>

namespace
{

    // The mirror can be called while no scripting manager exists; each of its methods asks this
    // first and does nothing in that case.
    bool ManagedRuntimeUp()
    {
        return GetScriptingManagerPtr() != nullptr;
    }

    // Holds no state of its own, so a notice that comes while the runtime is down is dropped, not
    // queued for later.
    class ScriptingManagedMirror final : public XRManagedMirror
    {
      public:
        void ReloadStarted() override
        {
            if (ManagedRuntimeUp())
                InvokeSubsystemManagerReloadSubsystemsStarted();
        }
        void ReloadCompleted() override
        {
            if (ManagedRuntimeUp())
                InvokeSubsystemManagerReloadSubsystemsCompleted();
        }
        void ClearDescriptors() override
        {
            if (ManagedRuntimeUp())
                InvokeSubsystemDescriptorsClearManagedDescriptors();
        }
        // The managed object is created here from the class of the descriptor's slot, then handed
        // over together with the native address. A slot without a class, as when the XR image is
        // absent, creates nothing.
        void InitializeDescriptor(XRSubsystemDescriptor& descriptor) override
        {
            if (!ManagedRuntimeUp())
                return;
            ScriptingClassPtr klass = XRScriptingClassFor(descriptor.GetManagedClassSlot());
            if (klass != nullptr)
                InvokeSubsystemDescriptorsInitializeManagedDescriptor(&descriptor, ScriptingObjectNew(klass));
        }
        void ClearInstances() override
        {
            if (ManagedRuntimeUp())
                InvokeSubsystemInstancesClearManagedInstances();
        }
        // Same path as for a descriptor: the instance's slot picks the class, and a null class
        // leaves the instance without a managed object.
        void InitializeInstance(XRSubsystem& instance) override
        {
            if (!ManagedRuntimeUp())
                return;
            ScriptingClassPtr klass = XRScriptingClassFor(instance.GetManagedClassSlot());
            if (klass != nullptr)
                InvokeSubsystemInstancesInitializeManagedInstance(&instance, ScriptingObjectNew(klass));
        }
        // Needs no class lookup, because managed code finds its object by the native address
        // alone.
        void RemoveInstance(XRSubsystem& instance) override
        {
            if (ManagedRuntimeUp())
                InvokeSubsystemInstancesRemoveInstanceByPtr(&instance);
        }
    };
    ScriptingManagedMirror g_ScriptingMirror;

    // A pointer a managed mirror holds is used only while the registry still has it.
    XRSubsystemDescriptor* LiveDescriptor(intptr_t pointer)
    {
        XRSubsystemManager* manager = XRSubsystemManager::Existing();
        if (manager == nullptr || pointer == 0)
            return nullptr;
        const std::vector<XRSubsystemDescriptor*>& all = manager->GetDescriptors();
        // Compares addresses without dereferencing the pointer, so a stale value from managed code
        // is harmless to look up and simply gives null.
        auto it = std::find(all.begin(), all.end(), reinterpret_cast<XRSubsystemDescriptor*>(pointer));
        return it != all.end() ? *it : nullptr;
    }
    XRSubsystem* LiveInstance(intptr_t pointer)
    {
        XRSubsystemManager* manager = XRSubsystemManager::Existing();
        if (manager == nullptr || pointer == 0)
            return nullptr;
        const std::vector<XRSubsystem*>& all = manager->GetInstances();
        auto it = std::find(all.begin(), all.end(), reinterpret_cast<XRSubsystem*>(pointer));
        return it != all.end() ? *it : nullptr;
    }
    // Relies on the raise not returning, since the reference below is formed from the same
    // pointer. Start, Stop and Destroy go through here, so a dead pointer becomes a managed
    // exception.
    XRSubsystem& LiveInstanceOrThrow(intptr_t pointer)
    {
        XRSubsystem* instance = LiveInstance(pointer);
        if (instance == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *instance;
    }

    // ------------------------------------------------------------------------------------
    // Internal calls.

    void SubsystemManager_ReportSingleSubsystemAnalytics(ScriptingStringPtr id)
    {
        XRSubsystemManager::Get().ReportSingleSubsystemAnalytics(ScriptingStringToCoreString(id));
    }

    // Builds no class map here, whatever the name says: it has the manager construct the managed
    // descriptors.
    void SubsystemManager_StaticConstructScriptingClassMap()
    {
        XRSubsystemManager::Get().ConstructManagedDescriptors();
    }

    // The native subsystem is read from the cached pointer of self, while the handle is made for
    // instance; the two arrive as separate arguments.
    void IntegratedSubsystem_SetHandle(ScriptingObjectPtr self, ScriptingObjectPtr instance)
    {
        XRSubsystem* subsystem = LiveInstance(reinterpret_cast<intptr_t>(ScriptingObjectGetCachedPtr(self)));
        if (subsystem == nullptr)
            Scripting::RaiseArgumentNullException("_kolvi_self");
        ScriptingGCHandle handle;
        // A weak handle does not keep the managed object alive, so the native subsystem never
        // prevents its collection. Detach gives up the local wrapper's hold, and the raw handle
        // then belongs to the subsystem.
        handle.AcquireWeak(instance);
        subsystem->SetManagedHandle(handle.Detach());
    }

    ScriptingStringPtr IntegratedSubsystemDescriptor_Internal_GetId(intptr_t pointer)
    {
        XRSubsystemDescriptor* descriptor = LiveDescriptor(pointer);
        if (descriptor == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return ScriptingStringNew(descriptor->id.c_str());
    }

    // Answers with the managed object, not the native address. It is found through the handle
    // SetHandle stores, so an instance that was created but has no handle gives null, just as a
    // failed creation does.
    ScriptingObjectPtr IntegratedSubsystemDescriptor_Internal_Create(intptr_t pointer)
    {
        XRSubsystemDescriptor* descriptor = LiveDescriptor(pointer);
        if (descriptor == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        XRSubsystem* instance = XRSubsystemManager::Get().CreateSubsystem(descriptor);
        return instance == nullptr ? nullptr : XRManagedObjectOf(*instance);
    }

    void IntegratedSubsystem_Internal_Start(intptr_t pointer)
    {
        LiveInstanceOrThrow(pointer).Start();
    }

    void IntegratedSubsystem_Internal_Stop(intptr_t pointer)
    {
        LiveInstanceOrThrow(pointer).Stop();
    }

    void IntegratedSubsystem_Internal_Destroy(intptr_t pointer)
    {
        // The pointer is checked before the manager sees it: one that is no longer listed raises
        // and never reaches DestroySubsystem.
        XRSubsystemManager::Get().DestroySubsystem(&LiveInstanceOrThrow(pointer));
    }

    // Unlike Start and Stop this does not raise: a pointer that is null or no longer listed reads
    // as not running, 0.
    int32_t IntegratedSubsystem_Internal_IsRunning(intptr_t pointer)
    {
        XRSubsystem* instance = LiveInstance(pointer);
        return instance != nullptr && instance->IsRunning() ? 1 : 0;
    }

    void XRDevice_DisableAutoXRCameraTracking(ScriptingObjectPtr camera, int32_t disabled)
    {
        Object* object = camera != nullptr ? Scripting::GetEngineObjectFromWrapper(camera) : nullptr;
        // Checked before the device is asked for, so a bad camera raises even when no device is
        // registered. The type test also covers the static_cast below; an object of another type
        // gets the same exception as null.
        if (object == nullptr || !object->IsDerivedFrom<Camera>())
            Scripting::RaiseArgumentNullException("camera");
        // Without a device nothing tracks the camera by itself, so there is nothing to switch.
        if (IVRDevice* device = GetRegisteredVRDevice())
            device->DisableAutoXRCameraTracking(static_cast<Camera*>(object), disabled != 0);
    }

    // Without a VR device nothing is mirrored, and there is nothing to set.
    int32_t XRSettings_get_mirrorViewMode()
    {
        const IVRDevice* device = GetRegisteredVRDevice();
        return device != nullptr ? device->GetMirrorViewMode() : kVRMirrorViewNone;
    }
    void XRSettings_set_mirrorViewMode(int32_t mode)
    {
        // With no device the mode is dropped, not remembered for a device registered later.
        if (IVRDevice* device = GetRegisteredVRDevice())
            device->SetMirrorViewMode(mode);
    }

    // Written through a pointer supplied by managed code, so the order and size of the fields must
    // agree with the managed struct.
    struct ManagedVector3
    {
        float x, y, z;
    };
    struct ManagedQuaternion
    {
        float x, y, z, w;
    };

    void InputTracking_GetLocalPosition_Injected(int32_t node, ManagedVector3* out)
    {
        float value[3];
        XRInputTrackingFacade::Get().GetLocalPosition(node, value);
        *out = {value[0], value[1], value[2]};
    }

    // The facade fills four floats, which are taken in the order x, y, z, w.
    void InputTracking_GetLocalRotation_Injected(int32_t node, ManagedQuaternion* out)
    {
        float value[4];
        XRInputTrackingFacade::Get().GetLocalRotation(node, value);
        *out = {value[0], value[1], value[2], value[3]};
    }
} // namespace

void RegisterXRScriptingBindings()
{
    // The mirror has static storage, so the pointer stays valid for as long as the manager may use
    // it.
    SetXRManagedMirror(&g_ScriptingMirror);
    // Each string names the managed method the function serves, and the function's parameters must
    // agree with that method's; a change on one side needs the same change on the other.
    Scripting::RegisterInternalCall("KolviEngine.SubsystemManager::ReportSingleSubsystemAnalytics",
                                    &SubsystemManager_ReportSingleSubsystemAnalytics);
    Scripting::RegisterInternalCall("KolviEngine.SubsystemManager::StaticConstructScriptingClassMap",
                                    &SubsystemManager_StaticConstructScriptingClassMap);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystem::SetHandle", &IntegratedSubsystem_SetHandle);
    Scripting::RegisterInternalCall("KolviEngine.XR.XRDevice::DisableAutoXRCameraTracking",
                                    &XRDevice_DisableAutoXRCameraTracking);
    Scripting::RegisterInternalCall("KolviEngine.XR.XRSettings::get_mirrorViewMode", &XRSettings_get_mirrorViewMode);
    Scripting::RegisterInternalCall("KolviEngine.XR.XRSettings::set_mirrorViewMode", &XRSettings_set_mirrorViewMode);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystemDescriptor::Internal_GetId",
                                    &IntegratedSubsystemDescriptor_Internal_GetId);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystemDescriptor::Internal_Create",
                                    &IntegratedSubsystemDescriptor_Internal_Create);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystem::Internal_Start",
                                    &IntegratedSubsystem_Internal_Start);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystem::Internal_Stop",
                                    &IntegratedSubsystem_Internal_Stop);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystem::Internal_Destroy",
                                    &IntegratedSubsystem_Internal_Destroy);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystem::Internal_IsRunning",
                                    &IntegratedSubsystem_Internal_IsRunning);
    Scripting::RegisterInternalCall("KolviEngine.XR.InputTracking::GetLocalPosition_Injected",
                                    &InputTracking_GetLocalPosition_Injected);
    Scripting::RegisterInternalCall("KolviEngine.XR.InputTracking::GetLocalRotation_Injected",
                                    &InputTracking_GetLocalRotation_Injected);
}

ScriptingObjectPtr XRManagedObjectOf(const XRSubsystem& subsystem)
{
    // An invalid handle means SetHandle has not supplied one, so there is no target to ask for.
    if (subsystem.GetManagedHandle() == ScriptingGCHandle::kInvalid)
        return nullptr;
    return ScriptingGCHandle::GetTarget(subsystem.GetManagedHandle());
}
