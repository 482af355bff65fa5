/*
 * Resolves the managed classes and methods of the XR and VR images into two tables, and wraps
 * calls to those methods in native functions. A wrapper fetches its method from the table, adds
 * the arguments in order and invokes it. Calls on an instance are skipped when the managed object
 * is null, and static calls when the image they need is not loaded. Subsystem kinds reach their
 * managed class through a slot, which maps to a row position in the XR table. The order of the
 * rows, the members of XRScriptingClasses and the written positions therefore have to change
 * together.
 */
#include "Modules/XR/XRScriptingClasses.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ScriptingClassTable.h"
#include "Runtime/Scripting/ModuleMethodInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace XRTables
{
    typedef ScriptingClassTableEntry E;
    // These names are compared with the names of loaded images, so they carry the ".dll" ending.
    static constexpr const char* kXRAssembly = "KolviEngine.XRModule.dll";
    static constexpr const char* kVRAssembly = "KolviEngine.VRModule.dll";
    static constexpr const char* kExperimental = "KolviEngine.Experimental.XR";
    static constexpr const char* kXR = "KolviEngine.XR";

    // Describes the XR table: the struct that receives the results, the image to search and the
    // rows to resolve. The struct's members must follow the rows one for one, because
    // XRScriptingClassFor reads it as an array by row position. A class row has a null last
    // column; a method row names its class again and adds the method, and takes a position of its
    // own.
    struct XRSpec
    {
        using Table = XRScriptingClasses;
        static constexpr const char* kAssembly = kXRAssembly;
        // clang-format off
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kClassQuiet, kExperimental, "BoundedPlane", nullptr},
            {E::kClassQuiet, kExperimental, "GestureEventState", nullptr},
            {E::kClassQuiet, kExperimental, "GestureEventTypes", nullptr},
            {E::kClassQuiet, kExperimental, "MeshChangeState", nullptr},
            {E::kClassLogged, kExperimental, "MeshGenerationResult", nullptr},
            {E::kClassLogged, kExperimental, "MeshGenerationStatus", nullptr},
            {E::kClassQuiet, kExperimental, "MeshInfo", nullptr},
            {E::kClassQuiet, kExperimental, "MeshVertexAttributes", nullptr},
            {E::kClassQuiet, kExperimental, "NativeGestureHoldEvent", nullptr},
            {E::kClassQuiet, kExperimental, "NativeGestureManipulationEvent", nullptr},
            {E::kClassQuiet, kExperimental, "NativeGestureNavigationEvent", nullptr},
            {E::kClassQuiet, kExperimental, "NativeGestureRecognitionEvent", nullptr},
            {E::kClassQuiet, kExperimental, "NativeGestureTappedEvent", nullptr},
            {E::kClassQuiet, kExperimental, "PlaneAlignment", nullptr},
            {E::kClassQuiet, kExperimental, "ReferencePoint", nullptr},
            {E::kClassQuiet, kExperimental, "TrackableId", nullptr},
            {E::kClassQuiet, kExperimental, "TrackableType", nullptr},
            {E::kClassQuiet, kExperimental, "TrackingState", nullptr},
            {E::kClassQuiet, kExperimental, "XRCameraSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRCameraSubsystem", "InvokeFrameReceivedEvent"},
            {E::kClassQuiet, kExperimental, "XRCameraSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRDepthSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRDepthSubsystem", "InvokePointCloudUpdatedEvent"},
            {E::kClassQuiet, kExperimental, "XRDepthSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRDisplaySubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRDisplaySubsystem", "InvokeDisplayFocusChanged"},
            {E::kClassQuiet, kExperimental, "XRDisplaySubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRExampleSubsystem", nullptr},
            {E::kClassQuiet, kExperimental, "XRExampleSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRExperienceSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRExperienceSubsystem", "InvokeBoundaryChanged"},
            {E::kMethodLogged, kExperimental, "XRExperienceSubsystem", "InvokeExperienceTypeChanged"},
            {E::kClassQuiet, kExperimental, "XRExperienceSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRGestureSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRGestureSubsystem", "InvokeHoldChanged"},
            {E::kMethodLogged, kExperimental, "XRGestureSubsystem", "InvokeManipulationChanged"},
            {E::kMethodLogged, kExperimental, "XRGestureSubsystem", "InvokeNavigationChanged"},
            {E::kMethodLogged, kExperimental, "XRGestureSubsystem", "InvokeRecognitionChanged"},
            {E::kMethodLogged, kExperimental, "XRGestureSubsystem", "InvokeTappedChanged"},
            {E::kClassQuiet, kExperimental, "XRGestureSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRMeshSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRMeshSubsystem", "InvokeMeshReadyDelegate"},
            {E::kClassQuiet, kExperimental, "XRMeshSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRPlaneSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRPlaneSubsystem", "InvokePlaneAddedEvent"},
            {E::kMethodLogged, kExperimental, "XRPlaneSubsystem", "InvokePlaneRemovedEvent"},
            {E::kMethodLogged, kExperimental, "XRPlaneSubsystem", "InvokePlaneUpdatedEvent"},
            {E::kClassQuiet, kExperimental, "XRPlaneSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRRaycastHit", nullptr},
            {E::kClassQuiet, kExperimental, "XRRaycastSubsystem", nullptr},
            {E::kClassQuiet, kExperimental, "XRRaycastSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRReferencePointSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRReferencePointSubsystem", "InvokeReferencePointUpdatedEvent"},
            {E::kClassQuiet, kExperimental, "XRReferencePointSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kExperimental, "XRSessionSubsystem", nullptr},
            {E::kMethodLogged, kExperimental, "XRSessionSubsystem", "InvokeTrackingStateChangedEvent"},
            {E::kClassQuiet, kExperimental, "XRSessionSubsystemDescriptor", nullptr},
            {E::kClassQuiet, "KolviEngine", "IntegratedSubsystem", nullptr},
            {E::kClassQuiet, "KolviEngine", "IntegratedSubsystem`1", nullptr},
            {E::kClassQuiet, "KolviEngine", "IntegratedSubsystemDescriptor", nullptr},
            {E::kClassQuiet, "KolviEngine", "IntegratedSubsystemDescriptor`1", nullptr},
            {E::kMethodLogged, "KolviEngine", "Internal_SubsystemDescriptors", "Internal_AddDescriptor"},
            {E::kMethodLogged, "KolviEngine", "Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors"},
            {E::kMethodLogged, "KolviEngine", "Internal_SubsystemDescriptors", "Internal_InitializeManagedDescriptor"},
            {E::kMethodLogged, "KolviEngine", "Internal_SubsystemInstances", "Internal_ClearManagedInstances"},
            {E::kMethodLogged, "KolviEngine", "Internal_SubsystemInstances", "Internal_InitializeManagedInstance"},
            {E::kMethodLogged, "KolviEngine", "Internal_SubsystemInstances", "Internal_RemoveInstanceByPtr"},
            {E::kMethodLogged, "KolviEngine", "SubsystemManager", "Internal_ReloadSubsystemsCompleted"},
            {E::kMethodLogged, "KolviEngine", "SubsystemManager", "Internal_ReloadSubsystemsStarted"},
            {E::kClassLogged, kXR, "Bone", nullptr},
            {E::kClassLogged, kXR, "Eyes", nullptr},
            {E::kClassLogged, kXR, "Hand", nullptr},
            {E::kClassQuiet, kXR, "InputDevice", nullptr},
            {E::kClassQuiet, kXR, "InputDevices", nullptr},
            {E::kClassLogged, kXR, "InputFeatureUsage", nullptr},
            {E::kClassLogged, kXR, "InputTracking", nullptr},
            {E::kMethodLogged, kXR, "InputTracking", "InvokeTrackingEvent"},
            {E::kClassQuiet, kXR, "XRInputSubsystem", nullptr},
            {E::kClassQuiet, kXR, "XRInputSubsystemDescriptor", nullptr},
            {E::kClassQuiet, kXR, "XRNodeState", nullptr},
        };
        // clang-format on
    };
    using XRTable = ModuleScriptingClassTable<XRSpec>;

    // A table apart from XRSpec because XRDevice lives in the VR image, which can be present or
    // absent independently of the XR one.
    struct VRSpec
    {
        using Table = VRScriptingClasses;
        static constexpr const char* kAssembly = kVRAssembly;
        // A single method row: the class itself has no member, since the code here needs only the
        // method to call.
        static constexpr ScriptingClassTableEntry kEntries[] = {
            {E::kMethodLogged, kXR, "XRDevice", "InvokeDeviceLoaded"},
        };
    };
    using VRTable = ModuleScriptingClassTable<VRSpec>;

    // Looks for a class that the image contains instead of asking for the image by name. The
    // answer is not cached, so the accessors and wrappers follow the present state when images are
    // loaded or dropped.
    bool XRImageLoaded()
    {
        return LookupScriptingClass(kXRAssembly, "KolviEngine", "SubsystemManager") != nullptr;
    }
    // A bundle whose scripts leave the VR image out has no device-loaded handler to tell.
    bool VRImageLoaded()
    {
        // Also false before the scripting manager exists, so a device that loads early is simply
        // not announced.
        const ScriptingManager* manager = GetScriptingManagerPtr();
        return manager != nullptr && manager->HasAssembly(kVRAssembly);
    }

    // The positions (1-based) of the slots' managed classes.
    struct SlotPosition
    {
        XRManagedClassSlot slot;
        // Counts every row of XRSpec::kEntries, method rows included, starting from 1.
        size_t position;
    };
    // Worked example: the camera class is row 19, its frame method row 20, so its descriptor is 21
    // and not 20. The gesture class is row 34 and five method rows follow, which puts its
    // descriptor at 40. The numbers are written by hand, so a row added to or removed from
    // kEntries shifts the later ones and they must be updated with it. The order of the lines here
    // does not matter, since the lookup compares slots.
    constexpr SlotPosition kSlotPositions[] = {
        {XRManagedClassSlot::kExampleSubsystem, 28},
        {XRManagedClassSlot::kExampleSubsystemDescriptor, 29},
        {XRManagedClassSlot::kInputSubsystem, 78},
        {XRManagedClassSlot::kInputSubsystemDescriptor, 79},
        {XRManagedClassSlot::kCameraSubsystem, 19},
        {XRManagedClassSlot::kCameraSubsystemDescriptor, 21},
        {XRManagedClassSlot::kDisplaySubsystem, 25},
        {XRManagedClassSlot::kDisplaySubsystemDescriptor, 27},
        {XRManagedClassSlot::kDepthSubsystem, 22},
        {XRManagedClassSlot::kDepthSubsystemDescriptor, 24},
        {XRManagedClassSlot::kMeshSubsystem, 41},
        {XRManagedClassSlot::kMeshSubsystemDescriptor, 43},
        {XRManagedClassSlot::kPlaneSubsystem, 44},
        {XRManagedClassSlot::kPlaneSubsystemDescriptor, 48},
        {XRManagedClassSlot::kRaycastSubsystem, 50},
        {XRManagedClassSlot::kRaycastSubsystemDescriptor, 51},
        {XRManagedClassSlot::kReferencePointSubsystem, 52},
        {XRManagedClassSlot::kReferencePointSubsystemDescriptor, 54},
        {XRManagedClassSlot::kSessionSubsystem, 55},
        {XRManagedClassSlot::kSessionSubsystemDescriptor, 57},
        {XRManagedClassSlot::kExperienceSubsystem, 30},
        {XRManagedClassSlot::kExperienceSubsystemDescriptor, 33},
        {XRManagedClassSlot::kGestureSubsystem, 34},
        {XRManagedClassSlot::kGestureSubsystemDescriptor, 40},
    };

    void CallOn(ScriptingObjectPtr target, ScriptingMethodPtr method, const char* name)
    {
        // A subsystem without a managed object has nobody to tell, so the event is dropped without
        // a message.
        if (target == nullptr)
            return;
        // The name travels with the method as text; it plays no part in choosing which method is
        // called.
        ModuleMethodInvocation call(target, method, name);
        call.Invoke();
    }
    // The registry's static methods are called whether or not a bundle's scripts use XR: a
    // bundle without the XR image has nothing to tell, and no missing method to report.
    void CallStatic(ScriptingMethodPtr method, const char* name)
    {
        // The method argument was already read from the table by the caller. That is harmless
        // without the image, because GetXRScriptingClasses then gives an empty table, and the null
        // method stops here.
        if (!XRImageLoaded())
            return;
        ModuleMethodInvocation call(method, name);
        call.Invoke();
    }
    // The record is passed by address and untyped, so its layout has to match the struct the
    // managed method takes. It must stay valid until this function returns, by which time the call
    // has been made.
    void CallWithStruct(ScriptingObjectPtr target, ScriptingMethodPtr method, const char* name, const void* record)
    {
        if (target == nullptr)
            return;
        ModuleMethodInvocation call(target, method, name);
        // The const_cast only fits AddStruct's parameter type; nothing here writes to the record.
        call.Arguments().AddStruct(const_cast<void*>(record));
        call.Invoke();
    }
} // namespace XRTables

