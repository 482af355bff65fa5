#pragma once
// KolviEngine.TextMesh: the managed side of the engine's text mesh component, which shows
// a text in the 3-D scene. Setting `text` to another string lays the mesh out again.

#include "KolviEngine/Component.h"

namespace KolviEngine
{
    class TextMesh : public Component
    {
        XK_CLASS(TextMesh, Component)
      public:
        Ref<System::String> get_text();
        void set_text(Ref<System::String> value);
    };
} // namespace KolviEngine
