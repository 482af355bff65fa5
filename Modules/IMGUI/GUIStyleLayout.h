#pragma once
// The parts of drawing a GUI style that need no device: which of its eight
// states shows, and where an image and a text sit inside the padded rectangle.

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

// Indices of the eight states, in the style's order.
enum class GUIStyleStateIndex : int32_t
{
    kNormal = 0,
    kHover,
    kActive,
    kFocused,
    kOnNormal,
    kOnHover,
    kOnActive,
    kOnFocused,
};

enum class GUIImagePosition : int32_t
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageOnly = 2,
    kTextOnly = 3,
};

struct GUIStateQuery
{
    bool isHover = false;
    bool isActive = false;
    bool on = false;
    bool hasKeyboardFocus = false;
    bool guiEnabled = true;
};

// Whether a background instance ID names a texture that is still there.
using GUIBackgroundResolves = bool (*)(int32_t instanceID);

// A state counts only when its background resolves (a destroyed texture counts as none);
// without one the normal state of the group shows, and an on group falls back to the plain
// normal state.
GUIStyleStateIndex SelectStyleState(const GUIStyle& style, const GUIStateQuery& query, GUIBackgroundResolves resolves);
const GUIStyleState& GetStyleState(const GUIStyle& style, GUIStyleStateIndex index);

// Placement factors of a TextAnchor 0..8 (upper-left .. lower-right); others give (0, 0).
Vector2f GUIAnchorFactors(int32_t alignment);

struct GUIContentLayout
{
    Rectf imageRect; // zero width when no image is placed
    Rectf textRect;  // zero width when no text is placed
    Vector2f contentSize;
};

// Places an image of imageSize and a text of textSize inside contentRect by the
// style's image position, alignment and content offset; an image shrinks (never
// grows) to fit beside or above the text.
GUIContentLayout LayoutGUIContent(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize,
                                  GUIImagePosition position, int32_t alignment, const Vector2f& contentOffset);

// Where a laid-out text block of height textHeight sits in rect, by its anchor.
Vector2f GUITextAnchorPosition(const Rectf& rect, int32_t anchor, float textHeight);
