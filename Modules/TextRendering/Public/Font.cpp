/*
 * Reads, writes and wakes the font asset, and tells the texts that use fonts when glyph rectangles
 * have changed. Transfer fills the FontImpl from stored data, converts older layouts and replaces
 * unusable numbers; AwakeFromLoad must follow, because it turns those rectangles into the sorted
 * cache that lookups search, and gives a dynamic font its faces and an empty atlas. The asset and
 * its FontImpl point at each other: the implementation finds its texture through the asset, and
 * the asset's m_Impl is null after MainThreadCleanup.
 */
#include "Modules/TextRendering/Public/Font.h"

#include "Modules/TextRendering/Public/DynamicFontFreeType.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Scripting/Generated/GUIModulesScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"

#include <cmath>
#include <limits>
#include <map>

namespace
{
    const char* const kDefaultFontResource = "Arial.ttf";
}

namespace TextRendering
{
    IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Font, "Font", "TextRendering", 128, &Font::InitializeClass, nullptr,
                                            &Font::CleanupClass)
    IMPLEMENT_OBJECT_SERIALIZE(Font)

    namespace
    {
        // The font file as the stored form names it: a "vector" of "char".
        struct FontDataBytes
        {
            // A reference, so a read resizes and fills the font's own vector without a second copy
            // of the file.
            std::vector<uint8_t>& bytes;
            using value_type = char;
            size_t size() const { return bytes.size(); }
            void resize(size_t n) { bytes.resize(n); }
            char* begin() { return reinterpret_cast<char*>(bytes.data()); }
            char* end() { return begin() + bytes.size(); }
        };

        using StoredKerning = std::map<std::pair<uint16_t, uint16_t>, float>;

        // The stored size is a float: the int it stands for, with values no int holds
        // read as 0.
        int32_t FontSizeFromStored(float stored)
        {
            // float(INT32_MAX) rounds up to 2147483648, so the upper test must include equality:
            // converting that value to an int is undefined. The lower test also reads exactly
            // -2147483648 as 0. Other values are truncated toward zero, so 13.9 gives 13.
            if (!std::isfinite(stored) || stored <= float(std::numeric_limits<int32_t>::min()) ||
                stored >= float(std::numeric_limits<int32_t>::max()))
                return 0;
            return int32_t(stored);
        }

        // A damaged file can hold any bits. Numbers no font has (not finite, or a million
        // pixels and more, where the layout's sums overflow to NaN) read as the field's
        // default, glyph rectangles and advances as 0 (an empty glyph); padding and spacing
        // outside the atlas's largest side as their defaults.
        constexpr float kLargestStoredNumber = 1e6f;

        bool Usable(float value)
        {
            return std::isfinite(value) && std::fabs(value) < kLargestStoredNumber;
        }

        void KeepUsable(float& value, float fallback)
        {
            if (!Usable(value))
                value = fallback;
        }

        void KeepUsable(Rectf& r)
        {
            // Each component is judged alone: a bad width becomes 0 while x, y and height stay as
            // stored.
            for (float* v : {&r.x, &r.y, &r.width, &r.height})
                KeepUsable(*v, 0.f);
        }

        void KeepUsable(int32_t& value, int32_t fallback)
        {
            // Both ends are kept: 0 and the largest side itself are valid.
            if (value < 0 || value > FontImpl::kLargestAtlasSide)
                value = fallback;
        }

        void KeepStoredNumbersUsable(FontImpl& f)
        {
            // A fresh implementation without an owner supplies the fallbacks, so they follow its
            // initial member values and not the ones Reset sets.
            const FontImpl defaults(nullptr);
            KeepUsable(f.m_LineSpacing, defaults.m_LineSpacing);
            KeepUsable(f.m_Tracking, defaults.m_Tracking);
            KeepUsable(f.m_Ascent, defaults.m_Ascent);
            KeepUsable(f.m_Descent, defaults.m_Descent);
            // A legacy grid font's negative scale divides its metrics: none that small.
            if (!Usable(f.m_PixelScale) || (f.m_PixelScale != 0.f && !Usable(1.f / f.m_PixelScale)))
                f.m_PixelScale = defaults.m_PixelScale;
            KeepUsable(f.m_CharacterSpacing, defaults.m_CharacterSpacing);
            KeepUsable(f.m_CharacterPadding, defaults.m_CharacterPadding);
            // Index and the flipped flag are left as read; only the floats of a glyph are checked.
            for (CharacterInfo& c : f.m_CharacterRects)
            {
                KeepUsable(c.uv);
                KeepUsable(c.vert);
                KeepUsable(c.advance, 0.f);
            }
            for (KerningValue& k : f.m_KerningValues)
                KeepUsable(k.value, 0.f);
        }
    } // namespace

    Font::Font(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
    {
        // The implementation keeps this pointer to reach the texture, name and instance ID, so it
        // must not outlive the font.
        m_Impl = KOLVI_NEW(FontImpl, label)(this);
    }

    Font::~Font()
    {
        // MainThreadCleanup normally went first; a font destroyed without it still frees.
        KOLVI_DELETE(m_Impl, GetMemoryLabel());
    }

    void Font::MainThreadCleanup()
    {
        KOLVI_DELETE(m_Impl, GetMemoryLabel());
        // Cleared so that the destructor does not free the implementation a second time, and so
        // that the null checks in the other methods take effect.
        m_Impl = nullptr;
        Super::MainThreadCleanup();
    }

    void Font::Reset()
    {
        Super::Reset();
        if (m_Impl == nullptr)
            return;
        m_Impl->m_Tracking = 1.f;
        m_Impl->m_AsciiStartOffset = 0;
        // Makes the font static; a caller that wants a dynamic one sets the mode after Reset and
        // before AwakeFromLoad.
        m_Impl->m_ConvertCase = 0;
        m_Impl->m_LineSpacing = 0.1f;
    }

    // The order of the calls, alignments included, is the stored layout, so moving one changes the
    // format. Several fields also depend on ones read earlier. m_Impl must exist.
    template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(5);
        FontImpl& f = *m_Impl;
        const bool safeRead = transfer.IsSafeBinaryRead();

        transfer.Transfer(f.m_LineSpacing, "m_LineSpacing");
        // Version 1 data holds the spacing one lower: a stored 0.25 becomes 1.25. This has to
        // happen before the descent of old data is derived from it.
        if (safeRead && transfer.StoredVersionEquals(1))
            f.m_LineSpacing += 1.f;
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        float fontSize = float(f.m_FontSize);
        transfer.Transfer(fontSize, "m_FontSize");
        // A plain write leaves the int alone, since a float cannot hold every int above 16777216
        // and the round trip could change it.
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
            f.m_FontSize = FontSizeFromStored(fontSize);
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Align();
        transfer.Transfer(f.m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(f.m_Tracking, "m_Tracking");
        transfer.Transfer(f.m_CharacterSpacing, "m_CharacterSpacing");
        transfer.Transfer(f.m_CharacterPadding, "m_CharacterPadding");
        // Has to come before the glyph table, because IsDynamic, tested next, depends on this
        // value.
        transfer.Transfer(f.m_ConvertCase, "m_ConvertCase");

        // A dynamic font's glyphs are a cache of its atlas: none are stored and none read.
        if (f.IsDynamic())
        {
            // The field keeps its place in the layout; whatever a read puts in this local is
            // dropped with it.
            std::vector<CharacterInfo> none;
            transfer.Transfer(none, "m_CharacterRects");
        }
        else
            transfer.Transfer(f.m_CharacterRects, "m_CharacterRects");
        transfer.Align();

        // Kerning passes through a map in both directions. When writing, emplace keeps the first
        // value of a pair that occurs twice.
        StoredKerning kerning;
        if (!transfer.IsReading())
            for (const KerningValue& k : f.m_KerningValues)
                kerning.emplace(std::make_pair(k.first, k.second), k.value);
        transfer.Transfer(kerning, "m_KerningValues");
        if (transfer.IsReading())
        {
            // The layout binary-searches the table: it is kept in (first, second) order
            // whatever order the data stored it in.
            f.m_KerningValues.clear();
            f.m_KerningValues.reserve(kerning.size());
            // The map iterates by first, then by second: (65, 86) comes before (66, 65).
            for (const auto& [pair, value] : kerning)
                f.m_KerningValues.push_back(KerningValue{pair.first, pair.second, value});
        }

        transfer.Transfer(f.m_PixelScale, "m_PixelScale");
        transfer.Align();
        FontDataBytes data{f.m_FontData};
        transfer.Transfer(data, "m_FontData");
        transfer.Align();
        transfer.Align();
        transfer.Transfer(f.m_Ascent, "m_Ascent");
        // Data up to version 4 has no descent, so it is derived: ascent 14 and line spacing 18
        // give -4. Both values are already read, and the version 1 correction is already applied.
        if (safeRead && transfer.StoredVersionAtMost(4))
            f.m_Descent = f.m_Ascent - f.m_LineSpacing;
        else
            transfer.Transfer(f.m_Descent, "m_Descent");
        transfer.Transfer(f.m_DefaultStyle, "m_DefaultStyle");
        transfer.Transfer(f.m_FontNames, "m_FontNames");
        transfer.Align();
        transfer.Transfer(f.m_FallbackFonts, "m_FallbackFonts");
        transfer.Align();
        transfer.Align();
        transfer.Transfer(f.m_FontRenderingMode, "m_FontRenderingMode");
        // Up to version 3 a font could be a grid of equal cells. The glyphs are built here from
        // the column and row counts; m_AsciiStartOffset is needed for that and was read above.
        if (safeRead && transfer.StoredVersionAtMost(3))
        {
            bool gridFont = false;
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                int32_t columns = 0, rows = 0;
                std::vector<std::pair<int32_t, float>> perCharacterKerning;
                transfer.Transfer(columns, "m_FontCountX");
                transfer.Transfer(rows, "m_FontCountY");
                transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
                // Appends the cells in units of one cell and leaves a negative m_PixelScale, which
                // AwakeFromLoad turns into pixels once the texture can be found.
                f.BuildGridFontCharacters(columns, rows, perCharacterKerning);
            }
        }
        transfer.Transfer(f.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation");
        transfer.Transfer(f.m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue");
        transfer.Align();
        // Runs last so that values derived from old data, such as the descent and the grid glyphs,
        // are checked as well.
        if (transfer.IsReading())
            KeepStoredNumbersUsable(f);
    }

    int32_t Font::GetFontTexture() const
    {
        if (Texture* texture = m_Texture.Dereference())
            return texture->GetInstanceID();
        if (Material* material = m_DefaultMaterial.Dereference())
        {
            // Static, so the name is set up once, at the first call that falls back to the
            // material.
            static const FastPropertyName kMainTex("_MainTex");
            return material->GetTexture(kMainTex);
        }
        return 0;
    }

    bool Font::HasCharacter(int32_t code)
    {
        if (m_Impl == nullptr)
            return false;
        // The unsigned cast makes a negative code a very large one, so a dynamic font answers true
        // for it.
        if (IsDynamic())
            return uint32_t(code) > 31;
        // Size 0 and style 0 are replaced by the static font's own key in LookupKey, so they find
        // the glyph at whatever size the font has.
        return m_Impl->IsCharacterCached(uint32_t(code), 0, 0, 1.f);
    }

    const std::vector<uint8_t>& Font::GetFontData() const
    {
        // The caller gets a reference, so the empty answer must outlive the call.
        static const std::vector<uint8_t> kNone;
        return m_Impl != nullptr ? m_Impl->m_FontData : kNone;
    }

    // Rectangles are converted first, then cached, then the atlas is reset, and texts are told
    // last, since they lay out again at once with what they find.
    void Font::AwakeFromLoad(AwakeFromLoadMode mode)
    {
        Super::AwakeFromLoad(mode);
        if (m_Impl == nullptr)
            return;
        FontImpl& f = *m_Impl;
        // The negative scale is minus the column count. With 16 columns and a texture 256 wide the
        // scale becomes 16 / 256 = 0.0625, so a cell is 16 pixels and an advance of 1 becomes 16.
        // The stored result is positive, so waking again does not convert twice.
        if (f.m_PixelScale < 0.f)
        {
            // A legacy grid font: cells become glyphs of the texture's cell size.
            Texture* texture = dynamic_kolvi_object_cast<Texture>(FindObjectByInstanceID(GetFontTexture()));
            // Without a texture of known width the cells stay one unit in size.
            float scale = 1.f;
            if (texture != nullptr && texture->GetDataWidth() > 0)
                scale = -f.m_PixelScale / float(texture->GetDataWidth());
            f.m_PixelScale = scale;
            for (CharacterInfo& info : f.m_CharacterRects)
            {
                info.vert = Rectf(RectT<float>(0.f, 0.f, 1.f / scale, -1.f / scale));
                info.advance /= scale;
            }
            f.m_LineSpacing /= scale;
        }
        // The cache holds copies of the rectangles, so it is built only after the conversion
        // above.
        f.RebuildGlyphCacheFromCharacterRects();
        if (f.IsDynamic())
        {
            f.EnsureFontNames();
            f.LoadEmbeddedFaces();
            // Also drops the glyphs just cached: a dynamic font starts empty and fills as text
            // asks for characters.
            f.ResetAtlas();
            // With the disk bit set, the callback is raised and the method ends there. A default
            // wake without that bit goes on to lay the text meshes out again. Other modes skip the
            // callback and only lay out.
            if (mode == kDefaultAwakeFromLoad || (mode & kDidLoadFromDisk))
            {
                InvokeTextureRebuilt();
                if (mode & kDidLoadFromDisk)
                    return;
            }
            NotifyTextMeshesOfRebuild();
            return;
        }
        if (mode & kDidLoadFromDisk)
            return;
        NotifyTextMeshesOfRebuild();
    }

    void Font::InvokeTextureRebuilt()
    {
        ScriptingObjectPtr wrapper = GetCachedScriptingObject();
        if (wrapper != nullptr)
            InvokeFontTextureRebuilt(wrapper);
    }

    void Font::NotifyTextMeshesOfRebuild()
    {
        // Generators go first: they hold text laid out with the old glyph rectangles, and the
        // meshes applied next must not reuse it.
        TextMeshGenerator::DeleteAll();
        TextRenderingPrivate::TextMesh::ApplyAllTextMeshes();
    }

    void Font::RebuildAllFontTextures()
    {
        std::vector<Object*> fonts;
        Object::FindAllDerivedObjects(TypeOf<Font>(), fonts);
        // Fonts are all reset before the single notification, so the meshes are laid out once and
        // not once per font. Static fonts pass through ResetAtlas unchanged.
        for (Object* object : fonts)
            if (FontImpl* impl = static_cast<Font*>(object)->GetImpl())
                impl->ResetAtlas();
        NotifyTextMeshesOfRebuild();
    }

    Font* Font::CreateFromScript(ScriptingObjectPtr wrapper, const char* name)
    {
        Font* font = static_cast<Font*>(Object::Produce(TypeOf<Font>()));
        if (font == nullptr)
            return nullptr;
        // Reset comes before the wake, which therefore sees a static font: no faces are loaded and
        // no atlas is touched.
        font->Reset();
        font->ResetFromContext();
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        font->SetName(name != nullptr ? name : "");
        if (wrapper != nullptr)
            Scripting::ConnectManagedWrapper(wrapper, font);
        return font;
    }

    void Font::InitializeClass()
    {
        DynamicFontFreeType::InitializeLibrary();
        // Data that stored a glyph's advance under the name "width" is read into advance.
        RegisterFieldRename("CharacterInfo", "width", "advance");
    }

    void Font::CleanupClass()
    {
        DynamicFontFreeType::CleanupLibrary();
    }

    void Font::RegisterClass()
    {
        if (!TypeOf<Font>()->IsRegistered())
            RegisterClass_Font();
    }
} // namespace TextRendering

template <class TransferFunction> void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The index is stored unsigned: -1 goes out as 4294967295 and comes back as -1, which
    // RebuildGlyphCacheFromCharacterRects replaces by the entry's position.
    uint32_t storedIndex = uint32_t(index);
    transfer.Transfer(storedIndex, "index");
    index = int32_t(storedIndex);
    MathTransfer::Rect uvProxy{uv};
    transfer.Transfer(uvProxy, "uv");
    MathTransfer::Rect vertProxy{vert};
    transfer.Transfer(vertProxy, "vert");
    transfer.Transfer(advance, "advance");
    // Data of another version takes the advance from the quad: a vert 7 wide gives 7, whatever was
    // read just above. That is why vert must be transferred first.
    if (transfer.IsSafeBinaryRead() && !transfer.StoredVersionEquals(2))
        advance = vert.width;
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(CharacterInfo)

FontImpl* FontImpl::FindDefaultFontResource()
{
    // Looked up once; the object itself is found again each time, so an unloaded default
    // font is loaded again rather than used after it went.
    static int32_t s_InstanceID = 0;
    static bool s_Resolving = false;
    // Dereference below may load the font, and that load may ask for the default font again. The
    // inner call gets null instead of recursing.
    if (s_Resolving)
        return nullptr;
    // A lookup that gave 0 is not remembered as a failure; the next call tries again.
    if (s_InstanceID == 0)
        s_InstanceID =
            GetBuiltinResourceManager().GetResourceInstanceID(TypeOf<TextRendering::Font>(), kDefaultFontResource);
    if (s_InstanceID == 0)
        return nullptr;
    s_Resolving = true;
    TextRendering::Font* font = PPtr<TextRendering::Font>(s_InstanceID).Dereference();
    s_Resolving = false;
    return font != nullptr ? font->GetImpl() : nullptr;
}
