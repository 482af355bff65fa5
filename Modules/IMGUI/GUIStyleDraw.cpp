/*
 * Draws, measures and hit-tests immediate-mode GUI styles. The drawing calls act only on repaint
 * events: they settle the rectangle, pick one of the style's states, paint the background and then
 * lay out and paint the content over it. Measuring, cursor lookup and drawing all get their text
 * through the same cached generator, so wrapping agrees between them when the rectangle and scale
 * agree. The clip is aimed at the visible rectangle by the background step and narrowed for a
 * while by later steps, which must put it back. The default font ID and a small ring of temporary
 * contents are shared by all callers.
 */
#include "Modules/IMGUI/GUIStyleDraw.h"

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleLayout.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/UTF8.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    // Upper limit on the font size that counts towards a line height; the size handed to the text
    // generator is not capped by it.
    constexpr int32_t kMaxFontSize = 500;
    // 0 means no default was chosen, and font lookup then goes on to the built-in font.
    int32_t s_DefaultFontID = 0;

    // A ring of reusable slots: a reference handed out stays intact through the next three
    // conversions and is overwritten by the fourth.
    std::array<GUIContentData, 4> s_TempContents;
    size_t s_TempIndex = 0;

    // Gives null both for ID 0 and for an ID that does not resolve, so callers test the pointer
    // and not the ID.
    Texture* TextureOf(int32_t instanceID)
    {
        return instanceID != 0 ? PPtr<Texture>(instanceID).Dereference() : nullptr;
    }

    // Copies the characters with an explicit length, so the result does not depend on the managed
    // string staying alive and embedded zero characters survive.
    std::u16string ManagedText(ScriptingObjectPtr string)
    {
        if (string == nullptr)
            return std::u16string();
        return std::u16string(ScriptingStringGetChars(string), size_t(ScriptingStringGetLength(string)));
    }

    // Reads a reference field straight from memory, at the field's offset from the start of the
    // object. The object must not be null and the named field must hold an object reference,
    // because the cast checks neither. A class without such a field gives null.
    ScriptingObjectPtr ObjectField(ScriptingObjectPtr object, const char* name)
    {
        ScriptingClassPtr klass = ScriptingObjectGetClass(object);
        ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
        if (field == nullptr)
            return nullptr;
        return *reinterpret_cast<ScriptingObjectPtr*>(static_cast<char*>(object) + ScriptingFieldGetOffset(field));
    }

    // Multiplies the four channels one by one, alpha included. Nothing is clamped here, so a
    // factor above 1 lasts until the colour is turned into bytes.
    ColorRGBAf Times(const ColorRGBAf& a, const ColorRGBAf& b)
    {
        return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
    }

    // A disabled GUI shows at half opacity; only alpha changes, so the hue stays as it was.
    ColorRGBAf Disabled(ColorRGBAf c, const GUIState& state)
    {
        if (!state.enabled)
            c.a *= 0.5f;
        return c;
    }

    ColorRGBA32 Bytes(const ColorRGBAf& c)
    {
        // Clamping comes first because converting an out-of-range float to uint8_t is undefined.
        // Adding 0.5 rounds to nearest: 0.5 becomes 127.5, then 128.
        auto b = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        return ColorRGBA32(b(c.r), b(c.g), b(c.b), b(c.a));
    }

    Rectf Snap(const Rectf& r)
    {
        return SnapGUIRectToPixels(r);
    }

    // Shrinks a rectangle by its edge offsets. With left 10 and right 5, a width of 100 becomes 85
    // and x moves by 10. The size is not clamped, so offsets larger than the rectangle give a
    // negative width or height.
    Rectf RemoveOffset(const Rectf& r, const RectOffset& o)
    {
        return Rectf(r.x + float(o.m_Left), r.y + float(o.m_Top), r.width - float(o.m_Left + o.m_Right),
                     r.height - float(o.m_Top + o.m_Bottom));
    }

    // The inverse of RemoveOffset: the rectangle grows outwards on all four edges by positive
    // offsets.
    Rectf AddOffset(const Rectf& r, const RectOffset& o)
    {
        return Rectf(r.x - float(o.m_Left), r.y - float(o.m_Top), r.width + float(o.m_Left + o.m_Right),
                     r.height + float(o.m_Top + o.m_Bottom));
    }

    int32_t StyleFontSize(const GUIStyle& style, FontImpl* font)
    {
        return GUIStyleDraw::EffectiveFontSize(style.m_FontSize, font != nullptr,
                                               font != nullptr ? font->m_FontSize : 0);
    }

    // A size of (0, 0) stands for "no image" in the layout and measuring code. It covers a missing
    // ID, a text-only style and a texture that does not resolve.
    Vector2f ImageSize(const GUIStyle& style, const GUIContentData& content)
    {
        if (content.image == 0 || style.m_ImagePosition == int32_t(GUIImagePosition::kTextOnly))
            return Vector2f(0, 0);
        Texture* t = TextureOf(content.image);
        return t != nullptr ? Vector2f(float(t->GetDataWidth()), float(t->GetDataHeight())) : Vector2f(0, 0);
    }

    // The scale text is laid out at: the device's pixels per point times the clip's scale.
    float TextScale(const GUIState& state)
    {
        return state.pixelsPerPoint * state.clipState.scale;
    }

    // The colour a measured text is laid out in: that of its normal state.
    ColorRGBAf MeasureColor(const GUIStyle& style, const GUIState& state)
    {
        return Disabled(Times(Times(state.color, state.contentColor), style.m_Normal.m_TextColor), state);
    }

    // The cached generator of the content's text in rect (the padded rectangle is derived
    // here) at `scale`; null without text or font.
    TextMeshGenerator* Generator(const GUIStyle& style, float scale, const Rectf& rect, const GUIContentData& content,
                                 const ColorRGBAf& color, bool forMeasure)
    {
        if (content.text.empty() || style.m_ImagePosition == int32_t(GUIImagePosition::kImageOnly))
            return nullptr;
        FontImpl* font = GUIStyleDraw::CurrentFont(style);
        if (font == nullptr)
            return nullptr;
        // The same snapped, padded rectangle is computed again for layout and cursor queries, so a
        // change here has to be made there too or the text would wrap to a different width than it
        // is placed in.
        Rectf r = Snap(RemoveOffset(rect, style.m_Padding));
        // Rounds the width up to a multiple of 1/128, so the wrap width never falls below the
        // snapped width: 100.003 becomes 12801 / 128, about 100.008.
        r.width = std::ceil(r.width * 128.0f) / 128.0f;
        // A wrap width of 0 is what an unwrapped style passes on.
        float wrap = 0.0f;
        if (style.m_WordWrap)
        {
            wrap = r.width;
            if (style.m_ImagePosition == int32_t(GUIImagePosition::kImageLeft))
            {
                // An image on the left takes its width from the text. A 64 by 32 image in a 100 by
                // 16 rectangle scales by min(16 / 32, 100 / 64) = 0.5, so 32 is subtracted and the
                // text wraps at 68.
                const Vector2f i = ImageSize(style, content);
                if (i.x > 0 && i.y > 0)
                {
                    // The upper clamp keeps small images at their own size, and the lower one
                    // keeps a negative padded size from giving a negative scale.
                    const float f = std::clamp(std::min(r.height / i.y, r.width / i.x), 0.0f, 1.0f);
                    wrap -= std::floor(i.x * f + 0.5f);
                }
            }
            // Measuring may pass an empty rectangle, which padding makes negative. Such a width is
            // turned into 0, the value for unwrapped text.
            if (forMeasure && wrap <= 0.0f)
                wrap = 0.0f;
        }
        const int32_t size = StyleFontSize(style, font);
        // Through the text module where it runs (the player); a test without the module reaches the cache itself.
        if (TextRendering::ITextRendering* text = TextRendering::GetTextRendering(); text && font->GetOwner())
            return text->GetTextMeshGenerator(content.text, *font->GetOwner(), style.m_Alignment, style.m_Alignment % 3,
                                              style.m_RichText, true, Bytes(color), size, style.m_FontStyle, 5, wrap,
                                              16.0f, 1.0f, scale);
        // These arguments have to stay the same as those of the module call above, or the two
        // routes would lay out text differently. The alignment is also passed modulo 3, so
        // alignment 5 gives 2.
        return TextMeshGenerator::Get(content.text, font, style.m_Alignment, style.m_Alignment % 3, style.m_RichText,
                                      true, Bytes(color), size, style.m_FontStyle, 5, wrap, 16.0f, 1.0f, scale);
    }

    // Places the mesh through the view matrix instead of rebuilding its vertices. Both device
    // matrices are saved first and restored at the end, since later drawing depends on them.
    void DrawTextMesh(TextMeshGenerator& generator, const Rectf& textRect, const FontImpl* font)
    {
        Material* material = GetGUITextMaterial();
        // All the requirements are checked before the device or material is touched, so a run
        // without a graphics device draws no text and changes no state.
        if (material == nullptr || !HasGfxDevice() || font == nullptr || font->GetOwner() == nullptr)
            return;
        // The texture is set on each draw because the text material is not tied to one font.
        material->SetTexture(FastPropertyName("_MainTex"), font->GetOwner()->GetFontTexture());
        GfxDevice& device = GetGfxDevice();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        const Matrix4x4f savedView = device.GetViewMatrix();
        // Snapping the origin to whole pixels keeps the glyphs from being sampled between pixels.
        const Vector2f p = SnapGUIPointToPixels(generator.GetTextOffset(textRect));
        Matrix4x4f view;
        view.SetTranslate(Vector3f(p.x, p.y, 0.0f));
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(view);
        // The text colour was already given to the generator when the mesh was made, so the
        // material colour stays white and does not tint it a second time.
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 1, 1, 1));
        const std::vector<int32_t>& counts = generator.GetMaterialCounts();
        // The index of each count is also the index of the mesh part to render, and every pass of
        // the material is run for each part.
        for (size_t m = 0; m < counts.size(); ++m)
        {
            const int n = material->GetPassCount();
            for (int i = 0; i < n; ++i)
            {
                const int channels = material->SetPass(i, GetDefaultPassContext());
                // A negative channel mask means the pass could not be set, so nothing is rendered
                // for it.
                if (channels >= 0)
                    generator.Render(device, uint32_t(channels), int32_t(m));
            }
        }
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
    }

    // The result of laying out one content, kept together so that the clip test, text and image
    // all use the same numbers. The generator is borrowed from the cache and must not be deleted;
    // it is null when there is no text to draw.
    struct LaidOut
    {
        TextMeshGenerator* generator = nullptr;
        Rectf contentRect;
        GUIContentLayout layout;
    };

    LaidOut LayoutContent(GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContentData& content,
                          const ColorRGBAf& textColor)
    {
        LaidOut out;
        // The generator comes first because the layout needs the measured text size to place text
        // and image together.
        out.generator = Generator(style, TextScale(state), rect, content, textColor, false);
        const Vector2f textSize =
            out.generator != nullptr ? Vector2f(out.generator->GetTextRect().width, out.generator->GetTextRect().height)
                                     : Vector2f(0, 0);
        out.contentRect = Snap(RemoveOffset(rect, style.m_Padding));
        out.layout =
            LayoutGUIContent(out.contentRect, ImageSize(style, content), textSize,
                             GUIImagePosition(style.m_ImagePosition), style.m_Alignment, style.m_ContentOffset);
        out.layout.textRect = Snap(out.layout.textRect);
        return out;
    }

    void DrawContent(GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContentData& content,
                     const GUIStyleState& shown)
    {
        // The image tint leaves out the state's text colour, which applies to the glyphs alone.
        const ColorRGBAf tint = Disabled(Times(state.color, state.contentColor), state);
        const ColorRGBAf textColor = Disabled(Times(Times(state.color, state.contentColor), shown.m_TextColor), state);
        LaidOut laid = LayoutContent(style, state, rect, content, textColor);
        bool clipped = false;
        // The clip is narrowed only if the style asks for clipping and the content really
        // overflows, which spares a clip change for content that fits.
        if (style.m_TextClipping != 0 &&
            (laid.layout.contentSize.x > laid.contentRect.width || laid.layout.contentSize.y > laid.contentRect.height))
        {
            // Half a pixel of slack at the current scale. With a scale of 1, a rectangle at x 10
            // and width 100 is clipped from floor(9.5) = 9 to floor(111) = 111, so glyph edges on
            // the border are not cut off.
            const float h = 0.5f * state.pixelsPerPoint * state.clipState.scale;
            const Vector2f p(laid.contentRect.x + style.m_ContentOffset.x + style.m_ClipOffset.x,
                             laid.contentRect.y + style.m_ContentOffset.y + style.m_ClipOffset.y);
            const float x0 = std::floor(p.x - h), y0 = std::floor(p.y - h);
            Rectf clip(x0, y0, std::floor(p.x + laid.contentRect.width + h + 0.5f) - x0,
                       std::floor(p.y + laid.contentRect.height + h + 0.5f) - y0);
            // Intersecting with the visible rectangle keeps the style from drawing outside the
            // groups that enclose it.
            clip.Intersect(GUIClip::GetVisibleRect(state));
            // Leaving here is fine for later drawing because the clip has not been changed yet.
            if (clip.width <= 0 || clip.height <= 0)
                return;
            AimGUIClipTexture(clip);
            clipped = true;
        }
        if (laid.generator != nullptr && laid.layout.textRect.width != 0)
            DrawTextMesh(*laid.generator, laid.layout.textRect, GUIStyleDraw::CurrentFont(style));
        if (laid.layout.imageRect.width != 0)
            if (Texture* image = TextureOf(content.image))
                DrawGUITextureSimple(laid.layout.imageRect, image, Bytes(tint), GetGUIBlendMaterial(), -1);
        // Widens the clip again for whatever is drawn next; an unclipped content never changed it.
        if (clipped)
            AimGUIClipTexture(GUIClip::GetVisibleRect(state));
    }

    // Combines the caller's flags with the GUI state to choose the look to show. With gateHover
    // set, hover counts only while the shared state allows it; text selection drawing passes false
    // and takes the hover flag as given.
    const GUIStyleState& StateFor(const GUIStyle& style, const GUIState& state, GUIStyleDraw::DrawFlags flags,
                                  bool gateHover)
    {
        GUIStateQuery q;
        q.isHover = flags.isHover && (!gateHover || state.shared->allowHover != 0);
        q.isActive = flags.isActive;
        q.on = flags.on;
        q.hasKeyboardFocus = flags.hasKeyboardFocus;
        q.guiEnabled = state.enabled != 0;
        // The callback lets the selection ask whether an ID resolves to a texture, not merely
        // whether it is non-zero.
        return GetStyleState(style, SelectStyleState(style, q, [](int32_t id) { return TextureOf(id) != nullptr; }));
    }

    // A fixed size replaces the given one on each axis separately, with 0 meaning not fixed. The
    // top-left corner is kept and the result is snapped to pixels.
    Rectf DrawingRect(const GUIStyle& style, Rectf position)
    {
        if (style.m_FixedWidth != 0)
            position.width = style.m_FixedWidth;
        if (style.m_FixedHeight != 0)
            position.height = style.m_FixedHeight;
        return Snap(position);
    }

    void DrawBackground(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIStyleState& shown)
    {
        // This comes before the background test because the content drawn afterwards relies on the
        // clip even when the state has no background.
        AimGUIClipTexture(GUIClip::GetVisibleRect(state));
        Texture* background = TextureOf(shown.m_Background);
        if (background == nullptr)
            return;
        const ColorRGBAf tint = Disabled(Times(state.color, state.backgroundColor), state);
        // The overflow lets the background reach beyond the style's rectangle without moving the
        // content, which is placed from the unexpanded one.
        DrawGUITextureWithBorders(AddOffset(rect, style.m_Overflow), background, style.m_Border.m_Left,
                                  style.m_Border.m_Right, style.m_Border.m_Top, style.m_Border.m_Bottom, Bytes(tint),
                                  GetGUIBlendMaterial(), -1);
    }

    // A missing event counts as no repaint, so the drawing calls can be made without one.
    bool IsRepaint(const GUIState& state)
    {
        return state.event != nullptr && state.event->type == InputEvent::kRepaint;
    }

    void FillRect(const Rectf& r, const ColorRGBAf& color)
    {
        // A solid fill is the white texture stretched over the rectangle and tinted; without that
        // texture nothing is drawn.
        if (Texture* white = GetGUIWhiteTexture())
            DrawGUITextureSimple(r, white, Bytes(color), GetGUIBlendMaterial(), -1);
    }
} // namespace

// Converts a managed content object into a native one held in a temporary slot. Callers must use
// the reference soon or copy the data, as the slot is reused.
GUIContentData& GUIContentTempFromScripting(ScriptingObjectPtr content)
{
    GUIContentData& out = s_TempContents[s_TempIndex];
    s_TempIndex = (s_TempIndex + 1) % s_TempContents.size();
    // The slot is cleared first because the image is only assigned when there is one, and
    // otherwise an earlier content's image would remain.
    out = GUIContentData();
    if (content == nullptr)
    {
        // A null content is reported but still yields an empty, usable value, so callers need no
        // null check.
        WarningString("GUIContent is null. Use GUIContent.none.");
        return out;
    }
    out.text = ManagedText(ObjectField(content, "m_Text"));
    out.tooltip = ManagedText(ObjectField(content, "m_Tooltip"));
    ScriptingObjectPtr image = ObjectField(content, "m_Image");
    // The texture is kept by instance ID and not by pointer, so it is looked up again at each use.
    if (Object* texture = Marshalling::GetNativeObject(image))
        out.image = texture->GetInstanceID();
    return out;
}

namespace GUIStyleDraw
{
    void SetDefaultFont(int32_t instanceID)
    {
        s_DefaultFontID = instanceID;
    }

    int32_t GetDefaultFont()
    {
        return s_DefaultFontID;
    }

    // Tries the style's font, then the default font, then the built-in one. A font that resolves
    // but has no implementation is passed over as if it were missing. The result may still be
    // null, which callers have to handle.
    FontImpl* CurrentFont(const GUIStyle& style)
    {
        if (style.m_Font != 0)
            if (TextRendering::Font* font = PPtr<TextRendering::Font>(style.m_Font).Dereference())
                if (font->GetImpl() != nullptr)
                    return font->GetImpl();
        if (s_DefaultFontID != 0)
            if (TextRendering::Font* font = PPtr<TextRendering::Font>(s_DefaultFontID).Dereference())
                if (font->GetImpl() != nullptr)
                    return font->GetImpl();
        FontImpl* builtin = FontImpl::GetDefaultFont();
        if (builtin == nullptr)
            ErrorString("Couldn't load default font or font material!");
        return builtin;
    }

    float GetLineHeight(GUIStyle& style)
    {
        FontImpl* font = CurrentFont(style);
        if (font == nullptr)
            return 0.0f;
        // A font size of 0 leaves nothing to scale by, so the spacing is used as it is and the
        // division below is avoided.
        if (font->m_FontSize == 0)
            return font->m_LineSpacing;
        // The spacing belongs to the font's own size and is scaled to the style's. A spacing of 18
        // at size 16 gives 36 for a style size of 32, and a style size of 600 counts as 500.
        return font->m_LineSpacing * float(std::min(StyleFontSize(style, font), kMaxFontSize)) /
               float(font->m_FontSize);
    }

    // Draws background and content for a repaint and does nothing for other events. The order
    // matters, since the content is painted over the background.
    void Draw(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content, DrawFlags flags)
    {
        if (!IsRepaint(state))
            return;
        const Rectf rect = DrawingRect(style, position);
        const GUIStyleState& shown = StateFor(style, state, flags, true);
        DrawBackground(style, state, rect, shown);
        DrawContent(style, state, rect, content, shown);
    }

    // Works out the flags from the mouse, the hot control and the keyboard control, then draws.
    // Unlike Draw, it reads the event at once, so state.event must not be null.
    void DrawWithControlID(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                           int32_t controlID, bool on)
    {
        const Vector2f mouse(state.event->mousePosition[0], state.event->mousePosition[1]);
        const bool inside = position.Contains(mouse);
        const int32_t hot = state.GetHotControl();
        DrawFlags flags;
        flags.on = on;
        if (inside && state.clipState.mouseInsideVisibleRect != 0)
        {
            // The mouse is marked as used whenever it is over the visible control, even while
            // another control is hot.
            state.isMouseUsed = 1;
            // While another control is hot, for instance during a drag, this one shows no hover.
            flags.isHover = hot == controlID || hot == 0;
        }
        // Dragging off a hot control drops the pressed look, and coming back restores it.
        flags.isActive = hot == controlID && inside && state.enabled != 0;
        flags.hasKeyboardFocus =
            state.keyboardControl == controlID && state.enabled != 0 && state.keyboardFocusAllowed != 0;
        Draw(style, state, position, content, flags);
        // This also runs for events that are not repaints, because Draw simply returns for those.
        // A hot control keeps its tooltip even when the mouse has left it.
        if (!content.tooltip.empty())
        {
            if (hot == controlID || flags.isHover)
                state.SetMouseTooltip(content.tooltip);
            if (flags.hasKeyboardFocus)
                state.SetKeyTooltip(content.tooltip);
        }
    }

