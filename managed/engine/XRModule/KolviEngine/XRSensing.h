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
            class XRCameraSubsystem;
            class XRDepthSubsystem;

            struct FrameReceivedEventArgs
            {
                XK_STRUCT(FrameReceivedEventArgs)
                Ref<XRCameraSubsystem> m_CameraSubsystem;
                Ref<XRCameraSubsystem> get_CameraSubsystem() { return m_CameraSubsystem; }
            };
            struct PointCloudUpdatedEventArgs
            {
                XK_STRUCT(PointCloudUpdatedEventArgs)
                Ref<XRDepthSubsystem> m_DepthSubsystem;
                Ref<XRDepthSubsystem> get_DepthSubsystem() { return m_DepthSubsystem; }
            };

            class XRCameraSubsystemDescriptor : public IntegratedSubsystemDescriptor
            {
                XK_CLASS(XRCameraSubsystemDescriptor, IntegratedSubsystemDescriptor)
              public:
                Ref<XRCameraSubsystem> Create();
            };
            class XRCameraSubsystem : public IntegratedSubsystem
            {
                XK_CLASS(XRCameraSubsystem, IntegratedSubsystem)
              public:
                Ref<System::Action1<FrameReceivedEventArgs>> FrameReceived;
                void InvokeFrameReceivedEvent();
            };

            class XRDepthSubsystemDescriptor : public IntegratedSubsystemDescriptor
            {
                XK_CLASS(XRDepthSubsystemDescriptor, IntegratedSubsystemDescriptor)
              public:
                Ref<XRDepthSubsystem> Create();
            };
            class XRDepthSubsystem : public IntegratedSubsystem
            {
                XK_CLASS(XRDepthSubsystem, IntegratedSubsystem)
              public:
                Ref<System::Action1<PointCloudUpdatedEventArgs>> PointCloudUpdated;
                void InvokePointCloudUpdatedEvent();
            };

            enum class MeshGenerationStatus : int32_t
            {
                Success = 0,
                InvalidMeshId = 1,
                GenerationAlreadyInProgress = 2,
                Canceled = 3,
                UnknownError = 4,
            };
            // Bit values shared with the engine's meshing allocator.
            enum class MeshVertexAttributes : int32_t
            {
                None = 0,
                Normals = 1,
                Tangents = 2,
                UVs = 4,
                Colors = 8,
            };

            struct MeshGenerationResult
            {
                XK_STRUCT(MeshGenerationResult)
                TrackableId m_MeshId;
                Ref<KolviEngine::Mesh> m_Mesh;
                // The collider built with the mesh (a MeshCollider of the physics image).
                Ref<KolviEngine::Component> m_MeshCollider;
                MeshGenerationStatus m_Status = MeshGenerationStatus::Success;
                MeshVertexAttributes m_Attributes = MeshVertexAttributes::None;
                TrackableId get_MeshId() { return m_MeshId; }
                MeshGenerationStatus get_Status() { return m_Status; }
                bool Equals(Ref<System::Object> other) const;
                bool Equals(MeshGenerationResult other) const;
                int32_t GetHashCode() const;
            };

            class XRMeshSubsystemDescriptor : public IntegratedSubsystemDescriptor
            {
                XK_CLASS(XRMeshSubsystemDescriptor, IntegratedSubsystemDescriptor)
              public:
                Ref<class XRMeshSubsystem> Create();
            };
            class XRMeshSubsystem : public IntegratedSubsystem
            {
                XK_CLASS(XRMeshSubsystem, IntegratedSubsystem)
              public:
                static void
                InvokeMeshReadyDelegate(MeshGenerationResult result,
                                        Ref<System::Action1<MeshGenerationResult>> onMeshGenerationComplete);
            };

            class XRDisplaySubsystemDescriptor : public IntegratedSubsystemDescriptor
            {
                XK_CLASS(XRDisplaySubsystemDescriptor, IntegratedSubsystemDescriptor)
              public:
                Ref<class XRDisplaySubsystem> Create();
            };
            class XRDisplaySubsystem : public IntegratedSubsystem
            {
                XK_CLASS(XRDisplaySubsystem, IntegratedSubsystem)
              public:
                static inline constinit Ref<System::Action1<bool>> displayFocusChanged;
                static void InvokeDisplayFocusChanged(bool focus);
            };
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::Experimental::XR::MeshGenerationStatus)
XK_ENUM_DECL(KolviEngine::Experimental::XR::MeshVertexAttributes)
