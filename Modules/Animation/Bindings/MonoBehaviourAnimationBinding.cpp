/*
 * Lets a float curve switch a script behaviour on and off: a clip's attribute is accepted when its
 * binding is generated, and playback then reads or writes the enabled flag of the bound target.
 */
#include "Modules/Animation/Bindings/MonoBehaviourAnimationBinding.h"

#include "Modules/Animation/Public/AnimationInterface.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
    MonoBehaviourPropertyBinding g_Binding;

    // Gives null for a missing target and for one that is not a MonoBehaviour; the getter then
    // reports 0 and the setter does nothing.
    Behaviour* BoundBehaviour(const BoundCurve& bind)
    {
        Object* target = bind.targetObject;
        return target != nullptr && target->IsDerivedFrom<MonoBehaviour>() ? static_cast<Behaviour*>(target) : nullptr;
    }
} // namespace

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    Behaviour* behaviour = BoundBehaviour(bind);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    if (Behaviour* behaviour = BoundBehaviour(bind))
        behaviour->SetEnabled(value > 0.001f || value < -0.001f);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const core::string& attribute, bool pptrCurve,
                                                   GenericBinding& binding) const
{
    if (pptrCurve || attribute != "m_Enabled")
        return false;
    // There is a single property, so the attribute has nothing to tell apart and is a constant 0.
    binding.attribute = 0;
    return true;
}

const Kolvi::Type* MonoBehaviourPropertyBinding::BindValue(Object&, const GenericBinding&, BoundCurve&) const
{
    return Kolvi::Type::FindTypeByPersistentTypeID(100001);
}

namespace
{
    void RegisterMonoBehaviourBinding(IAnimation& animation)
    {
        // The interface is given the address of the file's one binding object, the same one the
        // accessor returns.
        animation.RegisterIAnimationBinding(TypeOf<MonoBehaviour>(), kMonoBehaviourBindingKind, &g_Binding);
    }
} // namespace

void RegisterMonoBehaviourAnimationBinding()
{
    AddAnimationBindingRegistrar(&RegisterMonoBehaviourBinding);
}

const MonoBehaviourPropertyBinding* GetMonoBehaviourAnimationBinding()
{
    return &g_Binding;
}
