#pragma once
// The input kind's managed classes (image "KolviEngine.XRModule.dll", namespace
// KolviEngine.XR): the input subsystem and its descriptor, the tracking nodes, the node-pose
// queries and the tracking and connection events the engine raises. A script creates the
// input subsystem from a descriptor found through SubsystemManager, starts it, and then
// reads node poses through InputTracking; devices' connections arrive at InputDevices'
// handlers, tracking changes at InputTracking's.
// Main thread only.

#include "KolviEngine/Camera.h"
#include "KolviEngine/IntegratedSubsystem.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/Vector3.h"
#include "xk/actions.h"

namespace KolviEngine
{
    namespace XR
    {
        enum class XRNode : int32_t
        {
            LeftEye = 0,
            RightEye = 1,
            CenterEye = 2,
            Head = 3,
            LeftHand = 4,
            RightHand = 5,
            GameController = 6,
            TrackingReference = 7,
            HardwareTracker = 8,
        };

        class XRInputSubsystem;

        class XRInputSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRInputSubsystem>
        {
            XK_CLASS(XRInputSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRInputSubsystem>)
          public:
            Ref<XRInputSubsystem> Create();
        };

        class XRInputSubsystem : public IntegratedSubsystem_1<XRInputSubsystemDescriptor>
        {
            XK_CLASS(XRInputSubsystem, IntegratedSubsystem_1<XRInputSubsystemDescriptor>)
        };

        // One node's state as a tracking event reports it; the pose fields stay zero there.
        struct XRNodeState
        {
            XK_STRUCT(XRNodeState)
            XRNode m_Type = XRNode::LeftEye;
            uint32_t m_AvailableFields = 0;
            Vector3 m_Position, m_Velocity, m_Acceleration, m_AngularVelocity, m_AngularAcceleration;
            Quaternion m_Rotation;
            int32_t m_Tracked = 0;
            uint64_t m_UniqueID = 0;

            XRNode get_nodeType() { return m_Type; }
            uint64_t get_uniqueID() { return m_UniqueID; }
            bool get_tracked() { return m_Tracked == 1; }
        };

        class InputTracking : public System::Object
        {
            XK_CLASS(InputTracking, System::Object)
          public:
            static inline constinit Ref<System::Action1<XRNodeState>> trackingAcquired;
            static inline constinit Ref<System::Action1<XRNodeState>> trackingLost;
            static inline constinit Ref<System::Action1<XRNodeState>> nodeAdded;
            static inline constinit Ref<System::Action1<XRNodeState>> nodeRemoved;

            static Vector3 GetLocalPosition(XRNode node);
            static Quaternion GetLocalRotation(XRNode node);
            // Event types 0-3: node added, node removed, tracking acquired, tracking lost.
            static void InvokeTrackingEvent(int32_t eventType, XRNode nodeType, uint64_t uniqueId, bool tracked);
        };

        struct InputDevice
        {
            XK_STRUCT(InputDevice)
            uint64_t m_DeviceId = 0;
            uint64_t get_deviceId() { return m_DeviceId; }
        };

        class InputDevices : public System::Object
        {
            XK_CLASS(InputDevices, System::Object)
          public:
            static inline constinit Ref<System::Action1<InputDevice>> deviceConnected;
            static inline constinit Ref<System::Action1<InputDevice>> deviceDisconnected;

            static void InvokeConnectionEvent(uint64_t deviceId, bool connected);
        };
    } // namespace XR
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::XR::XRNode)
