#include "Modules/XR/XRScriptingBindings.h"

#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/XRSubsystemManager.h"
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
    constexpr const char* kXRImage = "KolviEngine.XRModule.dll";

    struct ManagedClassName
    {
        XRManagedClassSlot slot;
        const char* ns;
        const char* name;
    };
    // The managed class of each slot; a class the image does not define gets no mirror.
    const ManagedClassName kManagedClasses[] = {
        {XRManagedClassSlot::kExampleSubsystem, "KolviEngine.Experimental.XR", "XRExampleSubsystem"},
        {XRManagedClassSlot::kExampleSubsystemDescriptor, "KolviEngine.Experimental.XR",
         "XRExampleSubsystemDescriptor"},
        {XRManagedClassSlot::kInputSubsystem, "KolviEngine.XR", "XRInputSubsystem"},
        {XRManagedClassSlot::kInputSubsystemDescriptor, "KolviEngine.XR", "XRInputSubsystemDescriptor"},
        {XRManagedClassSlot::kCameraSubsystem, "KolviEngine.Experimental.XR", "XRCameraSubsystem"},
        {XRManagedClassSlot::kCameraSubsystemDescriptor, "KolviEngine.Experimental.XR", "XRCameraSubsystemDescriptor"},
        {XRManagedClassSlot::kDisplaySubsystem, "KolviEngine.Experimental.XR", "XRDisplaySubsystem"},
        {XRManagedClassSlot::kDisplaySubsystemDescriptor, "KolviEngine.Experimental.XR",
         "XRDisplaySubsystemDescriptor"},
        {XRManagedClassSlot::kDepthSubsystem, "KolviEngine.Experimental.XR", "XRDepthSubsystem"},
        {XRManagedClassSlot::kDepthSubsystemDescriptor, "KolviEngine.Experimental.XR", "XRDepthSubsystemDescriptor"},
        {XRManagedClassSlot::kMeshSubsystem, "KolviEngine.Experimental.XR", "XRMeshSubsystem"},
        {XRManagedClassSlot::kMeshSubsystemDescriptor, "KolviEngine.Experimental.XR", "XRMeshSubsystemDescriptor"},
        {XRManagedClassSlot::kPlaneSubsystem, "KolviEngine.Experimental.XR", "XRPlaneSubsystem"},
        {XRManagedClassSlot::kPlaneSubsystemDescriptor, "KolviEngine.Experimental.XR", "XRPlaneSubsystemDescriptor"},
        {XRManagedClassSlot::kRaycastSubsystem, "KolviEngine.Experimental.XR", "XRRaycastSubsystem"},
        {XRManagedClassSlot::kRaycastSubsystemDescriptor, "KolviEngine.Experimental.XR",
         "XRRaycastSubsystemDescriptor"},
        {XRManagedClassSlot::kReferencePointSubsystem, "KolviEngine.Experimental.XR", "XRReferencePointSubsystem"},
        {XRManagedClassSlot::kReferencePointSubsystemDescriptor, "KolviEngine.Experimental.XR",
         "XRReferencePointSubsystemDescriptor"},
        {XRManagedClassSlot::kSessionSubsystem, "KolviEngine.Experimental.XR", "XRSessionSubsystem"},
        {XRManagedClassSlot::kSessionSubsystemDescriptor, "KolviEngine.Experimental.XR",
         "XRSessionSubsystemDescriptor"},
        {XRManagedClassSlot::kExperienceSubsystem, "KolviEngine.Experimental.XR", "XRExperienceSubsystem"},
        {XRManagedClassSlot::kExperienceSubsystemDescriptor, "KolviEngine.Experimental.XR",
         "XRExperienceSubsystemDescriptor"},
        {XRManagedClassSlot::kGestureSubsystem, "KolviEngine.Experimental.XR", "XRGestureSubsystem"},
        {XRManagedClassSlot::kGestureSubsystemDescriptor, "KolviEngine.Experimental.XR",
         "XRGestureSubsystemDescriptor"},
    };

    bool ManagedRuntimeUp()
    {
        return GetScriptingManagerPtr() != nullptr;
    }

    ScriptingClassPtr ManagedClassFor(XRManagedClassSlot slot)
    {
        for (const ManagedClassName& c : kManagedClasses)
            if (c.slot == slot)
                return GetScriptingClassFromAssembly(kXRImage, c.ns, c.name);
        return nullptr;
    }

    // Calls a static registry method of the XR image, when the runtime and the method exist.
    void CallRegistry(const char* className, const char* methodName, void* nativePointer = nullptr,
                      ScriptingObjectPtr object = nullptr, bool withArguments = false)
    {
        if (!ManagedRuntimeUp())
            return;
        ScriptingClassPtr klass = GetScriptingClassFromAssembly(kXRImage, "KolviEngine", className);
        if (klass == nullptr)
            return;
        ScriptingMethodPtr method = ScriptingClassFindMethodByName(klass, methodName, withArguments ? 2 : 0);
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        if (withArguments)
        {
            invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(nativePointer));
            invocation.Arguments().AddObject(object);
        }
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    class ScriptingManagedMirror final : public XRManagedMirror
    {
      public:
        void ReloadStarted() override { CallRegistry("SubsystemManager", "Internal_ReloadSubsystemsStarted"); }
        void ReloadCompleted() override { CallRegistry("SubsystemManager", "Internal_ReloadSubsystemsCompleted"); }
        void ClearDescriptors() override
        {
            CallRegistry("Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors");
        }
        void InitializeDescriptor(XRSubsystemDescriptor& descriptor) override
        {
            if (!ManagedRuntimeUp())
                return;
            ScriptingClassPtr klass = ManagedClassFor(descriptor.GetManagedClassSlot());
            if (klass == nullptr)
                return;
            ScriptingObjectPtr object = ScriptingObjectNew(klass);
            CallRegistry("Internal_SubsystemDescriptors", "Internal_InitializeManagedDescriptor", &descriptor, object,
                         true);
        }
        void ClearInstances() override
        {
            CallRegistry("Internal_SubsystemInstances", "Internal_ClearManagedInstances");
        }
        void InitializeInstance(XRSubsystem& instance) override
        {
            if (!ManagedRuntimeUp())
                return;
            ScriptingClassPtr klass = ManagedClassFor(instance.GetManagedClassSlot());
            if (klass == nullptr)
                return;
            ScriptingObjectPtr object = ScriptingObjectNew(klass);
            CallRegistry("Internal_SubsystemInstances", "Internal_InitializeManagedInstance", &instance, object, true);
        }
        void RemoveInstance(XRSubsystem& instance) override
        {
            if (!ManagedRuntimeUp())
                return;
            ScriptingClassPtr klass =
                GetScriptingClassFromAssembly(kXRImage, "KolviEngine", "Internal_SubsystemInstances");
            ScriptingMethodPtr method =
                klass != nullptr ? ScriptingClassFindMethodByName(klass, "Internal_RemoveInstanceByPtr", 1) : nullptr;
            if (method == nullptr)
                return;
            ScriptingInvocation invocation(method);
            invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&instance));
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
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

    void SubsystemManager_StaticConstructScriptingClassMap()
    {
        XRSubsystemManager::Get().ConstructManagedDescriptors();
    }

    void IntegratedSubsystem_SetHandle(ScriptingObjectPtr self, ScriptingObjectPtr instance)
    {
        XRSubsystem* subsystem = LiveInstance(reinterpret_cast<intptr_t>(ScriptingObjectGetCachedPtr(self)));
        if (subsystem == nullptr)
            Scripting::RaiseArgumentNullException("_kolvi_self");
        ScriptingGCHandle handle;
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
        XRSubsystemManager::Get().DestroySubsystem(&LiveInstanceOrThrow(pointer));
    }

    int32_t IntegratedSubsystem_Internal_IsRunning(intptr_t pointer)
    {
        XRSubsystem* instance = LiveInstance(pointer);
        return instance != nullptr && instance->IsRunning() ? 1 : 0;
    }

    void XRDevice_DisableAutoXRCameraTracking(ScriptingObjectPtr camera, int32_t)
    {
        if (camera == nullptr || Scripting::GetEngineObjectFromWrapper(camera) == nullptr)
            Scripting::RaiseArgumentNullException("camera");
        // No VR device runs on this platform, so there is no automatic tracking to switch.
    }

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

    void InputTracking_GetLocalRotation_Injected(int32_t node, ManagedQuaternion* out)
    {
        float value[4];
        XRInputTrackingFacade::Get().GetLocalRotation(node, value);
        *out = {value[0], value[1], value[2], value[3]};
    }
} // namespace

