#pragma once
// KolviEngine.GUI: the fixed-position immediate-mode controls. Each control both draws
// itself (Repaint) and reacts to input (mouse and key events) and returns its current
// value; the caller keeps the values. Every control takes the same control ID in every
// event of a frame as long as the same controls run in the same order, and checks that it
// runs inside a GUI method (ArgumentException otherwise). Groups and scroll views push a
// clip so that everything inside is placed relative to them and cut at their edges; a
// window draws its style, clips to its rectangle and runs its function, and moves by what
// DragWindow reports. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUIEnums.h"
#include "KolviEngine/GUISkin.h"
#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Vector2.h"
#include "KolviEngine/Vector4.h"
#include "xk/delegate.h"
#include "xk/stack.h"

#include <cstdint>

namespace KolviEngine
{
    using xk::Ref;

    // Per-control state of a scroll view (kept by GUIStateObjects).
    class ScrollViewState : public System::Object
    {
        XK_CLASS(ScrollViewState, System::Object)
      public:
        Rect position;
        Rect visibleRect;
        Rect viewRect;
        Vector2 scrollPosition;
        bool apply = false;
    };

    // Per-control state of a slider: where its drag began.
    class SliderState : public System::Object
    {
        XK_CLASS(SliderState, System::Object)
      public:
        float dragStartPos = 0.0f;
        float dragStartValue = 0.0f;
        bool isDragging = false;
    };

    class GUI : public System::Object
    {
        XK_CLASS(GUI, System::Object)
      public:
        class WindowFunction : public xk::DelegateOf<void(int32_t)>
        {
            XK_CLASS(WindowFunction, xk::DelegateOf<void(int32_t)>)
        };

        static inline int32_t scrollControlId = 0;
        static inline int32_t hotTextField = -1;
        static inline int32_t boxHint = 0;
        static inline int32_t buttonHint = 0;
        static inline int32_t repeatButtonHint = 0;
        static inline int32_t toggleHint = 0;
        static inline int32_t sliderHint = 0;
        static inline int32_t beginGroupHint = 0;
        static inline int32_t scrollViewHint = 0;
        static inline int32_t windowHint = 0;
        static inline int32_t dragWindowHint = 0;
        static inline int32_t scrollTroughSide = 0;
        // Milliseconds of the system clock.
        static inline int64_t nextScrollStepTime = 0;
        static inline constinit Ref<GUISkin> s_Skin;
        static inline constinit Ref<xk::Stack<Ref<ScrollViewState>>> scrollViewStates;
        // The rectangle of the window whose function runs (DragWindow moves it).
        static inline Rect s_WindowRect;
        static inline bool s_InWindow = false;

        static void cctor();

        static Ref<GUISkin> get_skin();
        static void set_skin(Ref<GUISkin> value);
        static void DoSetSkin(Ref<GUISkin> newSkin);
        static Color get_color();
        static void set_contentColor(Color value);
        static bool get_changed();
        static void set_changed(bool value);
        static void set_enabled(bool value);
        static bool get_usePageScrollbars();
        static Ref<Material> get_blendMaterial();
        static Ref<Material> get_blitMaterial();
        static Ref<Material> get_roundedRectMaterial();
        static void GrabMouseControl(int32_t id);
        static bool HasMouseControl(int32_t id);
        static void ReleaseMouseControl();
        static void InternalRepaintEditorWindow();
        static void set_matrix(Matrix4x4 value);
        static void ClearScrollViewStates();
        static int64_t NowMilliseconds();

