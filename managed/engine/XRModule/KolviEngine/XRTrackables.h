/*
 * Declares value records for trackables, the event arguments that carry them, and subsystem
 * classes that hand them to managed delegates. A record enters through one of a subsystem's Invoke
 * methods, by value, and reaches the handlers inside event arguments that hold their own copy.
 * Descriptors and subsystems come in pairs: each names the other as the type parameter of its
 * base, and the descriptor's Create returns its partner. Two of the records mirror the engine's
 * memory, so the order, width and number of their fields are a contract with native code.
 */
#pragma once
// The trackable kinds' managed classes (image "KolviEngine.XRModule.dll", namespace
// KolviEngine.Experimental.XR): the trackable identifier, planes, reference points and
// raycasts, their subsystems and descriptors. The engine raises a plane subsystem's
// PlaneAdded, PlaneUpdated and PlaneRemoved with the bounded plane, and a reference-point
// subsystem's ReferencePointUpdated with the point, its previous tracking state and pose.
// Main thread only.

#include "KolviEngine/IntegratedSubsystem.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/XRSession.h"
#include "xk/actions.h"

namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            // Two 64-bit halves; both zero is the invalid identifier.
            struct TrackableId
            {
                // Both halves start at zero, so a default-constructed identifier is already the
                // invalid one, and a record that was never filled in carries an invalid id rather
                // than garbage.
                XK_STRUCT(TrackableId)
                uint64_t m_SubId1 = 0;
                uint64_t m_SubId2 = 0;
                // Builds a new value on each call; compare the result with Equals, since there is
                // no shared instance to compare by address.
                static TrackableId get_InvalidId() { return TrackableId(); }
                bool Equals(Ref<System::Object> other) const;
                bool Equals(TrackableId other) const
                {
                    // Both halves must match: (1, 2) and (2, 1) are different identifiers, and
                    // sharing one half means nothing.
                    return m_SubId1 == other.m_SubId1 && m_SubId2 == other.m_SubId2;
                }
                // Has to stay in step with Equals: two identifiers that compare equal must give
                // the same hash, or hashed collections lose them.
                int32_t GetHashCode() const;
                Ref<System::String> ToString() const;
            };

            // Distinct single bits, with no name for zero. The fixed 32-bit underlying type
            // matters too, because BoundedPlane stores the value inside an engine-defined layout.
            enum class PlaneAlignment : int32_t
            {
                Horizontal = 1,
                Vertical = 2,
                NonAxis = 4,
            };

            // The engine's bounded-plane record, byte for byte.
            struct BoundedPlane
            {
                XK_STRUCT(BoundedPlane)
                uint32_t m_InstanceId = 0;
                // Occupies the four bytes between the 32-bit instance id and the 64-bit halves of
                // m_Id, which therefore start at offset 8. Removing it, or putting another field
                // before m_Id, shifts what the engine's bytes are read as.
                uint32_t m_Reserved0 = 0;
                TrackableId m_Id;
                // A full identifier, not a reference to another plane; it stays invalid (both
                // halves zero) unless a record fills it in.
                TrackableId m_SubsumedById;
                Vector3 m_Position;
                Quaternion m_Rotation;
                Vector3 m_Center;
                Vector2 m_Size;
                // The default is a named value because zero is not a member of the enum.
                PlaneAlignment m_Alignment = PlaneAlignment::Horizontal;
                // With four-byte floats the alignment ends at offset 92, and this field brings the
                // record to 96 bytes, a multiple of the eight-byte alignment that the identifiers
                // require. Arrays of records rely on that stride.
                uint32_t m_Reserved1 = 0;
                TrackableId get_Id() { return m_Id; }
                Vector3 get_Center() { return m_Center; }
                Vector2 get_Size() { return m_Size; }
                PlaneAlignment get_Alignment() { return m_Alignment; }
            };

            // The engine's reference-point record, byte for byte.
            struct ReferencePoint
            {
                XK_STRUCT(ReferencePoint)
                TrackableId m_Id;
                // Follows directly after the 16 bytes of the identifier; the pose comes after it,
                // so a change in this enum's width would move the position and the rotation.
                TrackingState m_TrackingState = TrackingState::Unknown;
                Vector3 m_Position;
                Quaternion m_Rotation;
                TrackableId get_Id() { return m_Id; }
                TrackingState get_TrackingState() { return m_TrackingState; }
            };

            // Declared ahead because the event arguments hold references to a subsystem, and the
            // descriptors name theirs as a template argument, before the classes are defined.
            class XRPlaneSubsystem;
            class XRReferencePointSubsystem;
            class XRRaycastSubsystem;

            // Holds a copy of the plane, so a handler may keep the arguments and still see the
            // values as they were when the event was raised.
            struct PlaneAddedEventArgs
            {
                XK_STRUCT(PlaneAddedEventArgs)
                Ref<XRPlaneSubsystem> PlaneSubsystem;
                BoundedPlane Plane;
                BoundedPlane get_Plane() { return Plane; }
            };
            struct PlaneUpdatedEventArgs
            {
                XK_STRUCT(PlaneUpdatedEventArgs)
                Ref<XRPlaneSubsystem> PlaneSubsystem;
                BoundedPlane Plane;
                BoundedPlane get_Plane() { return Plane; }
            };
            // Carries the whole record and not just an id, so a handler can read the plane's last
            // values without looking it up.
            struct PlaneRemovedEventArgs
            {
                XK_STRUCT(PlaneRemovedEventArgs)
                Ref<XRPlaneSubsystem> PlaneSubsystem;
                BoundedPlane Plane;
                BoundedPlane get_Plane() { return Plane; }
            };
            // Pairs the new record with the state before it: a handler sees a change of tracking
            // by comparing get_PreviousTrackingState() with the state inside get_ReferencePoint().
            // Unlike the plane arguments it does not name the subsystem that raised it.
            struct ReferencePointUpdatedEventArgs
            {
                XK_STRUCT(ReferencePointUpdatedEventArgs)
                ReferencePoint m_ReferencePoint;
                TrackingState m_PreviousTrackingState = TrackingState::Unknown;
                Vector3 m_PreviousPosition;
                Quaternion m_PreviousRotation;
                ReferencePoint get_ReferencePoint() { return m_ReferencePoint; }
                TrackingState get_PreviousTrackingState() { return m_PreviousTrackingState; }
            };

            // The previous pose the engine passes beside a reference point (position, then
            // rotation x, y, z, w).
            struct ReferencePointPreviousPose
            {
                XK_STRUCT(ReferencePointPreviousPose)
                Vector3 m_Position;
                Quaternion m_Rotation;
            };

            class XRPlaneSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRPlaneSubsystem>
            {
                XK_CLASS(XRPlaneSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRPlaneSubsystem>)
              public:
                Ref<XRPlaneSubsystem> Create();
            };
            class XRPlaneSubsystem : public IntegratedSubsystem_1<XRPlaneSubsystemDescriptor>
            {
                XK_CLASS(XRPlaneSubsystem, IntegratedSubsystem_1<XRPlaneSubsystemDescriptor>)
              public:
                // One multicast delegate per kind of notice, each with its own argument type, so a
                // handler for one cannot be attached to another by mistake.
                Ref<System::Action1<PlaneAddedEventArgs>> PlaneAdded;
                Ref<System::Action1<PlaneUpdatedEventArgs>> PlaneUpdated;
                Ref<System::Action1<PlaneRemovedEventArgs>> PlaneRemoved;
                void InvokePlaneAddedEvent(BoundedPlane plane);
                void InvokePlaneUpdatedEvent(BoundedPlane plane);
                void InvokePlaneRemovedEvent(BoundedPlane plane);
            };

            class XRReferencePointSubsystemDescriptor
                : public IntegratedSubsystemDescriptor_1<XRReferencePointSubsystem>
            {
                XK_CLASS(XRReferencePointSubsystemDescriptor,
                         IntegratedSubsystemDescriptor_1<XRReferencePointSubsystem>)
              public:
                Ref<XRReferencePointSubsystem> Create();
            };
            class XRReferencePointSubsystem : public IntegratedSubsystem_1<XRReferencePointSubsystemDescriptor>
            {
                XK_CLASS(XRReferencePointSubsystem, IntegratedSubsystem_1<XRReferencePointSubsystemDescriptor>)
              public:
                Ref<System::Action1<ReferencePointUpdatedEventArgs>> ReferencePointUpdated;
                void InvokeReferencePointUpdatedEvent(ReferencePoint point, TrackingState previousTrackingState,
                                                      ReferencePointPreviousPose previousPose);
            };

            class XRRaycastSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRRaycastSubsystem>
            {
                XK_CLASS(XRRaycastSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRRaycastSubsystem>)
              public:
                Ref<XRRaycastSubsystem> Create();
            };
            // Adds no members of its own: everything it offers comes from the base, and the class
            // exists so that its descriptor has a distinct type to create.
            class XRRaycastSubsystem : public IntegratedSubsystem_1<XRRaycastSubsystemDescriptor>
            {
                XK_CLASS(XRRaycastSubsystem, IntegratedSubsystem_1<XRRaycastSubsystemDescriptor>)
            };
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine

// Stands outside the namespaces, and therefore names the enum in full.
XK_ENUM_DECL(KolviEngine::Experimental::XR::PlaneAlignment)
