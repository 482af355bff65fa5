#pragma once
// KolviEngine.UI.DefaultControls: a static factory that builds each standard widget as a
// ready-made hierarchy of game objects with its components wired together (panel, button,
// text, image, raw image, slider, scrollbar, toggle, input field, dropdown, scroll view).
// Every build returns the unparented root; the sprites come from the caller in a Resources
// record (null ones are assigned as null). Objects are made through the current factory
// (IFactoryControls, a default runtime factory unless replaced). The text package's factory
// shares the hierarchy of the dropdown (BuildDropdown) and the scrollbar. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Vector2.h"
#include "xk/array.h"

namespace KolviEngine
{
    class Sprite;
}

namespace KolviEngine::UI
{
    using xk::Ref;
    class Selectable;
    class Text;
    class Toggle;

    class IFactoryControls
    {
        XK_INTERFACE(IFactoryControls)
      public:
        virtual Ref<GameObject> CreateGameObject(Ref<System::String> name,
                                                 Ref<xk::Array<Ref<System::Type>>> components) = 0;
    };

    class DefaultControls : public System::Object
    {
        XK_CLASS(DefaultControls, System::Object)
      public:
        struct Resources
        {
            XK_STRUCT(Resources)
            Ref<Sprite> standard;
            Ref<Sprite> background;
            Ref<Sprite> inputField;
            Ref<Sprite> knob;
            Ref<Sprite> checkmark;
            Ref<Sprite> dropdown;
            Ref<Sprite> mask;
        };

        class DefaultRuntimeFactory : public System::Object, public IFactoryControls
        {
            XK_CLASS(DefaultRuntimeFactory, System::Object)
          public:
            static inline constinit Ref<DefaultRuntimeFactory> Default;
            void ctor() {}
            Ref<GameObject> CreateGameObject(Ref<System::String> name,
                                             Ref<xk::Array<Ref<System::Type>>> components) override;
        };

        static constexpr float kWidth = 160;
        static constexpr float kThickHeight = 30;
        static constexpr float kThinHeight = 20;
        static inline Vector2 s_ThickElementSize{kWidth, kThickHeight};
        static inline Vector2 s_ThinElementSize{kWidth, kThinHeight};
        static inline Vector2 s_ImageElementSize{100, 100};
        static inline Color s_DefaultSelectableColor{1, 1, 1, 1};
        static inline Color s_PanelColor{1, 1, 1, 0.392f};
        static inline Color s_TextColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
        static inline constinit Ref<IFactoryControls> m_CurrentFactory;

        static Ref<IFactoryControls> get_factory();

        static Ref<GameObject> CreatePanel(Resources resources);
        static Ref<GameObject> CreateButton(Resources resources);
        static Ref<GameObject> CreateText(Resources resources);
        static Ref<GameObject> CreateImage(Resources resources);
        static Ref<GameObject> CreateRawImage(Resources resources);
        static Ref<GameObject> CreateSlider(Resources resources);
        static Ref<GameObject> CreateScrollbar(Resources resources);
        static Ref<GameObject> CreateToggle(Resources resources);
        static Ref<GameObject> CreateInputField(Resources resources);
        static Ref<GameObject> CreateDropdown(Resources resources);
        static Ref<GameObject> CreateScrollView(Resources resources);

        // The parts of a dropdown hierarchy before its text components are added: the label,
        // the template with its scroll view, the item with background and check mark, and the
        // item label (their objects made, placed and wired; the texts are the caller's).
        struct DropdownParts
        {
            Ref<GameObject> root, label, arrow, templateObject, viewport, content, item, itemBackground, itemCheckmark,
                itemLabel, scrollbar;
            Ref<Toggle> itemToggle;
        };
        static DropdownParts BuildDropdown(Resources resources, Ref<System::Type> dropdownType);
        // The default option strings; the first is shown.
        static Ref<System::String> OptionString(int32_t index);

        static Ref<GameObject> CreateUIElementRoot(Ref<System::String> name, Vector2 size,
                                                   Ref<xk::Array<Ref<System::Type>>> components);
        static Ref<GameObject> CreateUIObject(Ref<System::String> name, Ref<GameObject> parent,
                                              Ref<xk::Array<Ref<System::Type>>> components);
        static void SetParentAndAlign(Ref<GameObject> child, Ref<GameObject> parent);
        static void SetLayerRecursively(Ref<GameObject> go, int32_t layer);
        // Holds the three opaque greys of a pressed, highlighted-selected and disabled
        // look; the selectable's colours are left as they are.
        static void SetDefaultColorTransitionValues(Ref<Selectable> slider);

      private:
        static void SetDefaultTextValues(Ref<Text> lbl);
    };
} // namespace KolviEngine::UI
