/*
 * Registers the XR input types with the managed runtime under their image, namespace and access
 * flags, and defines the methods that need a body. Pose queries run downward: a script names a
 * node and an internal call fills in the answer. Events run upward: an Invoke method picks one of
 * the static handler fields, packs its plain arguments into a struct and calls the handler if one
 * is set. The handlers are static, so they are shared by the whole program and not tied to a
 * particular input subsystem.
 */
#include "KolviEngine/XRInput.h"

#include "xk/exception.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <string>

using KolviEngine::Quaternion;
using KolviEngine::Vector3;
using KolviEngine::XR::XRNode;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::XR::XRNode, "KolviEngine.XRModule.dll", "KolviEngine.XR", "XRNode", xk::TA_Public)
    XK_ENUM_VALUE(LeftEye) XK_ENUM_VALUE(RightEye) XK_ENUM_VALUE(CenterEye) XK_ENUM_VALUE(Head)
    XK_ENUM_VALUE(LeftHand) XK_ENUM_VALUE(RightHand) XK_ENUM_VALUE(GameController)
    XK_ENUM_VALUE(TrackingReference) XK_ENUM_VALUE(HardwareTracker)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::XR::XRInputSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.XR", "XRInputSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::XR::XRInputSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.XR", "XRInputSubsystem", xk::TA_Public | xk::TA_Sealed)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::XR::XRNodeState, "KolviEngine.XRModule.dll", "KolviEngine.XR", "XRNodeState", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Type, xk::FA_Private)
    XK_FIELD(m_AvailableFields, xk::FA_Private)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_Velocity, xk::FA_Private)
    XK_FIELD(m_Acceleration, xk::FA_Private)
    XK_FIELD(m_AngularVelocity, xk::FA_Private)
    XK_FIELD(m_AngularAcceleration, xk::FA_Private)
    XK_FIELD(m_Rotation, xk::FA_Private)
    XK_FIELD(m_Tracked, xk::FA_Private)
    XK_FIELD(m_UniqueID, xk::FA_Private)
    XK_METHOD(get_nodeType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_uniqueID, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tracked, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::XR::InputTracking, "KolviEngine.XRModule.dll", "KolviEngine.XR", "InputTracking", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(trackingAcquired, xk::FA_Private)
    XK_STATIC_FIELD(trackingLost, xk::FA_Private)
    XK_STATIC_FIELD(nodeAdded, xk::FA_Private)
    XK_STATIC_FIELD(nodeRemoved, xk::FA_Private)
    XK_METHOD(GetLocalPosition, xk::MA_Public)
    XK_METHOD(GetLocalRotation, xk::MA_Public)
    XK_METHOD(InvokeTrackingEvent, xk::MA_Private)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(GetLocalPosition_Injected, "KolviEngine.XR.InputTracking::GetLocalPosition_Injected(KolviEngine.XR.XRNode,KolviEngine.Vector3&)", void(XRNode, Vector3*))
    XK_INTERNAL_CALL(GetLocalRotation_Injected, "KolviEngine.XR.InputTracking::GetLocalRotation_Injected(KolviEngine.XR.XRNode,KolviEngine.Quaternion&)", void(XRNode, Quaternion*))
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::XR::InputDevice, "KolviEngine.XRModule.dll", "KolviEngine.XR", "InputDevice", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_DeviceId, xk::FA_Private)
    XK_METHOD(get_deviceId, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::XR::InputDevices, "KolviEngine.XRModule.dll", "KolviEngine.XR", "InputDevices", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(deviceConnected, xk::FA_Private)
    XK_STATIC_FIELD(deviceDisconnected, xk::FA_Private)
    XK_METHOD(InvokeConnectionEvent, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace XR
    {
        // The base descriptor's CreateIntegrated does the creating; this override of the return
        // type lets callers receive the input subsystem without casting it themselves.
        Ref<XRInputSubsystem> XRInputSubsystemDescriptor::Create()
        {
            return xk::As<XRInputSubsystem>(CreateIntegrated());
        }

        // The internal call returns nothing and writes through a pointer, matching the Vector3& in
        // its registered signature, so the wrapper supplies a local and returns that by value.
        Vector3 InputTracking::GetLocalPosition(XRNode node)
        {
            Vector3 position;
            XK_CALL(GetLocalPosition_Injected)(node, &position);
            return position;
        }

        // Same out-pointer pattern as GetLocalPosition, with a Quaternion as the target.
        Quaternion InputTracking::GetLocalRotation(XRNode node)
        {
            Quaternion rotation;
            XK_CALL(GetLocalRotation_Injected)(node, &rotation);
            return rotation;
        }

        // Turns the numeric event code into one of four static handlers, then reports the node to
        // it. An unknown code throws even when no handler is set, because the code is checked
        // before the handler is.
        void InputTracking::InvokeTrackingEvent(int32_t eventType, XRNode nodeType, uint64_t uniqueId, bool tracked)
        {
            // A local copy, so the delegate tested for null below is the same one that is invoked,
            // whatever is assigned to the static field meanwhile.
            Ref<System::Action1<XRNodeState>> handler;
            switch (eventType)
            {
            case 0:
                handler = nodeAdded;
                break;
            case 1:
                handler = nodeRemoved;
                break;
            case 2:
                handler = trackingAcquired;
                break;
            case 3:
                handler = trackingLost;
                break;
            default:
                // The offending number goes into the message: an eventType of 7 reads "Unknown
                // value for eventType: 7".
                xk::Throw(xk::New<System::ArgumentException>(
                    System::String::Concat(xk::NewStringUtf8("Unknown value for eventType: "),
                                           xk::NewStringUtf8(std::to_string(eventType).c_str()))));
            }
            // No subscriber is an ordinary case, and the state is not built for it.
            if (!handler.raw())
                return;
            // Type, id and tracked flag are the fields filled in; m_AvailableFields keeps its
            // default of 0.
            XRNodeState state;
            state.m_Type = nodeType;
            state.m_UniqueID = uniqueId;
            // Stored as exactly 1 or 0 because get_tracked compares with 1 and would read other
            // nonzero values as untracked.
            state.m_Tracked = tracked ? 1 : 0;
            handler->Invoke(state);
        }

        // One entry point serves both directions: deviceId 5 with connected true reaches
        // deviceConnected as an InputDevice whose get_deviceId returns 5, and with false the same
        // value goes to deviceDisconnected.
        void InputDevices::InvokeConnectionEvent(uint64_t deviceId, bool connected)
        {
            Ref<System::Action1<InputDevice>> handler = connected ? deviceConnected : deviceDisconnected;
            if (!handler.raw())
                return;
            // The id is all the handler receives about the device, on connection as on
            // disconnection.
            InputDevice device;
            device.m_DeviceId = deviceId;
            handler->Invoke(device);
        }
    } // namespace XR
} // namespace KolviEngine
