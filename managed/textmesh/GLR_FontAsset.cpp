/*
 * Builds, upgrades, searches and extends a font asset: its glyph and character tables, the atlas
 * texture with the glyph pictures, and the pair adjustments. The tables are the stored data;
 * ReadFontAssetDefinition derives the lookup dictionaries from them, after upgrading old data and
 * before adding control characters. The adding methods ask the font engine for a glyph index, have
 * the glyph placed in the atlas and then record glyph and character. Engine calls act on the face
 * loaded last, so this asset's face must be loaded before glyphs are requested.
 */
#include "GLR_FontAsset.h"

#include "GLR_Settings.h"
#include "KolviEngine/Debug.h"
#include "KolviEngine/Mathf.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "TextMeshUtilities.h"

using namespace Zavazozizu;
using namespace KolviEngine::TextCore;
using namespace KolviEngine::TextCore::LowLevel;

// clang-format off
XK_BEGIN_ENUM(AtlasPopulationMode, "Zavazozizu.dll", "Zavazozizu", "AtlasPopulationMode", xk::TA_Public)
    XK_ENUM_VALUE(Static) XK_ENUM_VALUE(Dynamic)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_FontAsset, "Zavazozizu.dll", "Zavazozizu", "GLR_FontAsset", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Version, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SourceFontFileGUID, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SourceFontFile, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_AtlasPopulationMode, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_FaceInfo, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_GlyphTable, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_GlyphLookupDictionary, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_FIELD(m_CharacterTable, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_CharacterLookupDictionary, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_FIELD(m_AtlasTexture, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_FIELD(m_AtlasTextures, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_AtlasTextureIndex, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_UsedGlyphRects, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_FreeGlyphRects, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_fontInfo, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(atlas, xk::FA_Public)
    XK_FIELD(m_AtlasWidth, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_AtlasHeight, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_AtlasPadding, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_AtlasRenderMode, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_glyphInfoList, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_KerningTable, xk::FA_Private, TEXTMESH_FORMERLY(u"m_kerningInfo"_s))
    XK_FIELD(m_FontFeatureTable, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(fallbackFontAssets, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_FallbackFontAssetTable, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_CreationSettings, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_FontWeightTable, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(fontWeights, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(normalStyle, xk::FA_Public)
    XK_FIELD(normalSpacingOffset, xk::FA_Public)
    XK_FIELD(boldStyle, xk::FA_Public)
    XK_FIELD(boldSpacing, xk::FA_Public)
    XK_FIELD(italicStyle, xk::FA_Public)
    XK_FIELD(tabSize, xk::FA_Public)
    XK_FIELD(IsFontAssetLookupTablesDirty, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_FIELD(m_GlyphsToPack, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_GlyphsPacked, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_GlyphsToRender, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_GlyphIndexList, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_CharactersToAdd, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(k_GlyphIndexArray, xk::FA_Private)
    XK_STATIC_FIELD(s_MissingCharacterList, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(get_version, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sourceFontFile, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_atlasPopulationMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_faceInfo, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_glyphTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_glyphLookupTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_characterTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_characterLookupTable, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_atlasTexture, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_atlasWidth, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_atlasHeight, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_atlasPadding, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_fontInfo, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_creationSettings, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_creationSettings, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(UpgradeFontAsset, xk::MA_Private)
    XK_METHOD(UpgradeGlyphAdjustmentTableToFontFeatureTable, xk::MA_Private)
    XK_METHOD(ReadFontAssetDefinition, xk::MA_Assembly)
    XK_STATIC_METHOD_SIG(CreateFontAsset, Ref<Zavazozizu::GLR_FontAsset>(Ref<KolviEngine::Font>), xk::MA_Public | xk::MA_Static)
    XK_METHOD(ClearFontAssetData, xk::MA_Public)
    XK_METHOD_SIG(HasCharacter, bool(int32_t), xk::MA_Public)
    XK_METHOD_SIG(TryAddCharacters, bool(Ref<System::String>), xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    namespace
    {
        // Code points that SynthesiseControlCharacters adds when the table lacks them, with the
        // ordinary hyphen as the source of the non-breaking one.
        constexpr uint32_t kTab = 9, kLineFeed = 10, kCarriageReturn = 13, kHyphenMinus = 0x2D;
        constexpr uint32_t kZeroWidthSpace = 0x200B, kWordJoiner = 0x2060, kNonBreakingHyphen = 0x2011;
        // The capital H, whose height above the baseline stands in for a missing cap line.
        constexpr uint32_t kCapitalH = 0x48;
        constexpr int32_t kBitmapRasterBit = 0x10, kHintedRasterBit = 0x08;

        bool IsUnsized(Ref<Texture2D> texture)
        {
            // One pixel in either direction marks a placeholder. Such a texture comes from
            // CreateFontAsset or from ClearFontAssetData(true), and it must be resized before a
            // glyph is drawn into it.
            return texture->get_width() <= 1 || texture->get_height() <= 1;
        }

        bool IsBitmapMode(GlyphRenderMode mode)
        {
            // Decided by a single bit of the mode value. Of the upgraded modes, 4117, 4118, 4121
            // and 4122 have bit 0x10 set, while 16426 and 32810 do not. The answer picks the
            // shader and the margin of the free area.
            return (int32_t(mode) & kBitmapRasterBit) != 0;
        }

        Ref<Glyph> ZeroGlyph(GlyphMetrics metrics)
        {
            // Index 0 with an empty rectangle: the glyph takes no room in the atlas, and only the
            // metrics passed in affect the layout.
            return xk::New<Glyph>(0u, metrics, GlyphRect(), 1.0f, 0);
        }

        Ref<System::String> Named(const char* before, Ref<KolviEngine::Object> object, const char* after)
        {
            // A missing object or a null name becomes empty text, so the log message can still be
            // put together.
            Ref<System::String> name = object ? object->get_name() : Ref<System::String>();
            return System::String::Concat(xk::NewStringUtf8(before), name ? name : u""_s, xk::NewStringUtf8(after));
        }
    } // namespace

    // Makes the tables and work lists but leaves both lookup dictionaries null. Null means "not
    // read yet" and is what makes the lookup getters call ReadFontAssetDefinition.
    void GLR_FontAsset::ctor()
    {
        GLR_Asset::ctor();
        m_GlyphTable = xk::New<xk::List<Ref<Glyph>>>();
        m_CharacterTable = xk::New<xk::List<Ref<GLR_Character>>>();
        m_KerningTable = xk::New<KerningTable>();
        m_FontFeatureTable = xk::New<GLR_FontFeatureTable>();
        // Ten slots; code that copies weights into this table checks its length because stored
        // data may have replaced the array.
        m_FontWeightTable = xk::Array<GLR_FontWeightPair>::New(10);
        m_GlyphsToPack = xk::New<xk::List<Ref<Glyph>>>();
        m_GlyphsPacked = xk::New<xk::List<Ref<Glyph>>>();
        m_GlyphsToRender = xk::New<xk::List<Ref<Glyph>>>();
        m_GlyphIndexList = xk::New<xk::List<uint32_t>>();
        m_CharactersToAdd = xk::New<xk::List<Ref<GLR_Character>>>();
    }

    void GLR_FontAsset::Awake()
    {
        // An empty version marks data that has not been upgraded. ReadFontAssetDefinition makes
        // the same test, so an asset that passes here untouched is still upgraded on its first
        // read.
        if (material && System::String::IsNullOrEmpty(m_Version))
            UpgradeFontAsset();
    }

    Ref<xk::Dictionary<uint32_t, Ref<Glyph>>> GLR_FontAsset::get_glyphLookupTable()
    {
        // Only a null dictionary triggers the read. An existing one is returned as it is, even if
        // IsFontAssetLookupTablesDirty is set.
        if (!m_GlyphLookupDictionary.raw())
            ReadFontAssetDefinition();
        return m_GlyphLookupDictionary;
    }

    Ref<xk::Dictionary<uint32_t, Ref<GLR_Character>>> GLR_FontAsset::get_characterLookupTable()
    {
        // The result also holds the synthesised control characters, so it can have entries that
        // m_CharacterTable lacks.
        if (!m_CharacterLookupDictionary.raw())
            ReadFontAssetDefinition();
        return m_CharacterLookupDictionary;
    }

    Ref<Texture2D> GLR_FontAsset::get_atlasTexture()
    {
        // Caches the first atlas texture, whatever m_AtlasTextureIndex says. A null array gives
        // null, but an existing array must have at least one element.
        if (!m_AtlasTexture)
        {
            if (!m_AtlasTextures.raw())
                return nullptr;
            m_AtlasTexture = (*m_AtlasTextures)[0];
        }
        return m_AtlasTexture;
    }

    namespace
    {
        // The text core's render mode for a legacy creation setting; 0 keeps the stored one.
        int32_t UpgradedRenderMode(int32_t legacy)
        {
            // Setting 6, for example, becomes 16426. Settings without a case, such as 4 and 5,
            // return 0, and the caller then leaves m_AtlasRenderMode alone.
            switch (legacy)
            {
            case 0:
                return 4121;
            case 1:
                return 4117;
            case 2:
                return 4122;
            case 3:
                return 4118;
            case 6:
                return 16426;
            case 7:
                return 32810;
            default:
                return 0;
            }
        }
    } // namespace

    // Converts the legacy records into the current tables, once for each asset. Sizes and render
    // mode come first, then the glyphs that depend on them, and last the dictionaries built from
    // those glyphs.
    void GLR_FontAsset::UpgradeFontAsset()
    {
        // The stamp has to come first: ReadFontAssetDefinition, called at the end, upgrades any
        // asset with an empty version and would otherwise call back into this method without end.
        m_Version = xk::NewString(kCurrentVersion, int32_t(std::char_traits<char16_t>::length(kCurrentVersion)));
        KolviEngine::Debug::Log(
            System::String::Concat(Named("Upgrading font asset [", this, "] to version "), m_Version, u"."_s), this);
        // Without a legacy record the face info and atlas sizes keep their stored values, and the
        // rest of the upgrade still runs.
        if (Ref<FaceInfo_Legacy> legacy = m_fontInfo)
        {
            m_FaceInfo.familyName = legacy->Name;
            m_FaceInfo.styleName = u""_s;
            // The legacy value is cut to a whole number, so any fraction of the point size is
            // dropped.
            m_FaceInfo.pointSize = int32_t(legacy->PointSize);
            m_FaceInfo.scale = legacy->Scale;
            m_FaceInfo.lineHeight = legacy->LineHeight;
            m_FaceInfo.ascentLine = legacy->Ascender;
            m_FaceInfo.capLine = legacy->CapHeight;
            m_FaceInfo.meanLine = legacy->CenterLine;
            m_FaceInfo.baseline = legacy->Baseline;
            m_FaceInfo.descentLine = legacy->Descender;
            m_FaceInfo.superscriptOffset = legacy->SuperscriptOffset;
            // The legacy SubSize supplies both the superscript and the subscript size.
            m_FaceInfo.superscriptSize = legacy->SubSize;
            m_FaceInfo.subscriptOffset = legacy->SubscriptOffset;
            m_FaceInfo.subscriptSize = legacy->SubSize;
            m_FaceInfo.underlineOffset = legacy->Underline;
            m_FaceInfo.underlineThickness = legacy->UnderlineThickness;
            m_FaceInfo.strikethroughOffset = legacy->strikethrough;
            m_FaceInfo.strikethroughThickness = legacy->strikethroughThickness;
            m_FaceInfo.tabWidth = legacy->TabWidth;
            m_AtlasWidth = int32_t(legacy->AtlasWidth);
            // Needed before UpgradeLegacyGlyphs, which measures its rectangles from this height.
            m_AtlasHeight = int32_t(legacy->AtlasHeight);
            m_AtlasPadding = int32_t(legacy->Padding);
        }
        // An array that already has elements is kept, and only its first slot is replaced by the
        // legacy atlas.
        if (!m_AtlasTextures.raw() || m_AtlasTextures->get_Length() == 0)
            m_AtlasTextures = xk::Array<Ref<Texture2D>>::New(1);
        (*m_AtlasTextures)[0] = atlas;
        // The declaration doubles as the test: a mode of 0 is false and skips the assignment.
        if (const int32_t mode = UpgradedRenderMode(m_CreationSettings.renderMode))
            m_AtlasRenderMode = GlyphRenderMode(mode);
        // Only slots 4 and 7 are carried over, each when both arrays are long enough to hold it;
        // the other slots keep what the table already has.
        if (fontWeights.raw() && m_FontWeightTable.raw())
            for (int32_t entry : {4, 7})
                if (entry < fontWeights->get_Length() && entry < m_FontWeightTable->get_Length())
                    (*m_FontWeightTable)[entry] = (*fontWeights)[entry];
        if (fallbackFontAssets.raw() && fallbackFontAssets->get_Count() > 0)
        {
            if (!m_FallbackFontAssetTable.raw())
                m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>(fallbackFontAssets->get_Count());
            // Appends to whatever the table holds. The version stamp keeps this from running again
            // and listing the fallbacks twice.
            for (int32_t i = 0; i < fallbackFontAssets->get_Count(); ++i)
                m_FallbackFontAssetTable->Add(fallbackFontAssets->get_Item(i));
        }
        // The source font is known here only by the identifier in the creation settings. Without
        // one the upgrade continues, and the warning is the only sign.
        if (!System::String::IsNullOrEmpty(m_CreationSettings.sourceFontFileGUID))
            m_SourceFontFileGUID = m_CreationSettings.sourceFontFileGUID;
        else
            KolviEngine::Debug::LogWarning(
                Named("Font asset [", this, "] names no source font file: it cannot add characters."), this);
        // The dictionaries are derived from the tables this call fills, so the read has to come
        // second.
        UpgradeLegacyGlyphs();
        ReadFontAssetDefinition();
    }

    void GLR_FontAsset::UpgradeLegacyGlyphs()
    {
        if (!m_GlyphTable.raw())
            m_GlyphTable = xk::New<xk::List<Ref<Glyph>>>();
        if (!m_CharacterTable.raw())
            m_CharacterTable = xk::New<xk::List<Ref<GLR_Character>>>();
        // The tables are replaced, not merged: glyphs and characters they held before the upgrade
        // are dropped.
        m_GlyphTable->Clear();
        m_CharacterTable->Clear();
        bool hasSpace = false;
        for (int32_t i = 0; m_glyphInfoList.raw() && i < m_glyphInfoList->get_Count(); ++i)
        {
            // The vertical position is flipped to count from the bottom. In an atlas 512 high, an
            // old glyph at y 10 with height 20 gets the position 512 - 30 = 482, and its top edge
            // lies at 502, again 10 below the atlas's top.
            Ref<GLR_Glyph> old = m_glyphInfoList->get_Item(i);
            if (!old.raw())
                continue;
            // The old rectangles were measured from the atlas's top.
            const GlyphRect rect(int32_t(old->x), m_AtlasHeight - int32_t(old->y + old->height + 0.5f),
                                 int32_t(old->width + 0.5f), int32_t(old->height + 0.5f));
            // The metrics keep the unrounded sizes for layout, while the rectangle is rounded to
            // whole pixels.
            const GlyphMetrics metrics(old->width, old->height, old->xOffset, old->yOffset, old->xAdvance);
            // Legacy glyphs carry no glyph index, so the position in the list plus one serves. An
            // empty entry leaves a gap in the numbering, and 0 is never given out here.
            Ref<Glyph> glyph = xk::New<Glyph>(uint32_t(i + 1), metrics, rect, old->scale, 0);
            m_GlyphTable->Add(glyph);
            m_CharacterTable->Add(xk::New<GLR_Character>(uint32_t(old->id), glyph));
            hasSpace = hasSpace || old->id == 32;
        }
        if (hasSpace)
            return;
        KolviEngine::Debug::Log(Named("Font asset [", this, "] had no space: one was added."));
        // The added space has no picture and advances by a fifth of the ascent line, 18 units for
        // an ascent of 90. It has index 0, which the numbering above leaves free.
        Ref<Glyph> space = ZeroGlyph(GlyphMetrics(0, 0, 0, 0, m_FaceInfo.ascentLine / 5));
        m_GlyphTable->Add(space);
        m_CharacterTable->Add(xk::New<GLR_Character>(32u, space));
    }

    // Turns kerning pairs, which name characters, into records that name glyph indices. The
    // character dictionary must be filled by then, so InitializeDictionaryLookupTables calls this
    // after its character loop.
    void GLR_FontAsset::UpgradeGlyphAdjustmentTableToFontFeatureTable()
    {
        KolviEngine::Debug::Log(Named("Upgrading the kerning pairs of font asset [", this, "] to pair adjustments."),
                                this);
        if (!m_FontFeatureTable.raw())
            m_FontFeatureTable = xk::New<GLR_FontFeatureTable>();
        Ref<xk::List<Ref<KerningPair>>> pairs = m_KerningTable->kerningPairs;
        // Starts a new record list, sized for the pairs; records the feature table held before are
        // dropped.
        m_FontFeatureTable->m_GlyphPairAdjustmentRecords =
            xk::New<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>>(pairs->get_Count());
        // Gives 0 for a character the asset does not have, so the pair is still converted but with
        // glyph index 0 on that side.
        auto glyphOf = [this](uint32_t unicode)
        {
            Ref<GLR_Character> c;
            return m_CharacterLookupDictionary.raw() && m_CharacterLookupDictionary->TryGetValue(unicode, c)
                       ? c->get_glyphIndex()
                       : 0u;
        };
        auto converted = [](GlyphValueRecord_Legacy v)
        {
            GLR_GlyphValueRecord out;
            out.ctor(v.xPlacement, v.yPlacement, v.xAdvance, v.yAdvance);
            return out;
        };
        for (int32_t i = 0; i < pairs->get_Count(); ++i)
        {
            Ref<KerningPair> pair = pairs->get_Item(i);
            GLR_GlyphAdjustmentRecord first, second;
            first.ctor(glyphOf(pair->m_FirstGlyph), converted(pair->m_FirstGlyphAdjustments));
            second.ctor(glyphOf(pair->m_SecondGlyph), converted(pair->m_SecondGlyphAdjustments));
            m_FontFeatureTable->m_GlyphPairAdjustmentRecords->Add(
                xk::New<GLR_GlyphPairAdjustmentRecord>(first, second));
        }
        // Dropping the pairs marks the conversion as done: the caller converts only while there is
        // a kerning table with at least one pair. Otherwise each read would rebuild the records
        // and lose those added since.
        m_KerningTable->kerningPairs = nullptr;
        m_KerningTable = nullptr;
    }

    // Rebuilds everything derived from the stored tables and fills in face values that are 0. It
    // can be called again at any time after the tables change, because the dictionaries are
    // cleared first.
    bool GLR_FontAsset::ReadFontAssetDefinition()
    {
        // The upgrade ends with its own call of this method, so on that path the steps below run
        // twice, the second time from cleared dictionaries.
        if (material && System::String::IsNullOrEmpty(m_Version))
            UpgradeFontAsset();
        // The stored characters go in before the synthesised ones, which are added only where a
        // code is still free.
        InitializeDictionaryLookupTables();
        SynthesiseControlCharacters();
        Ref<GLR_Character> capitalH;
        Ref<Glyph> hGlyph;
        // A cap line of 0 counts as unset and is taken from the height of the capital H above the
        // baseline. This must come before the strikethrough offset, which is computed from it.
        if (m_FaceInfo.capLine == 0 && m_CharacterLookupDictionary->TryGetValue(kCapitalH, capitalH) &&
            m_GlyphLookupDictionary->TryGetValue(capitalH->get_glyphIndex(), hGlyph))
            m_FaceInfo.capLine = hGlyph->get_metrics().get_horizontalBearingY();
        // A scale of 0 counts as unset.
        if (m_FaceInfo.scale == 0)
            m_FaceInfo.scale = 1;
        // For a cap line of 70 the strikethrough lies at 70 / 2.5 = 28.
        if (m_FaceInfo.strikethroughOffset == 0)
            m_FaceInfo.strikethroughOffset = m_FaceInfo.capLine / 2.5f;
        // Reverses what CreateFontAsset writes into the material: padding 9 is stored as gradient
        // scale 10 and read back as 10 - 1 = 9. Materials without that property, such as those of
        // bitmap shaders, leave the padding at 0.
        if (m_AtlasPadding == 0 && material &&
            material->HasProperty(ShaderUtilities::ID(ShaderUtilities::GradientScale)))
            m_AtlasPadding = int32_t(material->GetFloat(ShaderUtilities::ID(ShaderUtilities::GradientScale))) - 1;
        // The hashes follow the current names, so renaming the asset or its material needs another
        // read to bring them up to date.
        hashCode = TextMeshUtilities::GetSimpleHashCode(get_name());
        materialHashCode = material ? TextMeshUtilities::GetSimpleHashCode(material->get_name()) : 0;
        IsFontAssetLookupTablesDirty = false;
        return m_CharacterLookupDictionary.raw() != nullptr;
    }

    // Adds entries to the dictionary only. m_CharacterTable stays as stored, so these characters
    // are made afresh on each read and are not saved with the asset. A character the font itself
    // supplies is never replaced.
    void GLR_FontAsset::SynthesiseControlCharacters()
    {
        // A reference to the member, so the entries go straight into the asset's dictionary.
        auto& chars = m_CharacterLookupDictionary;
        auto add = [&](uint32_t code, Ref<Glyph> glyph) { chars->Add(code, xk::New<GLR_Character>(code, glyph)); };
        // The tab's advance is the tab width times the tab size: a width of 25 and a size of 10
        // give 250. A change to either value shows only after the next read.
        if (!chars->ContainsKey(kTab))
            add(kTab, ZeroGlyph(GlyphMetrics(0, 0, 0, 0, m_FaceInfo.tabWidth * float(tabSize))));
        if (!chars->ContainsKey(kLineFeed))
        {
            // When both codes are absent, line feed and carriage return share this one glyph,
            // which has a width but no advance.
            Ref<Glyph> lf = ZeroGlyph(GlyphMetrics(10, 0, 0, 0, 0));
            add(kLineFeed, lf);
            if (!chars->ContainsKey(kCarriageReturn))
                add(kCarriageReturn, lf);
        }
        // Zero metrics: these characters can be found in the font, so no fallback is searched for
        // them, yet they take no space.
        if (!chars->ContainsKey(kZeroWidthSpace))
            add(kZeroWidthSpace, ZeroGlyph(GlyphMetrics()));
        if (!chars->ContainsKey(kWordJoiner))
            add(kWordJoiner, ZeroGlyph(GlyphMetrics()));
        Ref<GLR_Character> hyphen;
        // Borrows the hyphen's glyph, so both look the same and no atlas room is used. Without a
        // hyphen the code stays absent.
        if (!chars->ContainsKey(kNonBreakingHyphen) && chars->TryGetValue(kHyphenMinus, hyphen))
            add(kNonBreakingHyphen, hyphen->get_glyph());
    }

    // Builds the dictionaries in order of dependence: glyphs, characters linked to those glyphs,
    // then pair adjustments, whose upgrade needs the characters. For a repeated key the first
    // entry wins.
    void GLR_FontAsset::InitializeDictionaryLookupTables()
    {
        bool duplicates = false;
        // An existing dictionary is emptied rather than replaced, so references handed out by the
        // getters go on showing the current contents.
        if (!m_GlyphLookupDictionary.raw())
            m_GlyphLookupDictionary = xk::New<xk::Dictionary<uint32_t, Ref<Glyph>>>();
        else
            m_GlyphLookupDictionary->Clear();
        // Starts again as the list of all glyph indices in the table. TryAddCharacters later
        // reuses the same list for its own requests.
        if (!m_GlyphIndexList.raw())
            m_GlyphIndexList = xk::New<xk::List<uint32_t>>();
        else
            m_GlyphIndexList->Clear();
        if (!m_GlyphTable.raw())
            m_GlyphTable = xk::New<xk::List<Ref<Glyph>>>();
        for (int32_t i = 0; i < m_GlyphTable->get_Count(); ++i)
        {
            Ref<Glyph> glyph = m_GlyphTable->get_Item(i);
            if (!glyph.raw())
                continue;
            // The repeated glyph stays in m_GlyphTable but cannot be reached by index; it only
            // raises the warning at the end.
            if (m_GlyphLookupDictionary->ContainsKey(glyph->get_index()))
            {
                duplicates = true;
                continue;
            }
            m_GlyphLookupDictionary->Add(glyph->get_index(), glyph);
            m_GlyphIndexList->Add(glyph->get_index());
        }
        if (!m_CharacterLookupDictionary.raw())
            m_CharacterLookupDictionary = xk::New<xk::Dictionary<uint32_t, Ref<GLR_Character>>>();
        else
            m_CharacterLookupDictionary->Clear();
        if (!m_CharacterTable.raw())
            m_CharacterTable = xk::New<xk::List<Ref<GLR_Character>>>();
        for (int32_t i = 0; i < m_CharacterTable->get_Count(); ++i)
        {
            Ref<GLR_Character> character = m_CharacterTable->get_Item(i);
            if (!character.raw())
                continue;
            // A repeated code point is passed over silently, unlike repeated glyphs and pairs.
            if (!m_CharacterLookupDictionary->ContainsKey(character->get_unicode()))
                m_CharacterLookupDictionary->Add(character->get_unicode(), character);
            Ref<Glyph> glyph;
            // A stored character refers to its glyph by index, and this restores the direct link.
            // When no glyph has that index, the link is left as it was.
            if (m_GlyphLookupDictionary->TryGetValue(character->get_glyphIndex(), glyph))
                character->set_glyph(glyph);
        }
        // Must stand between the character loop, which it reads, and the pair lookup below, which
        // is built from the records it makes.
        if (m_KerningTable.raw() && m_KerningTable->kerningPairs.raw() && m_KerningTable->kerningPairs->get_Count() > 0)
            UpgradeGlyphAdjustmentTableToFontFeatureTable();
        if (!m_FontFeatureTable.raw())
            m_FontFeatureTable = xk::New<GLR_FontFeatureTable>();
        // By reference, so that a newly made dictionary is stored in the feature table and not
        // just in a local variable.
        auto& lookup = m_FontFeatureTable->m_GlyphPairAdjustmentRecordLookupDictionary;
        if (!lookup.raw())
            lookup = xk::New<xk::Dictionary<int64_t, Ref<GLR_GlyphPairAdjustmentRecord>>>();
        else
            lookup->Clear();
        auto records = m_FontFeatureTable->m_GlyphPairAdjustmentRecords;
        if (records.raw())
            for (int32_t i = 0; i < records->get_Count(); ++i)
            {
                Ref<GLR_GlyphPairAdjustmentRecord> r = records->get_Item(i);
                if (!r.raw())
                    continue;
                // Both glyph indices are packed into one 64-bit key. FindPairAdjustment and
                // UpdateGlyphAdjustmentRecords build their keys with the same function, and the
                // lookups work only as long as they agree.
                const int64_t key =
                    GlyphPairKey::Of(r->m_FirstAdjustmentRecord.m_GlyphIndex, r->m_SecondAdjustmentRecord.m_GlyphIndex);
                if (lookup->ContainsKey(key))
                {
                    duplicates = true;
                    continue;
                }
                lookup->Add(key, r);
            }
        // One warning covers all repeats found in this pass.
        if (duplicates)
            KolviEngine::Debug::LogWarning(
                Named("Font asset [", this, "] repeats glyph indices or pair adjustments: the first of each is kept."),
                this);
    }

    namespace
    {
        // Sorts a copy and then swaps the list in, so code that kept the old list still sees the
        // old order. Entries with equal keys keep their relative order, which preserves the rule
        // that the first of several duplicates wins. A null or empty list is left alone.
        template <class T, class Key> void StableSortList(Ref<xk::List<Ref<T>>>& list, Key key)
        {
            if (!list.raw() || list->get_Count() == 0)
                return;
            std::vector<Ref<T>> items(size_t(list->get_Count()));
            for (int32_t i = 0; i < list->get_Count(); ++i)
                items[size_t(i)] = list->get_Item(i);
            std::stable_sort(items.begin(), items.end(),
                             [&](const Ref<T>& a, const Ref<T>& b) { return key(a) < key(b); });
            auto copy = xk::New<xk::List<Ref<T>>>(int32_t(items.size()));
            for (auto& item : items)
                copy->Add(item);
            list = copy;
        }
    } // namespace

    void GLR_FontAsset::SortGlyphTable()
    {
        // An empty entry sorts as index 0 and so moves to the front.
        StableSortList(m_GlyphTable, [](const Ref<Glyph>& g) { return g.raw() ? g->get_index() : 0u; });
    }

    void GLR_FontAsset::SortCharacterTable()
    {
        StableSortList(m_CharacterTable, [](const Ref<GLR_Character>& c) { return c.raw() ? c->get_unicode() : 0u; });
    }

    void GLR_FontAsset::SortGlyphAndCharacterTables()
    {
        // The dictionaries are left as they are: they map keys to objects and do not depend on the
        // order of the tables.
        SortGlyphTable();
        SortCharacterTable();
    }

    Ref<GLR_FontAsset> GLR_FontAsset::CreateFontAsset(Ref<Font> font)
    {
        // These defaults make a dynamic asset, which keeps its source font and gains glyphs when
        // characters are asked for.
        return CreateFontAsset(font, 90, 9, GlyphRenderMode::SDFAA, 1024, 1024, AtlasPopulationMode::Dynamic);
    }

    // Makes an asset without any glyphs. Its atlas starts as a placeholder and is resized when the
    // first glyph is added, so an asset that is never used costs almost no texture memory.
    Ref<GLR_FontAsset> GLR_FontAsset::CreateFontAsset(Ref<Font> font, int32_t samplingPointSize, int32_t atlasPadding,
                                                      GlyphRenderMode renderMode, int32_t atlasWidth,
                                                      int32_t atlasHeight, AtlasPopulationMode atlasPopulationMode)
    {
        Ref<GLR_FontAsset> asset = KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>();
        // Stamped as current so that the read at the end does not take the new asset, which has a
        // material by then, for one that needs upgrading.
        asset->m_Version = xk::NewString(kCurrentVersion, int32_t(std::char_traits<char16_t>::length(kCurrentVersion)));
        FontEngine::InitializeFontEngine();
        // GetFaceInfo describes the face loaded last, so the load has to come directly before it.
        // The sampling size given here returns as the face's point size when glyphs are added
        // later.
        FontEngine::LoadFontFace(font, samplingPointSize);
        asset->m_FaceInfo = FontEngine::GetFaceInfo();
        // Only a dynamic asset refers to the font. A static one keeps no source and refuses
        // TryAddCharacters.
        if (atlasPopulationMode == AtlasPopulationMode::Dynamic)
            asset->m_SourceFontFile = font;
        asset->m_AtlasPopulationMode = atlasPopulationMode;
        asset->m_AtlasWidth = atlasWidth;
        asset->m_AtlasHeight = atlasHeight;
        asset->m_AtlasPadding = atlasPadding;
        asset->m_AtlasRenderMode = renderMode;
        asset->m_AtlasTextures = xk::Array<Ref<Texture2D>>::New(1);
        // The engine makes no empty textures: a 1 x 1 texture stands for the atlas that gets its
        // size with its first glyph.
        Ref<Texture2D> texture = xk::New<Texture2D>(1, 1, KolviEngine::TextureFormat::Alpha8, false);
        (*asset->m_AtlasTextures)[0] = texture;
        const bool bitmap = IsBitmapMode(renderMode);
        Ref<Shader> shader =
            bitmap ? ShaderUtilities::get_ShaderRef_MobileBitmap() : ShaderUtilities::get_ShaderRef_MobileSDF();
        // Without a shader the asset is still returned, but with no material.
        if (shader)
        {
            Ref<Material> m = xk::New<Material>(shader);
            m->SetTexture(ShaderUtilities::ID(ShaderUtilities::MainTex), texture);
            // The material gets the intended atlas size, not the placeholder's 1 x 1, so it needs
            // no update when the texture grows.
            m->SetFloat(ShaderUtilities::ID(ShaderUtilities::TextureWidth), float(atlasWidth));
            m->SetFloat(ShaderUtilities::ID(ShaderUtilities::TextureHeight), float(atlasHeight));
            if (!bitmap)
            {
                // A padding of 9 is written as 10, the form from which ReadFontAssetDefinition
                // recovers the padding. Bitmap shaders get neither this nor the weights.
                m->SetFloat(ShaderUtilities::ID(ShaderUtilities::GradientScale), float(atlasPadding + 1));
                m->SetFloat(ShaderUtilities::ID(ShaderUtilities::WeightNormal), asset->normalStyle);
                m->SetFloat(ShaderUtilities::ID(ShaderUtilities::WeightBold), asset->boldStyle);
            }
            asset->material = m;
        }
        asset->m_FreeGlyphRects = xk::New<xk::List<GlyphRect>>(8);
        asset->m_UsedGlyphRects = xk::New<xk::List<GlyphRect>>(8);
        // Needs the atlas size, the render mode and the list itself, all of which are set above.
        asset->ResetFreeRects();
        asset->ReadFontAssetDefinition();
        return asset;
    }

    void GLR_FontAsset::ResetFreeRects()
    {
        // Distance-field atlases keep one pixel free at the far edges: for 1024 x 1024 the free
        // area is 1023 x 1023, while a bitmap atlas offers all 1024 x 1024.
        const int32_t m = IsBitmapMode(m_AtlasRenderMode) ? 0 : 1;
        m_FreeGlyphRects->Clear();
        m_FreeGlyphRects->Add(GlyphRect(0, 0, m_AtlasWidth - m, m_AtlasHeight - m));
    }

    // Empties the asset but keeps its settings, face info and first atlas texture, so a dynamic
    // asset can be filled again. Tables, rectangle lists and texture are reset together, because
    // the packer would otherwise avoid or overwrite areas that no longer match the picture.
    void GLR_FontAsset::ClearFontAssetData(bool setAtlasSizeToZero)
    {
        if (m_GlyphTable.raw())
            m_GlyphTable->Clear();
        if (m_CharacterTable.raw())
            m_CharacterTable->Clear();
        if (m_UsedGlyphRects.raw())
            m_UsedGlyphRects->Clear();
        // The whole atlas becomes one free area again, matching the used list just cleared.
        if (m_FreeGlyphRects.raw())
            ResetFreeRects();
        if (m_GlyphsToPack.raw())
            m_GlyphsToPack->Clear();
        if (m_GlyphsPacked.raw())
            m_GlyphsPacked->Clear();
        // Only the record list is emptied here; its lookup dictionary is rebuilt from the empty
        // list by the read at the end.
        if (m_FontFeatureTable.raw() && m_FontFeatureTable->m_GlyphPairAdjustmentRecords.raw())
            m_FontFeatureTable->m_GlyphPairAdjustmentRecords->Clear();
        // Only the first texture survives the loop, so new glyphs must go there.
        m_AtlasTextureIndex = 0;
        for (int32_t i = 0; m_AtlasTextures.raw() && i < m_AtlasTextures->get_Length(); ++i)
        {
            Ref<Texture2D> texture = (*m_AtlasTextures)[i];
            if (i > 0)
            {
                KolviEngine::Object::DestroyImmediate(texture, true);
                continue;
            }
            if (!texture)
                continue;
            // Resizing and clearing need access to the pixels, so an unreadable texture keeps its
            // old picture although the tables are already empty.
            if (!texture->get_isReadable())
            {
                KolviEngine::Debug::LogWarning(
                    Named("Unable to reset the atlas texture of font asset [", this, "]: the texture is not readable."),
                    texture);
                continue;
            }
            // "Zero" means 1 x 1 in practice, the placeholder size that the adding methods
            // recognise and enlarge. Otherwise the texture is resized only if it differs from the
            // configured size.
            if (setAtlasSizeToZero)
                texture->Resize(1, 1);
            else if (texture->get_width() != m_AtlasWidth || texture->get_height() != m_AtlasHeight)
                texture->Resize(m_AtlasWidth, m_AtlasHeight);
            FontEngine::ResetAtlasTexture(texture);
            texture->Apply();
            m_AtlasTexture = texture;
        }
        // Clears the dictionaries along with the tables and puts the control characters back, so
        // HasCharacter still finds a tab or a line feed afterwards.
        ReadFontAssetDefinition();
    }

    // A plain test that neither reads the definition nor adds anything: it is false for every
    // character until the dictionaries exist. The overload with searchFallbacks does both.
    bool GLR_FontAsset::HasCharacter(int32_t character)
    {
        return m_CharacterLookupDictionary.raw() && m_CharacterLookupDictionary->ContainsKey(uint32_t(character));
    }

    bool GLR_FontAsset::HasCharacter(char16_t character)
    {
        return HasCharacter(int32_t(character));
    }

    // Depth-first search through the fallback tables. The visited list is shared by the whole
    // recursion and must not be null; the caller enters the starting asset so that a cycle leading
    // back to it ends there.
    bool GLR_FontAsset::HasCharacterInFallbacks(uint32_t character, Ref<xk::List<int32_t>> visited)
    {
        if (!m_FallbackFontAssetTable.raw())
            return false;
        for (int32_t i = 0; i < m_FallbackFontAssetTable->get_Count(); ++i)
        {
            Ref<GLR_FontAsset> fallback = m_FallbackFontAssetTable->get_Item(i);
            // An empty slot ends the walk, so entries behind it are not searched.
            if (!fallback)
                break;
            const int32_t id = fallback->GetInstanceID();
            if (visited->Contains(id))
                continue;
            // Entered before the recursion below; doing it afterwards would let two assets that
            // name each other recurse without end.
            visited->Add(id);
            // A fallback may never have been used so far, in which case its dictionaries have to
            // be built first.
            if (!fallback->m_CharacterLookupDictionary.raw())
                fallback->ReadFontAssetDefinition();
            if (fallback->m_CharacterLookupDictionary.raw() &&
                fallback->m_CharacterLookupDictionary->ContainsKey(character))
                return true;
            // The fallback's own fallbacks come before the next entry of this table.
            if (fallback->HasCharacterInFallbacks(character, visited))
                return true;
        }
        return false;
    }

    // Searches from near to far: this asset, its source font if dynamic, its fallbacks, the
    // fallbacks in the settings, and last the default font asset. Fallbacks are asked only for
    // characters they already hold, since nothing is added to them.
    bool GLR_FontAsset::HasCharacter(char16_t character, bool searchFallbacks)
    {
        if (!m_CharacterLookupDictionary.raw())
            ReadFontAssetDefinition();
        if (!m_CharacterLookupDictionary.raw())
            return false;
        if (m_CharacterLookupDictionary->ContainsKey(character))
            return true;
        Ref<GLR_Character> added;
        // A query with a side effect: when the source font has the character, its glyph is added
        // to this asset's atlas here.
        if (m_AtlasPopulationMode == AtlasPopulationMode::Dynamic && TryAddCharacterInternal(character, added))
            return true;
        if (!searchFallbacks)
            return false;
        // Every asset is searched once: stored fallback tables may form a cycle.
        Ref<xk::List<int32_t>> visited = xk::New<xk::List<int32_t>>();
        visited->Add(GetInstanceID());
        if (HasCharacterInFallbacks(character, visited))
            return true;
        Ref<GLR_Settings> settings = GLR_Settings::GetSettings();
        if (!settings)
            return false;
        // The list in the settings is walked like an asset's own table, with the same visited
        // list, so an asset already reached above is not searched again.
        auto global = settings->m_fallbackFontAssets;
        for (int32_t i = 0; global.raw() && i < global->get_Count(); ++i)
        {
            Ref<GLR_FontAsset> fallback = global->get_Item(i);
            if (!fallback)
                break;
            const int32_t id = fallback->GetInstanceID();
            if (visited->Contains(id))
                continue;
            visited->Add(id);
            if (!fallback->m_CharacterLookupDictionary.raw())
                fallback->ReadFontAssetDefinition();
            if (fallback->m_CharacterLookupDictionary.raw() &&
                (fallback->m_CharacterLookupDictionary->ContainsKey(character) ||
                 fallback->HasCharacterInFallbacks(character, visited)))
                return true;
        }
        Ref<GLR_FontAsset> defaultAsset = settings->m_defaultFontAsset;
        // An id already in the list means the default asset was searched above without success, so
        // the answer is no.
        if (defaultAsset && !visited->Contains(defaultAsset->GetInstanceID()))
        {
            visited->Add(defaultAsset->GetInstanceID());
            if (!defaultAsset->m_CharacterLookupDictionary.raw())
                defaultAsset->ReadFontAssetDefinition();
            if (!defaultAsset->m_CharacterLookupDictionary.raw())
                return false;
            return defaultAsset->m_CharacterLookupDictionary->ContainsKey(character) ||
                   defaultAsset->HasCharacterInFallbacks(character, visited);
        }
        return false;
    }

    // A null list tells the caller that the asset has not been read yet, while an empty list means
    // nothing is missing. A missing character is listed once for each occurrence. Null text counts
    // as having no characters and gives true.
    bool GLR_FontAsset::HasCharacters(Ref<System::String> text, Ref<xk::List<char16_t>> & missingCharacters)
    {
        if (!m_CharacterLookupDictionary.raw())
        {
            missingCharacters = nullptr;
            return false;
        }
        missingCharacters = xk::New<xk::List<char16_t>>();
        for (int32_t i = 0; text.raw() && i < text->get_Length(); ++i)
            if (!m_CharacterLookupDictionary->ContainsKey(text->get_Chars(i)))
                missingCharacters->Add(text->get_Chars(i));
        return missingCharacters->get_Count() == 0;
    }

    bool GLR_FontAsset::HasCharacters(Ref<System::String> text)
    {
        // Before the first read the answer is false even for empty text. Otherwise the loop stops
        // at the first missing character, which makes this cheaper than the overload that collects
        // them.
        if (!m_CharacterLookupDictionary.raw())
            return false;
        for (int32_t i = 0; text.raw() && i < text->get_Length(); ++i)
            if (!m_CharacterLookupDictionary->ContainsKey(text->get_Chars(i)))
                return false;
        return true;
    }

    // Lists the stored table in its own order, so synthesised control characters appear only if
    // the table has them itself. The table and its entries must not be null.
    Ref<System::String> GLR_FontAsset::GetCharacters(Ref<GLR_FontAsset> fontAsset)
    {
        std::u16string text;
        // Each code is cut to 16 bits here; GetCharactersArray returns the full values.
        for (int32_t i = 0; i < fontAsset->m_CharacterTable->get_Count(); ++i)
            text.push_back(char16_t(fontAsset->m_CharacterTable->get_Item(i)->get_unicode()));
        return xk::NewString(text.data(), int32_t(text.size()));
    }

    Ref<xk::Array<int32_t>> GLR_FontAsset::GetCharactersArray(Ref<GLR_FontAsset> fontAsset)
    {
        auto table = fontAsset->m_CharacterTable;
        Ref<xk::Array<int32_t>> out = xk::Array<int32_t>::New(table->get_Count());
        for (int32_t i = 0; i < table->get_Count(); ++i)
            (*out)[i] = int32_t(table->get_Item(i)->get_unicode());
        return out;
    }

    Ref<Texture2D> GLR_FontAsset::CurrentAtlasTexture()
    {
        // An index outside the array gives null, as a missing array does, so callers need just one
        // test.
        if (!m_AtlasTextures.raw() || m_AtlasTextureIndex < 0 || m_AtlasTextureIndex >= m_AtlasTextures->get_Length())
            return nullptr;
        return (*m_AtlasTextures)[m_AtlasTextureIndex];
    }

    void GLR_FontAsset::MakeCurrentAtlasUsable()
    {
        Ref<Texture2D> texture = CurrentAtlasTexture();
        // Does nothing once the texture has its full size, so it can precede every use of the
        // atlas without erasing glyphs already drawn.
        if (texture && IsUnsized(texture))
        {
            texture->Resize(m_AtlasWidth, m_AtlasHeight);
            FontEngine::ResetAtlasTexture(texture);
        }
    }

    bool GLR_FontAsset::AddGlyph(Ref<Glyph> glyph)
    {
        // Glyph table and dictionary grow together. A glyph whose index is already known is
        // refused, which keeps the table free of repeats.
        if (m_GlyphLookupDictionary->ContainsKey(glyph->get_index()))
            return false;
        m_GlyphTable->Add(glyph);
        m_GlyphLookupDictionary->Add(glyph->get_index(), glyph);
        return true;
    }

    void GLR_FontAsset::AddCharacter(Ref<GLR_Character> character)
    {
        // The table is appended to without a test, while set_Item would replace an existing entry.
        // Callers therefore check the dictionary first, or the table would gain a second entry for
        // the code.
        m_CharacterTable->Add(character);
        m_CharacterLookupDictionary->set_Item(character->get_unicode(), character);
    }

    // Adds one character from the source font and hands it out. On each failing path the out
    // parameter stays null and the tables are unchanged.
    bool GLR_FontAsset::TryAddCharacterInternal(uint32_t unicode, Ref<GLR_Character> & character)
    {
        character = nullptr;
        // Both dictionaries are used below without further tests.
        if (!m_GlyphLookupDictionary.raw() || !m_CharacterLookupDictionary.raw())
            ReadFontAssetDefinition();
        // Another asset may have loaded its own face in the meantime, and the index query that
        // follows takes no font argument. Any result but 0 is a failure, which also ends the
        // attempt for an asset whose source font cannot be loaded.
        if (FontEngine::LoadFontFace(m_SourceFontFile, m_FaceInfo.pointSize) != 0)
            return false;
        const uint32_t glyphIndex = FontEngine::GetGlyphIndex(unicode);
        // Index 0 means that the font has no glyph for this code point.
        if (glyphIndex == 0)
            return false;
        Ref<Glyph> glyph;
        // Several code points can share a glyph. Its picture is then in the atlas already, and
        // only the character entry is new.
        if (m_GlyphLookupDictionary->TryGetValue(glyphIndex, glyph))
        {
            character = xk::New<GLR_Character>(unicode, glyph);
            AddCharacter(character);
            if (GLR_Settings::GetSettings() && GLR_Settings::get_updateFontFeaturesAtRuntime())
                UpdateGlyphAdjustmentRecords();
            return true;
        }
        Ref<Texture2D> texture = CurrentAtlasTexture();
        if (!texture)
            return false;
        // First glyph of this asset: the placeholder has to get its real size before the packer's
        // rectangles mean anything in it.
        if (IsUnsized(texture))
        {
            if (!texture->get_isReadable())
            {
                KolviEngine::Debug::LogWarning(System::String::Concat(Named("Unable to add characters to font asset [",
                                                                            this, "]: its atlas texture ["),
                                                                      Named("", texture, "] is not readable.")),
                                               texture);
                return false;
            }
            texture->Resize(m_AtlasWidth, m_AtlasHeight);
            FontEngine::ResetAtlasTexture(texture);
        }
        // Fails when no free rectangle can take the glyph. The free and used lists are handed to
        // the engine so that they go on describing what the atlas contains.
        if (!FontEngine::TryAddGlyphToTexture(glyphIndex, m_AtlasPadding, GlyphPackingMode::BestShortSideFit,
                                              m_FreeGlyphRects, m_UsedGlyphRects, m_AtlasRenderMode, texture, glyph) ||
            !glyph.raw())
            return false;
        AddGlyph(glyph);
        character = xk::New<GLR_Character>(unicode, glyph);
        AddCharacter(character);
        // Has to come before the update below, which asks the font for the pairs among the glyphs
        // in this list.
        m_GlyphIndexList->Add(glyphIndex);
        // The settings asset may be absent, so it is tested before its option is read.
        if (GLR_Settings::GetSettings() && GLR_Settings::get_updateFontFeaturesAtRuntime())
            UpdateGlyphAdjustmentRecords();
        return true;
    }

    // Variant without set-up: the dictionaries must exist and this asset's face must be the loaded
    // one, because neither is ensured here. It does not extend m_GlyphIndexList or update the pair
    // adjustments either.
    bool GLR_FontAsset::TryAddCharacter(uint32_t unicode)
    {
        if (m_CharacterLookupDictionary->ContainsKey(unicode))
            return true;
        const uint32_t glyphIndex = FontEngine::GetGlyphIndex(unicode);
        if (glyphIndex == 0)
            return false;
        Ref<Glyph> glyph;
        // The atlas is touched only for a glyph that is not there yet; otherwise the new character
        // just refers to the existing one.
        if (!m_GlyphLookupDictionary->TryGetValue(glyphIndex, glyph))
        {
            MakeCurrentAtlasUsable();
            if (!FontEngine::TryAddGlyphToTexture(glyphIndex, m_AtlasPadding, GlyphPackingMode::BestShortSideFit,
                                                  m_FreeGlyphRects, m_UsedGlyphRects, m_AtlasRenderMode,
                                                  CurrentAtlasTexture(), glyph) ||
                !glyph.raw())
                return false;
            AddGlyph(glyph);
        }
        AddCharacter(xk::New<GLR_Character>(unicode, glyph));
        return true;
    }

    // Adds a character whose glyph the caller supplies, metrics and rectangle included. An
    // existing character with this code is returned unchanged and the given glyph is then ignored;
    // null means that the atlas has no room.
    Ref<GLR_Character> GLR_FontAsset::AddCharacterWithGlyph(uint32_t unicode, Ref<Glyph> glyph)
    {
        Ref<GLR_Character> existing;
        if (m_CharacterLookupDictionary->TryGetValue(unicode, existing))
            return existing;
        MakeCurrentAtlasUsable();
        if (!m_GlyphLookupDictionary->ContainsKey(glyph->get_index()))
        {
            const GlyphRect r = glyph->get_glyphRect();
            if (r.get_width() == 0 || r.get_height() == 0)
                m_GlyphTable->Add(glyph);
            else
            {
                // This only reserves a place in the atlas. The glyph is queued and gets its
                // picture in UpdateAtlasTexture below.
                if (!FontEngine::TryPackGlyphInAtlas(glyph, m_AtlasPadding, GlyphPackingMode::ContactPointRule,
                                                     m_AtlasRenderMode, m_AtlasWidth, m_AtlasHeight, m_FreeGlyphRects,
                                                     m_UsedGlyphRects))
                    return nullptr;
                m_GlyphsToRender->Add(glyph);
            }
        }
        Ref<GLR_Character> character = xk::New<GLR_Character>(unicode, glyph);
        AddCharacter(character);
        UpdateAtlasTexture();
        return character;
    }

    // Draws the queued glyphs into the current atlas in one go and then registers them. Their
    // places must have been reserved beforehand; with an empty queue nothing happens.
    void GLR_FontAsset::UpdateAtlasTexture()
    {
        if (m_GlyphsToRender->get_Count() == 0)
            return;
        MakeCurrentAtlasUsable();
        Ref<Texture2D> texture = CurrentAtlasTexture();
        FontEngine::RenderGlyphsToTexture(m_GlyphsToRender, m_AtlasPadding, m_AtlasRenderMode, texture);
        texture->Apply(false, false);
        for (int32_t i = 0; i < m_GlyphsToRender->get_Count(); ++i)
        {
            Ref<Glyph> glyph = m_GlyphsToRender->get_Item(i);
            // Records which texture holds the picture, before the glyph can be found through the
            // dictionary.
            glyph->set_atlasIndex(m_AtlasTextureIndex);
            AddGlyph(glyph);
        }
        m_GlyphsPacked->Clear();
        // Emptied so that the next call does not draw the same glyphs again.
        m_GlyphsToRender->Clear();
    }

    bool GLR_FontAsset::TryAddCharacters(Ref<xk::Array<uint32_t>> unicodes)
    {
        Ref<xk::Array<uint32_t>> missing;
        // For callers that only need the result; the list of missing codes is dropped.
        return TryAddCharacters(unicodes, missing);
    }

    // Adds many characters with a single packing request: it first sorts out which codes are
    // known, lack a glyph or need a new one, then has all new glyphs placed at once and finally
    // enters the characters whose glyphs arrived.
    bool GLR_FontAsset::TryAddCharacters(Ref<xk::Array<uint32_t>> unicodes, Ref<xk::Array<uint32_t>> & missingUnicodes)
    {
        if (!s_MissingCharacterList.raw())
            s_MissingCharacterList = xk::New<xk::List<uint32_t>>(16);
        // Static and reused by all assets to save allocations, so its contents hold for one call
        // only and the method must not run on two threads at once.
        s_MissingCharacterList->Clear();
        // For the early exits, which report the whole input as missing. The caller gets a copy, so
        // changing it leaves the input array alone.
        auto copyInput = [&]
        {
            if (!unicodes.raw())
            {
                missingUnicodes = nullptr;
                return;
            }
            missingUnicodes = xk::Array<uint32_t>::New(unicodes->get_Length());
            for (int32_t i = 0; i < unicodes->get_Length(); ++i)
                (*missingUnicodes)[i] = (*unicodes)[i];
        };
        if (!unicodes.raw() || unicodes->get_Length() == 0 || m_AtlasPopulationMode == AtlasPopulationMode::Static)
        {
            KolviEngine::Debug::LogWarning(Named("Unable to add characters to font asset [", this,
                                                 m_AtlasPopulationMode == AtlasPopulationMode::Static
                                                     ? "]: the asset is static."
                                                     : "]: no characters were given."),
                                           this);
            copyInput();
            // Thrown after the warning is logged and the out parameter is set to null. An empty
            // array is no error and just returns false.
            if (!unicodes.raw())
                xk::ThrowArgumentNull("unicodes");
            return false;
        }
        if (FontEngine::LoadFontFace(m_SourceFontFile, m_FaceInfo.pointSize) != 0)
        {
            copyInput();
            return false;
        }
        if (!m_CharacterLookupDictionary.raw())
            ReadFontAssetDefinition();
        // From here on the list holds only the glyphs this call requests, not those of the whole
        // table; the next read of the definition fills it with all of them again.
        m_GlyphIndexList->Clear();
        m_CharactersToAdd->Clear();
        bool somethingMissing = false;
        for (int32_t i = 0; i < unicodes->get_Length(); ++i)
        {
            const uint32_t unicode = (*unicodes)[i];
            if (m_CharacterLookupDictionary->ContainsKey(unicode))
                continue;
            const uint32_t glyphIndex = FontEngine::GetGlyphIndex(unicode);
            if (glyphIndex == 0)
            {
                somethingMissing = true;
                continue;
            }
            Ref<GLR_Character> character = xk::New<GLR_Character>(unicode, glyphIndex);
            Ref<Glyph> glyph;
            // The glyph is already in the atlas, so the character is complete at once and does not
            // wait for the packing.
            if (m_GlyphLookupDictionary->TryGetValue(glyphIndex, glyph))
            {
                character->set_glyph(glyph);
                AddCharacter(character);
                continue;
            }
            // Two codes that share glyph 5 request it once, but both are queued as characters and
            // both find it after the packing.
            if (!m_GlyphIndexList->Contains(glyphIndex))
                m_GlyphIndexList->Add(glyphIndex);
            m_CharactersToAdd->Add(character);
        }
        if (m_GlyphIndexList->get_Count() == 0)
        {
            copyInput();
            return false;
        }
        MakeCurrentAtlasUsable();
        Ref<xk::Array<Ref<Glyph>>> glyphs;
        const bool allFitted = FontEngine::TryAddGlyphsToTexture(
            m_GlyphIndexList, m_AtlasPadding, GlyphPackingMode::BestShortSideFit, m_FreeGlyphRects, m_UsedGlyphRects,
            m_AtlasRenderMode, CurrentAtlasTexture(), glyphs);
        // The result array can be longer than the number of glyphs made; the first empty element
        // ends it.
        for (int32_t i = 0; glyphs.raw() && i < glyphs->get_Length() && (*glyphs)[i].raw(); ++i)
            AddGlyph((*glyphs)[i]);
        for (int32_t i = 0; i < m_CharactersToAdd->get_Count(); ++i)
        {
            Ref<GLR_Character> character = m_CharactersToAdd->get_Item(i);
            Ref<Glyph> glyph;
            // The dictionary tells which requests succeeded: a glyph that found no room was never
            // added, so its characters are reported as missing.
            if (m_GlyphLookupDictionary->TryGetValue(character->get_glyphIndex(), glyph))
            {
                character->set_glyph(glyph);
                AddCharacter(character);
            }
            else
                s_MissingCharacterList->Add(character->get_unicode());
        }
        if (s_MissingCharacterList->get_Count() > 0)
        {
            missingUnicodes = xk::Array<uint32_t>::New(s_MissingCharacterList->get_Count());
            for (int32_t i = 0; i < s_MissingCharacterList->get_Count(); ++i)
                (*missingUnicodes)[i] = s_MissingCharacterList->get_Item(i);
        }
        else
            missingUnicodes = nullptr;
        // False can come with a null missing list: codes without a glyph in the font clear the
        // result but are not listed.
        return allFitted && !somethingMissing;
    }

    bool GLR_FontAsset::TryAddCharacters(Ref<System::String> characters)
    {
        Ref<System::String> missing;
        return TryAddCharacters(characters, missing);
    }

    bool GLR_FontAsset::TryAddCharacters(Ref<System::String> characters, Ref<System::String> & missingCharacters)
    {
        if (System::String::IsNullOrEmpty(characters) || m_AtlasPopulationMode == AtlasPopulationMode::Static)
        {
            KolviEngine::Debug::LogWarning(Named("Unable to add characters to font asset [", this,
                                                 m_AtlasPopulationMode == AtlasPopulationMode::Static
                                                     ? "]: the asset is static."
                                                     : "]: no characters were given."),
                                           this);
            // Nothing was tried, so the whole input, null included, goes back as missing.
            missingCharacters = characters;
            return false;
        }
        Ref<xk::Array<uint32_t>> units = xk::Array<uint32_t>::New(characters->get_Length());
        // Each 16-bit unit of the string is passed on as a code of its own.
        for (int32_t i = 0; i < characters->get_Length(); ++i)
            (*units)[i] = characters->get_Chars(i);
        Ref<xk::Array<uint32_t>> missing;
        const bool result = TryAddCharacters(units, missing);
        // The characters that found no room, one unit each (a code point the font has no glyph
        // for is not among them, and none at all gives an empty text).
        std::u16string text;
        for (int32_t i = 0; missing.raw() && i < missing->get_Length(); ++i)
            text.push_back(char16_t((*missing)[i]));
        missingCharacters = xk::NewString(text.data(), int32_t(text.size()));
        return result;
    }

    // Fetches the pair adjustments for the glyphs in m_GlyphIndexList and adds those not known
    // yet. Existing records are never changed, so adjusted values in the asset survive.
    void GLR_FontAsset::UpdateGlyphAdjustmentRecords()
    {
        const int32_t n = m_GlyphIndexList->get_Count();
        // The array must be longer than the list so that at least one 0 follows the last index.
        // With 16 glyphs an array of 16 is too short and is replaced by one of 32. Being static,
        // it is shared by all assets.
        if (!k_GlyphIndexArray.raw() || k_GlyphIndexArray->get_Length() <= n)
            k_GlyphIndexArray = xk::Array<uint32_t>::New(KolviEngine::Mathf::NextPowerOfTwo(n + 1));
        // The rest is filled with zeros because a longer list, perhaps from another asset, may
        // have left its indices there.
        for (int32_t i = 0; i < k_GlyphIndexArray->get_Length(); ++i)
            (*k_GlyphIndexArray)[i] = i < n ? m_GlyphIndexList->get_Item(i) : 0;
        Ref<xk::Array<GlyphPairAdjustmentRecord>> records = FontEngine::GetGlyphPairAdjustmentTable(k_GlyphIndexArray);
        if (!records.raw() || records->get_Length() == 0)
            return;
        if (!m_FontFeatureTable.raw())
            m_FontFeatureTable = xk::New<GLR_FontFeatureTable>();
        auto lookup = m_FontFeatureTable->m_GlyphPairAdjustmentRecordLookupDictionary;
        for (int32_t i = 0; i < records->get_Length(); ++i)
        {
            const GlyphPairAdjustmentRecord& r = (*records)[i];
            // A first glyph index of 0 marks the end of the filled records.
            if (r.get_firstAdjustmentRecord().get_glyphIndex() == 0)
                break;
            const int64_t key = GlyphPairKey::Of(r.get_firstAdjustmentRecord().get_glyphIndex(),
                                                 r.get_secondAdjustmentRecord().get_glyphIndex());
            if (lookup->ContainsKey(key))
                continue;
            Ref<GLR_GlyphPairAdjustmentRecord> record = xk::New<GLR_GlyphPairAdjustmentRecord>(r);
            // The record goes into the stored list and the lookup together; the list alone would
            // not be found before the next read, and the lookup alone would be lost by then.
            m_FontFeatureTable->m_GlyphPairAdjustmentRecords->Add(record);
            lookup->Add(key, record);
        }
    }

    // Returns 0 both when the font cannot be loaded and when it lacks the character. It leaves
    // this asset's face loaded.
    uint32_t GLR_FontAsset::GetGlyphIndex(uint32_t unicode)
    {
        if (FontEngine::LoadFontFace(m_SourceFontFile, m_FaceInfo.pointSize) != 0)
            return 0;
        return FontEngine::GetGlyphIndex(unicode);
    }

    // Returns null when the pair has no adjustment or the lookup has not been built. It does not
    // trigger a read, so the definition must have been read before.
    Ref<GLR_GlyphPairAdjustmentRecord> GLR_FontAsset::FindPairAdjustment(uint32_t firstGlyphIndex,
                                                                         uint32_t secondGlyphIndex)
    {
        if (!m_FontFeatureTable.raw() || !m_FontFeatureTable->m_GlyphPairAdjustmentRecordLookupDictionary.raw())
            return nullptr;
        Ref<GLR_GlyphPairAdjustmentRecord> record;
        m_FontFeatureTable->m_GlyphPairAdjustmentRecordLookupDictionary->TryGetValue(
            GlyphPairKey::Of(firstGlyphIndex, secondGlyphIndex), record);
        return record;
    }
} // namespace Zavazozizu
