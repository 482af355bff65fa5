/*
 * Declares the nodes of the layout tree and the static class that keeps the trees. A plain entry
 * holds its size limits and its final rectangle; a group is itself an entry that owns a list of
 * entries, which is how nesting works. The passes CalcWidth, SetHorizontal, CalcHeight and
 * SetVertical are virtual, so each kind of node answers them in its own way while the caller
 * treats them all alike. GUILayoutUtility reaches the tree in use through the static current,
 * shared state that SelectIDList, Begin and the group calls depend on.
 */
#pragma once
// The automatic layout of the immediate-mode GUI: layout entries (one per control's size
// needs) nest in groups during the Layout event; after the GUI method returns, the tree
// is asked for its widths, placed horizontally, asked for heights and placed vertically;
// in the events that follow, the same calls take the computed rectangles back in the same
// order. GUILayoutUtility keeps one tree per behaviour and one per window. Main thread.

#include "KolviEngine/GUIContent.h"
#include "KolviEngine/GUIStyle.h"
#include "KolviEngine/Rect.h"
#include "xk/collections.h"
#include "xk/stack.h"
#include "xk/type.h"

namespace KolviEngine
{
    using xk::Ref;

    class GUILayoutOption;
    using GUILayoutOptions = Ref<xk::Array<Ref<GUILayoutOption>>>;

    // A leaf of the tree. Its CalcWidth and CalcHeight do nothing, so the minimum and maximum
    // sizes it was given stand as they are; a class whose size depends on children or content
    // overrides them.
    class GUILayoutEntry : public System::Object
    {
        XK_CLASS(GUILayoutEntry, System::Object)
      public:
        float minWidth = 0;
        float maxWidth = 0;
        float minHeight = 0;
        float maxHeight = 0;
        Rect rect;
        int32_t stretchWidth = 0;
        int32_t stretchHeight = 0;
        bool usesMargins = true;
        Ref<GUIStyle> style;

        // One shared rectangle of 1 by 1 at the origin, so it is not empty. It is not const: a
        // write through it would be seen by everyone who reads it.
        static inline Rect dummyRect = Rect(0, 0, 1, 1);

        void ctor(float minW, float maxW, float minH, float maxH, Ref<GUIStyle> entryStyle);
        void ctor(float minW, float maxW, float minH, float maxH, Ref<GUIStyle> entryStyle, GUILayoutOptions options);

        Ref<GUIStyle> get_style() { return style; }
        // Stores the style first and then runs the virtual ApplyStyleSettings, so a group reacts
        // with its own override. Assigning the style field directly skips that second step.
        void set_style(Ref<GUIStyle> value)
        {
            style = value;
            ApplyStyleSettings(value);
        }

        // Plain entries read the margins from the style at each call, so a later change to the
        // style shows at once. Both the style and its margin must be non-null here.
        virtual int32_t get_marginLeft() { return style->get_margin()->get_left(); }
        virtual int32_t get_marginRight() { return style->get_margin()->get_right(); }
        virtual int32_t get_marginTop() { return style->get_margin()->get_top(); }
        virtual int32_t get_marginBottom() { return style->get_margin()->get_bottom(); }
        // Not virtual itself, but built on the virtual getters, so it is also right for groups:
        // stored margins of 4 and 6 give 10.
        int32_t get_marginHorizontal() { return get_marginLeft() + get_marginRight(); }
        int32_t get_marginVertical() { return get_marginTop() + get_marginBottom(); }
        virtual void CalcWidth() {}
        virtual void CalcHeight() {}
        virtual void SetHorizontal(float x, float width);
        virtual void SetVertical(float y, float height);
        virtual void ApplyStyleSettings(Ref<GUIStyle> style);
        virtual void ApplyOptions(GUILayoutOptions options);
    };

    class GUILayoutGroup : public GUILayoutEntry
    {
        XK_CLASS(GUILayoutGroup, GUILayoutEntry)
      public:
        bool isVertical = true;
        bool localCoords = false;
        float spacing = 0;
        int32_t windowID = -1;
        // Index of the next child to hand out. ResetCursor rewinds only this and leaves the
        // entries in place, so the same children can be taken again from the first one.
        int32_t cursor = 0;
        int32_t stretchableCountX = 0;
        int32_t stretchableCountY = 0;
        bool heightOptionsSet = false;
        bool widthOptionsSet = false;
        float childMinWidth = 0;
        float childMaxWidth = 0;
        float childMinHeight = 0;
        float childMaxHeight = 0;
        // A group answers the margin getters from these four fields and not from its style, so
        // they must be set before a parent asks for them; until then they are 0.
        int32_t storedMarginLeft = 0;
        int32_t storedMarginRight = 0;
        int32_t storedMarginTop = 0;
        int32_t storedMarginBottom = 0;
        // Last, so that a derived group's fields start past the group's own bytes.
        Ref<xk::List<Ref<GUILayoutEntry>>> entries;

        void ctor();

