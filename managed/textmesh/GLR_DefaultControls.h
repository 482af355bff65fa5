#pragma once
// Zavazozizu.GLR_DefaultControls: the text package's factory of ready-made widgets whose texts
// are the package's canvas text components: scrollbar, button, text, input field and
// dropdown. The hierarchies, sizes, anchors and colours are the UI library's factory's
// (KolviEngine.UI.DefaultControls, which builds the scrollbar and the dropdown's frame for
// both); the texts are 14 units high in the factory's grey, with no font assigned (the
// settings' default). The sprite record is the UI library's (the knob slot is not used).
// Main thread.

#include "ui/DefaultControls.h"

namespace Zavazozizu
{
    using xk::Ref;
    class GLR_Text;

    class GLR_DefaultControls : public System::Object
    {
        XK_CLASS(GLR_DefaultControls, System::Object)
      public:
        using Resources = KolviEngine::UI::DefaultControls::Resources;
        using GameObject = KolviEngine::GameObject;

        static Ref<GameObject> CreateScrollbar(Resources resources);
        static Ref<GameObject> CreateButton(Resources resources);
        static Ref<GameObject> CreateText(Resources resources);
        static Ref<GameObject> CreateInputField(Resources resources);
        static Ref<GameObject> CreateDropdown(Resources resources);

      private:
        static void SetDefaultTextValues(Ref<GLR_Text> lbl);
    };
} // namespace Zavazozizu