        static void Label(Rect position, Ref<System::String> text);
        static void Label(Rect position, Ref<System::String> text, Ref<GUIStyle> style);
        static void Label(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
        static void DoLabel(Ref<GUIContent> content, Rect position, Ref<GUIStyle> style);
        static void Box(Rect position, Ref<System::String> text);
        static void Box(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
        static bool Button(Rect position, Ref<System::String> text);
        static bool Button(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
        static bool DoButton(Rect position, int32_t id, Ref<GUIContent> content, Ref<GUIStyle> style);
        static bool RepeatButton(Rect position, Ref<System::String> text);
        static bool DoRepeatButton(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style, FocusType focus);
        static bool Toggle(Rect position, bool value, Ref<System::String> text);
        static bool Toggle(Rect position, bool value, Ref<GUIContent> content, Ref<GUIStyle> style);
        static bool DoToggle(Rect position, int32_t id, bool value, Ref<GUIContent> content, Ref<GUIStyle> style);
        static bool DoControl(Rect position, int32_t id, bool on, bool hover, Ref<GUIContent> content,
                              Ref<GUIStyle> style);

        // Text fields (GUITextField.cpp): the caller passes the text each event and keeps
        // what comes back.
        static Ref<System::String> TextField(Rect position, Ref<System::String> text);
        static Ref<System::String> TextField(Rect position, Ref<System::String> text, Ref<GUIStyle> style);
        static Ref<System::String> PasswordField(Rect position, Ref<System::String> password, char16_t maskChar);
        static Ref<System::String> PasswordField(Rect position, Ref<System::String> password, char16_t maskChar,
                                                 Ref<GUIStyle> style);
        static Ref<System::String> PasswordFieldGetStrToShow(Ref<System::String> password, char16_t maskChar);
        static void DoTextField(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                                Ref<GUIStyle> style);
        static void DoTextField(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                                Ref<GUIStyle> style, Ref<System::String> secureText);
        static void DoTextField(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                                Ref<GUIStyle> style, Ref<System::String> secureText, char16_t maskChar);

        static void DrawTexture(Rect position, Ref<Texture> image);
        static void DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend);
        static void DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend,
                                float imageAspect);
        static void DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend,
                                float imageAspect, Color color, float borderWidth, float borderRadius);
        static void DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend,
                                float imageAspect, Color color, Vector4 borderWidths, float borderRadius);
        static void DrawTexture(Rect position, Ref<Texture> image, ScaleMode scaleMode, bool alphaBlend,
                                float imageAspect, Color color, Vector4 borderWidths, Vector4 borderRadiuses);
        static bool CalculateScaledTextureRects(Rect position, ScaleMode scaleMode, float imageAspect,
                                                Rect& outScreenRect, Rect& outSourceRect);

        static void BeginGroup(Rect position);
        static void BeginGroup(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style);
        static void BeginGroup_Offset(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style,
                                      Vector2 scrollOffset);
        static void EndGroup();
        static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect);
        static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal,
                                       bool alwaysShowVertical, Ref<GUIStyle> horizontalScrollbar,
                                       Ref<GUIStyle> verticalScrollbar, Ref<GUIStyle> background);
        static void EndScrollView();
        static void EndScrollView(bool handleScrollWheel);

        static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue);
        static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue,
                                      Ref<GUIStyle> slider, Ref<GUIStyle> thumb);
        static float VerticalSlider(Rect position, float value, float topValue, float bottomValue);
        static float Slider(Rect position, float value, float size, float start, float end, Ref<GUIStyle> slider,
                            Ref<GUIStyle> thumb, bool horiz, int32_t id);
        static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
                                         Ref<GUIStyle> style);
        static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
                                       Ref<GUIStyle> style);
        static float Scroller(Rect position, float value, float size, float leftValue, float rightValue,
                              Ref<GUIStyle> slider, Ref<GUIStyle> thumb, Ref<GUIStyle> leftButton,
                              Ref<GUIStyle> rightButton, bool horiz);
        static bool ScrollerRepeatButton(int32_t scrollerID, Rect rect, Ref<GUIStyle> style);

        // Draws the window's style with the title, clips to clientRect and runs func with
        // the window's id; returns the rectangle, moved by a DragWindow inside.
        static Rect Window(int32_t id, Rect clientRect, Ref<WindowFunction> func, Ref<System::String> text);
        // Inside a window function: a press in position (window coordinates) and the drag
        // that follows move the window.
        static void DragWindow(Rect position);
        static void CallWindowDelegate(Ref<WindowFunction> func, int32_t id, int32_t instanceID, Ref<GUISkin> skin,
                                       int32_t forceRect, float width, float height, Ref<GUIStyle> style);
    };

    // One slider or scrollbar thumb for one event: drag, trough paging and drawing.
    struct SliderHandler
    {
        Rect position;
        float currentValue;
        float size;
        float start;
        float end;
        Ref<GUIStyle> slider;
        Ref<GUIStyle> thumb;
        bool horiz;
        int32_t id;

        float Handle();

      private:
        float OnMouseDown();
        float OnMouseDrag();
        float OnMouseUp();
        float OnRepaint();
        Ref<SliderState> State();
        float ThumbSize();
        float PixelsPerUnit();
        float Lowest() const;
        float Highest() const;
        float Clamp(float v) const;
        float ClampedCurrentValue() const { return Clamp(currentValue); }
        float MousePosition();
        Rect ThumbRect();
        Rect ThumbSelectionRect();
        int32_t TroughSideOfPointer();
        float ThumbFarEdge();
        bool PagesOnTroughClick();
        float PageStepValue();
        float ValueAtPointer();
        void BeginDrag(float v);
    };
} // namespace KolviEngine
