/*
 * Defines the plain data that a selectable reads when it shows a state or looks for a neighbour.
 * Three of the types are structs that are copied on assignment, so editing a copy leaves the
 * widget untouched until the record is set again. AnimationTriggers is a class handled through
 * Ref, so its edits reach every holder at once. The setters just store their argument; detecting a
 * change is left to the Equals methods and to the caller.
 */
#pragma once
// The records of the selectable's transitions and navigation: the colour tint per state
// (ColorBlock), the sprite per state (SpriteState), the animator trigger names per state
// (AnimationTriggers, a shared reference) and the navigation mode with its explicit
// targets (Navigation). The value records compare by value, sprites and targets by the
// engine's object equality.

#include "KolviEngine/Color.h"
#include "KolviEngine/Sprite.h"

namespace KolviEngine::UI
{
    // Selectable.h includes this header, so including it back would form a cycle. Navigation needs
    // the type only inside Ref, and its Equals is defined in the source file, where the full class
    // is available.
    class Selectable;

    // Five state colours plus a multiplier and a fade time. A default-constructed block is not the
    // default look; start from get_defaultColorBlock to get usable values.
    struct ColorBlock
    {
        XK_STRUCT(ColorBlock)
        Color m_NormalColor;
        Color m_HighlightedColor;
        Color m_PressedColor;
        Color m_SelectedColor;
        Color m_DisabledColor;
        // Starts at 0, whereas get_defaultColorBlock sets 1.
        float m_ColorMultiplier = 0;
        // Starts at 0, whereas get_defaultColorBlock sets 0.1.
        float m_FadeDuration = 0;

        static ColorBlock get_defaultColorBlock();
        Color get_normalColor() const { return m_NormalColor; }
        void set_normalColor(Color value) { m_NormalColor = value; }
        Color get_highlightedColor() const { return m_HighlightedColor; }
        void set_highlightedColor(Color value) { m_HighlightedColor = value; }
        Color get_pressedColor() const { return m_PressedColor; }
        void set_pressedColor(Color value) { m_PressedColor = value; }
        Color get_selectedColor() const { return m_SelectedColor; }
        void set_selectedColor(Color value) { m_SelectedColor = value; }
        Color get_disabledColor() const { return m_DisabledColor; }
        void set_disabledColor(Color value) { m_DisabledColor = value; }
        float get_colorMultiplier() const { return m_ColorMultiplier; }
        // No range is enforced here, so a negative or very large factor is kept as given. The same
        // applies to set_fadeDuration.
        void set_colorMultiplier(float value) { m_ColorMultiplier = value; }
        float get_fadeDuration() const { return m_FadeDuration; }
        void set_fadeDuration(float value) { m_FadeDuration = value; }
        bool Equals(ColorBlock other) const;
        // Anything that is not a ColorBlock is unequal.
        bool Equals(Ref<System::Object> obj) const;
        // Both operators go through Equals, so they stay exact opposites and follow any change
        // made there.
        static bool op_Equality(ColorBlock point1, ColorBlock point2) { return point1.Equals(point2); }
        static bool op_Inequality(ColorBlock point1, ColorBlock point2) { return !point1.Equals(point2); }
    };

    // Four sprites for five states: there is no entry for Normal. No equality operators are
    // declared either, so compare two records with Equals.
    struct SpriteState
    {
        XK_STRUCT(SpriteState)
        Ref<Sprite> m_HighlightedSprite;
        Ref<Sprite> m_PressedSprite;
        Ref<Sprite> m_SelectedSprite;
        Ref<Sprite> m_DisabledSprite;

        Ref<Sprite> get_highlightedSprite() const { return m_HighlightedSprite; }
        void set_highlightedSprite(Ref<Sprite> value) { m_HighlightedSprite = value; }
        Ref<Sprite> get_pressedSprite() const { return m_PressedSprite; }
        void set_pressedSprite(Ref<Sprite> value) { m_PressedSprite = value; }
        Ref<Sprite> get_selectedSprite() const { return m_SelectedSprite; }
        void set_selectedSprite(Ref<Sprite> value) { m_SelectedSprite = value; }
        Ref<Sprite> get_disabledSprite() const { return m_DisabledSprite; }
        void set_disabledSprite(Ref<Sprite> value) { m_DisabledSprite = value; }
        bool Equals(SpriteState other) const;
    };

