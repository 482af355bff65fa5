/*
 * Turns native gesture records into managed events and raises them, and gives the gesture and
 * experience descriptors their typed Create methods. The registration tables describe the records,
 * events and classes to the xk runtime, with the Invoke methods marked private in that metadata. A
 * record enters through one of the gesture Invoke methods, which picks the matching handler field
 * and passes both to RaiseGesture. There the record is wrapped together with the subsystem that
 * received it and given to the handler. The experience notifications carry no record, so they
 * invoke their handlers directly.
 */
#include "KolviEngine/XRGesture.h"

#include "xk/register.h"

// The records are made of 8-byte words, so the size follows from the word count: 7 words give 56
// bytes, 8 give 64 and 9 give 72. Adding or dropping a word in a record listed here stops the
// build, before a record of the wrong size could be exchanged with the plug-in.
static_assert(sizeof(KolviEngine::Experimental::XR::NativeGestureTappedEvent) == 56 &&
                  sizeof(KolviEngine::Experimental::XR::NativeGestureManipulationEvent) == 64 &&
                  sizeof(KolviEngine::Experimental::XR::NativeGestureNavigationEvent) == 72 &&
                  sizeof(KolviEngine::Experimental::XR::NativeGestureRecognitionEvent) == 56,
              "the native gesture records have the plug-in's sizes");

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
    XK_FIELD(gestureSubsystem, xk::FA_Private)
    XK_METHOD(get_firstByte, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::GestureHoldEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "GestureHoldEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_InternalEvent, xk::FA_Private)
    XK_FIELD(gestureSubsystem, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::NativeGestureManipulationEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "NativeGestureManipulationEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Word0, xk::FA_Private)
    XK_FIELD(m_Word1, xk::FA_Private)
    XK_FIELD(m_Word2, xk::FA_Private)
    XK_FIELD(m_Word3, xk::FA_Private)
    XK_FIELD(m_Word4, xk::FA_Private)
    XK_FIELD(m_Word5, xk::FA_Private)
    XK_FIELD(m_Word6, xk::FA_Private)
    XK_FIELD(m_Word7, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::GestureManipulationEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "GestureManipulationEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_InternalEvent, xk::FA_Private)
    XK_FIELD(gestureSubsystem, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::NativeGestureNavigationEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "NativeGestureNavigationEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Word0, xk::FA_Private)
    XK_FIELD(m_Word1, xk::FA_Private)
    XK_FIELD(m_Word2, xk::FA_Private)
    XK_FIELD(m_Word3, xk::FA_Private)
    XK_FIELD(m_Word4, xk::FA_Private)
    XK_FIELD(m_Word5, xk::FA_Private)
    XK_FIELD(m_Word6, xk::FA_Private)
    XK_FIELD(m_Word7, xk::FA_Private)
    XK_FIELD(m_Word8, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::GestureNavigationEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "GestureNavigationEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_InternalEvent, xk::FA_Private)
    XK_FIELD(gestureSubsystem, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::NativeGestureRecognitionEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "NativeGestureRecognitionEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Word0, xk::FA_Private)
    XK_FIELD(m_Word1, xk::FA_Private)
    XK_FIELD(m_Word2, xk::FA_Private)
    XK_FIELD(m_Word3, xk::FA_Private)
    XK_FIELD(m_Word4, xk::FA_Private)
    XK_FIELD(m_Word5, xk::FA_Private)
    XK_FIELD(m_Word6, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Experimental::XR::GestureRecognitionEvent, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "GestureRecognitionEvent", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_InternalEvent, xk::FA_Private)
    XK_FIELD(gestureSubsystem, xk::FA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRGestureSubsystemDescriptor, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRGestureSubsystemDescriptor", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(Create, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Experimental::XR::XRGestureSubsystem, "KolviEngine.XRModule.dll", "KolviEngine.Experimental.XR", "XRGestureSubsystem", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(TappedChanged, xk::FA_Private)
    XK_FIELD(HoldChanged, xk::FA_Private)
    XK_FIELD(ManipulationChanged, xk::FA_Private)
    XK_FIELD(NavigationChanged, xk::FA_Private)
    XK_FIELD(RecognitionChanged, xk::FA_Private)
    XK_METHOD(InvokeTappedChanged, xk::MA_Private)
    XK_METHOD(InvokeHoldChanged, xk::MA_Private)
    XK_METHOD(InvokeManipulationChanged, xk::MA_Private)
    XK_METHOD(InvokeNavigationChanged, xk::MA_Private)
    XK_METHOD(InvokeRecognitionChanged, xk::MA_Private)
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
            // Narrows the general result of CreateIntegrated to the gesture type. The base method
            // has by then checked the native pointer, raising if it is zero, and linked the new
            // instance to this descriptor.
            Ref<XRGestureSubsystem> XRGestureSubsystemDescriptor::Create()
            {
                // As yields null for an object of another type instead of raising, so callers have
                // to test the result before using it.
                return xk::As<XRGestureSubsystem>(CreateIntegrated());
            }

            namespace
            {
                // Reads the handler once and, when set, raises it with the native record and
                // the subsystem.
                template <class Event, class Native>
                void RaiseGesture(const Ref<System::Action1<Event>>& field, XRGestureSubsystem* self,
                                  const Native& native)
                {
                    // The parameter is a reference to the subsystem's own field, which a
                    // subscriber may replace or clear while it runs. The local copy keeps the null
                    // test and the Invoke on the same delegate.
                    Ref<System::Action1<Event>> handler = field;
                    if (!handler.raw())
                        return;
                    // Built only after the null test, so a gesture nobody listens to costs no copy
                    // of its record.
                    Event e;
                    // Copies the whole record by value, so the event does not point back into the
                    // caller's argument. The assignment also ties the two template types together:
                    // an event type paired with another kind's record does not compile.
                    e.m_InternalEvent = native;
                    // Lets one handler serve several subsystems, since the event itself tells
                    // which of them raised it.
                    e.gestureSubsystem = self;
                    handler->Invoke(e);
                }
            } // namespace

            // Each gesture kind has its own entry point because the record types differ; the
            // shared steps are in RaiseGesture, so a change in how events are raised belongs
            // there. The handler runs before this method returns.
            void XRGestureSubsystem::InvokeTappedChanged(NativeGestureTappedEvent gestureEvent)
            {
                RaiseGesture(TappedChanged, this, gestureEvent);
            }
            // The hold record has the same seven words as the tapped one but is a distinct type,
            // so passing it with TappedChanged would be rejected by the compiler.
            void XRGestureSubsystem::InvokeHoldChanged(NativeGestureHoldEvent gestureEvent)
            {
                RaiseGesture(HoldChanged, this, gestureEvent);
            }
            // Carries eight words, one more than the tapped record; RaiseGesture needs no change
            // for that, because it copies whatever record type it is given.
            void XRGestureSubsystem::InvokeManipulationChanged(NativeGestureManipulationEvent gestureEvent)
            {
                RaiseGesture(ManipulationChanged, this, gestureEvent);
            }
            // The nine-word record is the largest of the five and is likewise passed on without
            // any of its words being read.
            void XRGestureSubsystem::InvokeNavigationChanged(NativeGestureNavigationEvent gestureEvent)
            {
                RaiseGesture(NavigationChanged, this, gestureEvent);
            }
            // When RecognitionChanged is null the record is dropped; nothing is queued for a
            // handler that is set later.
            void XRGestureSubsystem::InvokeRecognitionChanged(NativeGestureRecognitionEvent gestureEvent)
            {
                RaiseGesture(RecognitionChanged, this, gestureEvent);
            }

            // Works as the gesture descriptor's Create does: an exception when the native
            // descriptor is gone, and null when the instance is not an XRExperienceSubsystem.
            Ref<XRExperienceSubsystem> XRExperienceSubsystemDescriptor::Create()
            {
                return xk::As<XRExperienceSubsystem>(CreateIntegrated());
            }

            // Does nothing when no handler is set. Neither the new experience type nor the
            // subsystem is passed along, so a subscriber needs its own reference to the subsystem
            // if it wants to ask further.
            void XRExperienceSubsystem::InvokeExperienceTypeChanged()
            {
                // Testing and invoking the same local keeps the call valid if the field is cleared
                // while the handler runs.
                if (Ref<System::Action> handler = ExperienceTypeChanged; handler.raw())
                    handler->Invoke();
            }

            // Independent of InvokeExperienceTypeChanged: a change of experience type does not
            // raise BoundaryChanged from here, and the reverse holds too.
            void XRExperienceSubsystem::InvokeBoundaryChanged()
            {
                if (Ref<System::Action> handler = BoundaryChanged; handler.raw())
                    handler->Invoke();
            }
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine
