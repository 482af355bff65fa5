/*
 * Registers the plane, reference point and raycast types with the managed runtime and defines
 * their identity, event and creation code. A TrackableId, made of two 64-bit halves, identifies
 * tracked things and supplies equality, a hash and a text form. Plane events share one template
 * that wraps the plane and its subsystem in the matching argument struct; the reference point
 * event also carries the previous state and pose. Handlers sit on the subsystem instance, and an
 * unset handler means the event is dropped. The size checks at the top tie two records to the
 * engine's layout.
 */
#include "KolviEngine/XRTrackables.h"

#include "xk/collections.h"
#include "xk/format.h"
#include "xk/register.h"

#include <cinttypes>
#include <cstdio>

using namespace KolviEngine::Experimental::XR;

// Stops the build if a member is added, dropped or resized so that the total changes. It sees the
// size alone: swapping two members of equal size would pass here and still break the shared
// layout, so keep their order, reserved fields included.
static_assert(sizeof(BoundedPlane) == 96, "a bounded plane is the engine's 96-byte record");
// The two 64-bit id halves and the 32-bit tracking state take 20 of these bytes, which leaves 28
// for position and rotation.
static_assert(sizeof(ReferencePoint) == 48, "a reference point is the engine's 48-byte record");

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::TrackableId, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "TrackableId", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_SubId1, xk::FA_Private)
    XK_FIELD(m_SubId2, xk::FA_Private)
    XK_METHOD(get_InvalidId, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::Experimental::XR::TrackableId), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(ToString, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Experimental::XR::PlaneAlignment, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "PlaneAlignment", xk::TA_Public)
    XK_ENUM_VALUE(Horizontal) XK_ENUM_VALUE(Vertical) XK_ENUM_VALUE(NonAxis)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::BoundedPlane, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "BoundedPlane", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_InstanceId, xk::FA_Private)
    XK_FIELD(m_Reserved0, xk::FA_Private)
    XK_FIELD(m_Id, xk::FA_Private)
    XK_FIELD(m_SubsumedById, xk::FA_Private)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_Rotation, xk::FA_Private)
    XK_FIELD(m_Center, xk::FA_Private)
    XK_FIELD(m_Size, xk::FA_Private)
    XK_FIELD(m_Alignment, xk::FA_Private)
    XK_FIELD(m_Reserved1, xk::FA_Private)
    XK_METHOD(get_Id, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Center, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_Alignment, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::ReferencePoint, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "ReferencePoint", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Id, xk::FA_Private)
    XK_FIELD(m_TrackingState, xk::FA_Private)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_Rotation, xk::FA_Private)
    XK_METHOD(get_Id, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_TrackingState, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::PlaneAddedEventArgs, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "PlaneAddedEventArgs", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(PlaneSubsystem, xk::FA_Private)
    XK_FIELD(Plane, xk::FA_Private)
    XK_METHOD(get_Plane, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::PlaneUpdatedEventArgs, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "PlaneUpdatedEventArgs", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(PlaneSubsystem, xk::FA_Private)
    XK_FIELD(Plane, xk::FA_Private)
    XK_METHOD(get_Plane, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::PlaneRemovedEventArgs, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "PlaneRemovedEventArgs", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(PlaneSubsystem, xk::FA_Private)
    XK_FIELD(Plane, xk::FA_Private)
    XK_METHOD(get_Plane, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::ReferencePointUpdatedEventArgs, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "ReferencePointUpdatedEventArgs", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_ReferencePoint, xk::FA_Private)
    XK_FIELD(m_PreviousTrackingState, xk::FA_Private)
    XK_FIELD(m_PreviousPosition, xk::FA_Private)
    XK_FIELD(m_PreviousRotation, xk::FA_Private)
    XK_METHOD(get_ReferencePoint, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_PreviousTrackingState, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::ReferencePointPreviousPose, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "ReferencePointPreviousPose", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_Rotation, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRPlaneSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRPlaneSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRPlaneSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRPlaneSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(PlaneAdded, xk::FA_Private)
    XK_FIELD(PlaneUpdated, xk::FA_Private)
    XK_FIELD(PlaneRemoved, xk::FA_Private)
    XK_METHOD(InvokePlaneAddedEvent, xk::MA_Private)
    XK_METHOD(InvokePlaneUpdatedEvent, xk::MA_Private)
    XK_METHOD(InvokePlaneRemovedEvent, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRReferencePointSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRReferencePointSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRReferencePointSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRReferencePointSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(ReferencePointUpdated, xk::FA_Private)
    XK_METHOD(InvokeReferencePointUpdatedEvent, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRRaycastSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRRaycastSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRRaycastSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRRaycastSubsystem", xk::TA_Public | xk::TA_Sealed)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            // False for an object of any other type; a boxed id is unboxed and handed to the typed
            // overload.
            bool TrackableId::Equals(Ref<System::Object> other) const
            {
                // The order matters, since Unbox may run only after Is has confirmed the type.
                return xk::Is<TrackableId>(other) && Equals(xk::Unbox<TrackableId>(other));
            }

            // XOR ignores order, so ids with their halves swapped share a hash, and an id whose
            // halves hash alike gives 0. A matching hash therefore never proves that two ids are
            // equal.
            int32_t TrackableId::GetHashCode() const
            {
                return xk::HashOf(m_SubId1) ^ xk::HashOf(m_SubId2);
            }

            // Fixed-width uppercase hex of both halves: 1 and 171 give
            // "0000000000000001-00000000000000AB". The zero padding makes every id the same
            // length.
            Ref<System::String> TrackableId::ToString() const
            {
                // The text needs 16 + 1 + 16 = 33 characters plus the terminator, 34 bytes in all,
                // so 40 leaves room. A longer format would be cut off by snprintf, not written
                // past the end.
                char text[40];
                // PRIX64 supplies the right length modifier for a 64-bit value on each platform,
                // where a fixed one would be wrong on some.
                std::snprintf(text, sizeof(text), "%016" PRIX64 "-%016" PRIX64, m_SubId1, m_SubId2);
                return xk::NewStringUtf8(text);
            }

            namespace
            {
                // Shared by the three plane events, which differ just in their handler field and
                // argument type. Args must offer assignable PlaneSubsystem and Plane members, or
                // the instantiation fails to compile.
                template <class Args>
                void RaisePlaneEvent(const Ref<System::Action1<Args>>& handler, XRPlaneSubsystem* self,
                                     const BoundedPlane& plane)
                {
                    // The parameter refers to the subsystem's own field, so a handler that
                    // reassigns the field would change it during the call. The copy keeps the
                    // tested delegate as the invoked one.
                    Ref<System::Action1<Args>> h = handler;
                    if (!h.raw())
                        return;
                    Args args;
                    // Lets a handler subscribed to several plane subsystems tell which one raised
                    // the event.
                    args.PlaneSubsystem = self;
                    args.Plane = plane;
                    h->Invoke(args);
                }
            } // namespace

            // Args is deduced from the field's delegate type, so passing PlaneAdded is what
            // selects PlaneAddedEventArgs.
            void XRPlaneSubsystem::InvokePlaneAddedEvent(BoundedPlane plane)
            {
                RaisePlaneEvent(PlaneAdded, this, plane);
            }
            // The handler receives the complete plane record, not a difference from the earlier
            // one.
            void XRPlaneSubsystem::InvokePlaneUpdatedEvent(BoundedPlane plane)
            {
                RaisePlaneEvent(PlaneUpdated, this, plane);
            }
            // Carries the whole record as well, so a handler can look up what it stored for the
            // plane by the id in it.
            void XRPlaneSubsystem::InvokePlaneRemovedEvent(BoundedPlane plane)
            {
                RaisePlaneEvent(PlaneRemoved, this, plane);
            }

            // Reports a reference point's new record beside its former state and pose. For a point
            // that moved from x = 1 to x = 2, m_ReferencePoint holds 2 and m_PreviousPosition
            // holds 1. Nothing is compared here, so an unchanged point is reported too if the
            // caller asks for it.
            void XRReferencePointSubsystem::InvokeReferencePointUpdatedEvent(ReferencePoint point,
                                                                             TrackingState previousTrackingState,
                                                                             ReferencePointPreviousPose previousPose)
            {
                // Same pattern as the plane events: copy, test, then invoke the copy.
                Ref<System::Action1<ReferencePointUpdatedEventArgs>> handler = ReferencePointUpdated;
                if (!handler.raw())
                    return;
                ReferencePointUpdatedEventArgs args;
                args.m_ReferencePoint = point;
                args.m_PreviousTrackingState = previousTrackingState;
                // The pose arrives as one struct but is spread over two fields, because the
                // argument type registers position and rotation separately.
                args.m_PreviousPosition = previousPose.m_Position;
                args.m_PreviousRotation = previousPose.m_Rotation;
                handler->Invoke(args);
            }

            // Creation itself is left to the base's CreateIntegrated; the cast picks the plane
            // subsystem, whose handlers scripts then subscribe to.
            Ref<XRPlaneSubsystem> XRPlaneSubsystemDescriptor::Create()
            {
                return xk::As<XRPlaneSubsystem>(CreateIntegrated());
            }
            // Narrows to the reference point subsystem in the same way.
            Ref<XRReferencePointSubsystem> XRReferencePointSubsystemDescriptor::Create()
            {
                return xk::As<XRReferencePointSubsystem>(CreateIntegrated());
            }
            // The raycast subsystem registers no fields or methods of its own, so what a script
            // can do with the result comes from its base class.
            Ref<XRRaycastSubsystem> XRRaycastSubsystemDescriptor::Create()
            {
                return xk::As<XRRaycastSubsystem>(CreateIntegrated());
            }
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine
