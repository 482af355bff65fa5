#pragma once
// Drawing and measuring with a GUI style (the device side of GUIStyle): the state to show
// picked from hover, active, on and focus, the background nine-sliced through the GUI
// blend material, the content (an image and a text laid out by the style) drawn inside
// the padded rectangle and clipped through the GUI clip texture, the text cursor and
// selection, and the size calculations of the automatic layout.
//
// Drawing only does something during a Repaint (the GUI state then has aimed the device).
// Main thread.

#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct GUIState;
class FontImpl;

// The content of a control as the style sees it.
struct GUIContentData
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0; // texture instance ID
};

// Converts a managed GUIContent into the next of four temporary records (so that up to
// four conversions stay valid at once). A null content logs "GUIContent is null. Use
// GUIContent.none." and gives the empty content.
GUIContentData& GUIContentTempFromScripting(ScriptingObjectPtr content);

namespace GUIStyleDraw
{
    struct DrawFlags
    {
        bool isHover = false;
        bool isActive = false;
        bool on = false;
        bool hasKeyboardFocus = false;
    };

    void Draw(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content, DrawFlags flags);
    // Hover, active and focus come from the hot and keyboard controls.
    void DrawWithControlID(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                           int32_t controlID, bool on);
    void DrawWithTextSelection(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                               DrawFlags flags, bool drawSelectionAsComposition, int32_t first, int32_t last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);
    void DrawCursor(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                    int32_t index, const ColorRGBAf& cursorColor);

    Vector2f CalcSize(GUIStyle& style, GUIState& state, const GUIContentData& content);
    // A constraint of 0 is none.
    Vector2f CalcSizeWithConstraints(GUIStyle& style, GUIState& state, const GUIContentData& content,
                                     const Vector2f& constraints);
    float CalcHeight(GUIStyle& style, GUIState& state, const GUIContentData& content, float width);
    // Leaves the outputs untouched when no text layout is possible.
    void CalcMinMaxWidth(GUIStyle& style, GUIState& state, const GUIContentData& content, float& minWidth,
                         float& maxWidth);
    float GetLineHeight(GUIStyle& style);
    Vector2f GetCursorPixelPosition(GUIStyle& style, GUIState& state, const Rectf& position,
                                    const GUIContentData& content, int32_t index);
    int32_t GetCursorStringIndex(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                                 const Vector2f& point);
    std::string GetSelectedRenderedText(GUIStyle& style, GUIState& state, const Rectf& position,
                                        const GUIContentData& content, int32_t first, int32_t last);

    // The size text is laid out at: the style's own when above 0, else the font's own (0 too),
    // else 16 without a font.
    int32_t EffectiveFontSize(int32_t styleSize, bool hasFont, int32_t fontSize);
    // The 1-unit cursor bar at p; at the end of the text a bar that would start at or right of
    // the content's right edge moves 1 unit left, so that it stays seen.
    Rectf CursorBar(const Vector2f& p, float lineHeight, float rightEdge, bool atEndOfText);
    // The composition underline from a (the lower index's position) to b, one piece per line
    // (lines step by ceil(lineHeight)): each line but the last runs to the content's right edge
    // + 1 and the next starts at its left edge; max(0.03 x lineHeight, 1) thick, its bottom at
    // 0.95 x lineHeight below the line's top.
    std::vector<Rectf> CompositionUnderline(const Vector2f& a, const Vector2f& b, float lineHeight,
                                            const Rectf& content);

    // The style's font, else the default GUI font, else the built-in default font.
    FontImpl* CurrentFont(const GUIStyle& style);
    // Instance ID of the font GUIStyle.SetDefaultFont set (0: none).
    void SetDefaultFont(int32_t instanceID);
    int32_t GetDefaultFont();
} // namespace GUIStyleDraw

// The GUI's materials and clip texture (the module makes them on first use).
class Material;
class Texture;
Material* GetGUIBlendMaterial();
Material* GetGUIBlitMaterial();
Material* GetGUIRoundedRectMaterial();
Material* GetGUITextMaterial();
// Aims the clip texture at rect (GUI coordinates of the current clip).
void AimGUIClipTexture(const Rectf& rect);
// The white texture cursors and selections are drawn with.
Texture* GetGUIWhiteTexture();