void RegisterXRScriptingBindings()
{
    SetXRManagedMirror(&g_ScriptingMirror);
    Scripting::RegisterInternalCall("KolviEngine.SubsystemManager::ReportSingleSubsystemAnalytics",
                                    &SubsystemManager_ReportSingleSubsystemAnalytics);
    Scripting::RegisterInternalCall("KolviEngine.SubsystemManager::StaticConstructScriptingClassMap",
                                    &SubsystemManager_StaticConstructScriptingClassMap);
    Scripting::RegisterInternalCall("KolviEngine.IntegratedSubsystem::SetHandle", &IntegratedSubsystem_SetHandle);
    Scripting::RegisterInternalCall("KolviEngine.XR.XRDevice::DisableAutoXRCameraTracking",
                                    &XRDevice_DisableAutoXRCameraTracking);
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
    if (subsystem.GetManagedHandle() == ScriptingGCHandle::kInvalid)
        return nullptr;
    return ScriptingGCHandle::GetTarget(subsystem.GetManagedHandle());
}

void InvokeXRManagedMethod(const XRSubsystem& subsystem, const char* method)
{
    ScriptingObjectPtr mirror = XRManagedObjectOf(subsystem);
    if (mirror == nullptr)
        return;
    ScriptingInvocation invocation(mirror, method);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
