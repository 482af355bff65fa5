#pragma once
// KolviEngine.GUIStyleState and KolviEngine.GUIStyle: the look of immediate-mode controls.
// A style's first field points to its native record (created by the constructor, freed by
// the finalizer), which holds the eight states, the four edge offsets and the text and
// image settings, and draws and measures content. A state and the offsets a style hands
// out borrow the style's memory and keep the style alive. Every internal call on a style
// or state whose pointer is zero raises ArgumentNullException "_kolvi_self".
// Main thread; finalizers run on the collector's thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUIEnums.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/RectOffset.h"
#include "KolviEngine/TextEnumerations.h"
#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    using xk::Ref;

    class GUIStyle;

    class GUIStyleState : public System::Object
    {
        XK_CLASS(GUIStyleState, System::Object)
      public:
        void* m_Ptr = nullptr;
        Ref<GUIStyle> m_SourceStyle;

        // A state of its own (background none, text colour opaque black).
        void ctor();
        void ctor(Ref<GUIStyle> style, void* source);
        void Finalize() override;

        void set_background(Ref<Texture2D> value);
        void set_textColor(Color value);
    };

    class GUIStyle : public System::Object
    {
        XK_CLASS(GUIStyle, System::Object)
      public:
        void* m_Ptr = nullptr;
        Ref<GUIStyleState> m_Normal;
        Ref<GUIStyleState> m_Hover;
        Ref<GUIStyleState> m_Active;
        Ref<GUIStyleState> m_Focused;
        Ref<GUIStyleState> m_OnNormal;
        Ref<GUIStyleState> m_OnHover;
        Ref<GUIStyleState> m_OnActive;
        Ref<GUIStyleState> m_OnFocused;
        Ref<RectOffset> m_Border;
        Ref<RectOffset> m_Padding;
        Ref<RectOffset> m_Margin;
        Ref<RectOffset> m_Overflow;

        static inline bool showKeyboardFocus = true;
        static inline constinit Ref<GUIStyle> s_None;

        void ctor();
        void Finalize() override;

        static Ref<GUIStyle> get_none();

        Ref<System::String> get_name();
        void set_name(Ref<System::String> value);
        Ref<Font> get_font();
        ImagePosition get_imagePosition();
        void set_imagePosition(ImagePosition value);
        void set_alignment(TextAnchor value);
        bool get_wordWrap();
        void set_wordWrap(bool value);
        void set_clipping(TextClipping value);
        Vector2 get_contentOffset();
        void set_contentOffset(Vector2 value);
        void set_Internal_clipOffset(Vector2 value);
        float get_fixedWidth();
        void set_fixedWidth(float value);
        float get_fixedHeight();
        void set_fixedHeight(float value);
        bool get_stretchWidth();
        void set_stretchWidth(bool value);
        bool get_stretchHeight();
        void set_stretchHeight(bool value);
        void set_fontSize(int32_t value);
        void set_fontStyle(FontStyle value);

        Ref<GUIStyleState> get_normal();
        Ref<GUIStyleState> get_hover();
        Ref<GUIStyleState> get_active();
        Ref<GUIStyleState> get_onNormal();
        Ref<GUIStyleState> get_onActive();
        Ref<RectOffset> get_border();
        Ref<RectOffset> get_margin();
        Ref<RectOffset> get_padding();
        void set_border(Ref<RectOffset> value);
        void set_margin(Ref<RectOffset> value);
        void set_padding(Ref<RectOffset> value);
        float get_lineHeight();
        // Fixed height 0, word wrap on and the image position not image-only.
        bool get_isHeightDependantOnWidth();

        void Draw(Rect position, Ref<GUIContent> content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
        void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
        void Draw(Rect position, Ref<GUIContent> content, int32_t controlID, bool on);
        void Draw(Rect position, Ref<GUIContent> content, int32_t controlID);
        void Draw(Rect position, Ref<GUIContent> content, int32_t controlID, bool on, bool hover);
        void DrawCursor(Rect position, Ref<GUIContent> content, int32_t controlID, int32_t character);
        void DrawWithTextSelection(Rect position, Ref<GUIContent> content, int32_t controlID,
                                   int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                   bool drawSelectionAsComposition);
        void DrawWithTextSelection(Rect position, Ref<GUIContent> content, int32_t controlID,
                                   int32_t firstSelectedCharacter, int32_t lastSelectedCharacter);
        void DrawWithTextSelection(Rect position, Ref<GUIContent> content, bool isActive, bool hasKeyboardFocus,
                                   int32_t firstSelectedCharacter, int32_t lastSelectedCharacter,
                                   bool drawSelectionAsComposition, Color selectionColor);

        Vector2 GetCursorPixelPosition(Rect position, Ref<GUIContent> content, int32_t cursorStringIndex);
        int32_t GetCursorStringIndex(Rect position, Ref<GUIContent> content, Vector2 cursorPixelPosition);
        Ref<System::String> GetSelectedRenderedText(Rect position, Ref<GUIContent> content, int32_t first,
                                                    int32_t last);
        Vector2 CalcSize(Ref<GUIContent> content);
        Vector2 CalcSizeWithConstraints(Ref<GUIContent> content, Vector2 constraints);
        float CalcHeight(Ref<GUIContent> content, float width);
        void CalcMinMaxWidth(Ref<GUIContent> content, float& minWidth, float& maxWidth);
        void SetMouseTooltip(Ref<System::String> tooltip, Rect screenRect);
        static void SetDefaultFont(Ref<Font> font);

        Ref<System::String> ToString() override;

      private:
        Ref<GUIStyleState> State(Ref<GUIStyleState>& slot, int32_t index);
        Ref<RectOffset> Offset(Ref<RectOffset>& slot, int32_t index);
        Color CursorColor();
    };
} // namespace KolviEngine
