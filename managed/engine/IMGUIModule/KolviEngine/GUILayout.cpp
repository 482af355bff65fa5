/*
 * Runs the immediate-mode controls without positions from the caller: a control gets a rectangle
 * from GUILayoutUtility::GetRect, based on its content, style and options, and hands it to the
 * matching GUI control, which draws and reacts. Begin and End calls open and close groups on the
 * layout stack; topLevel is the group now open, and spaces read their direction from it. Areas and
 * scroll views also open a GUI group or scroll view, so Begin and End calls must pair up in nested
 * order. Both take their settings only in the Layout event; other events use what the group
 * already holds.
 */
#include "KolviEngine/GUILayout.h"

#include "KolviEngine/Event.h"
#include "KolviEngine/GUIUtility.h"
#include "xk/register.h"

using KolviEngine::GUIContent;
using KolviEngine::GUILayoutOptions;
using KolviEngine::GUIStyle;
using KolviEngine::Rect;
using KolviEngine::Vector2;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GUILayoutOption, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUILayoutOption", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(type, xk::FA_Assembly)
    XK_FIELD(value, xk::FA_Assembly)
    XK_CTOR_SIG(void(int32_t, Ref<System::Object>))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUILayout, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUILayout", xk::TA_Public)
    XK_METHOD(Width, xk::MA_Public)
    XK_METHOD(Height, xk::MA_Public)
    XK_METHOD(ExpandWidth, xk::MA_Public)
    XK_METHOD(ExpandHeight, xk::MA_Public)
    XK_STATIC_METHOD_SIG(Label, void(Ref<System::String>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Label, void(Ref<System::String>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_METHOD(DoLabel, xk::MA_Private)
    XK_STATIC_METHOD_SIG(Box, void(Ref<GUIContent>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Box, void(Ref<System::String>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Button, bool(Ref<System::String>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Button, bool(Ref<System::String>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Button, bool(Ref<GUIContent>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_METHOD(DoButton, xk::MA_Private)
    XK_METHOD(Toggle, xk::MA_Public)
    XK_METHOD(DoToggle, xk::MA_Private)
    XK_STATIC_METHOD_SIG(HorizontalSlider, float(float, float, float, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(HorizontalSlider, float(float, float, float, Ref<GUIStyle>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_METHOD(Space, xk::MA_Public)
    XK_METHOD(FlexibleSpace, xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginHorizontal, void(GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginHorizontal, void(Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginHorizontal, void(Ref<GUIContent>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_METHOD(EndHorizontal, xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginVertical, void(GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginVertical, void(Ref<GUIContent>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_METHOD(EndVertical, xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginArea, void(Rect), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginArea, void(Rect, Ref<GUIStyle>), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginArea, void(Rect, Ref<GUIContent>, Ref<GUIStyle>), xk::MA_Public)
    XK_METHOD(EndArea, xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginScrollView, Vector2(Vector2, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(BeginScrollView, Vector2(Vector2, bool, bool, Ref<GUIStyle>, Ref<GUIStyle>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EndScrollView, void(), xk::MA_Public)
    XK_STATIC_METHOD_SIG(EndScrollView, void(bool), xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        // Wraps a number as an object so that one option field can hold either a float or an int.
        // T decides the boxed type, and the reader has to unbox the same one, hence the explicit
        // int32_t at the calls below.
        template <class T> Ref<System::Object> Boxed(T v)
        {
            return Ref<System::Object>::FromRaw(xk::BoxValue(xk::ClassOf<T>(), &v));
        }

        EventType LayoutEventType()
        {
            Ref<Event> e = Event::get_current();
            // Without a current event this gives Ignore, so the tests for Layout and Used in this
            // code simply fail instead of reading through null.
            return e.raw() != nullptr ? e->get_type() : EventType::Ignore;
        }

        // GetRect takes its options as an array; this makes one with a single entry for the
        // spaces.
        GUILayoutOptions One(Ref<GUILayoutOption> option)
        {
            GUILayoutOptions options = xk::Array<Ref<GUILayoutOption>>::New(1);
            (*options)[0] = option;
            return options;
        }

        // The last entry of the open group: what a space has just registered.
        void ClearMarginsOfLast()
        {
            // Only in the Layout event is the last entry the space itself. In other events the
            // list is not being built, so its last entry could belong to another control, whose
            // margins must stay.
            if (LayoutEventType() != EventType::Layout)
                return;
            Ref<GUILayoutGroup> top = GUILayoutUtility::get_topLevel();
            const int32_t n = top->entries->get_Count();
            if (n > 0)
                top->entries->get_Item(n - 1)->usesMargins = false;
        }
    } // namespace

    // For options that hold a boxed float, which are those made by Width and Height.
    float GUILayoutOption::FloatValue()
    {
        return xk::Unbox<float>(value);
    }
    // For options that hold a boxed int32_t, which are those made by ExpandWidth and ExpandHeight,
    // including the one FlexibleSpace changes.
    int32_t GUILayoutOption::IntValue()
    {
        return xk::Unbox<int32_t>(value);
    }

    Ref<GUILayoutOption> GUILayout::Width(float width)
    {
        return xk::New<GUILayoutOption>(int32_t(GUILayoutOption::kFixedWidth), Boxed(width));
    }
    Ref<GUILayoutOption> GUILayout::Height(float height)
    {
        return xk::New<GUILayoutOption>(int32_t(GUILayoutOption::kFixedHeight), Boxed(height));
    }
    // The flag is stored as the int 1 or 0, not as a bool, because the option holds a stretch
    // amount: FlexibleSpace puts a much larger number in the same place.
    Ref<GUILayoutOption> GUILayout::ExpandWidth(bool expand)
    {
        return xk::New<GUILayoutOption>(int32_t(GUILayoutOption::kStretchWidth), Boxed(int32_t(expand ? 1 : 0)));
    }
    Ref<GUILayoutOption> GUILayout::ExpandHeight(bool expand)
    {
        return xk::New<GUILayoutOption>(int32_t(GUILayoutOption::kStretchHeight), Boxed(int32_t(expand ? 1 : 0)));
    }

    // The shared Temp record is measured and drawn within this one call, so the next control is
    // free to overwrite it.
    void GUILayout::Label(Ref<System::String> text, GUILayoutOptions options)
    {
        DoLabel(GUIContent::Temp(text), GUI::get_skin()->get_label(), options);
    }
    void GUILayout::Label(Ref<System::String> text, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        DoLabel(GUIContent::Temp(text), style, options);
    }
    // The same content and style are used to reserve the rectangle and to draw in it, so the
    // reserved size fits what is shown. Box, DoButton and DoToggle work the same way.
    void GUILayout::DoLabel(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
    }
    void GUILayout::Box(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        GUI::Box(GUILayoutUtility::GetRect(content, style, options), content, style);
    }
    void GUILayout::Box(Ref<System::String> text, GUILayoutOptions options)
    {
        Ref<GUIStyle> style = GUI::get_skin()->get_box();
        Box(GUIContent::Temp(text), style, options);
    }
    bool GUILayout::Button(Ref<System::String> text, GUILayoutOptions options)
    {
        return DoButton(GUIContent::Temp(text), GUI::get_skin()->get_button(), options);
    }
    bool GUILayout::Button(Ref<System::String> text, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        return DoButton(GUIContent::Temp(text), style, options);
    }
    bool GUILayout::Button(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        return DoButton(content, style, options);
    }
    // GetRect runs in every event, not just when drawing, so that the sequence of layout requests
    // stays the same from one event to the next.
    bool GUILayout::DoButton(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        return GUI::Button(GUILayoutUtility::GetRect(content, style, options), content, style);
    }
    bool GUILayout::Toggle(bool value, Ref<System::String> text, GUILayoutOptions options)
    {
        return DoToggle(value, GUIContent::Temp(text), GUI::get_skin()->get_toggle(), options);
    }
    // Returns the state after this event; value is not stored here, so the caller has to pass the
    // result back in next time.
    bool GUILayout::DoToggle(bool value, Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        return GUI::Toggle(GUILayoutUtility::GetRect(content, style, options), value, content, style);
    }
    float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions options)
    {
        Ref<GUISkin> skin = GUI::get_skin();
        return HorizontalSlider(value, leftValue, rightValue, skin->get_horizontalSlider(),
                                skin->get_horizontalSliderThumb(), options);
    }
    float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, Ref<GUIStyle> slider,
                                      Ref<GUIStyle> thumb, GUILayoutOptions options)
    {
        // A slider has no text of its own, so a sample string measured in the slider style gives
        // the rectangle its natural size. The string is never drawn, since only the rectangle is
        // passed on, and the thumb style plays no part in the measuring.
        const Rect r = GUILayoutUtility::GetRect(GUIContent::Temp(u"mmmm"_s), slider, options);
        return GUI::HorizontalSlider(r, value, leftValue, rightValue, slider, thumb);
    }

    // Leaves a gap along the direction of the open group and takes nothing across it. Space(10)
    // asks for 0 by 10 with a fixed height of 10 in a vertical group, and for 10 by 0 with a fixed
    // width of 10 in a horizontal one.
    void GUILayout::Space(float pixels)
    {
        GUIUtility::CheckOnGUI();
        if (GUILayoutUtility::get_topLevel()->isVertical)
            GUILayoutUtility::GetRect(0, pixels, GUILayoutUtility::get_spaceStyle(), One(Height(pixels)));
        else
            GUILayoutUtility::GetRect(pixels, 0, GUILayoutUtility::get_spaceStyle(), One(Width(pixels)));
        // Has to come right after GetRect, while the space is still the last entry, so that the
        // gap has the requested size without margins added to it.
        ClearMarginsOfLast();
    }

    // Reserves an entry of size zero that can grow only by stretching, along the direction of the
    // open group.
    void GUILayout::FlexibleSpace()
    {
        GUIUtility::CheckOnGUI();
        Ref<GUILayoutOption> option =
            GUILayoutUtility::get_topLevel()->isVertical ? ExpandHeight(true) : ExpandWidth(true);
        // Replaces the 1 that ExpandHeight(true) or ExpandWidth(true) stored, so the space
        // stretches far more strongly than an ordinary expanding control. It must stay a boxed
        // int32_t, because IntValue unboxes that type.
        option->value = Boxed(int32_t(10000));
        GUILayoutUtility::GetRect(0, 0, GUILayoutUtility::get_spaceStyle(), One(option));
        ClearMarginsOfLast();
    }

    void GUILayout::OpenGroup(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options, bool vertical)
    {
        Ref<GUILayoutGroup> g = GUILayoutUtility::BeginLayoutGroup(style, options, xk::TypeOf<GUILayoutGroup>());
        // Set in every event and before any child runs, because Space and FlexibleSpace read it
        // from the open group.
        g->isVertical = vertical;
        // Compares references, not contents: the box is skipped only when both are the shared none
        // objects. A separately created empty GUIContent still leads to a GUI::Box call, as does
        // none content with a real style.
        if (style.raw() != GUIStyle::get_none().raw() || content.raw() != GUIContent::get_none().raw())
            GUI::Box(g->rect, content, style);
    }

    void GUILayout::BeginHorizontal(GUILayoutOptions options)
    {
        // Passes the shared none objects themselves, which is what lets OpenGroup recognise a
        // plain group and draw no background.
        BeginHorizontal(GUIContent::get_none(), GUIStyle::get_none(), options);
    }
    void GUILayout::BeginHorizontal(Ref<GUIStyle> style, GUILayoutOptions options)
    {
        BeginHorizontal(GUIContent::get_none(), style, options);
    }
    void GUILayout::BeginHorizontal(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        OpenGroup(content, style, options, false);
    }
    void GUILayout::EndHorizontal()
    {
        // Closes whichever group is open; the direction is not checked. EndVertical makes the same
        // call, so a wrongly nested pair is not noticed here.
        GUILayoutUtility::EndLayoutGroup();
    }
    void GUILayout::BeginVertical(GUILayoutOptions options)
    {
        BeginVertical(GUIContent::get_none(), GUIStyle::get_none(), options);
    }
    void GUILayout::BeginVertical(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        OpenGroup(content, style, options, true);
    }
    void GUILayout::EndVertical()
    {
        GUILayoutUtility::EndLayoutGroup();
    }

    void GUILayout::BeginArea(Rect screenRect)
    {
        BeginArea(screenRect, GUIContent::get_none(), GUIStyle::get_none());
    }
    void GUILayout::BeginArea(Rect screenRect, Ref<GUIStyle> style)
    {
        BeginArea(screenRect, GUIContent::get_none(), style);
    }
    // Opens a layout group at a fixed place on the screen, and a GUI group over it so that the
    // controls inside are placed relative to the area.
    void GUILayout::BeginArea(Rect screenRect, Ref<GUIContent> content, Ref<GUIStyle> style)
    {
        GUIUtility::CheckOnGUI();
        Ref<GUILayoutGroup> g = GUILayoutUtility::BeginLayoutArea(style, xk::TypeOf<GUILayoutGroup>());
        if (LayoutEventType() == EventType::Layout)
        {
            // Children get coordinates relative to the area, to match the GUI::BeginGroup below,
            // which shifts everything inside by the area's position.
            g->localCoords = true;
            // Equal minimum and maximum leave the layout no choice of size: a screenRect of 200 by
            // 100 gives a width of exactly 200 and a height of exactly 100.
            g->minWidth = g->maxWidth = screenRect.get_width();
            g->minHeight = g->maxHeight = screenRect.get_height();
            // Takes only the left and top edges from screenRect and keeps the group's right and
            // bottom edges; the wanted size is passed through the minimum and maximum above.
            g->rect =
                Rect::MinMaxRect(screenRect.get_xMin(), screenRect.get_yMin(), g->rect.get_xMax(), g->rect.get_yMax());
        }
        GUI::BeginGroup(g->rect, content, style);
    }

    void GUILayout::EndArea()
    {
        GUIUtility::CheckOnGUI();
        if (LayoutEventType() == EventType::Used)
            return;
        Ref<GUILayoutUtility::LayoutCache> current = GUILayoutUtility::current;
        // Pop comes before Peek so that topLevel becomes the enclosing group, and later controls
        // are laid out there again. This needs a group to remain on the stack below the area.
        current->layoutGroups->Pop();
        current->topLevel = xk::Cast<GUILayoutGroup>(current->layoutGroups->Peek());
        // Ends the clip opened by GUI::BeginGroup in BeginArea.
        GUI::EndGroup();
    }

    Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, GUILayoutOptions options)
    {
        Ref<GUISkin> skin = GUI::get_skin();
        // Neither scrollbar is forced to show, and the styles come from the current skin.
        return BeginScrollView(scrollPosition, false, false, skin->get_horizontalScrollbar(),
                               skin->get_verticalScrollbar(), skin->get_scrollView(), options);
    }

    Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                       Ref<GUIStyle> horizontalScrollbar, Ref<GUIStyle> verticalScrollbar,
                                       Ref<GUIStyle> background, GUILayoutOptions options)
    {
        GUIUtility::CheckOnGUI();
        // The caller's options are held back here and applied below, once the defaults of the
        // scroll group are set.
        Ref<GUIScrollGroup> g = xk::Cast<GUIScrollGroup>(
            GUILayoutUtility::BeginLayoutGroup(background, nullptr, xk::TypeOf<GUIScrollGroup>()));
        if (LayoutEventType() == EventType::Layout)
        {
            g->localCoords = true;
            g->isVertical = true;
            g->stretchWidth = 1;
            g->stretchHeight = 1;
            g->horizontalScrollbar = horizontalScrollbar;
            g->verticalScrollbar = verticalScrollbar;
            // A scrollbar that must always show counts as needed from the start, whatever the size
            // of the content.
            g->needsHorizontalScrollbar = alwaysShowHorizontal;
            g->needsVerticalScrollbar = alwaysShowVertical;
            // Comes after the stretch defaults of 1, which would otherwise overwrite what the
            // caller asked for, such as ExpandWidth(false).
            g->ApplyOptions(options);
        }
        // g->rect is the visible part and the client size is the area that scrolls, starting at 0,
        // 0. The returned position includes this event's scrolling and must be kept by the caller
        // for the next call.
        return GUI::BeginScrollView(g->rect, scrollPosition, Rect(0, 0, g->clientWidth, g->clientHeight),
                                    alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar,
                                    background);
    }

    void GUILayout::EndScrollView()
    {
        EndScrollView(true);
    }
    // Closes both halves that BeginScrollView opened, the layout group and the GUI scroll view.
    // The flag goes only to the GUI part; the overload without it passes true.
    void GUILayout::EndScrollView(bool handleScrollWheel)
    {
        GUILayoutUtility::EndLayoutGroup();
        GUI::EndScrollView(handleScrollWheel);
    }
} // namespace KolviEngine