    // Takes the unpadded rectangle and returns the position with content and clip offsets added.
    // Callers that draw subtract the clip offset again. Without text or font the result is (0, 0),
    // with no offsets applied.
    Vector2f GetCursorPixelPosition(GUIStyle& style, GUIState& state, const Rectf& position,
                                    const GUIContentData& content, int32_t index)
    {
        // White will do here because the mesh is only queried for positions and not drawn.
        TextMeshGenerator* g = Generator(style, TextScale(state), position, content, ColorRGBAf(1, 1, 1, 1), false);
        const Vector2f offset = style.m_ContentOffset + style.m_ClipOffset;
        if (g == nullptr)
            return Vector2f(0, 0);
        const Rectf rect = Snap(RemoveOffset(position, style.m_Padding));
        if (TextRendering::ITextRendering* text = TextRendering::GetTextRendering())
            return offset + text->GetCursorPosition(*g, rect, index);
        return offset + g->GetCursorPosition(rect, index);
    }

    int32_t GetCursorStringIndex(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                                 const Vector2f& point)
    {
        TextMeshGenerator* g = Generator(style, TextScale(state), position, content, ColorRGBAf(1, 1, 1, 1), false);
        if (g == nullptr)
            return 0;
        const Rectf rect = Snap(RemoveOffset(position, style.m_Padding));
        // The inverse of the position query: the offsets added there are taken off the point
        // before it is compared with the laid-out text.
        const Vector2f at = point - style.m_ContentOffset - style.m_ClipOffset;
        if (TextRendering::ITextRendering* text = TextRendering::GetTextRendering())
            return text->GetCursorIndex(*g, rect, at);
        return g->GetCursorIndex(rect, at);
    }

    std::string GetSelectedRenderedText(GUIStyle& style, GUIState& state, const Rectf& position,
                                        const GUIContentData& content, int32_t first, int32_t last)
    {
        TextMeshGenerator* g = Generator(style, TextScale(state), position, content, ColorRGBAf(1, 1, 1, 1), false);
        if (g == nullptr)
            return std::string();
        TextRendering::ITextRendering* module = TextRendering::GetTextRendering();
        const core::string text =
            module != nullptr ? module->GetPlainText(*g, first, last) : g->GetPlainText(first, last);
        // The length is passed along so that the copy does not stop at an embedded zero byte.
        return std::string(text.c_str(), text.size());
    }

