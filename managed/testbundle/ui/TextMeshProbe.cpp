/*
 * Checks canvas text step by step and logs the measured values, with m_LateUpdates as the clock.
 * The first update sets a formatted text and new colours; the second logs nearly everything and
 * ends with "labels ready". Later updates look again at the fallback material, change a text,
 * double a label's scale and turn masked labels off. Several steps form pairs whose state is kept
 * between them in m_Fallback, m_RescaledBuilds and s_Stencil, so their order matters. Tests on
 * null references skip what a scene has not set up.
 */
#include "TextMeshProbe.h"

#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Resources.h"
#include "KolviEngine/Screen.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "textmesh/GLR_EventHub.h"
#include "textmesh/GLR_FontAsset.h"
#include "textmesh/GLR_MaterialManager.h"
#include "textmesh/ShaderUtilities.h"
#include "KolviEngine/Texture.h"
#include "textmesh/GLR_Settings.h"
#include "textmesh/GLR_StyleSheet.h"
#include "xk/register.h"

#include <cmath>
#include <string>
#include <cstdio>

// clang-format off
XK_BEGIN_CLASS(TestBundle::TextMeshProbe, "Assembly-CSharp.dll", "", "TextMeshProbe", xk::TA_Public)
    XK_FIELD(wrapped, xk::FA_Public)
    XK_FIELD(autoSized, xk::FA_Public)
    XK_FIELD(fitted, xk::FA_Public)
    XK_FIELD(checked, xk::FA_Public)
    XK_FIELD(colored, xk::FA_Public)
    XK_FIELD(changing, xk::FA_Public)
    XK_FIELD(newText, xk::FA_Public)
    XK_FIELD(formatFitted, xk::FA_Public)
    XK_FIELD(formatValue, xk::FA_Public)
    XK_FIELD(rescaled, xk::FA_Public)
    XK_FIELD(animated, xk::FA_Public)
    XK_FIELD(masked, xk::FA_Public)
    XK_FIELD(restyled, xk::FA_Public)
    XK_FIELD(m_Fallback, xk::FA_Private)
    XK_FIELD(m_RescaledBuilds, xk::FA_Private)
    XK_FIELD(m_LateUpdates, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(LateUpdate, xk::MA_Private)
    XK_METHOD(OnTextChanged, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace KolviEngine;
    using namespace Zavazozizu;
    using xk::Ref;

    namespace
    {
        // Well after the first screenshot, which is taken a presented frame or more after
        // "labels ready".
        constexpr int32_t kChangeAt = 12;
        // Lies after the text change on update 12 and its report on 13, so neither shares an
        // update with the rescaling. The result is read on update 18, three later.
        constexpr int32_t kRescaleAt = 15;
    } // namespace

    void TextMeshProbe::LateUpdate()
    {
        // Counts from 1, so the branches below run on updates 1, 2, 3, 12, 13, 15 and 18.
        ++m_LateUpdates;
        // Done one update ahead of the measuring, so that the formatted text and the fitted width
        // have been worked out when update 2 logs them.
        if (m_LateUpdates == 1 && fitted && formatFitted)
            fitted->AssignFormatted(formatFitted, formatValue);
        if (m_LateUpdates == 1 && restyled)
        {
            // The colours differ clearly from each other, so LogRestyled on the next update can
            // tell face from outline: 0 255 0 against 255 0 0.
            restyled->set_faceColor(Color32(0, 255, 0, 255));
            restyled->set_outlineColor(Color32(255, 0, 0, 255));
            restyled->set_outlineWidth(0.5f);
        }
        if (m_LateUpdates == 2)
        {
            // Loads the settings by path and also through GetSettings; stored=1 means that both
            // gave the same object.
            Ref<GLR_Settings> stored = Resources::Load<GLR_Settings>(xk::NewStringUtf8("GLR Settings"));
            Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
            // Each step down from settings to font to source file allows for null, and the log
            // then says "none", or -1 for the rule counts.
            Ref<GLR_FontAsset> font = settings ? settings->m_defaultFontAsset : nullptr;
            Ref<Font> source = font ? font->get_sourceFontFile() : nullptr;
            Ref<GLR_BreakRules> rules = settings ? GLR_Settings::get_lineBreakingRules() : nullptr;
            LogLine("[TextMesh] settings stored=")
                .Int(stored && stored == settings ? 1 : 0)
                .Text(" font=")
                .Str(font ? font->get_name() : xk::NewStringUtf8("none"))
                .Text(" source=")
                .Str(source ? source->get_name() : xk::NewStringUtf8("none"))
                .Text(" leading=")
                .Int(rules ? rules->leadingCharacters->get_Count() : -1)
                .Text(" following=")
                .Int(rules ? rules->followingCharacters->get_Count() : -1)
                .Post();
            if (wrapped && wrapped->get_textInfo().raw())
            {
                // The reference stays within this block, and the line and character arrays below
                // are read through it.
                GLR_TextInfo& info = *wrapped->get_textInfo().get();
                LogLine("[TextMesh] wrap lines=").Int(info.lineCount).Post();
                // What layouts ask of a wrapped label: its width in its own rectangle (the
                // wrapped pieces summed) and for unlimited space.
                const float width = wrapped->get_rectTransform()->get_rect().get_width();
                LogLine("[TextMesh] wrap preferred=")
                    .Fixed(wrapped->PreferredValues(width, 32767).x, 2)
                    .Text(" unwrapped=")
                    .Fixed(wrapped->MeasureWidth(), 2)
                    .Post();
                for (int32_t l = 0; l < info.lineCount; ++l)
                {
                    const GLR_LineInfo& line = (*info.lineInfo)[l];
                    std::u16string chars;
                    // lastCharacterIndex belongs to the line, hence the <=. A line from 4 to 6
                    // gives three characters.
                    for (int32_t c = line.firstCharacterIndex; c <= line.lastCharacterIndex; ++c)
                        chars.push_back((*info.characterInfo)[c].character);
                    LogLine("[TextMesh] wrap line=")
                        .Int(l)
                        .Text(" text=")
                        .Str(xk::NewString(chars.data(), int32_t(chars.size())))
                        .Post();
                }
            }
            // Logs the size the label ended up with, to two decimals.
            if (autoSized)
                LogLine("[TextMesh] auto size=").Fixed(autoSized->get_fontSize(), 2).Post();
            // Uses the parsed text, the result after formatting, and needs both references just as
            // the call on update 1 did.
            if (fitted && formatFitted)
                LogLine("[TextMesh] formatted text=").Str(fitted->GetParsedText()).Post();
            Ref<GLR_StyleSheet> sheet = GLR_StyleSheet::get_instance();
            // A missing sheet gives "none" and -1, while a sheet without styles gives 0.
            LogLine("[TextMesh] styles sheet=")
                .Str(sheet ? sheet->get_name() : xk::NewStringUtf8("none"))
                .Text(" count=")
                .Int(sheet && sheet->m_StyleList.raw() ? sheet->m_StyleList->get_Count() : -1)
                .Post();
            // Sets the rectangle's actual width beside the width the text asks for; in a label
            // fitted to its text the two should agree.
            if (fitted)
                LogLine("[TextMesh] fitted width=")
                    .Fixed(fitted->get_rectTransform()->get_rect().get_width(), 2)
                    .Text(" preferred=")
                    .Fixed(fitted->get_preferredWidth(), 2)
                    .Post();
            // Coloured labels get only glyph centres, points at which a screenshot can be sampled;
            // the checked labels in the next loop get full glyph boxes.
            for (int32_t i = 0; colored.raw() && i < colored->get_Length(); ++i)
                LogGlyphs(colored->at_unchecked(i), true);
            for (int32_t i = 0; checked.raw() && i < checked->get_Length(); ++i)
                LogGlyphs(checked->at_unchecked(i), false);
            LogSprite();
            // Has to run on this update, as it records the stencil material that the later calls
            // with false look up.
            LogMasked(true);
            // Leaves its material in m_Fallback, which update 3 examines.
            CheckFallback();
            CheckFullAtlas();
            LogRestyled();
            // Posted last, so whoever waits for this line has all the earlier ones already.
            LogLine("[TextMesh] labels ready").Post();
        }
        else if (m_LateUpdates == kChangeAt && changing)
        {
            Ref<GLR_FontAsset> font = changing->get_font();
            // Half of a pair: update 13 logs the same count again, and the difference is what the
            // new text added to the font's glyph table.
            LogLine("[TextMesh] glyphs before=").Int(font ? font->m_GlyphTable->get_Count() : -1).Post();
            changing->set_text(newText);
        }
        else if (m_LateUpdates == 3 && m_Fallback.raw())
        {
            // The branch is entered when a reference was stored at all, while the test in the log
            // asks whether the material still exists. A material destroyed since update 2
            // therefore prints 0 instead of leaving the line out.
            LogLine("[TextMesh] fallback cleaned alive=").Int(m_Fallback ? 1 : 0).Post();
        }
        else if (m_LateUpdates == kRescaleAt && rescaled)
        {
            // Read before the scale is changed, to be compared with the value after.
            LogLine("[TextMesh] sdf before=").Fixed(FirstDistanceFieldScale(), 4).Post();
            // Added only now, so m_RescaledBuilds leaves out all the builds this label went
            // through earlier.
            GLR_EventHub::TextChanged.Add(
                xk::MakeDelegate<GLR_TextChangedHandler>(this, &TextMeshProbe::OnTextChanged));
            Ref<Transform> transform = rescaled->get_transform();
            // Doubles whatever scale the label has; the text itself is left alone, so builds
            // counted from here on follow from the scale.
            transform->set_localScale(transform->get_localScale() * 2.0f);
        }
        else if (m_LateUpdates == kRescaleAt + 3 && rescaled)
        {
            // Second look at the sprite, sixteen updates after the first; a different shown value
            // means that the animation has moved on.
            LogSprite();
            // Turns the labels off from last to first and logs after each one, so the user count
            // can be followed down step by step. A null array starts at -1 and skips the loop.
            for (int32_t k = masked.raw() ? masked->get_Length() - 1 : -1; k >= 0; --k)
            {
                masked->at_unchecked(k)->set_enabled(false);
                LogMasked(false);
            }
            LogLine("[TextMesh] sdf after=")
                .Fixed(FirstDistanceFieldScale(), 4)
                .Text(" builds=")
                .Int(m_RescaledBuilds)
                .Post();
        }
        else if (m_LateUpdates == kChangeAt + 1 && changing)
        {
            // One update after the new text was set, when its glyphs have been added and laid out.
            Ref<GLR_FontAsset> font = changing->get_font();
            LogLine("[TextMesh] glyphs after=").Int(font ? font->m_GlyphTable->get_Count() : -1).Post();
            LogGlyphs(changing, false);
            LogLine("[TextMesh] changed ready").Post();
        }
    }

    // Logs one line per visible character, in one of two forms: the centre of its quad, or the
    // pixel box its glyph's outline should cover. A text that is null or has no layout data gives
    // no lines.
    void TextMeshProbe::LogGlyphs(Ref<GLR_Text> text, bool centres)
    {
        if (!text || !text->get_textInfo().raw())
            return;
        GLR_TextInfo& info = *text->get_textInfo().get();
        Ref<Transform> transform = text->get_transform();
        const float screenHeight = float(Screen::get_height());
        // Taken as an absolute value, so a label mirrored vertically still gets a positive size.
        const float pixels = std::fabs(transform->get_lossyScale().y);
        for (int32_t c = 0; c < info.characterCount; ++c)
        {
            const GLR_CharacterInfo& ci = (*info.characterInfo)[c];
            // Characters that draw nothing, such as spaces, have no quad to compare.
            if (!ci.isVisible)
                continue;
            // The corners are local to the label; after this they are used as screen pixels with y
            // pointing up.
            const Vector3 topLeft = transform->TransformPoint(ci.topLeft);
            const Vector3 bottomRight = transform->TransformPoint(ci.bottomRight);
            if (centres)
            {
                // The y is turned round to count from the top as in an image: on a screen 600
                // high, corners at 420 and 380 have their middle at 400 and log y=200.
                LogLine("[TextMesh] probe ")
                    .Str(text->get_gameObject()->get_name())
                    .Text(" x=")
                    .Int(int64_t(std::floor((topLeft.x + bottomRight.x) / 2)))
                    .Text(" y=")
                    .Int(int64_t(std::floor(screenHeight - (topLeft.y + bottomRight.y) / 2)))
                    .Post();
                continue;
            }
            // Where a rasteriser's bitmap of the glyph lies: its outline box from the glyph's
            // origin, out to whole pixels.
            Ref<KolviEngine::TextCore::Glyph> glyph = ci.textElement ? ci.textElement->get_glyph() : nullptr;
            // Without a glyph there are no metrics to build a box from.
            if (!glyph)
                continue;
            const KolviEngine::TextCore::GlyphMetrics m = glyph->get_metrics();
            // Turns the glyph's metrics into screen pixels: the character's own scale times the
            // label's scale on screen.
            const float k = ci.scale * pixels;
            const Vector3 origin = transform->TransformPoint(Vector3(ci.origin, ci.baseLine, 0));
            // Left rounds down and right rounds up. With an origin at 10.3, a bearing of 1, a
            // width of 8 and k = 1.5, the edges 11.8 and 23.8 become 11 and 24, a box 13 wide.
            const double left = std::floor(origin.x + m.get_horizontalBearingX() * k);
            const double right = std::ceil(origin.x + (m.get_horizontalBearingX() + m.get_width()) * k);
            // Here y still points up, so the top rounds up and the bottom down; both widen the box
            // just as left and right do.
            const double top = std::ceil(origin.y + m.get_horizontalBearingY() * k);
            const double bottom = std::floor(origin.y + (m.get_horizontalBearingY() - m.get_height()) * k);
            char code[8];
            // Pads to four hexadecimal digits, so the letter A is written 0041; the buffer size
            // bounds what is written.
            std::snprintf(code, sizeof code, "%04X", unsigned(ci.character));
            // The quad reads as left, top, width, height, with the top counted from the upper edge
            // of the screen.
            LogLine("[Glyph] ")
                .Str(text->get_gameObject()->get_name())
                .Text(" U+")
                .Text(code)
                .Text(" size=")
                .Int(int64_t(std::lround(ci.pointSize * pixels)))
                .Text(" quad=")
                .Fixed(left, 0)
                .Text(",")
                .Fixed(screenHeight - top, 0)
                .Text(",")
                .Fixed(right - left, 0)
                .Text(",")
                .Fixed(top - bottom, 0)
                .Post();
        }
    }

    // The event reports texts in general, so the label is picked out by identity; builds of other
    // labels must not raise the count.
    void TextMeshProbe::OnTextChanged(Ref<GLR_Text> text)
    {
        if (text.raw() == rescaled.raw())
            ++m_RescaledBuilds;
    }

    // Reads y of the first entry in the second texture coordinates of mesh 0. It returns 0 when
    // nothing has been built yet. The label itself is not tested here: callers check rescaled
    // first.
    float TextMeshProbe::FirstDistanceFieldScale()
    {
        Ref<GLR_TextInfo> info = rescaled->get_textInfo();
        if (!info.raw() || info->materialCount < 1)
            return 0;
        const GLR_MeshInfo& buffers = (*info->meshInfo)[0];
        return buffers.uvs2.raw() && buffers.uvs2->get_Count() > 0 ? buffers.uvs2->get_Item(0).y : 0;
    }

    // Works out which sprite is on show from the mesh itself: the texture coordinate of the quad's
    // first vertex, scaled to sheet pixels, is matched against the sprites' rectangles. Returns
    // without a line if the label's first character is not a sprite or its data is incomplete.
    void TextMeshProbe::LogSprite()
    {
        Ref<GLR_TextInfo> info = animated ? animated->get_textInfo() : nullptr;
        if (!info.raw() || info->characterCount < 1)
            return;
        const GLR_CharacterInfo& ci = (*info->characterInfo)[0];
        // The material index chooses the mesh below, so it must lie within the mesh array.
        if (!ci.spriteAsset || ci.materialReferenceIndex >= info->meshInfo->get_Length())
            return;
        const GLR_MeshInfo& mesh = (*info->meshInfo)[ci.materialReferenceIndex];
        Ref<Texture> sheet = ci.spriteAsset->m_SpriteSheet;
        Ref<xk::List<Ref<GLR_SpriteChar>>> table = ci.spriteAsset->get_spriteCharacterTable();
        // The vertex index must lie within the texture coordinates, which may be absent
        // altogether.
        if (!sheet || !mesh.uvs0.raw() || ci.vertexIndex >= mesh.uvs0->get_Count())
            return;
        // The sprite whose rectangle starts where the quad's texture coordinates do.
        const float u = mesh.uvs0->get_Item(ci.vertexIndex).x * float(sheet->get_width());
        // Stays -1 if no rectangle matches. On a sheet 256 wide, a coordinate of 0.25 gives u = 64
        // and picks the sprite whose rectangle starts at x = 64; the half-pixel tolerance takes up
        // rounding.
        int32_t shown = -1;
        for (int32_t k = 0; k < table->get_Count(); ++k)
            if (std::fabs(float(table->get_Item(k)->get_glyph()->get_glyphRect().get_x()) - u) < 0.5f)
                shown = k;
        Ref<Transform> transform = animated->get_transform();
        const Vector3 a = transform->TransformPoint(ci.topLeft);
        const Vector3 b = transform->TransformPoint(ci.bottomRight);
        // Logs the middle of the quad in whole pixels from the top left, the same reckoning as the
        // centres in LogGlyphs.
        LogLine("[TextMesh] sprite at=")
            .Int(int64_t(std::floor((a.x + b.x) / 2)))
            .Text(",")
            .Int(int64_t(std::floor(float(Screen::get_height()) - (a.y + b.y) / 2)))
            .Text(" shown=")
            .Int(shown)
            .Post();
    }

    namespace
    {
        // The stencil material the probe saw first.
        Ref<Material> s_Stencil;
    } // namespace

    // With true it records and describes the stencil material of the first two labels; with false
    // it only reports on the one recorded. Both end with the number of users and whether the
    // material still exists, so the lines can be compared as labels are turned off.
    void TextMeshProbe::LogMasked(bool stencil)
    {
        // Two labels are needed, because the sharing of one stencil material is what is being
        // looked at.
        if (!masked.raw() || masked->get_Length() < 2)
            return;
        if (stencil)
        {
            Ref<Material> a = masked->at_unchecked(0)->get_materialForRendering();
            Ref<Material> b = masked->at_unchecked(1)->get_materialForRendering();
            // Kept outside the object, since the labels may no longer give this material once they
            // are turned off.
            s_Stencil = a;
            // Comes before the property ids are used, as in the other two methods here that read
            // materials by id.
            ShaderUtilities::GetShaderPropertyIDs();
            const float id = a ? a->GetFloat(ShaderUtilities::ID(ShaderUtilities::StencilID)) : -1;
            // shared=1 needs three things: a material exists, both labels use the same one, and it
            // is not simply the first label's font material.
            LogLine("[TextMesh] masked stencil=")
                .Fixed(id, 0)
                .Text(" shared=")
                .Int(a && a == b && a != masked->at_unchecked(0)->get_fontSharedMaterial() ? 1 : 0)
                .Post();
        }
        // Stays 0 when no entry in the manager's list holds the recorded material, which is also
        // what a removed entry gives.
        int32_t users = 0;
        Ref<xk::List<GLR_MaskingMaterial>> list = GLR_MaterialManager::maskingMaterials;
        for (int32_t i = 0; list.raw() && i < list->get_Count(); ++i)
            if (list->At(i).stencilMaterial == s_Stencil)
                users = list->At(i).count;
        LogLine("[TextMesh] masked users=").Int(users).Text(" alive=").Int(s_Stencil ? 1 : 0).Post();
    }

    // Shows whether the colours set on update 1 went to a material of the label's own and left the
    // font's material alone.
    void TextMeshProbe::LogRestyled()
    {
        if (!restyled || !restyled->get_font() || !restyled->get_font()->material)
            return;
        ShaderUtilities::GetShaderPropertyIDs();
        Ref<Material> own = restyled->get_fontSharedMaterial();
        Ref<Material> font = restyled->get_font()->material;
        // The material the canvas renderer holds, so the check covers what is drawn and not only
        // what the label stores.
        Ref<Material> drawn = restyled->get_canvasRenderer()->GetMaterial(0);
        // True only if the label's material is not the font's and the renderer draws with that
        // same one, compared by instance id.
        const bool separate = own && drawn && own != font && drawn->GetInstanceID() == own->GetInstanceID();
        // Returns the line it was given, so that the next label can be chained on. The colour
        // becomes Color32 first and is logged as bytes.
        auto rgb = [](LogLine& line, Ref<Material> m, int32_t id) -> LogLine&
        {
            const Color32 c(m->GetColor(id));
            return line.Int(c.r).Text(" ").Int(c.g).Text(" ").Int(c.b);
        };
        const int32_t face = ShaderUtilities::ID(ShaderUtilities::FaceColor);
        const int32_t outline = ShaderUtilities::ID(ShaderUtilities::OutlineColor);
        LogLine line("[TextMesh] restyled own=");
        line.Int(separate ? 1 : 0).Text(" face=");
        rgb(line, own, face).Text(" outline=");
        rgb(line, own, outline).Text(" width=");
        // The outline width set on update 1 would show here as 0.50.
        line.Fixed(own->GetFloat(ShaderUtilities::ID(ShaderUtilities::OutlineWidth)), 2).Text(" font face=");
        // The font's own face colour closes the line; if it turned to 0 255 0, the label's change
        // would have reached every text on that material.
        rgb(line, font, face).Post();
    }

    // Fills a small font asset of its own with the capital letters, then checks the bookkeeping:
    // each letter that got in should lie in exactly one rectangle of the used list. What did not
    // get in is counted as missing.
    void TextMeshProbe::CheckFullAtlas()
    {
        using KolviEngine::TextCore::GlyphRect;
        Ref<GLR_FontAsset> serif =
            Resources::Load<GLR_FontAsset>(xk::NewStringUtf8("Fonts & Materials/DejaVu Serif SDF"));
        if (!serif || !serif->m_SourceFontFile)
            return;
        // A separate asset built from the serif's font file, so the shared serif asset keeps its
        // own glyph tables and atlas as they were.
        Ref<GLR_FontAsset> small = GLR_FontAsset::CreateFontAsset(
            serif->m_SourceFontFile, 90, 9, KolviEngine::TextCore::LowLevel::GlyphRenderMode::SDFAA, 256, 256,
            AtlasPopulationMode::Dynamic);
        if (!small)
            return;
        const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        Ref<System::String> missing;
        // The letters that could not be added come back in missing, which is still null if nothing
        // was written to it.
        small->TryAddCharacters(xk::NewString(letters.data(), int32_t(letters.size())), missing);
        int32_t added = 0, owned = 0;
        for (char16_t c : letters)
        {
            Ref<GLR_Character> character;
            // A letter that was not added, or has no glyph, has no rectangle to look up.
            if (!small->m_CharacterLookupDictionary->TryGetValue(c, character) || !character->get_glyph())
                continue;
            ++added;
            const GlyphRect g = character->get_glyph()->get_glyphRect();
            int32_t owners = 0;
            for (int32_t u = 0; u < small->m_UsedGlyphRects->get_Count(); ++u)
            {
                const GlyphRect r = small->m_UsedGlyphRects->get_Item(u);
                // Edges may touch. A glyph at (10, 10) sized 20 by 30 lies in a used rectangle at
                // (5, 5) sized 30 by 40, as 30 <= 35 and 40 <= 45.
                owners += g.get_x() >= r.get_x() && g.get_y() >= r.get_y() &&
                          g.get_x() + g.get_width() <= r.get_x() + r.get_width() &&
                          g.get_y() + g.get_height() <= r.get_y() + r.get_height();
            }
            // Exactly one owner counts: none means the space was not recorded, two or more that
            // used rectangles overlap. When all is well, owned equals added.
            owned += owners == 1 ? 1 : 0;
        }
        LogLine("[TextMesh] full atlas added=")
            .Int(added)
            .Text(" owned=")
            .Int(owned)
            .Text(" missing=")
            .Int(missing.raw() ? missing->get_Length() : 0)
            .Post();
        // The textures and the material are reached through the asset, so they are destroyed first
        // and the asset last.
        for (int32_t i = 0; small->m_AtlasTextures.raw() && i < small->m_AtlasTextures->get_Length(); ++i)
            KolviEngine::Object::Destroy((*small->m_AtlasTextures)[i]);
        KolviEngine::Object::Destroy(small->material);
        KolviEngine::Object::Destroy(small);
    }

    // Follows one fallback material through its life: asked for twice, referenced once, released
    // once, and looked at again on update 3.
    void TextMeshProbe::CheckFallback()
    {
        Ref<Material> red = Resources::Load<Material>(xk::NewStringUtf8("Fonts & Materials/DejaVu Sans SDF Red"));
        Ref<GLR_FontAsset> serif =
            Resources::Load<GLR_FontAsset>(xk::NewStringUtf8("Fonts & Materials/DejaVu Serif SDF"));
        if (!red || !serif || !serif->material)
            return;
        Ref<Material> first = GLR_MaterialManager::GetFallbackMaterial(red, serif->material);
        // The same pair is asked for again; same=1 in the log means that the manager handed out
        // the material it already had.
        Ref<Material> second = GLR_MaterialManager::GetFallbackMaterial(red, serif->material);
        ShaderUtilities::GetShaderPropertyIDs();
        // atlas=1 means the fallback draws from the serif's texture, although the red material was
        // the one it was asked to resemble.
        LogLine("[TextMesh] fallback same=")
            .Int(first == second ? 1 : 0)
            .Text(" atlas=")
            .Int(first && first->get_mainTexture() == serif->material->get_mainTexture() ? 1 : 0)
            .Text(" scale=")
            .Fixed(first ? first->GetFloat(ShaderUtilities::ID(ShaderUtilities::GradientScale)) : -1, 1)
            .Post();
        // Stored before the release, since update 3 has no other way to reach this material.
        m_Fallback = first;
        GLR_MaterialManager::AddFallbackMaterialReference(first);
        // Gives back the one reference added just above, so this method leaves no user of its own
        // behind.
        GLR_MaterialManager::ReleaseFallbackMaterial(first);
        // Logged straight after the release; with the line from update 3 it shows whether the
        // material goes at once or only in a later clean-up.
        LogLine("[TextMesh] fallback released alive=").Int(m_Fallback ? 1 : 0).Post();
    }
} // namespace TestBundle
