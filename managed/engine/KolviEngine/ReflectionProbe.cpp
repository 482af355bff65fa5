/*
 * Registers the probe class with its event enumeration and carries two engine notifications to
 * script handlers. Scripts join or leave through the add and remove methods, which update a static
 * delegate per event; the two Call methods, entered from the engine, invoke whatever delegate is
 * there at that moment. The delegates are static, so a handler hears about all probes and stays
 * subscribed until it is removed.
 */
#include "KolviEngine/ReflectionProbe.h"

#include "KolviEngine/Cubemap.h"
#include "xk/delegate.h"
#include "xk/register.h"

using KolviEngine::ReflectionProbeEvent;

// clang-format off
XK_BEGIN_ENUM(KolviEngine::ReflectionProbeEvent, "KolviEngine.CoreModule.dll", "", "ReflectionProbeEvent", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::ReflectionProbe)
    XK_ENUM_VALUE(ReflectionProbeAdded) XK_ENUM_VALUE(ReflectionProbeRemoved)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::ReflectionProbe, "KolviEngine.CoreModule.dll", "KolviEngine", "ReflectionProbe", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(reflectionProbeChanged, xk::FA_Private)
    XK_STATIC_FIELD(defaultReflectionSet, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(add_reflectionProbeChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_reflectionProbeChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(add_defaultReflectionSet, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_defaultReflectionSet, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(CallReflectionProbeEvent, xk::MA_Private)
    XK_METHOD(CallSetDefaultReflection, xk::MA_Private)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    void ReflectionProbe::add_reflectionProbeChanged(Ref<ChangedHandler> handler)
    {
        xk::EventAdd(reflectionProbeChanged, handler);
    }

    void ReflectionProbe::remove_reflectionProbeChanged(Ref<ChangedHandler> handler)
    {
        xk::EventRemove(reflectionProbeChanged, handler);
    }

    void ReflectionProbe::add_defaultReflectionSet(Ref<DefaultSetHandler> handler)
    {
        xk::EventAdd(defaultReflectionSet, handler);
    }

    void ReflectionProbe::remove_defaultReflectionSet(Ref<DefaultSetHandler> handler)
    {
        xk::EventRemove(defaultReflectionSet, handler);
    }

    void ReflectionProbe::CallReflectionProbeEvent(Ref<ReflectionProbe> probe, ReflectionProbeEvent probeEvent)
    {
        // With no subscribers the delegate is null and the notification is dropped. The local
        // reference keeps the delegate being invoked alive even if a handler unsubscribes during
        // the call and the static field is replaced.
        if (Ref<ChangedHandler> handler = reflectionProbeChanged)
            handler->Invoke(probe, probeEvent);
    }

    void ReflectionProbe::CallSetDefaultReflection(Ref<Cubemap> defaultReflectionCubemap)
    {
        // A notification is not stored, so a handler added later does not learn of a default
        // texture set earlier.
        if (Ref<DefaultSetHandler> handler = defaultReflectionSet)
            handler->Invoke(defaultReflectionCubemap);
    }
} // namespace KolviEngine
