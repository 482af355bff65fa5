/*
 * Holds the table that ties each native class proxy of the XR, VR and AR modules to its managed
 * class, and links that table into the proxy registry at start-up. A static object's constructor
 * queues a start-up node while the program loads; when the node runs, it calls
 * RegisterXRManagedProxies, which creates the registry and registers the whole table once. The two
 * accessors hand out pointers into that same table, so callers share the live entries and their
 * cached handles instead of getting copies. Neither accessor looks at the registration flag.
 */
#include "Modules/XR/XRManagedProxies.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/ModuleClassProxyTable.h"
#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

#include <cstring>

namespace Scripting
{
    // Named: unity batches share one translation unit with the other modules' proxies.
    namespace XRProxies
    {
        // The image names that the first column of the table refers to. An entry with the wrong
        // one is looked up in the wrong module and just stays empty, without a message, so check
        // this column first when a class is not found.
        const char kXR[] = "KolviEngine.XRModule.dll";
        const char kVR[] = "KolviEngine.VRModule.dll";
        const char kAR[] = "KolviEngine.ARModule.dll";
        // Element size for arrays of reference classes, whose elements are pointers: 8 on a 64-bit
        // build, 4 on a 32-bit one. A new entry picks its size by the kind of managed type, not by
        // its name: InputDevice is a value type and takes kValue, while InputDevices is a class
        // and takes kRef.
        constexpr int kRef = int(sizeof(void*));
        // Value types' empty arrays are made with element size 1.
        constexpr int kValue = 1;