        int32_t get_marginLeft() override { return storedMarginLeft; }
        int32_t get_marginRight() override { return storedMarginRight; }
        int32_t get_marginTop() override { return storedMarginTop; }
        int32_t get_marginBottom() override { return storedMarginBottom; }
        void ApplyOptions(GUILayoutOptions options) override;
        void ApplyStyleSettings(Ref<GUIStyle> style) override;
        void ResetCursor() { cursor = 0; }
        // ArgumentException when the children are used up.
        Ref<GUILayoutEntry> GetNext();
        Rect GetLast();
        // Appends at the end and does not touch the cursor. The order of the Add calls is
        // therefore the order of the children, and entries must already exist.
        void Add(Ref<GUILayoutEntry> e) { entries->Add(e); }
        void CalcWidth() override;
        void SetHorizontal(float x, float width) override;
        void CalcHeight() override;
        void SetVertical(float y, float height) override;
    };

    // A group that replaces all four layout passes and adds its own calculated and client sizes
    // beside the inherited minimum and maximum fields.
    class GUIScrollGroup : public GUILayoutGroup
    {
        XK_CLASS(GUIScrollGroup, GUILayoutGroup)
      public:
        float calcMinWidth = 0;
        float calcMaxWidth = 0;
        float calcMinHeight = 0;
        float calcMaxHeight = 0;
        float clientWidth = 0;
        float clientHeight = 0;
        bool allowHorizontalScroll = true;
        bool allowVerticalScroll = true;
        bool needsHorizontalScrollbar = false;
        bool needsVerticalScrollbar = false;
        Ref<GUIStyle> horizontalScrollbar;
        Ref<GUIStyle> verticalScrollbar;

        // ctor is an ordinary method, so the base version does not run by itself. Without this
        // call the setup done by the group's ctor would be skipped.
        void ctor() { GUILayoutGroup::ctor(); }
        void CalcWidth() override;
        void SetHorizontal(float x, float width) override;
        void CalcHeight() override;
        void SetVertical(float y, float height) override;
    };

    // Overrides only the two calculating passes; placing is inherited from GUILayoutEntry. It
    // keeps the content because the size is worked out from it and not handed in as numbers.
    class GUIWordWrapEntry : public GUILayoutEntry
    {
        XK_CLASS(GUIWordWrapEntry, GUILayoutEntry)
      public:
        Ref<GUIContent> content;
        float forcedMinHeight = 0;
        float forcedMaxHeight = 0;

        void ctor(Ref<GUIStyle> entryStyle, Ref<GUIContent> entryContent, GUILayoutOptions options);
        void CalcWidth() override;
        void CalcHeight() override;
    };

    class GUILayoutUtility : public System::Object
    {
        XK_CLASS(GUILayoutUtility, System::Object)
      public:
        // The layout state of one owner: its main tree, the stack of groups now open, and a
        // separate group for windows.
        class LayoutCache : public System::Object
        {
            XK_CLASS(LayoutCache, System::Object)
          public:
            Ref<GUILayoutGroup> topLevel;
            Ref<xk::Stack<Ref<GUILayoutGroup>>> layoutGroups;
            Ref<GUILayoutGroup> windows;

            void ctor();
        };

        // Behaviours and windows have separate tables because both are keyed by plain integers:
        // behaviour 5 and window 5 must not share a cache. SelectIDList takes isWindow along with
        // the ID for this reason. constinit means these references start as null at compile time,
        // with no code run at startup.
        static inline constinit Ref<xk::Dictionary<int32_t, Ref<LayoutCache>>> s_StoredLayouts;
        static inline constinit Ref<xk::Dictionary<int32_t, Ref<LayoutCache>>> s_StoredWindows;
        static inline constinit Ref<LayoutCache> current;
        static inline constinit Ref<GUIStyle> s_SpaceStyle;

        static void cctor();
        static Ref<LayoutCache> SelectIDList(int32_t instanceID, bool isWindow);
        static void Begin(int32_t instanceID);
        static void BeginWindow(int32_t windowID, Ref<GUIStyle> style, GUILayoutOptions options);
        static void Layout();
        // The group's class is passed as a runtime type, so the same call can serve a plain group
        // or a derived one such as GUIScrollGroup.
        static Ref<GUILayoutGroup> BeginLayoutGroup(Ref<GUIStyle> style, GUILayoutOptions options,
                                                    Ref<System::Type> layoutType);
        static void EndLayoutGroup();
        static Ref<GUILayoutGroup> BeginLayoutArea(Ref<GUIStyle> style, Ref<System::Type> layoutType);
        static Ref<GUILayoutGroup> CreateGroup(Ref<System::Type> layoutType);
        static Rect GetRect(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static Rect GetRect(float width, float height, Ref<GUIStyle> style, GUILayoutOptions options);
        static Rect DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, Ref<GUIStyle> style,
                              GUILayoutOptions options);
        static Rect GetLastRect();
        // The rectangle of a window of the native GUI core (all zero: it keeps no windows) and
        // moving one (nothing happens).
        static Rect Internal_GetWindowRect(int32_t windowID);
        static void Internal_MoveWindow(int32_t windowID, Rect r);
        static Ref<GUIStyle> get_spaceStyle();
        // The open group (the innermost one).
        static Ref<GUILayoutGroup> get_topLevel();

      private:
        static Rect DoGetRect(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options);
        static void LayoutFreeGroup(Ref<GUILayoutGroup> toplevel);
        static void LayoutSingleGroup(Ref<GUILayoutGroup> i);
    };
} // namespace KolviEngine
