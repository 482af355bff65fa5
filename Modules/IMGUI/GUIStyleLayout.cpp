/*
 * Chooses which of a style's eight states to show and works out where its image and text go inside
 * a rectangle. SelectStyleState tests backgrounds through GetStyleState and returns an index,
 * which the caller turns into the state with that same function. LayoutGUIContent shrinks the
 * image to fit, combines it with the text into one block, anchors the block by GUIAnchorFactors
 * and then places both parts. GUITextAnchorPosition stands apart and gives an anchor point instead
 * of a rectangle. Nothing is kept between calls.
 */
#include "Modules/IMGUI/GUIStyleLayout.h"

#include <algorithm>
#include <cmath>

namespace
{

    // One factor for both sides keeps the proportions up to rounding, and halves round up: 15 x
    // 0.5 = 7.5 becomes 8.
    Vector2f ScaledGUIImage(Vector2f image, float factor)
    {
        return Vector2f(std::floor(image.x * factor + 0.5f), std::floor(image.y * factor + 0.5f));
    }
} // namespace

// The reference points into the style and is valid only as long as the style is. An unknown index
// gives the normal state.
const GUIStyleState& GetStyleState(const GUIStyle& style, GUIStyleStateIndex index)
{
    switch (index)
    {
    case GUIStyleStateIndex::kHover:
        return style.m_Hover;
    case GUIStyleStateIndex::kActive:
        return style.m_Active;
    case GUIStyleStateIndex::kFocused:
        return style.m_Focused;
    case GUIStyleStateIndex::kOnNormal:
        return style.m_OnNormal;
    case GUIStyleStateIndex::kOnHover:
        return style.m_OnHover;
    case GUIStyleStateIndex::kOnActive:
        return style.m_OnActive;
    case GUIStyleStateIndex::kOnFocused:
        return style.m_OnFocused;
    case GUIStyleStateIndex::kNormal:
    default:
        return style.m_Normal;
    }
}

GUIStyleStateIndex SelectStyleState(const GUIStyle& style, const GUIStateQuery& q, GUIBackgroundResolves resolves)
{
    // A background of 0 means none and is rejected before resolves is called.
    auto GUIStyleStatePresent = [&style, resolves](GUIStyleStateIndex index)
    {
        const int32_t background = GetStyleState(style, index).m_Background;
        return background != 0 && resolves(background);
    };
    // Relies on the enum order: the four on states follow the four off states, both as normal,
    // hover, active, focused. Reordering the enum would silently pick wrong states.
    const int32_t base = q.on ? 4 : 0;
    auto member = [base](int32_t i) { return static_cast<GUIStyleStateIndex>(base + i); };
    const GUIStyleStateIndex normal = member(0), hover = member(1), active = member(2), focused = member(3);

    bool hasCandidate = false;
    GUIStyleStateIndex candidate = normal;
    if (q.isHover && GUIStyleStatePresent(hover))
    {
        candidate = hover;
        hasCandidate = true;
    }
    // Later checks override earlier ones, so focus beats hover. A style without a focused
    // background shows its hover state for focus, even when the pointer is elsewhere.
    if (q.hasKeyboardFocus)
    {
        if (GUIStyleStatePresent(focused))
        {
            candidate = focused;
            hasCandidate = true;
        }
        else if (GUIStyleStatePresent(hover))
        {
            candidate = hover;
            hasCandidate = true;
        }
    }
    // Active needs hover as well: a pressed control whose pointer has moved off falls back to its
    // focus or normal look.
    if (q.isHover && q.isActive && GUIStyleStatePresent(active))
    {
        candidate = active;
        hasCandidate = true;
    }
    if (!q.guiEnabled || !hasCandidate || (q.on && !GUIStyleStatePresent(candidate)))
        candidate = normal;
    // When even the chosen state has no usable background, the off normal state is returned, so
    // kNormal does not promise a background.
    return GUIStyleStatePresent(candidate) ? candidate : GUIStyleStateIndex::kNormal;
}

// The column is alignment % 3 and the row alignment / 3: 5 gives (1, 0.5), the middle of the right
// edge. Values outside 0 to 8 act as top left.
Vector2f GUIAnchorFactors(int32_t alignment)
{
    if (alignment < 0 || alignment > 8)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(0.5f * static_cast<float>(alignment % 3), 0.5f * static_cast<float>(alignment / 3));
}

