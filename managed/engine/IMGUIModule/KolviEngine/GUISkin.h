#pragma once
// KolviEngine.GUISettings and KolviEngine.GUISkin: a skin is a stored asset holding a font,
// twenty built-in styles, named custom styles and the text cursor settings. Styles are
// found by name (case ignored) through a cache that every style assignment and the
// asset's enabling rebuild; a custom style shadows a built-in one of the same name in
// lookups. The scrollbar part styles are named after their scrollbar: "thumb",
// "leftbutton", "rightbutton", "upbutton" and "downbutton" follow the scrollbar's name.
// Main thread.

#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/ScriptableObject.h"
#include "xk/collections.h"
#include "xk/interfaces.h"

namespace KolviEngine
{
    using xk::Ref;

    class GUISettings : public System::Object
    {
        XK_CLASS(GUISettings, System::Object)
      public:
        bool m_DoubleClickSelectsWord = true;
        bool m_TripleClickSelectsLine = true;
        Color m_CursorColor = Color(1, 1, 1, 1);
        float m_CursorFlashSpeed = -1.0f;
        Color m_SelectionColor = Color(0.5f, 0.5f, 1.0f, 1.0f);

        bool get_doubleClickSelectsWord() { return m_DoubleClickSelectsWord; }
        bool get_tripleClickSelectsLine() { return m_TripleClickSelectsLine; }
        Color get_cursorColor() { return m_CursorColor; }
        // The stored speed when it is 0 or more, else the platform's blink rate.
        float get_cursorFlashSpeed();
        Color get_selectionColor() { return m_SelectionColor; }
    };

    class GUISkin : public ScriptableObject, public System::Collections::IEnumerable
    {
        XK_CLASS(GUISkin, ScriptableObject)
      public:
        Ref<Font> m_Font;
        Ref<GUIStyle> m_box;
        Ref<GUIStyle> m_button;
        Ref<GUIStyle> m_toggle;
        Ref<GUIStyle> m_label;
        Ref<GUIStyle> m_textField;
        Ref<GUIStyle> m_textArea;
        Ref<GUIStyle> m_window;
        Ref<GUIStyle> m_horizontalSlider;
        Ref<GUIStyle> m_horizontalSliderThumb;
        Ref<GUIStyle> m_verticalSlider;
        Ref<GUIStyle> m_verticalSliderThumb;
        Ref<GUIStyle> m_horizontalScrollbar;
        Ref<GUIStyle> m_horizontalScrollbarThumb;
        Ref<GUIStyle> m_horizontalScrollbarLeftButton;
        Ref<GUIStyle> m_horizontalScrollbarRightButton;
        Ref<GUIStyle> m_verticalScrollbar;
        Ref<GUIStyle> m_verticalScrollbarThumb;
        Ref<GUIStyle> m_verticalScrollbarUpButton;
        Ref<GUIStyle> m_verticalScrollbarDownButton;
        Ref<GUIStyle> m_ScrollView;
        Ref<xk::Array<Ref<GUIStyle>>> m_CustomStyles;
        Ref<GUISettings> m_Settings;
        Ref<xk::Dictionary<Ref<System::String>, Ref<GUIStyle>>> m_Styles;

        static inline constinit Ref<GUISkin> current;
        static inline constinit Ref<GUIStyle> ms_Error;

        void ctor();
        void OnEnable();

