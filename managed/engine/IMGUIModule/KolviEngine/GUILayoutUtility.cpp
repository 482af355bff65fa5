/*
 * Computes the rectangles of automatically laid-out controls by building a tree in one event and
 * reading it back in later ones. In the Layout event, GetRect and the Begin functions add entries
 * and nested groups under current->topLevel; Layout then measures the tree from the children up
 * and places it from the root down, all widths before any height, because wrapped text has a
 * height only once its width is known. In other events the same calls step a cursor through the
 * stored entries, so their order has to match. Trees are kept per id in two dictionaries, and
 * current points at the one in use.
 */
#include "KolviEngine/GUILayoutUtility.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/Event.h"
#include "KolviEngine/GUILayout.h"
#include "KolviEngine/GUIUtility.h"
#include "KolviEngine/Screen.h"
#include "xk/reflection.h"
#include "xk/register.h"

#include <algorithm>
#include <cmath>
#include <string>

using KolviEngine::GUIContent;
using KolviEngine::GUILayoutOptions;
using KolviEngine::GUIStyle;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::GUILayoutEntry, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUILayoutEntry", xk::TA_NotPublic)
    XK_FIELD(minWidth, xk::FA_Public)
    XK_FIELD(maxWidth, xk::FA_Public)
    XK_FIELD(minHeight, xk::FA_Public)
    XK_FIELD(maxHeight, xk::FA_Public)
    XK_FIELD(rect, xk::FA_Public)
    XK_FIELD(stretchWidth, xk::FA_Public)
    XK_FIELD(stretchHeight, xk::FA_Public)
    XK_FIELD(usesMargins, xk::FA_Public)
    XK_FIELD(style, xk::FA_Private)
    XK_STATIC_FIELD(dummyRect, xk::FA_Assembly)
    XK_CTOR_SIG(void(float, float, float, float, Ref<GUIStyle>))
    XK_CTOR_SIG(void(float, float, float, float, Ref<GUIStyle>, GUILayoutOptions))
    XK_METHOD(get_style, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_style, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUILayoutGroup, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUILayoutGroup", xk::TA_NotPublic)
    XK_FIELD(isVertical, xk::FA_Public)
    XK_FIELD(localCoords, xk::FA_Public)
    XK_FIELD(spacing, xk::FA_Public)
    XK_FIELD(windowID, xk::FA_Public)
    XK_FIELD(cursor, xk::FA_Assembly)
    XK_FIELD(stretchableCountX, xk::FA_Family)
    XK_FIELD(stretchableCountY, xk::FA_Family)
    XK_FIELD(heightOptionsSet, xk::FA_Family)
    XK_FIELD(widthOptionsSet, xk::FA_Family)
    XK_FIELD(childMinWidth, xk::FA_Family)
    XK_FIELD(childMaxWidth, xk::FA_Family)
    XK_FIELD(childMinHeight, xk::FA_Family)
    XK_FIELD(childMaxHeight, xk::FA_Family)
    XK_FIELD(storedMarginLeft, xk::FA_Private)
    XK_FIELD(storedMarginRight, xk::FA_Private)
    XK_FIELD(storedMarginTop, xk::FA_Private)
    XK_FIELD(storedMarginBottom, xk::FA_Private)
    XK_FIELD(entries, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUIScrollGroup, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIScrollGroup", xk::TA_NotPublic)
    XK_FIELD(calcMinWidth, xk::FA_Public)
    XK_FIELD(calcMaxWidth, xk::FA_Public)
    XK_FIELD(calcMinHeight, xk::FA_Public)
    XK_FIELD(calcMaxHeight, xk::FA_Public)
    XK_FIELD(clientWidth, xk::FA_Public)
    XK_FIELD(clientHeight, xk::FA_Public)
    XK_FIELD(allowHorizontalScroll, xk::FA_Public)
    XK_FIELD(allowVerticalScroll, xk::FA_Public)
    XK_FIELD(needsHorizontalScrollbar, xk::FA_Public)
    XK_FIELD(needsVerticalScrollbar, xk::FA_Public)
    XK_FIELD(horizontalScrollbar, xk::FA_Public)
    XK_FIELD(verticalScrollbar, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUIWordWrapEntry, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUIWordWrapEntry", xk::TA_NotPublic)
    XK_FIELD(content, xk::FA_Private)
    XK_FIELD(forcedMinHeight, xk::FA_Private)
    XK_FIELD(forcedMaxHeight, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<GUIStyle>, Ref<GUIContent>, GUILayoutOptions))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUILayoutUtility::LayoutCache, "KolviEngine.IMGUIModule.dll", "", "LayoutCache", xk::TA_NestedPrivate | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::GUILayoutUtility)
    XK_FIELD(topLevel, xk::FA_Assembly)
    XK_FIELD(layoutGroups, xk::FA_Assembly)
    XK_FIELD(windows, xk::FA_Assembly)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::GUILayoutUtility, "KolviEngine.IMGUIModule.dll", "KolviEngine", "GUILayoutUtility", xk::TA_Public)
    XK_STATIC_FIELD(s_StoredLayouts, xk::FA_Private)
    XK_STATIC_FIELD(s_StoredWindows, xk::FA_Private)
    XK_STATIC_FIELD(current, xk::FA_Assembly)
    XK_STATIC_FIELD(s_SpaceStyle, xk::FA_Private)
    XK_CCTOR()
    XK_METHOD(SelectIDList, xk::MA_Assembly)
    XK_METHOD(Begin, xk::MA_Assembly)
    XK_METHOD(BeginWindow, xk::MA_Assembly)
    XK_METHOD(Layout, xk::MA_Assembly)
    XK_METHOD(BeginLayoutGroup, xk::MA_Assembly)
    XK_METHOD(EndLayoutGroup, xk::MA_Assembly)
    XK_METHOD(BeginLayoutArea, xk::MA_Assembly)
    XK_METHOD(CreateGroup, xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(GetRect, KolviEngine::Rect(Ref<GUIContent>, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_STATIC_METHOD_SIG(GetRect, KolviEngine::Rect(float, float, Ref<GUIStyle>, GUILayoutOptions), xk::MA_Public)
    XK_METHOD(GetLastRect, xk::MA_Public)
    XK_METHOD(get_spaceStyle, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(Internal_GetWindowRect, xk::MA_Assembly)
    XK_METHOD(Internal_MoveWindow, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(Internal_GetWindowRect_Injected, "KolviEngine.GUILayoutUtility::Internal_GetWindowRect_Injected(System.Int32,KolviEngine.Rect&)", void(int32_t, KolviEngine::Rect*))
    XK_INTERNAL_CALL(Internal_MoveWindow_Injected, "KolviEngine.GUILayoutUtility::Internal_MoveWindow_Injected(System.Int32,KolviEngine.Rect&)", void(int32_t, KolviEngine::Rect*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    using namespace xk::literals;

    namespace
    {
        // The lower bound is tested first. PlaceGroupChildren also uses this with 0 and 1 to keep
        // its interpolation factor in range.
        float ClampF(float v, float lo, float hi)
        {
            if (v < lo)
                return lo;
            if (v > hi)
                return hi;
            return v;
        }

        // Without a current event this yields Ignore, which is neither Layout nor Used, so callers
        // go on to look up stored entries.
        EventType UtilityEventType()
        {
            Ref<Event> e = Event::get_current();
            return e.raw() != nullptr ? e->get_type() : EventType::Ignore;
        }

        // Ends the exception and log messages below, and has to work without a current event too,
        // since UtilityEventType lets callers get that far.
        Ref<System::String> EventText()
        {
            Ref<Event> e = Event::get_current();
            return e.raw() != nullptr ? e->ToString() : u"<no event>"_s;
        }

        Ref<System::String> LayoutText(const std::string& s)
        {
            return xk::NewStringUtf8(s.c_str(), s.size());
        }

        // Compares identity, not contents: another style object with the same values as the none
        // style still counts as a style and goes through the padding branches.
        bool IsNone(const Ref<GUIStyle>& style)
        {
            return style.raw() == GUIStyle::get_none().raw();
        }

        // What laying a group out along one axis reads and writes: its sizes, stretch counts and stored
        // margins, the children's calls and margins, the style's padding, stretch and fixed size. Widths
        // and heights are computed by the same code with the other axis' table.
        struct LayoutAxis
        {
            float GUILayoutEntry::*min;
            float GUILayoutEntry::*max;
            int32_t GUILayoutEntry::*stretch;
            // These two and stretchableCount carry results from one pass to the next:
            // CalcGroupSize writes them and PlaceGroupChildren reads them to divide the space.
            float GUILayoutGroup::*childMin;
            float GUILayoutGroup::*childMax;
            int32_t GUILayoutGroup::*stretchableCount;
            int32_t GUILayoutGroup::*storedMarginLead;
            int32_t GUILayoutGroup::*storedMarginTrail;
            // A group without a style keeps its children's margins as its own unless this is set.
            bool GUILayoutGroup::*keepsPadding;
            // The group stacks its children along this axis when isVertical has this value.
            bool stacksWhenVertical;
            // Across the stacking axis, the children's sizes count with their margins.
            bool crossSizeWithMargins;
            // Calls through these pointers keep virtual dispatch where the member is virtual, so a
            // nested group or wrapped text runs its own version and not the plain entry's.
            void (GUILayoutEntry::*calc)();
            void (GUILayoutEntry::*place)(float, float);
            int32_t (GUILayoutEntry::*marginLead)();
            int32_t (GUILayoutEntry::*marginTrail)();
            int32_t (RectOffset::*paddingLead)();
            int32_t (RectOffset::*paddingTrail)();
            int32_t (RectOffset::*paddingTotal)();
            bool (GUIStyle::*styleStretch)();
            float (GUIStyle::*styleFixed)();
        };

        // The values are matched to LayoutAxis by position. Many neighbours share a type, so
        // swapping two of them, such as min and max, would still compile; a new field has to go
        // into both tables at the same place.
        const LayoutAxis kLayoutWidths = {
            &GUILayoutEntry::minWidth,
            &GUILayoutEntry::maxWidth,
            &GUILayoutEntry::stretchWidth,
            &GUILayoutGroup::childMinWidth,
            &GUILayoutGroup::childMaxWidth,
            &GUILayoutGroup::stretchableCountX,
            &GUILayoutGroup::storedMarginLeft,
            &GUILayoutGroup::storedMarginRight,
            &GUILayoutGroup::heightOptionsSet,
            false,
            true,
            &GUILayoutEntry::CalcWidth,
            &GUILayoutEntry::SetHorizontal,
            &GUILayoutEntry::get_marginLeft,
            &GUILayoutEntry::get_marginRight,
            &RectOffset::get_left,
            &RectOffset::get_right,
            &RectOffset::get_horizontal,
            &GUIStyle::get_stretchWidth,
            &GUIStyle::get_fixedWidth,
        };

        // The first flag is true here because a vertical group stacks along y. The second is
        // false: the height of a horizontal group comes from its children's heights without their
        // margins added.
        const LayoutAxis kLayoutHeights = {
            &GUILayoutEntry::minHeight,
            &GUILayoutEntry::maxHeight,
            &GUILayoutEntry::stretchHeight,
            &GUILayoutGroup::childMinHeight,
            &GUILayoutGroup::childMaxHeight,
            &GUILayoutGroup::stretchableCountY,
            &GUILayoutGroup::storedMarginTop,
            &GUILayoutGroup::storedMarginBottom,
            &GUILayoutGroup::widthOptionsSet,
            true,
            false,
            &GUILayoutEntry::CalcHeight,
            &GUILayoutEntry::SetVertical,
            &GUILayoutEntry::get_marginTop,
            &GUILayoutEntry::get_marginBottom,
            &RectOffset::get_top,
            &RectOffset::get_bottom,
            &RectOffset::get_vertical,
            &GUIStyle::get_stretchHeight,
            &GUIStyle::get_fixedHeight,
        };

        int32_t MarginLead(const LayoutAxis& a, GUILayoutEntry& e)
        {
            return (e.*a.marginLead)();
        }

        int32_t MarginTrail(const LayoutAxis& a, GUILayoutEntry& e)
        {
            return (e.*a.marginTrail)();
        }

        // The group's size along the axis from its children's.
        void CalcGroupSize(GUILayoutGroup& g, const LayoutAxis& a)
        {
            Ref<GUIStyle> style = g.style;
            const int32_t count = g.entries->get_Count();
            // An empty group is exactly as large as its padding. The child totals are left
            // untouched, which is harmless because PlaceGroupChildren also returns early for an
            // empty group.
            if (count == 0)
            {
                g.*a.max = g.*a.min = float((*style->get_padding().*a.paddingTotal)());
                return;
            }
            // References into the group, so the totals stay there for the placing pass. They are
            // reset first because the same group can be measured more than once, as
            // GUIScrollGroup::SetVertical does.
            float& childMin = g.*a.childMin;
            float& childMax = g.*a.childMax;
            int32_t& stretchable = g.*a.stretchableCount;
            int32_t leading = 0, trailing = 0;
            childMin = 0;
            childMax = 0;
            stretchable = 0;
            bool first = true;
            if (g.isVertical != a.stacksWhenVertical)
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    Ref<GUILayoutEntry> child = g.entries->get_Item(i);
                    (*child.*a.calc)();
                    if (child->usesMargins)
                    {
                        if (first)
                        {
                            leading = MarginLead(a, *child);
                            trailing = MarginTrail(a, *child);
                            first = false;
                        }
                        else
                        {
                            // The smallest margin on each side is the part that all margin-using
                            // children have in common, so it can be moved out to the group as a
                            // whole.
                            leading = std::min(MarginLead(a, *child), leading);
                            trailing = std::min(MarginTrail(a, *child), trailing);
                        }
                        // Example for widths: a child of 100 with margins 4 and 4 needs 108, and
                        // one of 80 with margins 10 and 2 needs 92, so childMin becomes 108.
                        const float margins =
                            a.crossSizeWithMargins ? float(MarginLead(a, *child) + MarginTrail(a, *child)) : 0;
                        childMin = std::max((*child).*a.min + margins, childMin);
                        childMax = std::max((*child).*a.max + margins, childMax);
                    }
                    // Outside the margin test on purpose: a child that ignores margins adds
                    // nothing to the size across the stack, but its stretch still counts.
                    stretchable += (*child).*a.stretch;
                }
                if (a.crossSizeWithMargins)
                {
                    // Takes the common margins out again, as they are added back below as padding
                    // or kept as the group's margins. In the example above they are 4 and 2, so
                    // 108 becomes 102.
                    childMin -= float(leading + trailing);
                    childMax -= float(leading + trailing);
                }
            }
            else
            {
                int32_t lastMargin = 0;
                for (int32_t i = 0; i < count; ++i)
                {
                    Ref<GUILayoutEntry> child = g.entries->get_Item(i);
                    (*child.*a.calc)();
                    if (child->usesMargins)
                    {
                        // Neighbouring margins overlap instead of adding up: a trailing 6 next to
                        // a leading 8 gives a gap of 8. The first child has no gap, since its
                        // leading margin belongs to the group's edge.
                        const int32_t gap = first ? 0 : std::max(lastMargin, MarginLead(a, *child));
                        childMin += (*child).*a.min + g.spacing + float(gap);
                        childMax += (*child).*a.max + g.spacing + float(gap);
                        lastMargin = MarginTrail(a, *child);
                        first = false;
                    }
                    else
                    {
                        childMin += (*child).*a.min;
                        childMax += (*child).*a.max;
                    }
                    stretchable += (*child).*a.stretch;
                }
                // Every margin-using child added one spacing, the last one too, so one comes off.
                // Children of 50 and 30 with a margin gap of 8 and a spacing of 3 total 53 + 41 -
                // 3 = 91.
                childMin -= g.spacing;
                childMax -= g.spacing;
                leading = MarginLead(a, *g.entries->get_Item(0));
                trailing = lastMargin;
            }
            float leadPadding, trailPadding;
            // A group without a style adds no padding: its children's outer margins become its
            // own, so that the parent can overlap them with those of the group's neighbours.
            if (IsNone(style) && !(g.*a.keepsPadding))
            {
                g.*a.storedMarginLead = leading;
                g.*a.storedMarginTrail = trailing;
                leadPadding = trailPadding = 0;
            }
            else
            {
                // Padding and the children's outer margin share the same space, so the larger
                // wins: padding 6 with margin 4 leaves 6, not 10.
                leadPadding = float(std::max((*style->get_padding().*a.paddingLead)(), leading));
                trailPadding = float(std::max((*style->get_padding().*a.paddingTrail)(), trailing));
            }
            float& min = g.*a.min;
            float& max = g.*a.max;
            int32_t& stretch = g.*a.stretch;
            // A minimum that is already set, for example by an option, acts as a floor under the
            // size the children need.
            min = std::max(min, leadPadding + childMin + trailPadding);
            // A maximum of 0 means none was given, so the group takes its children's total and
            // their stretch. This fills max in, so measuring again without zeroing it first takes
            // the other branch and clears stretch; GUIScrollGroup zeroes it for that reason on an
            // axis that scrolls.
            if (max == 0)
            {
                stretch += stretchable + ((*style.*a.styleStretch)() ? 1 : 0);
                max = leadPadding + childMax + trailPadding;
            }
            else
                stretch = 0;
            // The content's minimum beats a maximum from the options: a limit of 50 around
            // children that need 80 ends as 80 for both.
            max = std::max(max, min);
            // The style's fixed size comes last because it replaces everything worked out above,
            // options included. 0 means the style has none.
            const float fixed = (*style.*a.styleFixed)();
            if (fixed != 0)
            {
                max = min = fixed;
                stretch = 0;
            }
        }

        // Places the group's children along the axis within [pos, pos + size) of the group.
        void PlaceGroupChildren(GUILayoutGroup& g, const LayoutAxis& a, float pos, float size)
        {
            const int32_t count = g.entries->get_Count();
            if (count == 0)
                return;
            // With local coordinates the children count from the group's own corner. The group's
            // rect keeps its position in the parent, as SetHorizontal and SetVertical store it
            // before calling this.
            if (g.localCoords)
                pos = 0;
            Ref<GUIStyle> style = g.style;
            Ref<RectOffset> padding = style->get_padding();
            if (g.isVertical != a.stacksWhenVertical)
            {
                if (!IsNone(style))
                {
                    // Each child is inset by the larger of its margin and the padding. In a group
                    // at 10 with size 200 and padding 6 on both sides, a child with margins 4 and
                    // 8 starts at 16 and is offered 200 - 8 - 6 = 186. A stretching child takes
                    // all of it; another is clamped to its own range.
                    for (int32_t i = 0; i < count; ++i)
                    {
                        Ref<GUILayoutEntry> child = g.entries->get_Item(i);
                        const float lead = float(std::max(MarginLead(a, *child), (*padding.*a.paddingLead)()));
                        const float trail = float(std::max(MarginTrail(a, *child), (*padding.*a.paddingTrail)()));
                        const float s = size - trail - lead;
                        ((*child).*a.place)(pos + lead,
                                            (*child).*a.stretch != 0 ? s : ClampF(s, (*child).*a.min, (*child).*a.max));
                    }
                }
                else
                {
                    // The rect of an unstyled group leaves out the margins it took over from its
                    // children, so the space is first widened by them and then cut by each child's
                    // own. With group margins 4 and 2 and size 102, the space is 108, and a child
                    // with margins 4 and 4 gets 100.
                    const float clientPos = pos - float(MarginLead(a, g));
                    const float clientSize = size + float(MarginLead(a, g) + MarginTrail(a, g));
                    for (int32_t i = 0; i < count; ++i)
                    {
                        Ref<GUILayoutEntry> child = g.entries->get_Item(i);
                        const float s = clientSize - float(MarginLead(a, *child) + MarginTrail(a, *child));
                        ((*child).*a.place)(clientPos + float(MarginLead(a, *child)),
                                            (*child).*a.stretch != 0 ? s : ClampF(s, (*child).*a.min, (*child).*a.max));
                    }
                }
                return;
            }
            if (!IsNone(style))
            {
                // Mirrors the padding that CalcGroupSize added along the stack. An unstyled group
                // skips this, since there the outer margins lie outside its rect.
                const float pl =
                    std::max(float((*padding.*a.paddingLead)()), float(MarginLead(a, *g.entries->get_Item(0))));
                const float pt = std::max(float((*padding.*a.paddingTrail)()),
                                          float(MarginTrail(a, *g.entries->get_Item(count - 1))));
                size -= pl + pt;
                pos += pl;
            }
            size -= g.spacing * float(count - 1);
            const float childMin = g.*a.childMin, childMax = g.*a.childMax;
            const int32_t stretchable = g.*a.stretchableCount;
            float t = 0;
            // t tells how far the children grow from their minimum to their maximum. With totals
            // of 100 and 200 and a size of 150 it is 0.5, so a child ranging from 20 to 60 gets
            // 40. The test avoids dividing by zero when the totals are equal. Below the minimum t
            // stays 0, so the children keep their minimum and run past the end.
            if (childMin != childMax)
                t = ClampF((size - childMin) / (childMax - childMin), 0, 1);
            // Space beyond the children's maximum goes to the stretching ones by weight. A size of
            // 300 against a total of 200 with a stretch count of 2 gives 50 per unit. With nothing
            // to stretch, the rest stays empty at the end.
            const float extra = size > childMax && stretchable > 0 ? (size - childMax) / float(stretchable) : 0;
            int32_t lastMargin = 0;
            bool first = true;
            for (int32_t i = 0; i < count; ++i)
            {
                Ref<GUILayoutEntry> child = g.entries->get_Item(i);
                float s = (*child).*a.min + ((*child).*a.max - (*child).*a.min) * t;
                if (child->usesMargins)
                {
                    // The same overlap rule as in CalcGroupSize. The two have to agree, or the
                    // children would not fill the size that was measured for them.
                    const int32_t gap = first ? 0 : std::max(lastMargin, MarginLead(a, *child));
                    pos += float(gap);
                    lastMargin = MarginTrail(a, *child);
                    first = false;
                }
                s += extra * float((*child).*a.stretch);
                ((*child).*a.place)(std::nearbyint(pos), std::nearbyint(s));
                // Moves on by the unrounded size, so rounding errors do not add up. Three children
                // of 33.4 from 0, without gaps, start at 0, 33 and 67, where adding rounded sizes
                // would put the third at 66.
                pos += s + g.spacing;
            }
        }
    } // namespace

    // ---- GUILayoutEntry ----------------------------------------------------------------
    void GUILayoutEntry::ctor(float minW, float maxW, float minH, float maxH, Ref<GUIStyle> entryStyle)
    {
        minWidth = minW;
        maxWidth = maxW;
        minHeight = minH;
        maxHeight = maxH;
        rect = Rect(0, 0, 0, 0);
        usesMargins = true;
        // A null style becomes the none style, so the layout code can ask an entry for its style
        // without a null test.
        if (entryStyle.raw() == nullptr)
            entryStyle = GUIStyle::get_none();
        set_style(entryStyle);
    }

    void GUILayoutEntry::ctor(float minW, float maxW, float minH, float maxH, Ref<GUIStyle> entryStyle,
                              GUILayoutOptions options)
    {
        // The options come after the basic setup, so that an explicit size or stretch replaces the
        // values set there.
        ctor(minW, maxW, minH, maxH, entryStyle);
        ApplyOptions(options);
    }

    void GUILayoutEntry::SetHorizontal(float x, float width)
    {
        // Changes only x and width. The horizontal pass runs first and the vertical one later
        // fills in the other half, so neither may overwrite the other's values.
        rect = Rect(x, rect.get_y(), width, rect.get_height());
    }

    void GUILayoutEntry::SetVertical(float y, float height)
    {
        rect = Rect(rect.get_x(), y, rect.get_width(), height);
    }

    void GUILayoutEntry::ApplyStyleSettings(Ref<GUIStyle> s)
    {
        // A fixed size in the style rules out stretching on that axis, even if the style also asks
        // for it.
        stretchWidth = s->get_fixedWidth() == 0 && s->get_stretchWidth() ? 1 : 0;
        stretchHeight = s->get_fixedHeight() == 0 && s->get_stretchHeight() ? 1 : 0;
        style = s;
    }

    namespace
    {
        enum class SizeOption
        {
            Fixed,
            Min,
            Max
        };

        // A size option on one axis: a fixed size sets both ends and stops stretching; a minimum
        // raises the maximum with it; a maximum lowers the minimum with it and stops stretching.
        void ApplySizeOption(SizeOption kind, float value, float& min, float& max, int32_t& stretch)
        {
            switch (kind)
            {
            case SizeOption::Fixed:
                min = max = value;
                stretch = 0;
                break;
            case SizeOption::Min:
                min = value;
                // Raising the minimum to 80 on an entry sized 50 to 50 gives 80 to 80; without
                // this step the range would be inverted.
                if (min > max)
                    max = min;
                break;
            case SizeOption::Max:
                max = value;
                if (max < min)
                    min = max;
                stretch = 0;
                break;
            }
        }
    } // namespace

    void GUILayoutEntry::ApplyOptions(GUILayoutOptions options)
    {
        if (options.raw() == nullptr)
            return;
        // Order matters. On an entry of 50, a minimum of 100 followed by a maximum of 60 ends at
        // 60 for both, and the reverse order ends at 100 for both.
        for (int32_t i = 0; i < options->get_Length(); ++i)
        {
            Ref<GUILayoutOption> option = (*options)[i];
            switch (option->type)
            {
            case GUILayoutOption::kFixedWidth:
                ApplySizeOption(SizeOption::Fixed, option->FloatValue(), minWidth, maxWidth, stretchWidth);
                break;
            case GUILayoutOption::kFixedHeight:
                ApplySizeOption(SizeOption::Fixed, option->FloatValue(), minHeight, maxHeight, stretchHeight);
                break;
            case GUILayoutOption::kMinWidth:
                ApplySizeOption(SizeOption::Min, option->FloatValue(), minWidth, maxWidth, stretchWidth);
                break;
            case GUILayoutOption::kMaxWidth:
                ApplySizeOption(SizeOption::Max, option->FloatValue(), minWidth, maxWidth, stretchWidth);
                break;
            case GUILayoutOption::kMinHeight:
                ApplySizeOption(SizeOption::Min, option->FloatValue(), minHeight, maxHeight, stretchHeight);
                break;
            case GUILayoutOption::kMaxHeight:
                ApplySizeOption(SizeOption::Max, option->FloatValue(), minHeight, maxHeight, stretchHeight);
                break;
            case GUILayoutOption::kStretchWidth:
                stretchWidth = option->IntValue();
                break;
            case GUILayoutOption::kStretchHeight:
                stretchHeight = option->IntValue();
                break;
            default:
                break;
            }
        }
        // A maximum of 0 is left alone because it means not given: CalcGroupSize and
        // GUIWordWrapEntry::CalcWidth fill it in later. Otherwise the minimum wins over a smaller
        // maximum.
        if (maxWidth != 0 && maxWidth < minWidth)
            maxWidth = minWidth;
        if (maxHeight != 0 && maxHeight < minHeight)
            maxHeight = minHeight;
    }

    // ---- GUILayoutGroup ----------------------------------------------------------------
    void GUILayoutGroup::ctor()
    {
        entries = xk::New<xk::List<Ref<GUILayoutEntry>>>();
        // Zero sizes stand for not given, which lets CalcGroupSize derive both ends from the
        // children.
        GUILayoutEntry::ctor(0, 0, 0, 0, GUIStyle::get_none());
    }

    void GUILayoutGroup::ApplyOptions(GUILayoutOptions options)
    {
        // The base call applies sizes and stretch; the loop below deals only with what a group
        // needs on top, so both walk the same array.
        GUILayoutEntry::ApplyOptions(options);
        if (options.raw() == nullptr)
            return;
        for (int32_t i = 0; i < options->get_Length(); ++i)
        {
            Ref<GUILayoutOption> option = (*options)[i];
            switch (option->type)
            {
            case GUILayoutOption::kFixedWidth:
            case GUILayoutOption::kMinWidth:
            case GUILayoutOption::kMaxWidth:
                widthOptionsSet = true;
                break;
            case GUILayoutOption::kFixedHeight:
            case GUILayoutOption::kMinHeight:
            case GUILayoutOption::kMaxHeight:
                heightOptionsSet = true;
                break;
            case GUILayoutOption::kSpacing:
                spacing = float(option->IntValue());
                break;
            default:
                break;
            }
        }
    }

    void GUILayoutGroup::ApplyStyleSettings(Ref<GUIStyle> s)
    {
        GUILayoutEntry::ApplyStyleSettings(s);
        Ref<RectOffset> margin = s->get_margin();
        // Starts with the style's margins. For an unstyled group that has children, CalcGroupSize
        // may later replace them with the children's outer margins.
        storedMarginLeft = margin->get_left();
        storedMarginRight = margin->get_right();
        storedMarginTop = margin->get_top();
        storedMarginBottom = margin->get_bottom();
    }

    Ref<GUILayoutEntry> GUILayoutGroup::GetNext()
    {
        // Hands out entries in the order they were added, which is what ties a control in a later
        // event to its entry from the Layout event. Running past the end means that more controls
        // were requested than were laid out, and this throws.
        if (cursor < entries->get_Count())
            return entries->get_Item(cursor++);
        xk::Throw(xk::New<System::ArgumentException>(System::String::Concat(
            LayoutText("Getting control " + std::to_string(cursor) + "'s position in a group with only " +
                       std::to_string(entries->get_Count()) + " controls when doing "),
            EventText())));
    }

    Rect GUILayoutGroup::GetLast()
    {
        // The cursor points one past the entry handed out last, so 0 means nothing has been handed
        // out yet. Unlike GetNext, this logs an error and returns the placeholder instead of
        // throwing.
        if (cursor == 0)
        {
            Debug::LogError(u"You cannot call GetLast immediately after beginning a group."_s);
            return dummyRect;
        }
        if (cursor <= entries->get_Count())
            return entries->get_Item(cursor - 1)->rect;
        Debug::LogError(System::String::Concat(
            LayoutText("Getting control " + std::to_string(cursor) + "'s position in a group with only " +
                       std::to_string(entries->get_Count()) + " controls when doing "),
            EventText()));
        return dummyRect;
    }

    void GUILayoutGroup::CalcWidth()
    {
        // Goes from the bottom up: each child is measured before the group adds its size. It has
        // to run before SetHorizontal, which relies on the totals it stores.
        CalcGroupSize(*this, kLayoutWidths);
    }

    void GUILayoutGroup::SetHorizontal(float x, float width)
    {
        // Stores the group's own rectangle first, then places the children inside it, which
        // carries positions down the tree.
        GUILayoutEntry::SetHorizontal(x, width);
        PlaceGroupChildren(*this, kLayoutWidths, x, width);
    }

    void GUILayoutGroup::CalcHeight()
    {
        // Needs the widths to be placed already, because a wrapped text below this group measures
        // its height from rect's width.
        CalcGroupSize(*this, kLayoutHeights);
    }

    void GUILayoutGroup::SetVertical(float y, float height)
    {
        GUILayoutEntry::SetVertical(y, height);
        PlaceGroupChildren(*this, kLayoutHeights, y, height);
    }

    // ---- GUIScrollGroup ----------------------------------------------------------------
    namespace
    {
        // A view that scrolls along an axis asks for at most 32 points of it, unless its options
        // gave sizes of their own.
        void ScrollableSize(float& min, float& max, int32_t& stretch, float givenMin, float givenMax)
        {
            // A content minimum of 500 shrinks to 32, while one of 20 stays as it is. A minimum
            // from the options replaces either, and a maximum from the options also stops
            // stretching.
            if (min > 32)
                min = 32;
            if (givenMin != 0)
                min = givenMin;
            if (givenMax != 0)
            {
                max = givenMax;
                stretch = 0;
            }
        }
    } // namespace

    void GUIScrollGroup::CalcWidth()
    {
        // Sizes from the options belong to the visible view, not to the content. They are set
        // aside and zeroed, so that CalcGroupSize measures the content alone, and are applied
        // again at the end.
        const float givenMin = minWidth, givenMax = maxWidth;
        if (allowHorizontalScroll)
        {
            minWidth = 0;
            maxWidth = 0;
        }
        GUILayoutGroup::CalcWidth();
        // Keeps the content's own size before the view's limits change min and max; the Set
        // functions compare against it to decide whether the content fits.
        calcMinWidth = minWidth;
        calcMaxWidth = maxWidth;
        if (allowHorizontalScroll)
            ScrollableSize(minWidth, maxWidth, stretchWidth, givenMin, givenMax);
    }

    void GUIScrollGroup::SetHorizontal(float x, float width)
    {
        float available = width;
        if (needsVerticalScrollbar)
            available -= verticalScrollbar->get_fixedWidth() + float(verticalScrollbar->get_margin()->get_left());
        // With a width of 200 and a vertical bar taking 15 plus a margin of 1, 184 remain. Content
        // that needs 250 is then laid out over 250, and the horizontal bar is marked as needed.
        if (allowHorizontalScroll && available < calcMinWidth)
        {
            needsHorizontalScrollbar = true;
            minWidth = calcMinWidth;
            maxWidth = calcMaxWidth;
            GUILayoutGroup::SetHorizontal(x, calcMinWidth);
            // The base call has stored the content's width in rect. The parent gave the view this
            // outer width, so it is put back, and the content's width is kept in clientWidth.
            rect.set_width(width);
            clientWidth = calcMinWidth;
        }
        else
        {
            needsHorizontalScrollbar = false;
            if (allowHorizontalScroll)
            {
                minWidth = calcMinWidth;
                maxWidth = calcMaxWidth;
            }
            GUILayoutGroup::SetHorizontal(x, available);
            rect.set_width(width);
            clientWidth = available;
        }
    }

    void GUIScrollGroup::CalcHeight()
    {
        const float givenMin = minHeight, givenMax = maxHeight;
        if (allowVerticalScroll)
        {
            minHeight = 0;
            maxHeight = 0;
        }
        GUILayoutGroup::CalcHeight();
        calcMinHeight = minHeight;
        calcMaxHeight = maxHeight;
        // The bar takes height from the view. It is added after calcMinHeight was stored, which
        // stays the height of the content alone. The flag comes from SetHorizontal, another reason
        // for the width pass to run first.
        if (needsHorizontalScrollbar)
        {
            const float bar =
                horizontalScrollbar->get_fixedHeight() + float(horizontalScrollbar->get_margin()->get_top());
            minHeight += bar;
            maxHeight += bar;
        }
        if (allowVerticalScroll)
            ScrollableSize(minHeight, maxHeight, stretchHeight, givenMin, givenMax);
    }

    void GUIScrollGroup::SetVertical(float y, float height)
    {
        float available = height;
        if (needsHorizontalScrollbar)
            available -= horizontalScrollbar->get_fixedHeight() + float(horizontalScrollbar->get_margin()->get_top());
        if (allowVerticalScroll && available < calcMinHeight)
        {
            // The content turns out too tall, and no bar was counted in so far, so the width pass
            // gave the vertical bar no room. The width is reduced and both passes are repeated,
            // since narrower text can wrap onto more lines.
            if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
            {
                clientWidth = rect.get_width() - verticalScrollbar->get_fixedWidth() -
                              float(verticalScrollbar->get_margin()->get_left());
                // Stopping at the content's minimum also keeps the SetHorizontal call below from
                // asking for a horizontal bar. A view of 200 with a bar of 15 and a margin of 1
                // leaves 184, but content that needs 190 gets 190.
                if (clientWidth < calcMinWidth)
                    clientWidth = calcMinWidth;
                // SetHorizontal is about to write the reduced width into rect, so the outer width
                // is saved here and put back after the heights are measured.
                const float outerWidth = rect.get_width();
                SetHorizontal(rect.get_x(), clientWidth);
                // Refreshes calcMinHeight for the new width; the placing below uses it as the
                // height of the content.
                CalcHeight();
                rect.set_width(outerWidth);
            }
            // The view's own height limits are saved around the placing, which works with the
            // content's sizes, and restored afterwards.
            const float savedMin = minHeight, savedMax = maxHeight;
            minHeight = calcMinHeight;
            maxHeight = calcMaxHeight;
            GUILayoutGroup::SetVertical(y, calcMinHeight);
            minHeight = savedMin;
            maxHeight = savedMax;
            rect.set_height(height);
            clientHeight = calcMinHeight;
        }
        else
        {
            // Everything fits, or the axis does not scroll, so the children share the height that
            // is left after a horizontal bar.
            if (allowVerticalScroll)
            {
                minHeight = calcMinHeight;
                maxHeight = calcMaxHeight;
            }
            GUILayoutGroup::SetVertical(y, available);
            rect.set_height(height);
            clientHeight = available;
        }
    }

    // ---- GUIWordWrapEntry --------------------------------------------------------------
    void GUIWordWrapEntry::ctor(Ref<GUIStyle> entryStyle, Ref<GUIContent> entryContent, GUILayoutOptions options)
    {
        GUILayoutEntry::ctor(0, 0, 0, 0, entryStyle);
        // The entry gets a GUIContent object of its own, because the text is measured only in
        // CalcWidth and CalcHeight, long after the call that created the entry has returned.
        content = xk::New<GUIContent>(entryContent);
        ApplyOptions(options);
        // Remembers which heights came from options. CalcHeight overwrites minHeight and maxHeight
        // and can run twice, so those fields could not tell a given height from a measured one.
        forcedMinHeight = minHeight;
        forcedMaxHeight = maxHeight;
    }

    void GUIWordWrapEntry::CalcWidth()
    {
        // With both ends given there is nothing to measure. If only a maximum of 200 was given, it
        // stays and just the minimum is taken from the text.
        if (minWidth != 0 && maxWidth != 0)
            return;
        float lo = 0, hi = 0;
        style->CalcMinMaxWidth(content, lo, hi);
        // Rounded up so that the text never gets less than it measured: 120.3 becomes 121.
        lo = std::ceil(lo);
        hi = std::ceil(hi);
        if (minWidth == 0)
            minWidth = lo;
        if (maxWidth == 0)
            maxWidth = hi;
    }

    void GUIWordWrapEntry::CalcHeight()
    {
        if (forcedMinHeight != 0 && forcedMaxHeight != 0)
            return;
        // Uses the width that SetHorizontal stored, so calling this before the horizontal pass
        // would wrap the text to a stale or zero width.
        const float h = style->CalcHeight(content, rect.get_width());
        minHeight = forcedMinHeight != 0 ? forcedMinHeight : h;
        maxHeight = forcedMaxHeight != 0 ? forcedMaxHeight : h;
    }

    // ---- GUILayoutUtility --------------------------------------------------------------
    void GUILayoutUtility::LayoutCache::ctor()
    {
        topLevel = xk::New<GUILayoutGroup>();
        layoutGroups = xk::New<xk::Stack<Ref<GUILayoutGroup>>>();
        // The root group lies at the bottom of the stack, so that closing the outermost nested
        // group finds it again. Areas are collected in windows, apart from this tree.
        layoutGroups->Push(topLevel);
        windows = xk::New<GUILayoutGroup>();
    }

    void GUILayoutUtility::cctor()
    {
        // Doubles as the guard for repeated calls, which the entry points below make. current is
        // assigned last, so once it is set both dictionaries exist.
        if (current.raw() != nullptr)
            return;
        s_StoredLayouts = xk::New<xk::Dictionary<int32_t, Ref<LayoutCache>>>();
        s_StoredWindows = xk::New<xk::Dictionary<int32_t, Ref<LayoutCache>>>();
        current = xk::New<LayoutCache>();
    }

    Ref<GUILayoutUtility::LayoutCache> GUILayoutUtility::SelectIDList(int32_t instanceID, bool isWindow)
    {
        cctor();
        // Windows and other ids have separate stores, so the same number in both does not mix up
        // two trees.
        Ref<xk::Dictionary<int32_t, Ref<LayoutCache>>> store = isWindow ? s_StoredWindows : s_StoredLayouts;
        Ref<LayoutCache> cache;
        if (!store->TryGetValue(instanceID, cache))
        {
            cache = xk::New<LayoutCache>();
            store->set_Item(instanceID, cache);
        }
        // current is a separate object that shares the cache's groups and stack. Changes inside
        // those reach the cache, but a newly assigned group does not, which is why Begin writes to
        // both.
        current->topLevel = cache->topLevel;
        current->layoutGroups = cache->layoutGroups;
        current->windows = cache->windows;
        return cache;
    }

    void GUILayoutUtility::Begin(int32_t instanceID)
    {
        Ref<LayoutCache> cache = SelectIDList(instanceID, false);
        if (UtilityEventType() == EventType::Layout)
        {
            // Each Layout event starts a new tree. It is stored in the cache as well, so that the
            // later events for this id find it.
            current->topLevel = cache->topLevel = xk::New<GUILayoutGroup>();
            // The stack is the cached one, so clearing it drops groups that an earlier event left
            // open.
            current->layoutGroups->Clear();
            current->layoutGroups->Push(current->topLevel);
            current->windows = cache->windows = xk::New<GUILayoutGroup>();
        }
        else
        {
            current->topLevel = cache->topLevel;
            current->layoutGroups = cache->layoutGroups;
            current->windows = cache->windows;
        }
    }

    void GUILayoutUtility::BeginWindow(int32_t windowID, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        Ref<LayoutCache> cache = SelectIDList(windowID, true);
        if (UtilityEventType() == EventType::Layout)
        {
            Ref<GUILayoutGroup> group = xk::New<GUILayoutGroup>();
            // A null style leaves the none style from the constructor. The style goes on before
            // the options, so that the options have the last word.
            if (style.raw() != nullptr)
                group->set_style(style);
            // Layout tests this id: any value other than -1 makes it size the group from its own
            // limits and not from the screen.
            group->windowID = windowID;
            if (options.raw() != nullptr)
                group->ApplyOptions(options);
            current->topLevel = cache->topLevel = group;
            current->layoutGroups->Clear();
            current->layoutGroups->Push(current->topLevel);
            current->windows = cache->windows = xk::New<GUILayoutGroup>();
        }
        else
        {
            current->topLevel = cache->topLevel;
            current->layoutGroups = cache->layoutGroups;
            current->windows = cache->windows;
        }
    }

    void GUILayoutUtility::Layout()
    {
        cctor();
        Ref<GUILayoutGroup> top = current->topLevel;
        // The root of an ordinary GUI starts at 0, 0 and may grow to the screen size in points. A
        // screen 1920 pixels wide at 2 pixels per point gives 960, while a root whose maximum is
        // 300 gets 300.
        if (top->windowID == -1)
        {
            const float ppp = GUIUtility::get_pixelsPerPoint();
            top->CalcWidth();
            top->SetHorizontal(0, std::min(float(Screen::get_width()) / ppp, top->maxWidth));
            top->CalcHeight();
            top->SetVertical(0, std::min(float(Screen::get_height()) / ppp, top->maxHeight));
        }
        else
            LayoutSingleGroup(top);
        LayoutFreeGroup(current->windows);
    }

    void GUILayoutUtility::LayoutFreeGroup(Ref<GUILayoutGroup> toplevel)
    {
        // Every entry here has to be a group, which holds because BeginLayoutArea adds nothing
        // else to windows. Each is laid out by itself, so areas do not push one another aside.
        for (int32_t i = 0; i < toplevel->entries->get_Count(); ++i)
            LayoutSingleGroup(xk::Cast<GUILayoutGroup>(toplevel->entries->get_Item(i)));
        // Rewinds the list so that the next event's BeginLayoutArea calls start again at the first
        // area.
        toplevel->ResetCursor();
    }

    void GUILayoutUtility::LayoutSingleGroup(Ref<GUILayoutGroup> i)
    {
        // The limits are read before CalcWidth overwrites them, as they hold the size the group
        // was given. With both at 300 and content that needs 400, CalcWidth raises the maximum to
        // 400 and the clamp brings it back to 300. A group whose limits are both 0 gets width 0.
        const float minW = i->minWidth, maxW = i->maxWidth;
        i->CalcWidth();
        i->SetHorizontal(i->rect.get_x(), ClampF(i->maxWidth, minW, maxW));
        // The heights are saved only now, but still before CalcHeight changes them. The position
        // comes from the group's own rect, so it has to be set before the layout runs.
        const float minH = i->minHeight, maxH = i->maxHeight;
        i->CalcHeight();
        i->SetVertical(i->rect.get_y(), ClampF(i->maxHeight, minH, maxH));
    }

    Ref<GUILayoutGroup> GUILayoutUtility::CreateGroup(Ref<System::Type> layoutType)
    {
        // The type is checked before anything is allocated, because the cast below is static and
        // would not notice an unrelated class.
        xk::ClassInfo* klass = xk::ClassOfTypeObject(layoutType);
        if (klass == nullptr || !xk::ClassIsSubclassOf(klass, xk::ClassOf<GUILayoutGroup>()))
            xk::Throw(xk::New<System::ArgumentException>(
                u"LayoutType needs to be of type GUILayoutGroup or derived from it"_s));
        Ref<GUILayoutGroup> group =
            Ref<GUILayoutGroup>(static_cast<GUILayoutGroup*>(static_cast<System::Object*>(xk::AllocObject(klass))));
        // A derived group sets itself up in its own parameterless constructor, so that is the
        // one run, found the way any caller of the type would find it.
        Ref<System::Reflection::MethodInfo> ctor =
            xk::FindMethod(layoutType, u".ctor"_s,
                           System::Reflection::Instance | System::Reflection::Public | System::Reflection::NonPublic,
                           xk::Array<Ref<System::Type>>::New(0));
        // AllocObject runs no constructor, so one has to be called here. If the type offers none
        // to invoke, the base setup still runs, since Add and GetNext need the entries list.
        if (ctor.raw() != nullptr && ctor->_impl != nullptr)
            xk::InvokeMethodForDelegate(static_cast<const xk::MethodInfo*>(ctor->_impl),
                                        static_cast<System::Object*>(group.raw()), nullptr);
        else
            group->GUILayoutGroup::ctor();
        return group;
    }

    Ref<GUILayoutGroup> GUILayoutUtility::BeginLayoutGroup(Ref<GUIStyle> style, GUILayoutOptions options,
                                                           Ref<System::Type> layoutType)
    {
        cctor();
        Ref<GUILayoutGroup> group;
        const EventType type = UtilityEventType();
        // An event can become Used part-way through a pass. From then on DoGetRect no longer moves
        // the cursor, so a group cannot be looked up reliably either, and a new one is made
        // instead.
        if (type == EventType::Layout || type == EventType::Used)
        {
            group = CreateGroup(layoutType);
            group->set_style(style);
            if (options.raw() != nullptr)
                group->ApplyOptions(options);
            current->topLevel->Add(group);
        }
        else
        {
            // Reads the next stored entry. If it is not a group, the calls differ from those in
            // the Layout event, and the cast gives null, which is reported as a mismatch.
            group = xk::As<GUILayoutGroup>(current->topLevel->GetNext());
            if (group.raw() == nullptr)
                xk::Throw(xk::New<System::ArgumentException>(
                    System::String::Concat(u"GUILayout: Mismatched LayoutGroup."_s, EventText())));
            // The children are read from the start in each event, so the cursor left by the
            // previous one has to be rewound.
            group->ResetCursor();
        }
        // The stack records the nesting, and topLevel mirrors its top, so that the calls that
        // follow add to or read from this group until EndLayoutGroup.
        current->layoutGroups->Push(group);
        current->topLevel = group;
        return group;
    }

    void GUILayoutUtility::EndLayoutGroup()
    {
        cctor();
        if (current->layoutGroups->get_Count() == 0)
        {
            Debug::LogError(u"EndLayoutGroup: BeginLayoutGroup must be called first."_s);
            return;
        }
        current->layoutGroups->Pop();
        // After the pop, the enclosing group takes over again, with its cursor just past the group
        // that was closed. If the stack is now empty, a new group stands in, so that topLevel is
        // not null.
        if (current->layoutGroups->get_Count() > 0)
            current->topLevel = xk::Cast<GUILayoutGroup>(current->layoutGroups->Peek());
        else
            current->topLevel = xk::New<GUILayoutGroup>();
    }

    Ref<GUILayoutGroup> GUILayoutUtility::BeginLayoutArea(Ref<GUIStyle> style, Ref<System::Type> layoutType)
    {
        cctor();
        Ref<GUILayoutGroup> group;
        const EventType type = UtilityEventType();
        if (type == EventType::Layout || type == EventType::Used)
        {
            group = CreateGroup(layoutType);
            group->set_style(style);
            // An area goes into windows and not into the enclosing group, so it takes up no space
            // among the controls around it. It still goes on the common stack, and EndLayoutGroup
            // closes it like any other group.
            current->windows->Add(group);
        }
        else
        {
            group = xk::As<GUILayoutGroup>(current->windows->GetNext());
            if (group.raw() == nullptr)
                xk::Throw(xk::New<System::ArgumentException>(
                    System::String::Concat(u"GUILayout: Mismatched LayoutGroup."_s, EventText())));
            group->ResetCursor();
        }
        current->layoutGroups->Push(group);
        current->topLevel = group;
        return group;
    }

    Ref<GUILayoutGroup> GUILayoutUtility::get_topLevel()
    {
        cctor();
        return current->topLevel;
    }

    Rect GUILayoutUtility::GetRect(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        return DoGetRect(content, style, options);
    }

    Rect GUILayoutUtility::DoGetRect(Ref<GUIContent> content, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        GUIUtility::CheckOnGUI();
        cctor();
        const EventType type = UtilityEventType();
        if (type == EventType::Layout)
        {
            // When the height depends on the width, no size can be fixed yet, so the entry keeps
            // the content and measures it during the layout passes.
            if (style->get_isHeightDependantOnWidth())
                current->topLevel->Add(xk::New<GUIWordWrapEntry>(style, content, options));
            else
            {
                // Maximum sizes are needed before measuring, because they influence the measured
                // size. The other options are applied afterwards by the entry's constructor.
                Vector2 constraints(0, 0);
                if (options.raw() != nullptr)
                    for (int32_t i = 0; i < options->get_Length(); ++i)
                    {
                        Ref<GUILayoutOption> option = (*options)[i];
                        if (option->type == GUILayoutOption::kMaxWidth)
                            constraints.x = option->FloatValue();
                        else if (option->type == GUILayoutOption::kMaxHeight)
                            constraints.y = option->FloatValue();
                    }
                const Vector2 size = style->CalcSizeWithConstraints(content, constraints);
                // Rounded up to whole points and used as both minimum and maximum: 80.2 by 17.5
                // becomes a fixed 81 by 18, which only options or stretching can change.
                const float w = std::ceil(size.x), h = std::ceil(size.y);
                current->topLevel->Add(xk::New<GUILayoutEntry>(w, w, h, h, style, options));
            }
            return GUILayoutEntry::dummyRect;
        }
        // The placeholder is returned without moving the cursor, in step with BeginLayoutGroup,
        // which does not read stored groups in a Used event either.
        if (type == EventType::Used)
            return GUILayoutEntry::dummyRect;
        return current->topLevel->GetNext()->rect;
    }

    Rect GUILayoutUtility::GetRect(float width, float height, Ref<GUIStyle> style, GUILayoutOptions options)
    {
        return DoGetRect(width, width, height, height, style, options);
    }

    Rect GUILayoutUtility::DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight,
                                     Ref<GUIStyle> style, GUILayoutOptions options)
    {
        cctor();
        const EventType type = UtilityEventType();
        if (type == EventType::Layout)
        {
            // With different limits, the entry can be given any size in between, depending on the
            // room in its group. The public overload passes the same value twice, which leaves
            // only options and stretching to change it.
            current->topLevel->Add(xk::New<GUILayoutEntry>(minWidth, maxWidth, minHeight, maxHeight, style, options));
            return GUILayoutEntry::dummyRect;
        }
        if (type == EventType::Used)
            return GUILayoutEntry::dummyRect;
        return current->topLevel->GetNext()->rect;
    }

    Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
    {
        // The native side fills this local through the pointer, and it is then returned by value.
        Rect r;
        XK_CALL(Internal_GetWindowRect_Injected)(windowID, &r);
        return r;
    }

    void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect r)
    {
        XK_CALL(Internal_MoveWindow_Injected)(windowID, &r);
    }

    Rect GUILayoutUtility::GetLastRect()
    {
        cctor();
        const EventType type = UtilityEventType();
        // No positions exist during Layout, and in a Used event the cursor has stopped moving, so
        // both return the placeholder.
        if (type == EventType::Layout || type == EventType::Used)
            return GUILayoutEntry::dummyRect;
        // Right after a nested group was closed, this gives the rectangle of the whole group,
        // since that is the last entry read from its parent.
        return current->topLevel->GetLast();
    }

    Ref<GUIStyle> GUILayoutUtility::get_spaceStyle()
    {
        if (s_SpaceStyle.raw() == nullptr)
            s_SpaceStyle = xk::New<GUIStyle>();
        // One style object is shared by all callers, so stretching is switched off on each call in
        // case an earlier user turned it on. A caller that wants it has to set it after this call.
        s_SpaceStyle->set_stretchWidth(false);
        return s_SpaceStyle;
    }
} // namespace KolviEngine