GUIContentLayout LayoutGUIContent(const Rectf& r, Vector2f i, Vector2f t, GUIImagePosition position, int32_t alignment,
                                  const Vector2f& contentOffset)
{
    GUIContentLayout out;
    float cw = 0.0f, ch = 0.0f;
    switch (position)
    {
    case GUIImagePosition::kImageLeft:
        // The text keeps its size and the image takes what is left. In a 100 x 40 rectangle with
        // text 50 wide, a 64 x 64 image gets min(40/64, 50/64) = 0.625 and becomes 40 x 40. The
        // clamp prevents enlarging, and gives 0 when the text is wider than the rectangle.
        if (i.x > 0.0f)
            i = ScaledGUIImage(i, Clamp01(std::min(r.height / i.y, (r.width - t.x) / i.x)));
        cw = i.x + t.x;
        ch = std::max(i.y, t.y);
        break;
    case GUIImagePosition::kImageAbove:
        if (i.x > 0.0f)
            i = ScaledGUIImage(i, Clamp01(std::min(r.width / i.x, (r.height - t.y) / i.y)));
        cw = std::max(i.x, t.x);
        ch = i.y + t.y;
        break;
    case GUIImagePosition::kImageOnly:
        if (i.x > 0.0f)
            i = ScaledGUIImage(i, std::min(1.0f, std::min(r.height / i.y, r.width / i.x)));
        cw = i.x;
        ch = i.y;
        break;
    case GUIImagePosition::kTextOnly:
    default:
        cw = t.x;
        ch = t.y;
        break;
    }
    out.contentSize = Vector2f(cw, ch);

    const Vector2f a = GUIAnchorFactors(alignment);
    // The factors share out the leftover space, which is negative for oversized content: 120 wide
    // in 100, centred, starts 10 left of the rectangle.
    const Vector2f o(contentOffset.x + r.x + a.x * (r.width - cw), contentOffset.y + r.y + a.y * (r.height - ch));
    // A part of zero width keeps the rectangle the result started with.
    auto place = [](Rectf& rect, float x, float y, Vector2f size)
    {
        if (size.x != 0.0f)
            rect = Rectf(x, y, size.x, size.y);
    };
    switch (position)
    {
    case GUIImagePosition::kImageLeft:
        place(out.imageRect, o.x, o.y + (ch - i.y) * 0.5f, i);
        // The 1-unit gap after the image is added only here and is not part of contentSize.
        place(out.textRect, i.x > 0.0f ? o.x + i.x + 1.0f : o.x, o.y + (ch - t.y) * 0.5f, t);
        break;
    case GUIImagePosition::kImageAbove:
        place(out.imageRect, std::floor(o.x + (cw - i.x) * 0.5f + 0.5f), o.y, i);
        place(out.textRect, o.x + (cw - t.x) * 0.5f, o.y + i.y, t);
        break;
    case GUIImagePosition::kImageOnly:
        place(out.imageRect, std::floor(o.x + (cw - i.x) * 0.5f + 0.5f), o.y, i);
        break;
    case GUIImagePosition::kTextOnly:
    default:
        place(out.textRect, o.x, o.y, t);
        break;
    }
    return out;
}

// The x is the edge or centre line the text is aligned on, while y is the top of a block th high.
// For rect (10, 20, 100, 40), anchor 4 and th 12 the result is (60, 34).
Vector2f GUITextAnchorPosition(const Rectf& rect, int32_t anchor, float th)
{
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    switch (anchor)
    {
    case 0:
        return Vector2f(x, y);
    case 1:
        return Vector2f(x + w / 2, y);
    case 2:
        return Vector2f(x + w, y);
    case 3:
        return Vector2f(x, (2 * y + h - th) / 2);
    case 4:
        return Vector2f(x + w / 2, (2 * y + h - th) / 2);
    case 5:
        return Vector2f(x + w, (2 * y + h - th) / 2);
    case 6:
        return Vector2f(x, y + h - th);
    case 7:
        return Vector2f((2 * x + w) / 2, y + h - th);
    case 8:
        return Vector2f(x + w, y + h - th);
    // An unknown anchor gives the origin, not the rectangle's corner.
    default:
        return Vector2f(0.0f, 0.0f);
    }
}