    // A positive style size wins, then the font's own size; 16 is used only when there is no font.
    int32_t EffectiveFontSize(int32_t styleSize, bool hasFont, int32_t fontSize)
    {
        if (styleSize > 0)
            return styleSize;
        return hasFont ? fontSize : 16;
    }

    Rectf CursorBar(const Vector2f& p, float lineHeight, float rightEdge, bool atEndOfText)
    {
        // At the end of the text a caret on or past the right edge is pulled back by one unit so
        // it is not clipped away: with an edge at 200, a caret at 200 is drawn at 199.
        const float x = atEndOfText && p.x >= rightEdge ? p.x - 1.0f : p.x;
        return Rectf(x, p.y, 1.0f, lineHeight);
    }

    // Splits the underline from a to b into one piece per line. With a line height of 20, a at
    // (50, 0) and b at (30, 40), two pieces run to the right edge and a third runs from the
    // content's left edge to 30. Each is 1 thick and lies 18 below the top of its line.
    std::vector<Rectf> CompositionUnderline(const Vector2f& a, const Vector2f& b, float lineHeight,
                                            const Rectf& content)
    {
        std::vector<Rectf> pieces;
        // The thickness follows the line height but never drops under 1, so small text still gets
        // a visible line.
        const float thickness = std::max(0.03f * lineHeight, 1.0f);
        const float step = std::ceil(lineHeight);
        float x = a.x;
        float y = a.y;
        // A bounded walk: a line height of 0 (no font) or a position above the start draws one piece.
        while (step > 0.0f && y + step <= b.y + 0.5f * step && pieces.size() < 4096)
        {
            pieces.push_back(Rectf(x, y + 0.95f * lineHeight - thickness, content.GetXMax() + 1.0f - x, thickness));
            // Only the first piece starts at a.x; the following lines start at the left edge of
            // the content.
            x = content.x;
            y += step;
        }
        pieces.push_back(Rectf(x, y + 0.95f * lineHeight - thickness, b.x - x, thickness));
        return pieces;
    }

    void DrawCursor(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                    int32_t index, const ColorRGBAf& cursorColor)
    {
        if (!IsRepaint(state) || state.enabled == 0)
            return;
        const Rectf rect = DrawingRect(style, position);
        // The cursor query includes the clip offset, which is removed to get the place where the
        // text is drawn.
        const Vector2f p = GetCursorPixelPosition(style, state, rect, content, index) - style.m_ClipOffset;
        FillRect(Rectf(p.x, p.y, 1.0f, GetLineHeight(style)), Times(cursorColor, state.color));
    }