// Always returns a usable reference: without the XR image it is a table whose members are all
// null, so callers can read any member before checking for the image. Fetch it anew for each use,
// as the wrappers do; a reference kept from before the image was loaded would go on showing the
// empty table.
const XRScriptingClasses& GetXRScriptingClasses()
{
    static const XRScriptingClasses s_Empty{};
    return XRTables::XRImageLoaded() ? XRTables::XRTable::Get() : s_Empty;
}

// Works as GetXRScriptingClasses does, but depends on the VR image alone: one table can be filled
// while the other is empty.
const VRScriptingClasses& GetVRScriptingClasses()
{
    static const VRScriptingClasses s_Empty{};
    return XRTables::VRImageLoaded() ? XRTables::VRTable::Get() : s_Empty;
}

// The count pointer must not be null, as it is written without a check. The rows have static
// storage, so the caller neither frees nor copies them.
const ScriptingClassTableEntry* GetXRScriptingClassEntries(size_t* count)
{
    *count = XRTables::XRTable::kCount;
    return XRTables::XRSpec::kEntries;
}

// Zero can mean "not listed" because positions start at 1. The scan covers 24 lines, two for each
// of the twelve subsystem kinds.
size_t XRScriptingClassPosition(XRManagedClassSlot slot)
{
    for (const XRTables::SlotPosition& p : XRTables::kSlotPositions)
        if (p.slot == slot)
            return p.position;
    return 0;
}