        // The XR module's 58 (one per class entry of its table, and its three registry
        // classes), then the VR and AR modules' one each. A generic class of one type parameter
        // is looked up by its name with a grave accent and 1; its proxy's name writes an
        // underscore.
        // clang-format off
        ModuleClassProxy g_Proxies[] = {
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::BoundedPlaneProxy", "KolviEngine.Experimental.XR", "BoundedPlane", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::GestureEventStateProxy", "KolviEngine.Experimental.XR", "GestureEventState", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::GestureEventTypesProxy", "KolviEngine.Experimental.XR", "GestureEventTypes", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::MeshChangeStateProxy", "KolviEngine.Experimental.XR", "MeshChangeState", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::MeshGenerationResultProxy", "KolviEngine.Experimental.XR", "MeshGenerationResult", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::MeshGenerationStatusProxy", "KolviEngine.Experimental.XR", "MeshGenerationStatus", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::MeshInfoProxy", "KolviEngine.Experimental.XR", "MeshInfo", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::MeshVertexAttributesProxy", "KolviEngine.Experimental.XR", "MeshVertexAttributes", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::NativeGestureHoldEventProxy", "KolviEngine.Experimental.XR", "NativeGestureHoldEvent", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::NativeGestureManipulationEventProxy", "KolviEngine.Experimental.XR", "NativeGestureManipulationEvent", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::NativeGestureNavigationEventProxy", "KolviEngine.Experimental.XR", "NativeGestureNavigationEvent", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::NativeGestureRecognitionEventProxy", "KolviEngine.Experimental.XR", "NativeGestureRecognitionEvent", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::NativeGestureTappedEventProxy", "KolviEngine.Experimental.XR", "NativeGestureTappedEvent", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::PlaneAlignmentProxy", "KolviEngine.Experimental.XR", "PlaneAlignment", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::ReferencePointProxy", "KolviEngine.Experimental.XR", "ReferencePoint", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::TrackableIdProxy", "KolviEngine.Experimental.XR", "TrackableId", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::TrackableTypeProxy", "KolviEngine.Experimental.XR", "TrackableType", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::TrackingStateProxy", "KolviEngine.Experimental.XR", "TrackingState", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRRaycastHitProxy", "KolviEngine.Experimental.XR", "XRRaycastHit", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRCameraSubsystemProxy", "KolviEngine.Experimental.XR", "XRCameraSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRCameraSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRCameraSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRDepthSubsystemProxy", "KolviEngine.Experimental.XR", "XRDepthSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRDepthSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRDepthSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRDisplaySubsystemProxy", "KolviEngine.Experimental.XR", "XRDisplaySubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRDisplaySubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRDisplaySubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRExampleSubsystemProxy", "KolviEngine.Experimental.XR", "XRExampleSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRExampleSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRExampleSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRExperienceSubsystemProxy", "KolviEngine.Experimental.XR", "XRExperienceSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRExperienceSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRExperienceSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRGestureSubsystemProxy", "KolviEngine.Experimental.XR", "XRGestureSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRGestureSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRGestureSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRMeshSubsystemProxy", "KolviEngine.Experimental.XR", "XRMeshSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRMeshSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRMeshSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRPlaneSubsystemProxy", "KolviEngine.Experimental.XR", "XRPlaneSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRPlaneSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRPlaneSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRRaycastSubsystemProxy", "KolviEngine.Experimental.XR", "XRRaycastSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRRaycastSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRRaycastSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRReferencePointSubsystemProxy", "KolviEngine.Experimental.XR", "XRReferencePointSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRReferencePointSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRReferencePointSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRSessionSubsystemProxy", "KolviEngine.Experimental.XR", "XRSessionSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Experimental::XR::XRSessionSubsystemDescriptorProxy", "KolviEngine.Experimental.XR", "XRSessionSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::IntegratedSubsystemProxy", "KolviEngine", "IntegratedSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::IntegratedSubsystem_1Proxy", "KolviEngine", "IntegratedSubsystem`1", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::IntegratedSubsystemDescriptorProxy", "KolviEngine", "IntegratedSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::IntegratedSubsystemDescriptor_1Proxy", "KolviEngine", "IntegratedSubsystemDescriptor`1", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Internal_SubsystemDescriptorsProxy", "KolviEngine", "Internal_SubsystemDescriptors", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::Internal_SubsystemInstancesProxy", "KolviEngine", "Internal_SubsystemInstances", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::SubsystemManagerProxy", "KolviEngine", "SubsystemManager", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::BoneProxy", "KolviEngine.XR", "Bone", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::EyesProxy", "KolviEngine.XR", "Eyes", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::HandProxy", "KolviEngine.XR", "Hand", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::InputDeviceProxy", "KolviEngine.XR", "InputDevice", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::InputDevicesProxy", "KolviEngine.XR", "InputDevices", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::InputFeatureUsageProxy", "KolviEngine.XR", "InputFeatureUsage", kValue, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::InputTrackingProxy", "KolviEngine.XR", "InputTracking", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::XRInputSubsystemProxy", "KolviEngine.XR", "XRInputSubsystem", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::XRInputSubsystemDescriptorProxy", "KolviEngine.XR", "XRInputSubsystemDescriptor", kRef, nullptr, {}}},
            {kXR, {"::Scripting::KolviEngine::XR::XRNodeStateProxy", "KolviEngine.XR", "XRNodeState", kValue, nullptr, {}}},
            {kVR, {"::Scripting::KolviEngine::XR::XRDeviceProxy", "KolviEngine.XR", "XRDevice", kRef, nullptr, {}}},
            {kAR, {"::Scripting::KolviEngine::XR::Tango::PoseDataProxy", "KolviEngine.XR.Tango", "PoseData", kValue, nullptr, {}}},
        };
        // clang-format on
        constexpr size_t kProxyCount = sizeof(g_Proxies) / sizeof(g_Proxies[0]);

        // Set once by RegisterXRManagedProxies and not cleared in this file, so a second start-up
        // within the same process does not link the entries again. It is a plain bool without a
        // lock and relies on registration staying on the main thread.
        bool g_Registered = false;
        // Adapts the registration to the node's callback signature. The argument is ignored, as
        // everything it needs has static storage.
        void RegisterNode(void*)
        {
            RegisterXRManagedProxies();
        }
        // Has static storage so that it outlives the constructor that queues it. It is defined
        // ahead of g_NodeRegistrar because statics of one translation unit are constructed in
        // order of definition, so the node is ready when the registrar passes it on.
        RuntimeInitializeAndCleanupNode g_Node;
        // Exists for its constructor alone: it lets the node be queued during static
        // initialization, without any start-up code having to name this module.
        struct NodeRegistrar
        {
            // Only queues the work. Creating the registry here would run it during static
            // initialization, where the order between translation units is not fixed. The null
            // argument means that no cleanup callback is given, and the final 0 is the node's
            // order.
            NodeRegistrar() { RegisterRuntimeInitializeAndCleanup(g_Node, &RegisterNode, nullptr, 0); }
        } g_NodeRegistrar;
    } // namespace XRProxies

    // Stores the number of entries through `count`, which must not be null: 58 for XR and one each
    // for VR and AR, 60 in all. The number is derived from the array's size, so adding a row needs
    // no change here.
    ModuleClassProxy* GetXRManagedProxies(size_t* count)
    {
        *count = XRProxies::kProxyCount;
        // Points at the table itself, which lives as long as the program; the caller must not free
        // it, and whatever it writes is seen by every other user.
        return XRProxies::g_Proxies;
    }

    // Searches by the full proxy name in the first string of an entry, not by the managed class
    // name. "::Scripting::KolviEngine::IntegratedSubsystem_1Proxy" finds the generic class, while
    // "IntegratedSubsystem" alone finds nothing. The match is exact and case-sensitive, and
    // `registrationName` must not be null because strcmp reads it.
    const ManagedClassProxy* FindXRManagedProxy(const char* registrationName)
    {
        // The loop variable has to stay a reference: the function returns the address of a member,
        // and with a copy that address would dangle as soon as the function returned. The scan is
        // linear over 60 entries, so a caller that needs a proxy often should keep the pointer.
        for (const ModuleClassProxy& entry : XRProxies::g_Proxies)
            if (std::strcmp(entry.proxy.registrationName, registrationName) == 0)
                return &entry.proxy;
        // An unknown name is reported by null alone. A found proxy can still have empty handles,
        // so a non-null result does not prove that the managed class exists.
        return nullptr;
    }

    // Runs from the start-up node, but may also be called directly by code that needs the proxies
    // earlier; whichever call comes first does the work and later ones return at the flag.
    void RegisterXRManagedProxies()
    {
        if (XRProxies::g_Registered)
            return;
        // Comes before the linking below, which needs a registry to link into.
        CreateManagedProxyRegistry();
        // Set before the linking rather than after it, so a call that arrived again from within
        // the registration would return at once instead of linking the same entries twice.
        XRProxies::g_Registered = true;
        // The table is a template argument, not a run-time one, so it has to be an object with
        // static storage; a local or heap-allocated array could not be passed this way.
        RegisterModuleClassProxies<XRProxies::g_Proxies>();
    }
} // namespace Scripting
