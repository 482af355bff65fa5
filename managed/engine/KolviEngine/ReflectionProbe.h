#pragma once
// KolviEngine.ReflectionProbe: the managed face of the engine's reflection probe component.
// Scripts hear through two static events what the engine's probe manager does: a probe
// added to it (enabled on an active object) or removed from it (disabled, deactivated or
// destroyed), and a new default reflection texture (a scene's render settings applied).
// The engine calls CallReflectionProbeEvent and CallSetDefaultReflection by name. Probes
// are made by adding the component, never with new. Main thread only.

#include "KolviEngine/Component.h"
#include "xk/actions.h"

namespace KolviEngine
{
    class Cubemap;
    class Texture;

    enum class ReflectionProbeEvent : int32_t
    {
        ReflectionProbeAdded = 0,
        ReflectionProbeRemoved = 1,
    };

    class ReflectionProbe : public Behaviour
    {
        XK_CLASS(ReflectionProbe, Behaviour)
      public:
        using ChangedHandler = System::Action2<Ref<ReflectionProbe>, ReflectionProbeEvent>;
        using DefaultSetHandler = System::Action1<Ref<Cubemap>>;

        static inline constinit Ref<ChangedHandler> reflectionProbeChanged;
        static inline constinit Ref<DefaultSetHandler> defaultReflectionSet;

        static void add_reflectionProbeChanged(Ref<ChangedHandler> handler);
        static void remove_reflectionProbeChanged(Ref<ChangedHandler> handler);
        static void add_defaultReflectionSet(Ref<DefaultSetHandler> handler);
        static void remove_defaultReflectionSet(Ref<DefaultSetHandler> handler);

        // The engine's calls (a handler's exception goes back to the engine, which logs it).
        static void CallReflectionProbeEvent(Ref<ReflectionProbe> probe, ReflectionProbeEvent probeEvent);
        static void CallSetDefaultReflection(Ref<Cubemap> defaultReflectionCubemap);
    };
} // namespace KolviEngine

// The event enumeration's class table is in ReflectionProbe.cpp; scripts' handlers that take
// it are made in other files.
template <> xk::ClassDesc& xk::DescOf<KolviEngine::ReflectionProbeEvent>();