        Ref<Font> get_font() { return m_Font; }
        void set_font(Ref<Font> value);
        Ref<GUIStyle> get_box() { return m_box; }
        Ref<GUIStyle> get_button() { return m_button; }
        Ref<GUIStyle> get_toggle() { return m_toggle; }
        Ref<GUIStyle> get_label() { return m_label; }
        Ref<GUIStyle> get_textField() { return m_textField; }
        Ref<GUIStyle> get_textArea() { return m_textArea; }
        Ref<GUIStyle> get_window() { return m_window; }
        Ref<GUIStyle> get_horizontalSlider() { return m_horizontalSlider; }
        Ref<GUIStyle> get_horizontalSliderThumb() { return m_horizontalSliderThumb; }
        Ref<GUIStyle> get_verticalSlider() { return m_verticalSlider; }
        Ref<GUIStyle> get_verticalSliderThumb() { return m_verticalSliderThumb; }
        Ref<GUIStyle> get_horizontalScrollbar() { return m_horizontalScrollbar; }
        Ref<GUIStyle> get_horizontalScrollbarThumb() { return m_horizontalScrollbarThumb; }
        Ref<GUIStyle> get_horizontalScrollbarLeftButton() { return m_horizontalScrollbarLeftButton; }
        Ref<GUIStyle> get_horizontalScrollbarRightButton() { return m_horizontalScrollbarRightButton; }
        Ref<GUIStyle> get_verticalScrollbar() { return m_verticalScrollbar; }
        Ref<GUIStyle> get_verticalScrollbarThumb() { return m_verticalScrollbarThumb; }
        Ref<GUIStyle> get_verticalScrollbarUpButton() { return m_verticalScrollbarUpButton; }
        Ref<GUIStyle> get_verticalScrollbarDownButton() { return m_verticalScrollbarDownButton; }
        Ref<GUIStyle> get_scrollView() { return m_ScrollView; }
        void set_box(Ref<GUIStyle> value) { Assign(m_box, value); }
        void set_button(Ref<GUIStyle> value) { Assign(m_button, value); }
        void set_toggle(Ref<GUIStyle> value) { Assign(m_toggle, value); }
        void set_label(Ref<GUIStyle> value) { Assign(m_label, value); }
        void set_window(Ref<GUIStyle> value) { Assign(m_window, value); }
        void set_textField(Ref<GUIStyle> value) { Assign(m_textField, value); }
        void set_textArea(Ref<GUIStyle> value) { Assign(m_textArea, value); }
        void set_horizontalSlider(Ref<GUIStyle> value) { Assign(m_horizontalSlider, value); }
        void set_horizontalSliderThumb(Ref<GUIStyle> value) { Assign(m_horizontalSliderThumb, value); }
        void set_verticalSlider(Ref<GUIStyle> value) { Assign(m_verticalSlider, value); }
        void set_verticalSliderThumb(Ref<GUIStyle> value) { Assign(m_verticalSliderThumb, value); }
        void set_horizontalScrollbar(Ref<GUIStyle> value) { Assign(m_horizontalScrollbar, value); }
        void set_horizontalScrollbarThumb(Ref<GUIStyle> value) { Assign(m_horizontalScrollbarThumb, value); }
        void set_horizontalScrollbarLeftButton(Ref<GUIStyle> value) { Assign(m_horizontalScrollbarLeftButton, value); }
        void set_horizontalScrollbarRightButton(Ref<GUIStyle> value)
        {
            Assign(m_horizontalScrollbarRightButton, value);
        }
        void set_verticalScrollbar(Ref<GUIStyle> value) { Assign(m_verticalScrollbar, value); }
        void set_verticalScrollbarThumb(Ref<GUIStyle> value) { Assign(m_verticalScrollbarThumb, value); }
        void set_verticalScrollbarUpButton(Ref<GUIStyle> value) { Assign(m_verticalScrollbarUpButton, value); }
        void set_verticalScrollbarDownButton(Ref<GUIStyle> value) { Assign(m_verticalScrollbarDownButton, value); }
        void set_scrollView(Ref<GUIStyle> value) { Assign(m_ScrollView, value); }
        Ref<xk::Array<Ref<GUIStyle>>> get_customStyles() { return m_CustomStyles; }
        void set_customStyles(Ref<xk::Array<Ref<GUIStyle>>> value);
        Ref<GUISettings> get_settings() { return m_Settings; }

        static Ref<GUISkin> get_current() { return current; }
        static Ref<GUIStyle> get_error();

        void Apply();
        // Null for a name the skin does not hold.
        Ref<GUIStyle> FindStyle(Ref<System::String> styleName);
        // Logs a warning and gives the error style for a name the skin does not hold.
        Ref<GUIStyle> GetStyle(Ref<System::String> styleName);
        void MakeCurrent();
        // The styles of the lookup, in its order (built first when it is not).
        Ref<System::Collections::IEnumerator> GetEnumerator() override;

      private:
        void Assign(Ref<GUIStyle>& slot, Ref<GUIStyle> value)
        {
            slot = value;
            Apply();
        }
        void BuildStyleCache();
    };
} // namespace KolviEngine
