/*
 * Holds the reflection tables of the selectable's records, followed by their default values and
 * equality tests. The tables list every field and method of the four types, so a member added to
 * the header needs a row here as well. Some fields also carry an earlier serialized name. For the
 * selected colour, sprite and trigger that name is the current name of the highlighted field,
 * which lets data saved with no selected entry take over the highlighted one. The Equals methods
 * decide whether a record counts as changed, since SetPropertyUtility::SetStruct calls them for
 * types that are neither arithmetic nor enums.
 */
#include "ui/SelectableTypes.h"

#include "ui/ClassTables.h"
#include "ui/Selectable.h"

using namespace KolviEngine::UI;

// clang-format off
XK_BEGIN_STRUCT(ColorBlock, "KolviEngine.UI.dll", "KolviEngine.UI", "ColorBlock", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_NormalColor, xk::FA_Private, KOLVI_UI_FORMERLY(u"normalColor"_s))
    XK_FIELD(m_HighlightedColor, xk::FA_Private, KOLVI_UI_FORMERLY(u"highlightedColor"_s))
    XK_FIELD(m_PressedColor, xk::FA_Private, KOLVI_UI_FORMERLY(u"pressedColor"_s))
    XK_FIELD(m_SelectedColor, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_HighlightedColor"_s))
    XK_FIELD(m_DisabledColor, xk::FA_Private, KOLVI_UI_FORMERLY(u"disabledColor"_s))
    XK_FIELD(m_ColorMultiplier, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FadeDuration, xk::FA_Private, KOLVI_UI_FORMERLY(u"fadeDuration"_s))
    XK_METHOD(get_defaultColorBlock, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normalColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_normalColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_highlightedColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_highlightedColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pressedColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pressedColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectedColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectedColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_disabledColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_disabledColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_colorMultiplier, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_colorMultiplier, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fadeDuration, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fadeDuration, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(op_Equality, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD(op_Inequality, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::UI::ColorBlock), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(SpriteState, "KolviEngine.UI.dll", "KolviEngine.UI", "SpriteState", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_HighlightedSprite, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PressedSprite, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SelectedSprite, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_HighlightedSprite"_s))
    XK_FIELD(m_DisabledSprite, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_METHOD(get_highlightedSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_highlightedSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pressedSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pressedSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectedSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectedSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_disabledSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_disabledSprite, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(KolviEngine::UI::SpriteState), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(AnimationTriggers, "KolviEngine.UI.dll", "KolviEngine.UI", "AnimationTriggers", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_NormalTrigger, xk::FA_Private, KOLVI_UI_FORMERLY(u"normalTrigger"_s))
    XK_FIELD(m_HighlightedTrigger, xk::FA_Private, KOLVI_UI_FORMERLY(u"highlightedTrigger"_s))
    XK_FIELD(m_PressedTrigger, xk::FA_Private, KOLVI_UI_FORMERLY(u"pressedTrigger"_s))
    XK_FIELD(m_SelectedTrigger, xk::FA_Private, KOLVI_UI_FORMERLY(u"m_HighlightedTrigger"_s))
    XK_FIELD(m_DisabledTrigger, xk::FA_Private, KOLVI_UI_FORMERLY(u"disabledTrigger"_s))
    XK_CTOR()
    XK_METHOD(get_normalTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_normalTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_highlightedTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_highlightedTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pressedTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pressedTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectedTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectedTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_disabledTrigger, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_disabledTrigger, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_ENUM(Navigation::Mode, "KolviEngine.UI.dll", "", "Mode", xk::TA_NestedPublic)
    XK_NESTED_IN(Navigation)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Horizontal) XK_ENUM_VALUE(Vertical) XK_ENUM_VALUE(Automatic) XK_ENUM_VALUE(Explicit)
XK_END_CLASS()
XK_BEGIN_STRUCT(Navigation, "KolviEngine.UI.dll", "KolviEngine.UI", "Navigation", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Mode, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SelectOnUp, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SelectOnDown, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SelectOnLeft, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_SelectOnRight, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_METHOD(get_defaultNavigation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_mode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_mode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectOnUp, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectOnUp, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectOnDown, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectOnDown, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectOnLeft, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectOnLeft, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectOnRight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_selectOnRight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(KolviEngine::UI::Navigation), xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    namespace
    {
        // Lets the defaults below be written as channel values from 0 to 255, with the conversion
        // to Color done by way of Color32. Being in the unnamed namespace, it is visible in this
        // source file alone.
        Color From8Bit(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
        {
            return Color(Color32(r, g, b, a));
        }
    } // namespace

    // Builds the block from nothing on each call, so a caller may alter the result without
    // affecting later calls. All seven fields are assigned, because the member initialisers leave
    // the multiplier and the fade duration at 0.
    ColorBlock ColorBlock::get_defaultColorBlock()
    {
        ColorBlock c;
        // Opaque white, the neutral value for a tint.
        c.m_NormalColor = From8Bit(255, 255, 255, 255);
        // A slight darkening: 245 of 255 is about 96 percent brightness, still fully opaque.
        c.m_HighlightedColor = From8Bit(245, 245, 245, 255);
        // Darker than the highlight, at 200 of 255 or about 78 percent, so that a press stands out
        // from hovering.
        c.m_PressedColor = From8Bit(200, 200, 200, 255);
        // The same value as the highlighted colour, so by default a selected widget and a
        // highlighted one have the same tint.
        c.m_SelectedColor = From8Bit(245, 245, 245, 255);
        // Takes the grey of the pressed colour and differs from it in alpha alone: 128 of 255 is
        // about half opacity.
        c.m_DisabledColor = From8Bit(200, 200, 200, 128);
        // One leaves the colours unscaled. The field's own initial value of 0 would scale them to
        // black if used as a factor.
        c.m_ColorMultiplier = 1.0f;
        c.m_FadeDuration = 0.1f;
        return c;
    }

    // Stops at the first difference. A new field must be added to this chain, or else a change in
    // that field alone would leave the blocks equal and SetStruct would return false without
    // storing the new value.
    bool ColorBlock::Equals(ColorBlock other) const
    {
        // Colours go through Color's own operator, while the multiplier and duration compare
        // exactly: 0.1f and 0.11f make two blocks unequal. A NaN in either float equals nothing,
        // itself included.
        return m_NormalColor == other.m_NormalColor && m_HighlightedColor == other.m_HighlightedColor &&
               m_PressedColor == other.m_PressedColor && m_SelectedColor == other.m_SelectedColor &&
               m_DisabledColor == other.m_DisabledColor && m_ColorMultiplier == other.m_ColorMultiplier &&
               m_FadeDuration == other.m_FadeDuration;
    }

    bool ColorBlock::Equals(Ref<System::Object> obj) const
    {
        // The type test has to come first. The && keeps Unbox from running on an object of another
        // type, and the unboxed value then goes to the typed overload, so both overloads share one
        // rule.
        return xk::Is<ColorBlock>(obj) && Equals(xk::Unbox<ColorBlock>(obj));
    }

    // Compares the four sprite references, not the contents of the sprites. Two different sprite
    // objects with identical pixels therefore count as a change.
    bool SpriteState::Equals(SpriteState other) const
    {
        using KolviEngine::Object;
        // The engine's operator is called by name, so the result does not depend on what == means
        // for Ref. The using declaration above selects KolviEngine::Object rather than
        // System::Object.
        return Object::op_Equality(m_HighlightedSprite, other.m_HighlightedSprite) &&
               Object::op_Equality(m_PressedSprite, other.m_PressedSprite) &&
               Object::op_Equality(m_SelectedSprite, other.m_SelectedSprite) &&
               Object::op_Equality(m_DisabledSprite, other.m_DisabledSprite);
    }

    // Fills in the five default trigger names. The fields have no initialisers in the class, so
    // these names exist only once this method has run.
    void AnimationTriggers::ctor()
    {
        // The names are plain strings that must match the animator's triggers exactly, including
        // case. A controller with other names needs the matching setter called.
        m_NormalTrigger = u"Normal"_s;
        m_HighlightedTrigger = u"Highlighted"_s;
        m_PressedTrigger = u"Pressed"_s;
        m_SelectedTrigger = u"Selected"_s;
        m_DisabledTrigger = u"Disabled"_s;
    }

    // Sets the mode alone, since a default-constructed record starts as None. The four explicit
    // targets keep their initial value.
    Navigation Navigation::get_defaultNavigation()
    {
        Navigation n;
        n.m_Mode = Mode::Automatic;
        return n;
    }

    // Explicit targets count in every mode. Two Automatic records that differ only in m_SelectOnUp
    // are unequal, so SetStruct would report a change although the mode is the same.
    bool Navigation::Equals(Navigation other) const
    {
        using KolviEngine::Object;
        // The mode is the cheap test and comes first; when it differs, no object comparison runs.
        return m_Mode == other.m_Mode && Object::op_Equality(m_SelectOnUp, other.m_SelectOnUp) &&
               Object::op_Equality(m_SelectOnDown, other.m_SelectOnDown) &&
               Object::op_Equality(m_SelectOnLeft, other.m_SelectOnLeft) &&
               Object::op_Equality(m_SelectOnRight, other.m_SelectOnRight);
    }
} // namespace KolviEngine::UI
