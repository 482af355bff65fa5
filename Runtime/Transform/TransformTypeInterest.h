#pragma once
// The interest a transform's slot carries from its own type and the types of
// the other components on its game object; shared by both change dispatchers.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

template <class InterestOf>
inline auto CollectTypeInterest(Transform* transform, InterestOf interestOf) -> decltype(interestOf(nullptr))
{
    decltype(interestOf(nullptr)) interest = 0;
    if (transform == nullptr)
        return interest;
    interest |= interestOf(transform->GetType());
    if (GameObject* gameObject = transform->GetGameObjectPtr())
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || component->IsDerivedFrom<Transform>())
                continue;
            interest |= interestOf(component->GetType());
        }
    }
    return interest;
}