    // Paints background, then selection or caret, then the content, so that the text stays
    // readable over the highlight. The selection part needs keyboard focus and an enabled GUI;
    // without them this draws a plain style.
    void DrawWithTextSelection(GUIStyle& style, GUIState& state, const Rectf& position, const GUIContentData& content,
                               DrawFlags flags, bool drawSelectionAsComposition, int32_t first, int32_t last,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
    {
        if (!IsRepaint(state))
            return;
        const Rectf rect = DrawingRect(style, position);
        const GUIStyleState& shown = StateFor(style, state, flags, false);
        DrawBackground(style, state, rect, shown);
        if (flags.hasKeyboardFocus && state.enabled != 0)
        {
            const float lineHeight = GetLineHeight(style);
            Rectf contentRect = RemoveOffset(rect, style.m_Padding);
            if (style.m_TextClipping != 0)
            {
                contentRect.x += style.m_ContentOffset.x + style.m_ClipOffset.x;
                contentRect.y += style.m_ContentOffset.y + style.m_ClipOffset.y;
            }
            contentRect.Intersect(GUIClip::GetVisibleRect(state));
            AimGUIClipTexture(contentRect);
            // The selection may have been made backwards, so the ends are ordered for drawing.
            int32_t lo = std::min(first, last), hi = std::max(first, last);
            if (drawSelectionAsComposition)
            {
                // The underline's clip is cut to the visible rectangle first and shifted after.
                Rectf underlineRect = RemoveOffset(rect, style.m_Padding);
                underlineRect.Intersect(GUIClip::GetVisibleRect(state));
                if (style.m_TextClipping != 0)
                {
                    underlineRect.x += style.m_ContentOffset.x + style.m_ClipOffset.x;
                    underlineRect.y += style.m_ContentOffset.y + style.m_ClipOffset.y;
                }
                AimGUIClipTexture(underlineRect);
                const ColorRGBAf underline = Times(Times(shown.m_TextColor, state.color), state.contentColor);
                const Vector2f a = GetCursorPixelPosition(style, state, rect, content, lo) - style.m_ClipOffset;
                const Vector2f b = GetCursorPixelPosition(style, state, rect, content, hi) - style.m_ClipOffset;
                for (const Rectf& piece : GUIStyleDraw::CompositionUnderline(a, b, lineHeight, underlineRect))
                    FillRect(piece, underline);
                // The caret is drawn under the content's clip, not the underline's, so the clip is
                // set again.
                AimGUIClipTexture(contentRect);
                // Collapsing the range makes the code below draw a caret at the last index instead
                // of a highlight over the composition.
                lo = hi = last;
            }
            const Vector2f p0 = GetCursorPixelPosition(style, state, rect, content, lo) - style.m_ClipOffset;
            const Vector2f p1 = GetCursorPixelPosition(style, state, rect, content, hi) - style.m_ClipOffset;
            if (lo == hi)
                FillRect(
                    GUIStyleDraw::CursorBar(p0, lineHeight, contentRect.GetXMax(), lo >= int32_t(content.text.size())),
                    Times(cursorColor, state.color));
            else
            {
                const ColorRGBAf c = Times(selectionColor, state.color);
                // Equal heights mean that both ends lie on one line, so a single rectangle covers
                // the selection.
                if (p0.y == p1.y)
                    FillRect(Rectf(p0.x, p0.y, p1.x + 1.0f - p0.x, lineHeight), c);
                else
                {
                    FillRect(Rectf(p0.x, p0.y, contentRect.GetXMax() - p0.x, lineHeight), c);
                    // The block between the first and last line. With a line height of 20 and ends
                    // at y 0 and 60, it starts at 20 and is 40 high; for two neighbouring lines
                    // the difference is exactly 20 and no block is drawn.
                    if (p1.y - p0.y > lineHeight)
                        FillRect(Rectf(contentRect.x, p0.y + lineHeight, contentRect.width, p1.y - p0.y - lineHeight),
                                 c);
                    // A selection that ends at the very start of a line has nothing to highlight
                    // there, and the extra unit of width would otherwise leave a sliver.
                    if (p1.x != contentRect.x)
                        FillRect(Rectf(contentRect.x, p1.y, p1.x + 1.0f - contentRect.x, lineHeight), c);
                }
            }
            // Must come before the content is drawn, because content that fits its rectangle uses
            // the current clip unchanged.
            AimGUIClipTexture(GUIClip::GetVisibleRect(state));
        }
        DrawContent(style, state, rect, content, shown);
    }

    // Gives the size the content wants, padding included, with the image shrunk to respect the
    // constraints. A constraint of 0 or less leaves that axis free.
    Vector2f CalcSizeWithConstraints(GUIStyle& style, GUIState& state, const GUIContentData& content,
                                     const Vector2f& constraints)
    {
        // With both axes fixed the answer is known without laying out any text.
        if (style.m_FixedWidth != 0 && style.m_FixedHeight != 0)
            return Vector2f(style.m_FixedWidth, style.m_FixedHeight);
        Vector2f t(0, 0);
        if (TextMeshGenerator* g =
                Generator(style, TextScale(state), Rectf(0, 0, 0, 0), content, MeasureColor(style, state), true))
            t = Vector2f(g->GetTextRect().width, g->GetTextRect().height);
        Vector2f i = ImageSize(style, content);
        const float maxW = constraints.x, maxH = constraints.y;
        float w = 0, h = 0;
        switch (GUIImagePosition(style.m_ImagePosition))
        {
        case GUIImagePosition::kImageLeft:
            if (i.x > 0)
            {
                if (maxH > 0 && maxH < i.y)
                {
                    if (maxW > 0 && t.x + i.x > maxW && maxH / i.y >= maxW / i.x)
                    {
                        const float nw = maxW - t.x;
                        i.y *= nw / i.x;
                        i.x = nw;
                    }
                    else
                    {
                        i.x *= maxH / i.y;
                        i.y = maxH;
                    }
                }
                else if (maxW > 0 && maxW < t.x + i.x)
                {
                    // The image gets the width the text leaves over. With text 60 wide, an 80 by
                    // 40 image and a limit of 100, it becomes 40 by 20.
                    const float nw = maxW - t.x;
                    // The height is scaled first because the ratio needs the old width, which the
                    // next line overwrites.
                    i.y *= nw / i.x;
                    i.x = nw;
                }
            }
            w = t.x + i.x;
            h = std::max(t.y, i.y);
            break;
        case GUIImagePosition::kImageAbove:
            if (i.x > 0)
            {
                if (maxH > 0 && maxH < t.y + i.y)
                {
                    if (maxW > 0 && i.x > maxW && maxH / i.y >= maxW / i.x)
                    {
                        i.y *= maxW / i.x;
                        i.x = maxW;
                    }
                    else
                    {
                        // The image gets the height left under the limit: with text 20 high, a 160
                        // by 160 image and a limit of 100, it becomes 80 by 80.
                        const float nh = maxH - t.y;
                        i.x *= nh / i.y;
                        i.y = nh;
                    }
                }
                else if (maxW > 0 && t.x > maxW)
                {
                    i.y *= maxW / i.x;
                    i.x = maxW;
                }
            }
            w = std::max(t.x, i.x);
            h = t.y + i.y;
            break;
        case GUIImagePosition::kImageOnly:
            w = i.x;
            h = i.y;
            break;
        default:
            w = t.x;
            h = t.y;
            break;
        }
        // Empty content still takes the height of one line, so an empty text field does not
        // collapse to its padding.
        if (style.m_ImagePosition != int32_t(GUIImagePosition::kImageOnly) && content.image == 0 &&
            content.text.empty())
            h = GetLineHeight(style);
        // A fixed size already stands for the whole control, so padding is added only on an axis
        // that is not fixed.
        return Vector2f(style.m_FixedWidth != 0 ? style.m_FixedWidth
                                                : w + float(style.m_Padding.m_Left + style.m_Padding.m_Right),
                        style.m_FixedHeight != 0 ? style.m_FixedHeight
                                                 : h + float(style.m_Padding.m_Top + style.m_Padding.m_Bottom));
    }

    Vector2f CalcSize(GUIStyle& style, GUIState& state, const GUIContentData& content)
    {
        return CalcSizeWithConstraints(style, state, content, Vector2f(0, 0));
    }

    float CalcHeight(GUIStyle& style, GUIState& state, const GUIContentData& content, float width)
    {
        if (style.m_FixedHeight != 0)
            return style.m_FixedHeight;
        float t = 0;
        // The height of 1000 is just roomy: it keeps ordinary images from being scaled down by
        // height when the wrap width beside them is worked out, so the given width decides.
        if (TextMeshGenerator* g =
                Generator(style, TextScale(state), Rectf(0, 0, width, 1000), content, MeasureColor(style, state), true))
            t = g->GetTextRect().height;
        const Vector2f i = ImageSize(style, content);
        float h = t;
        switch (GUIImagePosition(style.m_ImagePosition))
        {
        case GUIImagePosition::kImageLeft:
            h = std::max(t, i.y);
            break;
        case GUIImagePosition::kImageAbove:
            h = t + i.y;
            break;
        case GUIImagePosition::kImageOnly:
            h = i.y;
            break;
        default:
            break;
        }
        return h + float(style.m_Padding.m_Top + style.m_Padding.m_Bottom);
    }

    // Reports the range of widths a layout may give the control. If there is text but no font can
    // be found, both outputs are left untouched, so callers should set them beforehand.
    void CalcMinMaxWidth(GUIStyle& style, GUIState& state, const GUIContentData& content, float& minWidth,
                         float& maxWidth)
    {
        if (style.m_FixedWidth != 0)
        {
            minWidth = maxWidth = style.m_FixedWidth;
            return;
        }
        // The widths of the unwrapped text, laid out in white at the device's pixels per point
        // alone.
        GUIStyle unwrapped = style;
        // The change is made on a copy so that the caller's style keeps its wrapping.
        unwrapped.m_WordWrap = false;
        float lo = 0, hi = 0;
        if (TextMeshGenerator* g =
                Generator(unwrapped, state.pixelsPerPoint, Rectf(0, 0, 0, 0), content, ColorRGBAf(1, 1, 1, 1), true))
        {
            hi = g->GetTextRect().width;
            // Text that wraps may be squeezed down to 32, or to its full width if that is smaller:
            // 200 gives a minimum of 32 and 20 gives 20. Without wrapping the minimum equals the
            // maximum.
            lo = style.m_WordWrap ? std::min(hi, 32.0f) : hi;
        }
        else if (content.text.empty() == false && CurrentFont(style) == nullptr)
            return;
        const Vector2f i = ImageSize(style, content);
        if (i.x > 0)
            switch (GUIImagePosition(style.m_ImagePosition))
            {
            case GUIImagePosition::kImageOnly:
                // The text was measured above whatever the image position, so an image-only style
                // overwrites both widths here.
                lo = hi = i.x;
                break;
            case GUIImagePosition::kImageAbove:
                lo = std::max(lo, i.x);
                hi = std::max(hi, i.x);
                break;
            case GUIImagePosition::kImageLeft:
                // An image beside the text widens both limits by its full width, while one above
                // the text only sets a lower bound for them.
                lo += i.x;
                hi += i.x;
                break;
            default:
                break;
            }
        const float pad = float(style.m_Padding.m_Left + style.m_Padding.m_Right);
        minWidth = lo + pad;
        maxWidth = hi + pad;
    }
} // namespace GUIStyleDraw
