/*
 * Declares the controls that take no position and the option objects that steer their size. An
 * option pairs a kind with a boxed value; ApplyOptions in GUILayoutEntry and GUILayoutGroup
 * switches on the kind and unboxes the value with the matching accessor. The layout utility reads
 * options only while it builds entries and groups, so in an event that merely looks up stored
 * rectangles they have no effect. Those lookups go by position in the group, so the same calls
 * have to come in the same order in the Layout event and in the events after it.
 */
#pragma once
// KolviEngine.GUILayoutOption and KolviEngine.GUILayout: automatically laid-out controls.
// Each control asks the layout utility for its rectangle (a placeholder in the Layout
// event, the computed one afterwards) and runs the fixed-position control of GUI there;
// groups, areas and scroll views open nested layout groups that must be closed in
// reverse order in every event. Main thread.

#include "KolviEngine/GUI.h"
#include "KolviEngine/GUILayoutUtility.h"

namespace KolviEngine
{
    using xk::Ref;

    class GUILayoutOption : public System::Object
    {
        XK_CLASS(GUILayoutOption, System::Object)
      public:
        enum Kind : int32_t
        {
            // The six size kinds carry a float. They are applied in array order, so a later option
            // can override an earlier one on the same axis.
            kFixedWidth = 0,
            kFixedHeight = 1,
            kMinWidth = 2,
            kMaxWidth = 3,
            kMinHeight = 4,
            kMaxHeight = 5,
            // The stretch kinds carry an int used as a weight: with 60 spare points, children of
            // weight 1 and 2 gain 20 and 40. A weight of 0 turns stretching off.
            kStretchWidth = 6,
            kStretchHeight = 7,
            kAlignStart = 8,
            kAlignMiddle = 9,
            kAlignEnd = 10,
            kAlignJustify = 11,
            kEqualSize = 12,
            // An int that only groups read, as the distance between neighbouring children; a
            // single control ignores it.
            kSpacing = 13,
        };
        // The default equals kFixedWidth, so an option that has not been through ctor looks like a
        // fixed width without a value.
        int32_t type = 0;
        // Boxed, because the kind decides the type inside. The accessor has to match it:
        // FloatValue for sizes, IntValue for stretch and spacing.
        Ref<System::Object> value;

        void ctor(int32_t kind, Ref<System::Object> v)
        {
            type = kind;
            value = v;
        }
        float FloatValue();
        int32_t IntValue();
    };

    class GUILayout : public System::Object
    {
        XK_CLASS(GUILayout, System::Object)
      public:
        static Ref<GUILayoutOption> Width(float width);
        static Ref<GUILayoutOption> Height(float height);
        static Ref<GUILayoutOption> ExpandWidth(bool expand);
        static Ref<GUILayoutOption> ExpandHeight(bool expand);

        static void Label(Ref<System::String> text, GUILayoutOptions options);
        static void Label(Ref<System::String> text, Ref<GUIStyle> style, GUILayoutOptions options);
        static void DoLabel(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static void Box(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static void Box(Ref<System::String> text, GUILayoutOptions options);
        static bool Button(Ref<System::String> text, GUILayoutOptions options);
        static bool Button(Ref<System::String> text, Ref<GUIStyle> style, GUILayoutOptions options);
        static bool Button(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static bool DoButton(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static bool Toggle(bool value, Ref<System::String> text, GUILayoutOptions options);
        static bool DoToggle(bool value, Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static float HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions options);
        static float HorizontalSlider(float value, float leftValue, float rightValue, Ref<GUIStyle> slider,
                                      Ref<GUIStyle> thumb, GUILayoutOptions options);
        static void Space(float pixels);
        static void FlexibleSpace();
        static void BeginHorizontal(GUILayoutOptions options);
        static void BeginHorizontal(Ref<GUIStyle> style, GUILayoutOptions options);
        static void BeginHorizontal(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static void EndHorizontal();
        static void BeginVertical(GUILayoutOptions options);
        static void BeginVertical(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static void EndVertical();
        static void BeginArea(Rect screenRect);
        static void BeginArea(Rect screenRect, Ref<GUIStyle> style);
        static void BeginArea(Rect screenRect, Ref<GUIContent> content, Ref<GUIStyle> style);
        static void EndArea();
        static Vector2 BeginScrollView(Vector2 scrollPosition, GUILayoutOptions options);
        static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                       Ref<GUIStyle> horizontalScrollbar, Ref<GUIStyle> verticalScrollbar,
                                       Ref<GUIStyle> background, GUILayoutOptions options);
        static void EndScrollView();
        static void EndScrollView(bool handleScrollWheel);

      private:
        static void OpenGroup(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options, bool vertical);
    };
} // namespace KolviEngine
