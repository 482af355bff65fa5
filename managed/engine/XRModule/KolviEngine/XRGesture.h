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
            class XRGestureSubsystem;

            // The native records are shared with the plug-in; the engine copies them whole.
            struct NativeGestureTappedEvent
            {
                XK_STRUCT(NativeGestureTappedEvent)
                uint64_t m_Word0 = 0, m_Word1 = 0, m_Word2 = 0, m_Word3 = 0, m_Word4 = 0, m_Word5 = 0, m_Word6 = 0;
            };
            struct NativeGestureHoldEvent
            {
                XK_STRUCT(NativeGestureHoldEvent)
                uint64_t m_Word0 = 0, m_Word1 = 0, m_Word2 = 0, m_Word3 = 0, m_Word4 = 0, m_Word5 = 0, m_Word6 = 0;
            };

            struct GestureTappedEvent
            {
                XK_STRUCT(GestureTappedEvent)
                NativeGestureTappedEvent m_InternalEvent;
                Ref<XRGestureSubsystem> m_GestureSubsystem;
                // The first byte of the plug-in's record (tests read it to tell events apart).
                int32_t get_firstByte() { return int32_t(m_InternalEvent.m_Word0 & 0xFF); }
            };
            struct GestureHoldEvent
            {
                XK_STRUCT(GestureHoldEvent)
                NativeGestureHoldEvent m_InternalEvent;
                Ref<XRGestureSubsystem> m_GestureSubsystem;
            };

            class XRGestureSubsystemDescriptor : public IntegratedSubsystemDescriptor
            {
                XK_CLASS(XRGestureSubsystemDescriptor, IntegratedSubsystemDescriptor)
              public:
                Ref<XRGestureSubsystem> Create();
            };

            class XRGestureSubsystem : public IntegratedSubsystem
            {
                XK_CLASS(XRGestureSubsystem, IntegratedSubsystem)
              public:
                Ref<System::Action1<GestureTappedEvent>> TappedChanged;
                Ref<System::Action1<GestureHoldEvent>> HoldChanged;
                void InvokeTappedChanged(NativeGestureTappedEvent gestureEvent);
                void InvokeHoldChanged(NativeGestureHoldEvent gestureEvent);
            };

            class XRExperienceSubsystem;
            class XRExperienceSubsystemDescriptor : public IntegratedSubsystemDescriptor
            {
                XK_CLASS(XRExperienceSubsystemDescriptor, IntegratedSubsystemDescriptor)
              public:
                Ref<XRExperienceSubsystem> Create();
            };

            class XRExperienceSubsystem : public IntegratedSubsystem
            {
                XK_CLASS(XRExperienceSubsystem, IntegratedSubsystem)
              public:
                Ref<System::Action> ExperienceTypeChanged;
                Ref<System::Action> BoundaryChanged;
                void InvokeExperienceTypeChanged();
                void InvokeBoundaryChanged();
            };
        } // namespace XR
    }     // namespace Experimental
} // namespace KolviEngine
