#pragma once
// The records a font asset is made of (image "Zavazozizu.dll", namespace "Zavazozizu"): the
// asset base with its name and material hashes, the text element and character records,
// the weight pairs naming alternative typefaces, and the glyph pair adjustment records of
// the font feature table with their 64-bit pair key (second glyph index in the high 32
// bits, first in the low 32). Plain data owned by their asset. Main thread.

#include "KolviEngine/Shader.h"
#include "KolviEngine/ScriptableObject.h"
#include "KolviEngine/TextCore/Glyph.h"
#include "KolviEngine/TextCore/LowLevel/FontEngine.h"
#include "xk/collections.h"

namespace Zavazozizu
{
    using KolviEngine::Material;
    using KolviEngine::TextCore::Glyph;
    using xk::Ref;

    class GLR_Asset : public KolviEngine::ScriptableObject
    {
        XK_CLASS(GLR_Asset, KolviEngine::ScriptableObject)
      public:
        int32_t hashCode = 0;
        Ref<Material> material;
        int32_t materialHashCode = 0;

        int32_t get_hashCode() { return hashCode; }
        void set_hashCode(int32_t value) { hashCode = value; }
        Ref<Material> get_material() { return material; }
        void set_material(Ref<Material> value) { material = value; }
        int32_t get_materialHashCode() { return materialHashCode; }
        void set_materialHashCode(int32_t value) { materialHashCode = value; }
    };

    enum class GLR_TextElementType : uint8_t
    {
        Character = 1,
        Sprite = 2,
    };

    class GLR_TextElement : public System::Object
    {
        XK_CLASS(GLR_TextElement, System::Object)
      public:
        GLR_TextElementType m_ElementType = GLR_TextElementType::Character;
        uint32_t m_Unicode = 0;
        Ref<Glyph> m_Glyph;
        uint32_t m_GlyphIndex = 0;
        float m_Scale = 1;

        GLR_TextElementType get_elementType() { return m_ElementType; }
        uint32_t get_unicode() { return m_Unicode; }
        void set_unicode(uint32_t value) { m_Unicode = value; }
        Ref<Glyph> get_glyph() { return m_Glyph; }
        void set_glyph(Ref<Glyph> value) { m_Glyph = value; }
        uint32_t get_glyphIndex() { return m_GlyphIndex; }
        void set_glyphIndex(uint32_t value) { m_GlyphIndex = value; }
        float get_scale() { return m_Scale; }
        void set_scale(float value) { m_Scale = value; }
    };

    class GLR_Character : public GLR_TextElement
    {
        XK_CLASS(GLR_Character, GLR_TextElement)
      public:
        void ctor();
        void ctor(uint32_t unicode, Ref<Glyph> glyph);
        void ctor(uint32_t unicode, uint32_t glyphIndex);
    };

    class GLR_FontAsset;

    struct GLR_FontWeightPair
    {
        XK_STRUCT(GLR_FontWeightPair)
        Ref<GLR_FontAsset> regularTypeface;
        Ref<GLR_FontAsset> italicTypeface;
    };

    struct GlyphPairKey
    {
        XK_STRUCT(GlyphPairKey)
        uint32_t firstGlyphIndex = 0;
        uint32_t secondGlyphIndex = 0;
        int64_t key = 0;

        GlyphPairKey() = default;
        GlyphPairKey(uint32_t first, uint32_t second)
            : firstGlyphIndex(first), secondGlyphIndex(second), key(Of(first, second))
        {
        }
        static int64_t Of(uint32_t first, uint32_t second) { return int64_t((uint64_t(second) << 32) | first); }
    };

    struct GLR_GlyphValueRecord
    {
        XK_STRUCT(GLR_GlyphValueRecord)
        float m_XPlacement = 0;
        float m_YPlacement = 0;
        float m_XAdvance = 0;
        float m_YAdvance = 0;

        float get_xPlacement() const { return m_XPlacement; }
        float get_yPlacement() const { return m_YPlacement; }
        float get_xAdvance() const { return m_XAdvance; }
        float get_yAdvance() const { return m_YAdvance; }
    };

    struct GLR_GlyphAdjustmentRecord
    {
        XK_STRUCT(GLR_GlyphAdjustmentRecord)
        uint32_t m_GlyphIndex = 0;
        GLR_GlyphValueRecord m_GlyphValueRecord;

        uint32_t get_glyphIndex() const { return m_GlyphIndex; }
        GLR_GlyphValueRecord get_glyphValueRecord() const { return m_GlyphValueRecord; }
    };

    // Lookup flag: the pair ignores the component's character-spacing adjustments.
    constexpr int32_t kIgnoreCharacterSpacing = 256;

    class GLR_GlyphPairAdjustmentRecord : public System::Object
    {
        XK_CLASS(GLR_GlyphPairAdjustmentRecord, System::Object)
      public:
        GLR_GlyphAdjustmentRecord m_FirstAdjustmentRecord;
        GLR_GlyphAdjustmentRecord m_SecondAdjustmentRecord;
        int32_t m_FeatureLookupFlags = 0;

        void ctor(GLR_GlyphAdjustmentRecord first, GLR_GlyphAdjustmentRecord second);
        void ctor(KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord record);
        GLR_GlyphAdjustmentRecord get_firstAdjustmentRecord() { return m_FirstAdjustmentRecord; }
        GLR_GlyphAdjustmentRecord get_secondAdjustmentRecord() { return m_SecondAdjustmentRecord; }
        int32_t get_featureLookupFlags() { return m_FeatureLookupFlags; }
        void set_featureLookupFlags(int32_t value) { m_FeatureLookupFlags = value; }
    };

    class GLR_FontFeatureTable : public System::Object
    {
        XK_CLASS(GLR_FontFeatureTable, System::Object)
      public:
        Ref<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>> m_GlyphPairAdjustmentRecords;
        Ref<xk::Dictionary<int64_t, Ref<GLR_GlyphPairAdjustmentRecord>>> m_GlyphPairAdjustmentRecordLookupDictionary;

        void ctor();
        Ref<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>> get_glyphPairAdjustmentRecords()
        {
            return m_GlyphPairAdjustmentRecords;
        }
        void set_glyphPairAdjustmentRecords(Ref<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>> value)
        {
            m_GlyphPairAdjustmentRecords = value;
        }
        // Orders the records by the first glyph index, then the second (stable).
        void SortGlyphPairAdjustmentRecords();
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::GLR_TextElementType)
