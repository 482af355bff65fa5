/*
 * Declares the session descriptor, the subsystem it creates and the argument struct that ties a
 * tracking-state change to the subsystem it came from.
 */
#pragma once
// The session kind's managed classes (image "KolviEngine.XRModule.dll", namespace
// KolviEngine.Experimental.XR): the session subsystem, whose trackingStateChanged handler
// hears the session's tracking-state changes, and its descriptor. Main thread only.

#include "KolviEngine/IntegratedSubsystem.h"
#include "xk/actions.h"

namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            // Registered with the managed runtime by name, and also used for the state of
            // reference points, so a change here reaches beyond the session.
            enum class TrackingState : int32_t
            {
                // Zero, hence what the event arguments hold until a state is assigned.
                Unknown = 0,
                Tracking = 1,
                Unavailable = 2,
            };

            class XRSessionSubsystem;

            // Carries the sender and the state after the change, both by way of read accessors for
            // scripts.
            struct SessionTrackingStateChangedEventArgs
            {
                XK_STRUCT(SessionTrackingStateChangedEventArgs)
                Ref<XRSessionSubsystem> m_Session;
                // A public member here but registered as private, so scripts go through
                // get_NewState.
                TrackingState NewState = TrackingState::Unknown;
                Ref<XRSessionSubsystem> get_SessionSubsystem() { return m_Session; }
                TrackingState get_NewState() { return NewState; }
            };

            class XRSessionSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRSessionSubsystem>
            {
                XK_CLASS(XRSessionSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRSessionSubsystem>)
              public:
                Ref<XRSessionSubsystem> Create();
            };

            class XRSessionSubsystem : public IntegratedSubsystem_1<XRSessionSubsystemDescriptor>
            {
                XK_CLASS(XRSessionSubsystem, IntegratedSubsystem_1<XRSessionSubsystemDescriptor>)
              public:
                // Per-instance handler; null means nobody listens, and
                // InvokeTrackingStateChangedEvent then returns early.
                Ref<System::Action1<SessionTrackingStateChangedEventArgs>> TrackingStateChanged;
                void InvokeTrackingStateChangedEvent(TrackingState newState);
            };
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::Experimental::XR::TrackingState)
