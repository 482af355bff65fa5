#include "KolviEngine/XRGesture.h"

#include "xk/register.h"

static_assert(sizeof(KolviEngine::Experimental::XR::NativeGestureTappedEvent) == 56,
              "the native tapped record is 56 bytes");

using namespace KolviEngine::Experimental::XR;

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::NativeGestureTappedEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "NativeGestureTappedEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Word0, xk::FA_Private)
    XK_FIELD(m_Word1, xk::FA_Private)
    XK_FIELD(m_Word2, xk::FA_Private)
    XK_FIELD(m_Word3, xk::FA_Private)
    XK_FIELD(m_Word4, xk::FA_Private)
    XK_FIELD(m_Word5, xk::FA_Private)
    XK_FIELD(m_Word6, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::NativeGestureHoldEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "NativeGestureHoldEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Word0, xk::FA_Private)
    XK_FIELD(m_Word1, xk::FA_Private)
    XK_FIELD(m_Word2, xk::FA_Private)
    XK_FIELD(m_Word3, xk::FA_Private)
    XK_FIELD(m_Word4, xk::FA_Private)
    XK_FIELD(m_Word5, xk::FA_Private)
    XK_FIELD(m_Word6, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::GestureTappedEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "GestureTappedEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_InternalEvent, xk::FA_Private)
    XK_FIELD(m_GestureSubsystem, xk::FA_Private)
    XK_METHOD(get_firstByte, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::GestureHoldEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "GestureHoldEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_InternalEvent, xk::FA_Private)
    XK_FIELD(m_GestureSubsystem, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRGestureSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRGestureSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRGestureSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRGestureSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(TappedChanged, xk::FA_Private)
    XK_FIELD(HoldChanged, xk::FA_Private)
    XK_METHOD(InvokeTappedChanged, xk::MA_Private)
    XK_METHOD(InvokeHoldChanged, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRExperienceSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRExperienceSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRExperienceSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRExperienceSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(ExperienceTypeChanged, xk::FA_Private)
    XK_FIELD(BoundaryChanged, xk::FA_Private)
    XK_METHOD(InvokeExperienceTypeChanged, xk::MA_Private)
    XK_METHOD(InvokeBoundaryChanged, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            Ref<XRGestureSubsystem> XRGestureSubsystemDescriptor::Create()
            {
                return xk::As<XRGestureSubsystem>(CreateIntegrated());
            }

            void XRGestureSubsystem::InvokeTappedChanged(NativeGestureTappedEvent gestureEvent)
            {
                if (Ref<System::Action1<GestureTappedEvent>> handler = TappedChanged; handler.raw())
                {
                    GestureTappedEvent e;
                    e.m_InternalEvent = gestureEvent;
                    e.m_GestureSubsystem = this;
                    handler->Invoke(e);
                }
            }

            void XRGestureSubsystem::InvokeHoldChanged(NativeGestureHoldEvent gestureEvent)
            {
                if (Ref<System::Action1<GestureHoldEvent>> handler = HoldChanged; handler.raw())
                {
                    GestureHoldEvent e;
                    e.m_InternalEvent = gestureEvent;
                    e.m_GestureSubsystem = this;
                    handler->Invoke(e);
                }
            }

            Ref<XRExperienceSubsystem> XRExperienceSubsystemDescriptor::Create()
            {
                return xk::As<XRExperienceSubsystem>(CreateIntegrated());
            }

            void XRExperienceSubsystem::InvokeExperienceTypeChanged()
            {
                if (Ref<System::Action> handler = ExperienceTypeChanged; handler.raw())
                    handler->Invoke();
            }

            void XRExperienceSubsystem::InvokeBoundaryChanged()
            {
                if (Ref<System::Action> handler = BoundaryChanged; handler.raw())
                    handler->Invoke();
            }
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine
