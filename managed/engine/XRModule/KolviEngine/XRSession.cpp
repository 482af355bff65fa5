/*
 * Registers the session types with the managed runtime and defines the two methods with a body:
 * creating the session subsystem from its descriptor, and reporting a tracking-state change to the
 * handler stored on that subsystem.
 */
#include "KolviEngine/XRSession.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Experimental::XR::TrackingState, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "TrackingState", xk::TA_Public)
    XK_ENUM_VALUE(Unknown) XK_ENUM_VALUE(Tracking) XK_ENUM_VALUE(Unavailable)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::SessionTrackingStateChangedEventArgs, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "SessionTrackingStateChangedEventArgs", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Session, xk::FA_Private)
    XK_FIELD(NewState, xk::FA_Private)
    XK_METHOD(get_SessionSubsystem, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_NewState, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRSessionSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRSessionSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRSessionSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRSessionSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(TrackingStateChanged, xk::FA_Private)
    XK_METHOD(InvokeTrackingStateChangedEvent, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            // CreateIntegrated comes from the descriptor base; the cast gives the result the
            // session subsystem type.
            Ref<XRSessionSubsystem> XRSessionSubsystemDescriptor::Create()
            {
                return xk::As<XRSessionSubsystem>(CreateIntegrated());
            }

            // Forwards the state it is given without comparing it with an earlier one, so calling
            // it twice with Tracking notifies the handler twice. Filtering repeats is up to the
            // caller or the handler.
            void XRSessionSubsystem::InvokeTrackingStateChangedEvent(TrackingState newState)
            {
                // The local keeps the tested delegate and the invoked one identical if the field
                // changes in between.
                Ref<System::Action1<SessionTrackingStateChangedEventArgs>> handler = TrackingStateChanged;
                if (!handler.raw())
                    return;
                SessionTrackingStateChangedEventArgs args;
                // Sender and new state travel together. The previous state is not passed, so a
                // handler that needs it has to remember it.
                args.m_Session = this;
                args.NewState = newState;
                handler->Invoke(args);
            }
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine
