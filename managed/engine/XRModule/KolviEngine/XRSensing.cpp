/*
 * Registers the camera, depth, meshing and display types with the managed runtime and defines how
 * their events reach script handlers. Camera and depth events go to a handler stored on the
 * subsystem instance and carry that subsystem as their argument. The display focus event uses a
 * static handler, and a mesh result goes to a handler passed in with the call. A missing handler
 * makes each of these calls a silent no-op. Mesh results also get value equality and a hash, both
 * built from the same five fields.
 */
#include "KolviEngine/XRSensing.h"

#include "xk/collections.h"
#include "xk/register.h"

using namespace KolviEngine::Experimental::XR;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::FrameReceivedEventArgs, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "FrameReceivedEventArgs", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_CameraSubsystem, xk::FA_Private)
    XK_METHOD(get_CameraSubsystem, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::PointCloudUpdatedEventArgs, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "PointCloudUpdatedEventArgs", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_DepthSubsystem, xk::FA_Private)
    XK_METHOD(get_DepthSubsystem, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRCameraSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRCameraSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRCameraSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRCameraSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(FrameReceived, xk::FA_Private)
    XK_METHOD(InvokeFrameReceivedEvent, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRDepthSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRDepthSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRDepthSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRDepthSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(PointCloudUpdated, xk::FA_Private)
    XK_METHOD(InvokePointCloudUpdatedEvent, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Experimental::XR::MeshGenerationStatus, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "MeshGenerationStatus", xk::TA_Public)
    XK_ENUM_VALUE(Success) XK_ENUM_VALUE(InvalidMeshId) XK_ENUM_VALUE(GenerationAlreadyInProgress) XK_ENUM_VALUE(Canceled) XK_ENUM_VALUE(UnknownError)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Experimental::XR::MeshVertexAttributes, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "MeshVertexAttributes", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Normals) XK_ENUM_VALUE(Tangents) XK_ENUM_VALUE(UVs) XK_ENUM_VALUE(Colors)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::MeshGenerationResult, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "MeshGenerationResult", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_MeshId, xk::FA_Private)
    XK_FIELD(m_Mesh, xk::FA_Private)
    XK_FIELD(m_MeshCollider, xk::FA_Private)
    XK_FIELD(m_Status, xk::FA_Private)
    XK_FIELD(m_Attributes, xk::FA_Private)
    XK_METHOD(get_MeshId, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Status, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Experimental::XR::MeshGenerationResult), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRMeshSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRMeshSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRMeshSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRMeshSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(InvokeMeshReadyDelegate, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRDisplaySubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRDisplaySubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRDisplaySubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRDisplaySubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(displayFocusChanged, xk::FA_Private)
    XK_METHOD(InvokeDisplayFocusChanged, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            // Narrows what CreateIntegrated returns to the camera subsystem type; the depth, mesh
            // and display descriptors below do the same for theirs.
            Ref<XRCameraSubsystem> XRCameraSubsystemDescriptor::Create()
            {
                return xk::As<XRCameraSubsystem>(CreateIntegrated());
            }
            // The subsystem type in the cast has to match the one this descriptor passes to its
            // base template.
            Ref<XRDepthSubsystem> XRDepthSubsystemDescriptor::Create()
            {
                return xk::As<XRDepthSubsystem>(CreateIntegrated());
            }
            Ref<XRMeshSubsystem> XRMeshSubsystemDescriptor::Create()
            {
                return xk::As<XRMeshSubsystem>(CreateIntegrated());
            }
            Ref<XRDisplaySubsystem> XRDisplaySubsystemDescriptor::Create()
            {
                return xk::As<XRDisplaySubsystem>(CreateIntegrated());
            }

            // Called on the subsystem that took the frame, so a handler subscribed on another
            // camera subsystem does not hear it.
            void XRCameraSubsystem::InvokeFrameReceivedEvent()
            {
                // Copied first so that the null test and the call use one and the same delegate,
                // even if the field is reassigned by the handler itself.
                Ref<System::Action1<FrameReceivedEventArgs>> handler = FrameReceived;
                if (!handler.raw())
                    return;
                FrameReceivedEventArgs args;
                // The handler gets no frame data, just the subsystem to ask for it.
                args.m_CameraSubsystem = this;
                handler->Invoke(args);
            }

            // Follows InvokeFrameReceivedEvent step by step: copy the handler, leave if it is
            // null, wrap this subsystem in the argument struct, invoke.
            void XRDepthSubsystem::InvokePointCloudUpdatedEvent()
            {
                Ref<System::Action1<PointCloudUpdatedEventArgs>> handler = PointCloudUpdated;
                if (!handler.raw())
                    return;
                PointCloudUpdatedEventArgs args;
                // Names the sender, which lets one handler serve several depth subsystems and tell
                // them apart.
                args.m_DepthSubsystem = this;
                handler->Invoke(args);
            }

            // Static and without a stored handler: each result goes to the delegate given
            // alongside it. The status is not looked at, so a Canceled or InvalidMeshId result is
            // delivered just like a Success, and the handler has to check get_Status before it
            // uses the mesh.
            void XRMeshSubsystem::InvokeMeshReadyDelegate(
                MeshGenerationResult result, Ref<System::Action1<MeshGenerationResult>> onMeshGenerationComplete)
            {
                // A null delegate drops the result without an error.
                if (onMeshGenerationComplete.raw())
                    onMeshGenerationComplete->Invoke(result);
            }

            // Passes on the bare flag with no sender, since the handler is static and serves every
            // display subsystem.
            void XRDisplaySubsystem::InvokeDisplayFocusChanged(bool focus)
            {
                // Read once into a local, so the test and the call cannot see different delegates.
                Ref<System::Action1<bool>> handler = displayFocusChanged;
                if (handler.raw())
                    handler->Invoke(focus);
            }

            // The overload for boxed values. An object of another type compares unequal at once,
            // without reaching the reference check of the typed overload, so a result lacking its
            // mesh still returns false here instead of throwing.
            bool MeshGenerationResult::Equals(Ref<System::Object> other) const
            {
                // The type test must stay on the left: && stops there for other types, so Unbox
                // runs on a boxed MeshGenerationResult alone. The unboxed value then selects the
                // typed overload, not this one again.
                return xk::Is<MeshGenerationResult>(other) && Equals(xk::Unbox<MeshGenerationResult>(other));
            }

            // Comparing or hashing a result without its mesh or collider is a null reference,
            // as it is for the engine-object comparison the fields use.
            bool MeshGenerationResult::Equals(MeshGenerationResult other) const
            {
                // Tested before any field is compared, so a result without a mesh throws even when
                // the mesh ids already differ. This side's references are the ones tested, because
                // they are the ones called through below.
                if (!m_Mesh.raw() || !m_MeshCollider.raw())
                    xk::Throw(xk::New<System::NullReferenceException>());
                // All five fields must match, and the comparison stops at the first that does not.
                // The mesh and collider go through their own Equals, not a pointer comparison.
                return m_MeshId.Equals(other.m_MeshId) && m_Mesh->Equals(Ref<System::Object>(other.m_Mesh)) &&
                       m_MeshCollider->Equals(Ref<System::Object>(other.m_MeshCollider)) &&
                       m_Status == other.m_Status && m_Attributes == other.m_Attributes;
            }

            // Folds in the same five fields that Equals compares, in a fixed order, so equal
            // results hash equally as long as the fields' own hashes agree with their Equals. A
            // field added to one method belongs in the other too.
            int32_t MeshGenerationResult::GetHashCode() const
            {
                // Both references are called through below, hence the same precondition as in
                // Equals: a result without a mesh or collider cannot serve as a hash key.
                if (!m_Mesh.raw() || !m_MeshCollider.raw())
                    xk::Throw(xk::New<System::NullReferenceException>());
                // Works in uint32_t because unsigned overflow wraps, whereas signed overflow would
                // be undefined. With h at 1 and a status of Canceled (3) the step gives 486187739
                // + 3 = 486187742. Multiplying before adding makes the order of the fields matter.
                auto combine = [](uint32_t h, int32_t x) { return h * 486187739u + uint32_t(x); };
                uint32_t h = 0;
                // With h still 0 the product vanishes, so the first step yields the id's hash
                // unchanged.
                h = combine(h, m_MeshId.GetHashCode());
                h = combine(h, m_Mesh->GetHashCode());
                h = combine(h, m_MeshCollider->GetHashCode());
                h = combine(h, int32_t(m_Status));
                h = combine(h, int32_t(m_Attributes));
                // Reinterprets the 32 bits as signed, so negative hashes are normal.
                return int32_t(h);
            }
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine
