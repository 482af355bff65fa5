#pragma once
// KolviEngine.Component and KolviEngine.Behaviour: components attached to a
// game object; a behaviour can be enabled and disabled.

#include "KolviEngine/Object.h"

namespace KolviEngine
{
class Component : public Object
{
    XK_CLASS(Component, Object)
public:
    Ref<Object> get_gameObject();
    Ref<Object> get_transform();
};

class Behaviour : public Component
{
    XK_CLASS(Behaviour, Component)
public:
    bool get_enabled();
    void set_enabled(bool value);
    bool get_isActiveAndEnabled();
};
} // namespace KolviEngine