// Goes from slot to position to table member. Null means either that the slot has no position or
// that the table has no class there, as when the XR image is absent; the scripting mirror creates
// no managed object in both cases.
ScriptingClassPtr XRScriptingClassFor(XRManagedClassSlot slot)
{
    const size_t position = XRScriptingClassPosition(slot);
    if (position == 0)
        return nullptr;
    const XRScriptingClasses& table = GetXRScriptingClasses();
    // Treats the table as an array of pointers, which holds only while each member is a single
    // pointer in row order. For the camera slot, position 19 reads element 18. The position must
    // belong to a class row, because a method row's pointer would be cast to a class just the
    // same.
    return static_cast<ScriptingClassPtr>(reinterpret_cast<void* const*>(&table)[position - 1]);
}

// ---------------------------------------------------------------------------------------
// Invoke wrappers.

using namespace XRTables;

// The event carries no data; the managed side learns only which subsystem object has a new frame.
void InvokeXRCameraSubsystemFrameReceivedEvent(ScriptingObjectPtr subsystem)
{
    CallOn(subsystem, GetXRScriptingClasses().xrCameraSubsystem_InvokeFrameReceivedEvent,
           "KolviEngine.Experimental.XR.XRCameraSubsystem::InvokeFrameReceivedEvent");
}
void InvokeXRDepthSubsystemPointCloudUpdatedEvent(ScriptingObjectPtr subsystem)
{
    CallOn(subsystem, GetXRScriptingClasses().xrDepthSubsystem_InvokePointCloudUpdatedEvent,
           "KolviEngine.Experimental.XR.XRDepthSubsystem::InvokePointCloudUpdatedEvent");
}
// The new experience type is not passed, so a handler has to ask the subsystem for it.
void InvokeXRExperienceSubsystemExperienceTypeChanged(ScriptingObjectPtr subsystem)
{
    CallOn(subsystem, GetXRScriptingClasses().xrExperienceSubsystem_InvokeExperienceTypeChanged,
           "KolviEngine.Experimental.XR.XRExperienceSubsystem::InvokeExperienceTypeChanged");
}
void InvokeXRExperienceSubsystemBoundaryChanged(ScriptingObjectPtr subsystem)
{
    CallOn(subsystem, GetXRScriptingClasses().xrExperienceSubsystem_InvokeBoundaryChanged,
           "KolviEngine.Experimental.XR.XRExperienceSubsystem::InvokeBoundaryChanged");
}
// The gesture wrappers take their event as an untyped pointer, so the compiler cannot tell a hold
// record from a tapped one. The caller must pair each record with its own wrapper.
void InvokeXRGestureSubsystemHoldChanged(ScriptingObjectPtr subsystem, const void* gestureEvent)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrGestureSubsystem_InvokeHoldChanged,
                   "KolviEngine.Experimental.XR.XRGestureSubsystem::InvokeHoldChanged", gestureEvent);
}
void InvokeXRGestureSubsystemManipulationChanged(ScriptingObjectPtr subsystem, const void* gestureEvent)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrGestureSubsystem_InvokeManipulationChanged,
                   "KolviEngine.Experimental.XR.XRGestureSubsystem::InvokeManipulationChanged", gestureEvent);
}
void InvokeXRGestureSubsystemNavigationChanged(ScriptingObjectPtr subsystem, const void* gestureEvent)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrGestureSubsystem_InvokeNavigationChanged,
                   "KolviEngine.Experimental.XR.XRGestureSubsystem::InvokeNavigationChanged", gestureEvent);
}
// Differs from its neighbours only in the method and the name; these two must be kept in step, or
// the text would describe another call than the one made.
void InvokeXRGestureSubsystemRecognitionChanged(ScriptingObjectPtr subsystem, const void* gestureEvent)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrGestureSubsystem_InvokeRecognitionChanged,
                   "KolviEngine.Experimental.XR.XRGestureSubsystem::InvokeRecognitionChanged", gestureEvent);
}
void InvokeXRGestureSubsystemTappedChanged(ScriptingObjectPtr subsystem, const void* gestureEvent)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrGestureSubsystem_InvokeTappedChanged,
                   "KolviEngine.Experimental.XR.XRGestureSubsystem::InvokeTappedChanged", gestureEvent);
}
// Added, updated and removed planes share this shape: one plane record, with the method alone
// telling what happened to it.
void InvokeXRPlaneSubsystemPlaneAddedEvent(ScriptingObjectPtr subsystem, const void* plane)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrPlaneSubsystem_InvokePlaneAddedEvent,
                   "KolviEngine.Experimental.XR.XRPlaneSubsystem::InvokePlaneAddedEvent", plane);
}
void InvokeXRPlaneSubsystemPlaneUpdatedEvent(ScriptingObjectPtr subsystem, const void* plane)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrPlaneSubsystem_InvokePlaneUpdatedEvent,
                   "KolviEngine.Experimental.XR.XRPlaneSubsystem::InvokePlaneUpdatedEvent", plane);
}
// A full record is expected for a removed plane too, so the caller needs its data until this call
// has been made.
void InvokeXRPlaneSubsystemPlaneRemovedEvent(ScriptingObjectPtr subsystem, const void* plane)
{
    CallWithStruct(subsystem, GetXRScriptingClasses().xrPlaneSubsystem_InvokePlaneRemovedEvent,
                   "KolviEngine.Experimental.XR.XRPlaneSubsystem::InvokePlaneRemovedEvent", plane);
}
// Written out instead of using CallWithStruct because there are three arguments. They are added by
// position: the point as it is now, then its earlier tracking state, then its earlier pose.
void InvokeXRReferencePointSubsystemReferencePointUpdatedEvent(ScriptingObjectPtr subsystem, const void* point,
                                                               int32_t previousTrackingState, const void* previousPose)
{
    if (subsystem == nullptr)
        return;
    ModuleMethodInvocation call(
        subsystem, GetXRScriptingClasses().xrReferencePointSubsystem_InvokeReferencePointUpdatedEvent,
        "KolviEngine.Experimental.XR.XRReferencePointSubsystem::InvokeReferencePointUpdatedEvent");
    call.Arguments().AddStruct(const_cast<void*>(point));
    // The state arrives as a plain integer and is added as an enum, since the managed parameter is
    // not a struct or an object.
    call.Arguments().AddEnum(previousTrackingState);
    call.Arguments().AddStruct(const_cast<void*>(previousPose));
    call.Invoke();
}
// Only the new state is sent; a handler that needs the earlier one has to remember it.
void InvokeXRSessionSubsystemTrackingStateChangedEvent(ScriptingObjectPtr subsystem, int32_t newState)
{
    if (subsystem == nullptr)
        return;
    ModuleMethodInvocation call(subsystem, GetXRScriptingClasses().xrSessionSubsystem_InvokeTrackingStateChangedEvent,
                                "KolviEngine.Experimental.XR.XRSessionSubsystem::InvokeTrackingStateChangedEvent");
    call.Arguments().AddEnum(newState);
    call.Invoke();
}
// The method is static, so there is no target to test and CallStatic checks for the image instead.
void InvokeSubsystemDescriptorsClearManagedDescriptors()
{
    CallStatic(GetXRScriptingClasses().internal_SubsystemDescriptors_Internal_ClearManagedDescriptors,
               "KolviEngine.Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors");
}
// Pairs a native address with the managed object made for it. The address goes over as a plain
// integer, and managed code sends the same value back in later internal calls, where it is looked
// up again before use.
void InvokeSubsystemDescriptorsInitializeManagedDescriptor(void* nativeDescriptor, ScriptingObjectPtr descriptor)
{
    // This check comes before the invocation is built, so a bundle without the XR image never gets
    // as far as a call with a null method.
    if (!XRImageLoaded())
        return;
    ModuleMethodInvocation call(
        GetXRScriptingClasses().internal_SubsystemDescriptors_Internal_InitializeManagedDescriptor,
        "KolviEngine.Internal_SubsystemDescriptors::Internal_InitializeManagedDescriptor");
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(nativeDescriptor));
    call.Arguments().AddObject(descriptor);
    call.Invoke();
}
void InvokeSubsystemInstancesClearManagedInstances()
{
    CallStatic(GetXRScriptingClasses().internal_SubsystemInstances_Internal_ClearManagedInstances,
               "KolviEngine.Internal_SubsystemInstances::Internal_ClearManagedInstances");
}
// The instance counterpart of the descriptor call above: the native address first, then the
// managed object, in the order the managed parameters expect.
void InvokeSubsystemInstancesInitializeManagedInstance(void* nativeInstance, ScriptingObjectPtr instance)
{
    if (!XRImageLoaded())
        return;
    ModuleMethodInvocation call(GetXRScriptingClasses().internal_SubsystemInstances_Internal_InitializeManagedInstance,
                                "KolviEngine.Internal_SubsystemInstances::Internal_InitializeManagedInstance");
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(nativeInstance));
    call.Arguments().AddObject(instance);
    call.Invoke();
}
// Sends only the address, as a key for finding the managed object. The native instance is not
// dereferenced here.
void InvokeSubsystemInstancesRemoveInstanceByPtr(void* nativeInstance)
{
    if (!XRImageLoaded())
        return;
    ModuleMethodInvocation call(GetXRScriptingClasses().internal_SubsystemInstances_Internal_RemoveInstanceByPtr,
                                "KolviEngine.Internal_SubsystemInstances::Internal_RemoveInstanceByPtr");
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(nativeInstance));
    call.Invoke();
}
// Brackets a reload together with the completed notice below; the mirror's ReloadStarted and
// ReloadCompleted forward to these two.
void InvokeSubsystemManagerReloadSubsystemsStarted()
{
    CallStatic(GetXRScriptingClasses().subsystemManager_Internal_ReloadSubsystemsStarted,
               "KolviEngine.SubsystemManager::Internal_ReloadSubsystemsStarted");
}
void InvokeSubsystemManagerReloadSubsystemsCompleted()
{
    CallStatic(GetXRScriptingClasses().subsystemManager_Internal_ReloadSubsystemsCompleted,
               "KolviEngine.SubsystemManager::Internal_ReloadSubsystemsCompleted");
}
// Unlike the other subsystem events this one calls a static method: it takes no subsystem object,
// and the image check replaces the null-target check. The managed side is told the focus but not
// which display it concerns.
void InvokeXRDisplaySubsystemDisplayFocusChanged(bool focus)
{
    if (!XRImageLoaded())
        return;
    ModuleMethodInvocation call(GetXRScriptingClasses().xrDisplaySubsystem_InvokeDisplayFocusChanged,
                                "KolviEngine.Experimental.XR.XRDisplaySubsystem::InvokeDisplayFocusChanged");
    call.Arguments().AddBoolean(focus);
    call.Invoke();
}
// Depends on the VR image and its own table, not on the XR one. With "TestXR" as the name, a
// handler set on XRDevice's deviceLoaded receives that text as a managed string; without the image
// the name is dropped.
void InvokeXRDeviceDeviceLoaded(const char* deviceName)
{
    if (!VRImageLoaded())
        return;
    ModuleMethodInvocation call(GetVRScriptingClasses().xrDevice_InvokeDeviceLoaded,
                                "KolviEngine.XR.XRDevice::InvokeDeviceLoaded");
    call.Arguments().AddString(deviceName);
    call.Invoke();
}
