#pragma once
// Marks a static method without parameters that the engine runs once, after the first scene
// of the player has loaded and been activated.

#include "xk/attributes.h"

namespace KolviEngine
{
    class RuntimeInitializeOnLoadMethodAttribute : public System::Attribute
    {
        XK_CLASS(RuntimeInitializeOnLoadMethodAttribute, System::Attribute)
    };
} // namespace KolviEngine
