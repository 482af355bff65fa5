/*
 * Registers GUISettings and GUISkin with the runtime's reflection and gives a skin its lookup of
 * styles by name. OnEnable and the setters here for the font and the custom styles go through
 * Apply to BuildStyleCache, which fills m_Styles; FindStyle and GetEnumerator build it themselves
 * if they come first. GetStyle adds a warning and a fallback style on top of FindStyle. The
 * current skin and the error style are static and so shared by all skins, and the default font of
 * GUIStyle follows the current skin.
 */
#include "KolviEngine/GUISkin.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Event.h"
#include "KolviEngine/SerializationAttributes.h"
#include "xk/icall.h"
#include "xk/iterator.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GUISettings, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUISettings", xk::TA_Public | xk::TA_Sealed | xk::TA_Serializable)
    XK_FIELD(m_DoubleClickSelectsWord, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_TripleClickSelectsLine, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CursorColor, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CursorFlashSpeed, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_SelectionColor, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_CTOR()
    XK_METHOD(get_doubleClickSelectsWord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tripleClickSelectsLine, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cursorColor, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cursorFlashSpeed, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_selectionColor, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_GetCursorFlashSpeed, "KolviEngine.GUISettings::Internal_GetCursorFlashSpeed()", float())
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::GUISkin, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUISkin", xk::TA_Public | xk::TA_Sealed | xk::TA_Serializable)
    XK_IMPLEMENTS(System::Collections::IEnumerable)
    XK_FIELD(m_Font, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_box, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_button, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_toggle, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_label, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_textField, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_textArea, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_window, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_horizontalSlider, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_horizontalSliderThumb, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_verticalSlider, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_verticalSliderThumb, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_horizontalScrollbar, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_horizontalScrollbarThumb, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_horizontalScrollbarLeftButton, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_horizontalScrollbarRightButton, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_verticalScrollbar, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_verticalScrollbarThumb, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_verticalScrollbarUpButton, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_verticalScrollbarDownButton, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_ScrollView, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_CustomStyles, xk::FA_Assembly, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_Settings, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField)))
    XK_FIELD(m_Styles, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(current, xk::FA_Assembly)
    XK_STATIC_FIELD(ms_Error, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(OnEnable, xk::MA_Assembly)
    XK_METHOD(get_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_font, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_box, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_button, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_toggle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_label, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textField, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_textArea, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_window, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalSlider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalSliderThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalSlider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalSliderThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalScrollbarThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalScrollbarLeftButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalScrollbarRightButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalScrollbarThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalScrollbarUpButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalScrollbarDownButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scrollView, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_box, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_button, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_toggle, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_label, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_window, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_textField, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_textArea, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalSlider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalSliderThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalSlider, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalSliderThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalScrollbarThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalScrollbarLeftButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalScrollbarRightButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbarThumb, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbarUpButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbarDownButton, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scrollView, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_customStyles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_customStyles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_settings, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_current, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(get_error, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(Apply, xk::MA_Assembly)
    XK_METHOD(FindStyle, xk::MA_Public)
    XK_METHOD(GetStyle, xk::MA_Public)
    XK_METHOD(MakeCurrent, xk::MA_Assembly)
    XK_METHOD(GetEnumerator, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    // A negative stored speed means that none was chosen, and the engine's own value is asked for
    // instead. Zero counts as a real choice: 0 returns 0, while -1 goes to the internal call.
    float GUISettings::get_cursorFlashSpeed()
    {
        if (m_CursorFlashSpeed >= 0.0f)
            return m_CursorFlashSpeed;
        return XK_CALL(Internal_GetCursorFlashSpeed)();
    }

    // Leaves the built-in styles and the lookup table unset; they are filled by OnEnable or by the
    // first lookup, whichever comes first.
    void GUISkin::ctor()
    {
        ScriptableObject::ctor();
        m_Settings = xk::New<GUISettings>();
        // A single slot with no style put in it yet. BuildStyleCache skips null elements, so this
        // does not add an entry to the table.
        m_CustomStyles = xk::Array<Ref<GUIStyle>>::New(1);
    }

    void GUISkin::OnEnable()
    {
        Apply();
    }

    void GUISkin::set_font(Ref<Font> value)
    {
        m_Font = value;
        // Compares object identity. The default font is global, so a skin that is not current only
        // remembers its font here, and MakeCurrent installs it later.
        if (current.raw() == Ref<GUISkin>(this).raw())
            GUIStyle::SetDefaultFont(m_Font);
        Apply();
    }

    // The table must be rebuilt because it still refers to the styles of the old array. Replacing
    // an element inside the array does not pass through here, so a lookup keeps giving the old
    // style until the next Apply.
    void GUISkin::set_customStyles(Ref<xk::Array<Ref<GUIStyle>>> value)
    {
        m_CustomStyles = value;
        Apply();
    }

    // Created on first use and then handed out to every skin, so a change made to it shows
    // wherever a style was not found. BuildStyleCache gives it its look.
    Ref<GUIStyle> GUISkin::get_error()
    {
        if (ms_Error.raw() == nullptr)
        {
            ms_Error = xk::New<GUIStyle>();
            ms_Error->set_name(u"StyleNotFoundError"_s);
        }
        return ms_Error;
    }

    void GUISkin::Apply()
    {
        // Null is only reported. The build below checks for it again and goes on with the built-in
        // styles alone.
        if (m_CustomStyles.raw() == nullptr)
            Debug::Log(u"custom styles is null"_s);
        BuildStyleCache();
    }

    // Rebuilds the table from nothing, so names that are no longer used disappear. The order
    // matters: empty built-in slots are filled first, then the built-in styles are entered, then
    // the custom ones, which can thereby take over a built-in name.
    void GUISkin::BuildStyleCache()
    {
        // Holds the address of the skin's own field and not a copy of the reference, so that a
        // style created for an empty slot ends up in the skin itself.
        struct Slot
        {
            Ref<GUIStyle>* style;
            const char* name;
        };
        // The names must be written in lower case: they are used as keys without conversion, while
        // FindStyle lowers the name it is asked for. A capital letter here would make that style
        // impossible to find.
        const Slot slots[] = {
            {&m_box, "box"},
            {&m_button, "button"},
            {&m_toggle, "toggle"},
            {&m_label, "label"},
            {&m_textField, "textfield"},
            {&m_textArea, "textarea"},
            {&m_window, "window"},
            {&m_horizontalSlider, "horizontalslider"},
            {&m_horizontalSliderThumb, "horizontalsliderthumb"},
            {&m_verticalSlider, "verticalslider"},
            {&m_verticalSliderThumb, "verticalsliderthumb"},
            {&m_horizontalScrollbar, "horizontalscrollbar"},
            {&m_horizontalScrollbarThumb, "horizontalscrollbarthumb"},
            {&m_horizontalScrollbarLeftButton, "horizontalscrollbarleftbutton"},
            {&m_horizontalScrollbarRightButton, "horizontalscrollbarrightbutton"},
            {&m_verticalScrollbar, "verticalscrollbar"},
            {&m_verticalScrollbarThumb, "verticalscrollbarthumb"},
            {&m_verticalScrollbarUpButton, "verticalscrollbarupbutton"},
            {&m_verticalScrollbarDownButton, "verticalscrollbardownbutton"},
            {&m_ScrollView, "scrollview"},
        };
        // Only empty slots get a new style, so loaded or assigned styles survive every rebuild.
        // The next loop relies on this, as it calls set_name on each slot without a null check.
        for (const Slot& slot : slots)
            if (slot.style->raw() == nullptr)
                *slot.style = xk::New<GUIStyle>();
        // Names are compared without case: the keys are the lower-case names.
        m_Styles = xk::New<xk::Dictionary<Ref<System::String>, Ref<GUIStyle>>>();
        // Each built-in style is renamed to its slot's name, whatever it was called before. If one
        // object sits in both the box and the button slot, both keys lead to it, but its name ends
        // up as "button", the later of the two.
        for (const Slot& slot : slots)
        {
            Ref<System::String> name = xk::NewStringUtf8(slot.name);
            m_Styles->set_Item(name, *slot.style);
            (*slot.style)->set_name(name);
        }
        // set_Item replaces an existing key, so the last style with a given name wins. A custom
        // style called "Button" is stored under "button" and hides the built-in one from
        // FindStyle, while m_button still holds the built-in style. Among custom styles, "Title"
        // followed by "title" leaves only the second in the table.
        if (m_CustomStyles.raw() != nullptr)
            for (int32_t i = 0; i < m_CustomStyles->get_Length(); ++i)
            {
                Ref<GUIStyle> style = (*m_CustomStyles)[i];
                if (style.raw() == nullptr)
                    continue;
                Ref<System::String> name = style->get_name();
                // A style without a name cannot be looked up, and lowering a null name would fail,
                // so it stays out of the table.
                if (name.raw() != nullptr)
                    m_Styles->set_Item(name->ToLowerInvariant(), style);
            }
        // Applied again at each build, to the one object shared by all skins: opaque red text, and
        // a style that stretches in height.
        Ref<GUIStyle> error = get_error();
        error->set_stretchHeight(true);
        error->get_normal()->set_textColor(Color(1, 0, 0, 1));
    }

    // Returns null both for a null name and for an unknown one, without logging; callers that need
    // a usable style go through GetStyle. Case does not matter: "Button" and "BUTTON" both look up
    // "button".
    Ref<GUIStyle> GUISkin::FindStyle(Ref<System::String> styleName)
    {
        // A lookup can come before OnEnable has run, or after construction alone, when there is no
        // table yet.
        if (m_Styles.raw() == nullptr)
            BuildStyleCache();
        if (styleName.raw() == nullptr)
            return nullptr;
        Ref<GUIStyle> style;
        // The returned flag is not needed: on a miss the reference stays null, and that is the
        // answer.
        m_Styles->TryGetValue(styleName->ToLowerInvariant(), style);
        return style;
    }

    // Gives back a style in every case. A null or unknown name leads to the warning and the shared
    // error style, and the warning is logged again at each failed call, because misses are not
    // remembered.
    Ref<GUIStyle> GUISkin::GetStyle(Ref<System::String> styleName)
    {
        Ref<GUIStyle> style = FindStyle(styleName);
        if (style.raw() != nullptr)
            return style;
        // This local hides the static current, which is the skin; here it is the event being
        // handled. There may be none, hence the replacement text.
        Ref<Event> current = Event::get_current();
        Ref<System::String> eventText = current.raw() != nullptr ? current->ToString() : u"<no event>"_s;
        // For the style "foo" in a skin named "Main" with no event, the message reads: Unable to
        // find style 'foo' in skin 'Main' <no event>.
        Debug::LogWarning(
            System::String::Concat(System::String::Concat(u"Unable to find style '"_s, styleName, u"' in skin '"_s),
                                   System::String::Concat(get_name(), u"' "_s, eventText)));
        return get_error();
    }

    namespace
    {
        // A coroutine that resumes once per element. The list is taken by value because the body
        // runs on after GetEnumerator has returned; a reference to that method's local would then
        // dangle.
        xk::Iterator StylesOf(Ref<xk::List<Ref<GUIStyle>>> styles)
        {
            for (int32_t i = 0; i < styles->get_Count(); ++i)
                co_yield styles->get_Item(i);
        }
    } // namespace

    // Walks a copy of the table's values, so a rebuild during the loop neither disturbs it nor
    // shows in it. There is one item per key: a built-in style hidden by a custom one of the same
    // name does not appear, and one object stored under two keys appears twice.
    Ref<System::Collections::IEnumerator> GUISkin::GetEnumerator()
    {
        if (m_Styles.raw() == nullptr)
            BuildStyleCache();
        Ref<xk::List<Ref<GUIStyle>>> styles = xk::New<xk::List<Ref<GUIStyle>>>();
        m_Styles->ForEach([&](Ref<System::String>, Ref<GUIStyle> style) { styles->Add(style); });
        return StylesOf(styles).enumerator();
    }

    // Makes this skin the one that set_font compares against, and installs its font at once, since
    // a font set while another skin was current has not reached GUIStyle yet. The style table is
    // not touched.
    void GUISkin::MakeCurrent()
    {
        current = Ref<GUISkin>(this);
        GUIStyle::SetDefaultFont(m_Font);
    }
} // namespace KolviEngine