    // Declares no Equals of its own, so SetPropertyUtility::SetClass falls back on the inherited
    // one when a new object is assigned. Renaming a trigger inside the same object never passes
    // through that test.
    class AnimationTriggers : public System::Object
    {
        XK_CLASS(AnimationTriggers, System::Object)
      public:
        Ref<System::String> m_NormalTrigger;
        Ref<System::String> m_HighlightedTrigger;
        Ref<System::String> m_PressedTrigger;
        Ref<System::String> m_SelectedTrigger;
        Ref<System::String> m_DisabledTrigger;

        // Supplies the default names. A separate method from the C++ constructor, it must run
        // before the names are read.
        void ctor();
        Ref<System::String> get_normalTrigger() { return m_NormalTrigger; }
        void set_normalTrigger(Ref<System::String> value) { m_NormalTrigger = value; }
        Ref<System::String> get_highlightedTrigger() { return m_HighlightedTrigger; }
        void set_highlightedTrigger(Ref<System::String> value) { m_HighlightedTrigger = value; }
        Ref<System::String> get_pressedTrigger() { return m_PressedTrigger; }
        void set_pressedTrigger(Ref<System::String> value) { m_PressedTrigger = value; }
        Ref<System::String> get_selectedTrigger() { return m_SelectedTrigger; }
        void set_selectedTrigger(Ref<System::String> value) { m_SelectedTrigger = value; }
        Ref<System::String> get_disabledTrigger() { return m_DisabledTrigger; }
        void set_disabledTrigger(Ref<System::String> value) { m_DisabledTrigger = value; }
    };

    // Pairs a mode with four explicit targets. The targets are stored whatever the mode is, so
    // switching away from Explicit and back does not lose them.
    struct Navigation
    {
        XK_STRUCT(Navigation)
        enum class Mode : int32_t
        {
            None = 0,
            Horizontal = 1,
            Vertical = 2,
            // Equals Horizontal and Vertical combined as bits: 1 | 2 = 3. A test such as mode &
            // Horizontal is therefore nonzero for Automatic too, while Explicit, being 4, shares
            // no bit with the others. Keep these numbers if any code tests them as flags.
            Automatic = 3,
            Explicit = 4,
        };

        // A record built without get_defaultNavigation therefore starts with navigation switched
        // off.
        Mode m_Mode = Mode::None;
        Ref<Selectable> m_SelectOnUp;
        Ref<Selectable> m_SelectOnDown;
        Ref<Selectable> m_SelectOnLeft;
        Ref<Selectable> m_SelectOnRight;

        static Navigation get_defaultNavigation();
        Mode get_mode() const { return m_Mode; }
        // Changes the mode and leaves the targets alone.
        void set_mode(Mode value) { m_Mode = value; }
        Ref<Selectable> get_selectOnUp() const { return m_SelectOnUp; }
        void set_selectOnUp(Ref<Selectable> value) { m_SelectOnUp = value; }
        Ref<Selectable> get_selectOnDown() const { return m_SelectOnDown; }
        void set_selectOnDown(Ref<Selectable> value) { m_SelectOnDown = value; }
        Ref<Selectable> get_selectOnLeft() const { return m_SelectOnLeft; }
        void set_selectOnLeft(Ref<Selectable> value) { m_SelectOnLeft = value; }
        Ref<Selectable> get_selectOnRight() const { return m_SelectOnRight; }
        void set_selectOnRight(Ref<Selectable> value) { m_SelectOnRight = value; }
        // Takes the other record by value, which copies its four references but not the
        // selectables they refer to.
        bool Equals(Navigation other) const;
    };
} // namespace KolviEngine::UI

// Stands at global scope, after the namespace, and so spells out the nested enum's full name.
XK_ENUM_DECL(KolviEngine::UI::Navigation::Mode)
