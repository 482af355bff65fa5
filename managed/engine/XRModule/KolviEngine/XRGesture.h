/*
 * Declares the data and class shapes that carry gestures from native code to scripts. For each
 * gesture kind there is a record of plain 64-bit words, an event that pairs this record with its
 * subsystem, and a handler field on the subsystem that takes the event. The descriptor and
 * subsystem classes name each other as template arguments of their bases, from which they inherit
 * the native pointer and the start, stop and destroy calls. Apart from one small accessor, the
 * method bodies are elsewhere.
 */
#pragma once
// The gesture and experience kinds' managed classes (image "KolviEngine.XRModule.dll",
// namespace KolviEngine.Experimental.XR). The engine hands each gesture event's native
// record to the gesture subsystem's Invoke<Kind>Changed, which raises the matching handler
// with the record and the subsystem; the experience subsystem raises its two handlers on
// the engine's InvokeExperienceTypeChanged and InvokeBoundaryChanged. Main thread only.

#include "KolviEngine/IntegratedSubsystem.h"
#include "xk/actions.h"

#include <cstdint>

namespace KolviEngine
{
    namespace Experimental
    {
        namespace XR
        {
            // Declared ahead because the events below hold a reference to the subsystem, while the
            // subsystem's handler fields need those event types.
            class XRGestureSubsystem;

            // The native records are shared with the plug-in; the engine copies them whole.
            struct NativeGestureTappedEvent
            {
                XK_STRUCT(NativeGestureTappedEvent)
                uint64_t m_Word0 = 0, m_Word1 = 0, m_Word2 = 0, m_Word3 = 0, m_Word4 = 0, m_Word5 = 0, m_Word6 = 0;
            };
            // Has the layout of the tapped record, yet stays a type of its own so that the two
            // kinds cannot be mixed up in an assignment.
            struct NativeGestureHoldEvent
            {
                XK_STRUCT(NativeGestureHoldEvent)
                uint64_t m_Word0 = 0, m_Word1 = 0, m_Word2 = 0, m_Word3 = 0, m_Word4 = 0, m_Word5 = 0, m_Word6 = 0;
            };

            struct NativeGestureManipulationEvent
            {
                XK_STRUCT(NativeGestureManipulationEvent)
                uint64_t m_Word0 = 0, m_Word1 = 0, m_Word2 = 0, m_Word3 = 0, m_Word4 = 0, m_Word5 = 0, m_Word6 = 0,
                         m_Word7 = 0;
            };
            // The words are contiguous and of one type, so there is no padding: nine of them take
            // 72 bytes. Word count and order are a contract with the plug-in.
            struct NativeGestureNavigationEvent
            {
                XK_STRUCT(NativeGestureNavigationEvent)
                uint64_t m_Word0 = 0, m_Word1 = 0, m_Word2 = 0, m_Word3 = 0, m_Word4 = 0, m_Word5 = 0, m_Word6 = 0,
                         m_Word7 = 0, m_Word8 = 0;
            };
            struct NativeGestureRecognitionEvent
            {
                XK_STRUCT(NativeGestureRecognitionEvent)
                uint64_t m_Word0 = 0, m_Word1 = 0, m_Word2 = 0, m_Word3 = 0, m_Word4 = 0, m_Word5 = 0, m_Word6 = 0;
            };

            // The accessor masks the low eight bits of the first word, so it yields 0 to 255; a
            // word of 0x1234 gives 0x34, which is 52. Those bits are the first byte in memory only
            // on a little-endian machine.
            struct GestureTappedEvent
            {
                XK_STRUCT(GestureTappedEvent)
                NativeGestureTappedEvent m_InternalEvent;
                // Set by RaiseGesture; a default-constructed event has no subsystem here.
                Ref<XRGestureSubsystem> gestureSubsystem;
                // The first byte of the plug-in's record (tests read it to tell events apart).
                int32_t get_firstByte() { return int32_t(m_InternalEvent.m_Word0 & 0xFF); }
            };
            struct GestureHoldEvent
            {
                XK_STRUCT(GestureHoldEvent)
                NativeGestureHoldEvent m_InternalEvent;
                Ref<XRGestureSubsystem> gestureSubsystem;
            };

            struct GestureManipulationEvent
            {
                XK_STRUCT(GestureManipulationEvent)
                NativeGestureManipulationEvent m_InternalEvent;
                Ref<XRGestureSubsystem> gestureSubsystem;
            };
            struct GestureNavigationEvent
            {
                XK_STRUCT(GestureNavigationEvent)
                NativeGestureNavigationEvent m_InternalEvent;
                Ref<XRGestureSubsystem> gestureSubsystem;
            };
            struct GestureRecognitionEvent
            {
                XK_STRUCT(GestureRecognitionEvent)
                NativeGestureRecognitionEvent m_InternalEvent;
                Ref<XRGestureSubsystem> gestureSubsystem;
            };

            // Adds only the typed Create; the id and the native pointer come from the base.
            class XRGestureSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRGestureSubsystem>
            {
                XK_CLASS(XRGestureSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRGestureSubsystem>)
              public:
                Ref<XRGestureSubsystem> Create();
            };

            // Holds no gesture state of its own: a record passes through to the handler and is not
            // kept, so a subscriber that needs it later must copy it.
            class XRGestureSubsystem : public IntegratedSubsystem_1<XRGestureSubsystemDescriptor>
            {
                XK_CLASS(XRGestureSubsystem, IntegratedSubsystem_1<XRGestureSubsystemDescriptor>)
              public:
                // Null means that nobody listens, and the Invoke method for that kind then returns
                // without effect. The same holds for the four fields below.
                Ref<System::Action1<GestureTappedEvent>> TappedChanged;
                Ref<System::Action1<GestureHoldEvent>> HoldChanged;
                Ref<System::Action1<GestureManipulationEvent>> ManipulationChanged;
                Ref<System::Action1<GestureNavigationEvent>> NavigationChanged;
                Ref<System::Action1<GestureRecognitionEvent>> RecognitionChanged;
                void InvokeTappedChanged(NativeGestureTappedEvent gestureEvent);
                void InvokeHoldChanged(NativeGestureHoldEvent gestureEvent);
                void InvokeManipulationChanged(NativeGestureManipulationEvent gestureEvent);
                void InvokeNavigationChanged(NativeGestureNavigationEvent gestureEvent);
                void InvokeRecognitionChanged(NativeGestureRecognitionEvent gestureEvent);
            };

            // Needed before the descriptor, whose base class takes the subsystem type as its
            // argument.
            class XRExperienceSubsystem;
            class XRExperienceSubsystemDescriptor : public IntegratedSubsystemDescriptor_1<XRExperienceSubsystem>
            {
                XK_CLASS(XRExperienceSubsystemDescriptor, IntegratedSubsystemDescriptor_1<XRExperienceSubsystem>)
              public:
                Ref<XRExperienceSubsystem> Create();
            };

            // Its handlers take no arguments, so they say that something changed but not what the
            // new value is.
            class XRExperienceSubsystem : public IntegratedSubsystem_1<XRExperienceSubsystemDescriptor>
            {
                XK_CLASS(XRExperienceSubsystem, IntegratedSubsystem_1<XRExperienceSubsystemDescriptor>)
              public:
                Ref<System::Action> ExperienceTypeChanged;
                Ref<System::Action> BoundaryChanged;
                void InvokeExperienceTypeChanged();
                void InvokeBoundaryChanged();
            };
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine
