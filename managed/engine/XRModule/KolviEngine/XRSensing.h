/*
 * Declares four subsystem kinds, each as a descriptor and a subsystem that name each other through
 * their base templates, together with the data their events carry. A descriptor's Create yields
 * the subsystem, and the engine side later calls the Invoke methods, which forward to whichever
 * handler is set. Camera and depth keep their handler per instance, display keeps one for the
 * whole program, and meshing keeps none.
 */
#pragma once
// The camera, depth, meshing and display kinds' managed classes (image
// "KolviEngine.XRModule.dll", namespace KolviEngine.Experimental.XR). The engine raises a
// camera subsystem's FrameReceived after each frame it took from its provider, a depth
// subsystem's PointCloudUpdated after each point cloud it published, and the display
// subsystem's static focus notice; meshing results reach the handler a generation request
// gave. Main thread only.

#include "KolviEngine/Component.h"
#include "KolviEngine/IntegratedSubsystem.h"
#include "KolviEngine/Mesh.h"
#include "KolviEngine/XRTrackables.h"
#include "xk/actions.h"

namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            // Declared ahead because the descriptors and argument structs below mention the
            // subsystems before they are defined, while each subsystem's base in turn names its
            // descriptor.
            class XRCameraSubsystem;
            class XRDepthSubsystem;
            class XRMeshSubsystem;
            class XRDisplaySubsystem;

            // Tells a handler which camera subsystem has a new frame; the frame itself is not
            // included.
            struct FrameReceivedEventArgs
            {
                XK_STRUCT(FrameReceivedEventArgs)
                Ref<XRCameraSubsystem> m_CameraSubsystem;
                Ref<XRCameraSubsystem> get_CameraSubsystem() { return m_CameraSubsystem; }
            };
            // The depth counterpart of FrameReceivedEventArgs, likewise carrying just the sender.
            struct PointCloudUpdatedEventArgs
            {
                XK_STRUCT(PointCloudUpdatedEventArgs)
                Ref<XRDepthSubsystem> m_DepthSubsystem;
                Ref<XRDepthSubsystem> get_DepthSubsystem() { return m_DepthSubsystem; }
            };

            // The template argument fixes which subsystem type belongs to this descriptor, and
            // Create returns that same type.
            class XRCameraSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRCameraSubsystem>
            {
                XK_CLASS(XRCameraSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRCameraSubsystem>)
              public:
                Ref<XRCameraSubsystem> Create();
            };
            class XRCameraSubsystem : public IntegratedSubsystem_1<XRCameraSubsystemDescriptor>
            {
                XK_CLASS(XRCameraSubsystem, IntegratedSubsystem_1<XRCameraSubsystemDescriptor>)
              public:
                // Belongs to one instance, so subscribing on one camera subsystem leaves others
                // silent. While it is null, InvokeFrameReceivedEvent returns without doing
                // anything.
                Ref<System::Action1<FrameReceivedEventArgs>> FrameReceived;
                void InvokeFrameReceivedEvent();
            };

            class XRDepthSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRDepthSubsystem>
            {
                XK_CLASS(XRDepthSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRDepthSubsystem>)
              public:
                Ref<XRDepthSubsystem> Create();
            };
            class XRDepthSubsystem : public IntegratedSubsystem_1<XRDepthSubsystemDescriptor>
            {
                XK_CLASS(XRDepthSubsystem, IntegratedSubsystem_1<XRDepthSubsystemDescriptor>)
              public:
                // Held per instance like FrameReceived, and it may be null.
                Ref<System::Action1<PointCloudUpdatedEventArgs>> PointCloudUpdated;
                void InvokePointCloudUpdatedEvent();
            };

            // The outcome of one mesh generation request, handed to the request's handler inside
            // MeshGenerationResult.
            enum class MeshGenerationStatus : int32_t
            {
                // Being zero and also the field's default, it is what a result reads as until a
                // status is assigned.
                Success = 0,
                InvalidMeshId = 1,
                GenerationAlreadyInProgress = 2,
                Canceled = 3,
                UnknownError = 4,
            };
            // Bit values shared with the engine's meshing allocator.
            enum class MeshVertexAttributes : int32_t
            {
                // Each flag has a bit of its own so that they can be combined: normals with UVs is
                // 1 + 4 = 5, a value no single enumerator names. Compare bits, not whole values,
                // when testing for one attribute.
                None = 0,
                Normals = 1,
                Tangents = 2,
                UVs = 4,
                Colors = 8,
            };

            // What a generation request's handler receives, passed by value. Equals and
            // GetHashCode throw a null reference exception unless both the mesh and the collider
            // are set, so a default-constructed result can be copied and read but neither compared
            // nor hashed.
            struct MeshGenerationResult
            {
                XK_STRUCT(MeshGenerationResult)
                TrackableId m_MeshId;
                Ref<KolviEngine::Mesh> m_Mesh;
                // The collider built with the mesh (a MeshCollider of the physics image).
                Ref<KolviEngine::Component> m_MeshCollider;
                MeshGenerationStatus m_Status = MeshGenerationStatus::Success;
                // Takes part in equality, so the same mesh with a different attribute set is a
                // different result.
                MeshVertexAttributes m_Attributes = MeshVertexAttributes::None;
                TrackableId get_MeshId() { return m_MeshId; }
                MeshGenerationStatus get_Status() { return m_Status; }
                bool Equals(Ref<System::Object> other) const;
                bool Equals(MeshGenerationResult other) const;
                // Covers every field of the struct, including the status and attributes.
                int32_t GetHashCode() const;
            };

            class XRMeshSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRMeshSubsystem>
            {
                XK_CLASS(XRMeshSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRMeshSubsystem>)
              public:
                Ref<class XRMeshSubsystem> Create();
            };
            class XRMeshSubsystem : public IntegratedSubsystem_1<XRMeshSubsystemDescriptor>
            {
                XK_CLASS(XRMeshSubsystem, IntegratedSubsystem_1<XRMeshSubsystemDescriptor>)
              public:
                // Static, with the handler as a parameter, so several requests can each have their
                // own handler without the subsystem storing any.
                static void
                InvokeMeshReadyDelegate(MeshGenerationResult result,
                                        Ref<System::Action1<MeshGenerationResult>> onMeshGenerationComplete);
            };

            class XRDisplaySubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRDisplaySubsystem>
            {
                XK_CLASS(XRDisplaySubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRDisplaySubsystem>)
              public:
                Ref<class XRDisplaySubsystem> Create();
            };
            class XRDisplaySubsystem : public IntegratedSubsystem_1<XRDisplaySubsystemDescriptor>
            {
                XK_CLASS(XRDisplaySubsystem, IntegratedSubsystem_1<XRDisplaySubsystemDescriptor>)
              public:
                // One handler field for all display subsystems. As inline there is a single copy
                // across the program, and constinit guarantees constant initialization, so it does
                // not depend on the order in which other statics start up.
                static inline constinit Ref<System::Action1<bool>> displayFocusChanged;
                static void InvokeDisplayFocusChanged(bool focus);
            };
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::Experimental::XR::MeshGenerationStatus)
XK_ENUM_DECL(KolviEngine::Experimental::XR::MeshVertexAttributes)
