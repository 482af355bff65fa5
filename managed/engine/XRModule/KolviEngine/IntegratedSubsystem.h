#pragma once
// KolviEngine.IntegratedSubsystem and KolviEngine.IntegratedSubsystemDescriptor (image
// "KolviEngine.XRModule.dll"): the managed mirrors of the native XR subsystems and their
// descriptors. The native subsystem manager makes them (without running a constructor) and
// announces them through the registries below; each keeps the address of its native object
// in its first field, zero once the native object is gone. Scripts find descriptors through
// SubsystemManager, create a subsystem from a descriptor and start, stop and destroy it; a
// mirror whose native object is gone raises NullReferenceException.
// The registries: Internal_SubsystemDescriptors and Internal_SubsystemInstances hold the
// integrated mirrors the native side announced and the standalone descriptors scripts add.
// Main thread only.

#include "xk/actions.h"
#include "xk/collections.h"
#include "xk/delegate.h"
#include "xk/string.h"

namespace KolviEngine
{
    using xk::Ref;
    class IntegratedSubsystem;

    class IntegratedSubsystemDescriptor : public System::Object
    {
        XK_CLASS(IntegratedSubsystemDescriptor, System::Object)
      public:
        intptr_t m_Ptr = 0;

        Ref<System::String> get_id();
        // The descriptor's subsystem, made once; null when its plug-in cannot provide it.
        Ref<IntegratedSubsystem> CreateIntegrated();
    };

    class IntegratedSubsystem : public System::Object
    {
        XK_CLASS(IntegratedSubsystem, System::Object)
      public:
        intptr_t m_Ptr = 0;
        Ref<IntegratedSubsystemDescriptor> m_subsystemDescriptor;

        void SetHandle(Ref<IntegratedSubsystem> instance);
        void Start();
        void Stop();
        void Destroy();
        bool get_running();
    };

    // The generic forms over the other half of the pair ("IntegratedSubsystem`1" over the
    // descriptor type, "IntegratedSubsystemDescriptor`1" over the subsystem type): every
    // per-kind class derives from one, which is how the native class table finds them. They
    // add nothing to their base.
    template <class TSubsystemDescriptor> class IntegratedSubsystem_1 : public IntegratedSubsystem
    {
      public:
        using xk_base = IntegratedSubsystem;
        using xk_self = IntegratedSubsystem_1;
        static xk::ClassDesc& xk_desc()
        {
            static constinit xk::ClassDesc desc = xk::Inflated(
                xk::MakeDesc<IntegratedSubsystem_1>("KolviEngine.XRModule.dll", "KolviEngine", "IntegratedSubsystem`1",
                                                    xk::TA_Public | xk::TA_Abstract, 0, nullptr, 0),
                &xk::GenericArgs<TSubsystemDescriptor>, "IntegratedSubsystem`1");
            return desc;
        }
    };

    template <class TSubsystem> class IntegratedSubsystemDescriptor_1 : public IntegratedSubsystemDescriptor
    {
      public:
        using xk_base = IntegratedSubsystemDescriptor;
        using xk_self = IntegratedSubsystemDescriptor_1;
        static xk::ClassDesc& xk_desc()
        {
            static constinit xk::ClassDesc desc =
                xk::Inflated(xk::MakeDesc<IntegratedSubsystemDescriptor_1>(
                                 "KolviEngine.XRModule.dll", "KolviEngine", "IntegratedSubsystemDescriptor`1",
                                 xk::TA_Public | xk::TA_Abstract, 0, nullptr, 0),
                             &xk::GenericArgs<TSubsystem>, "IntegratedSubsystemDescriptor`1");
            return desc;
        }
    };

    // A descriptor that lives in managed code only: its id is all it carries.
    class SubsystemDescriptor : public System::Object
    {
        XK_CLASS(SubsystemDescriptor, System::Object)
      public:
        Ref<System::String> id;
        Ref<System::String> get_id() { return id; }
        void set_id(Ref<System::String> value) { id = value; }
    };

    class Internal_SubsystemDescriptors : public System::Object
    {
        XK_CLASS(Internal_SubsystemDescriptors, System::Object)
      public:
        static inline constinit Ref<xk::List<Ref<IntegratedSubsystemDescriptor>>> s_IntegratedSubsystemDescriptors;
        static inline constinit Ref<xk::List<Ref<SubsystemDescriptor>>> s_StandaloneSubsystemDescriptors;
        static void cctor();

        // False when this very descriptor is registered already; else it is added and reported.
        static bool Internal_AddDescriptor(Ref<SubsystemDescriptor> descriptor);
        static void Internal_InitializeManagedDescriptor(intptr_t ptr, Ref<IntegratedSubsystemDescriptor> descriptor);
        static void Internal_ClearManagedDescriptors();
    };

    class Internal_SubsystemInstances : public System::Object
    {
        XK_CLASS(Internal_SubsystemInstances, System::Object)
      public:
        static inline constinit Ref<xk::List<Ref<System::Object>>> s_IntegratedSubsystemInstances;
        static inline constinit Ref<xk::List<Ref<System::Object>>> s_StandaloneSubsystemInstances;
        static void cctor();

        static void Internal_InitializeManagedInstance(intptr_t ptr, Ref<IntegratedSubsystem> instance);
        static void Internal_ClearManagedInstances();
        static void Internal_RemoveInstanceByPtr(intptr_t ptr);
    };

    class SubsystemManager : public System::Object
    {
        XK_CLASS(SubsystemManager, System::Object)
      public:
        static inline constinit Ref<System::Action> reloadSubsytemsStarted;
        static inline constinit Ref<System::Action> reloadSubsytemsCompleted;
        static inline constinit bool s_Constructed = false;
        static void cctor();

        static void Internal_ReloadSubsystemsStarted();
        static void Internal_ReloadSubsystemsCompleted();
        static void ReportSingleSubsystemAnalytics(Ref<System::String> id);

        // The integrated descriptors of type T (the native registry's, built on first use).
        template <class T> static void GetSubsystemDescriptors(Ref<xk::List<Ref<T>>> descriptors)
        {
            cctor();
            descriptors->Clear();
            Ref<xk::List<Ref<IntegratedSubsystemDescriptor>>> all =
                Internal_SubsystemDescriptors::s_IntegratedSubsystemDescriptors;
            for (int32_t i = 0; all.raw() && i < all->get_Count(); ++i)
                if (Ref<T> d = xk::As<T>(all->get_Item(i)); d.raw())
                    descriptors->Add(d);
        }
    };
} // namespace KolviEngine
