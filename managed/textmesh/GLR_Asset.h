/*
 * Holds the data types that a font asset stores and that text layout looks up. Element and
 * adjustment records are filled through ctor methods, some of which convert the engine's own
 * records field by field. A pair of glyph indices is packed into one 64-bit number, so that the
 * feature table can find a pair adjustment in its dictionary while the list beside it keeps the
 * ordered records. The kerning, face and glyph types near the end carry the older layout, whose
 * pairs hold code points. Setters store just the value they are given, so fields that depend on
 * each other must be updated together by the caller.
 */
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
        // Stores the value as given; nothing here derives it from the asset's name, so whoever
        // renames the asset must supply the new hash.
        void set_hashCode(int32_t value) { hashCode = value; }
        Ref<Material> get_material() { return material; }
        // Replaces the reference only. materialHashCode keeps its old value until
        // set_materialHashCode is called, so the two calls belong together.
        void set_material(Ref<Material> value) { material = value; }
        int32_t get_materialHashCode() { return materialHashCode; }
        void set_materialHashCode(int32_t value) { materialHashCode = value; }
    };

    // Numbering starts at 1, so a zeroed byte matches neither kind. The values should stay fixed
    // wherever they are stored as numbers.
    enum class GLR_TextElementType : uint8_t
    {
        Character = 1,
        Sprite = 2,
    };

    class GLR_TextElement : public System::Object
    {
        XK_CLASS(GLR_TextElement, System::Object)
      public:
        // Has a getter but no setter: the kind is meant to be settled when the element is built,
        // and code that has only a GLR_TextElement can tell from it which derived kind it holds.
        GLR_TextElementType m_ElementType = GLR_TextElementType::Character;
        uint32_t m_Unicode = 0;
        Ref<Glyph> m_Glyph;
        uint32_t m_GlyphIndex = 0;
        // A multiplier, so the neutral default is 1 and not 0, which would shrink the element to
        // nothing.
        float m_Scale = 1;

        GLR_TextElementType get_elementType() { return m_ElementType; }
        uint32_t get_unicode() { return m_Unicode; }
        void set_unicode(uint32_t value) { m_Unicode = value; }
        Ref<Glyph> get_glyph() { return m_Glyph; }
        // Leaves m_GlyphIndex alone. When the new glyph has another index, set_glyphIndex must
        // follow, or the reference and the index name different glyphs.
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
        // Takes the index alone, for a caller that has no glyph object at hand; the overload above
        // takes the glyph itself.
        void ctor(uint32_t unicode, uint32_t glyphIndex);
    };

    // A forward declaration is enough because the weight pair below only holds references to font
    // assets; the full class is not needed in this header.
    class GLR_FontAsset;

    struct GLR_FontWeightPair
    {
        XK_STRUCT(GLR_FontWeightPair)
        Ref<GLR_FontAsset> regularTypeface;
        Ref<GLR_FontAsset> italicTypeface;
    };

    // Order matters in a pair: (5, 7) and (7, 5) are different pairs and get different keys, since
    // the glyph that comes first takes the low half.
    struct GlyphPairKey
    {
        XK_STRUCT(GlyphPairKey)
        uint32_t firstGlyphIndex = 0;
        uint32_t secondGlyphIndex = 0;
        // Computed once, from the two indices, when the pair is built. Writing to firstGlyphIndex
        // or secondGlyphIndex afterwards does not refresh it, so build a new GlyphPairKey instead
        // of editing one.
        int64_t key = 0;

        // Leaves all three fields at 0, which agrees with Of(0, 0); a default key therefore equals
        // the key of glyph 0 followed by glyph 0 and cannot serve as a "no pair" mark.
        GlyphPairKey() = default;
        GlyphPairKey(uint32_t first, uint32_t second)
            : firstGlyphIndex(first), secondGlyphIndex(second), key(Of(first, second))
        {
        }
        // Goes through the constructor and assigns the whole struct, so the key is renewed
        // together with the indices.
        void ctor(uint32_t first, uint32_t second) { *this = GlyphPairKey(first, second); }
        // Second is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
        // undefined. Of(5, 7) gives 7 * 4294967296 + 5 = 30064771077, while Of(7, 5) gives
        // 21474836487. A second index of 2^31 or more makes the result negative, yet it stays
        // unique, as no bits are lost.
        static int64_t Of(uint32_t first, uint32_t second) { return int64_t((uint64_t(second) << 32) | first); }
    };

    // The four values are kept in the order x placement, y placement, x advance, y advance. The
    // brace lists in ctor and op_Addition rely on that order, so reordering the fields would
    // silently swap values.
    struct GLR_GlyphValueRecord
    {
        XK_STRUCT(GLR_GlyphValueRecord)
        float m_XPlacement = 0;
        float m_YPlacement = 0;
        float m_XAdvance = 0;
        float m_YAdvance = 0;

        void ctor(float xPlacement, float yPlacement, float xAdvance, float yAdvance)
        {
            *this = {xPlacement, yPlacement, xAdvance, yAdvance};
        }
        // Unpacks the engine's record and hands the four numbers to the overload above, so both
        // ways of filling the struct end in the same assignment.
        void ctor(KolviEngine::TextCore::LowLevel::GlyphValueRecord record)
        {
            ctor(record.get_xPlacement(), record.get_yPlacement(), record.get_xAdvance(), record.get_yAdvance());
        }
        float get_xPlacement() const { return m_XPlacement; }
        void set_xPlacement(float value) { m_XPlacement = value; }
        float get_yPlacement() const { return m_YPlacement; }
        void set_yPlacement(float value) { m_YPlacement = value; }
        float get_xAdvance() const { return m_XAdvance; }
        void set_xAdvance(float value) { m_XAdvance = value; }
        float get_yAdvance() const { return m_YAdvance; }
        void set_yAdvance(float value) { m_YAdvance = value; }
        // Adds field by field and changes neither operand, so adjustments from several pairs can
        // be summed for one glyph. For example, x advances of -2 and 0.5 give -1.5, and a default
        // record added to another leaves it as it was.
        static GLR_GlyphValueRecord op_Addition(GLR_GlyphValueRecord a, GLR_GlyphValueRecord b)
        {
            return {a.m_XPlacement + b.m_XPlacement, a.m_YPlacement + b.m_YPlacement, a.m_XAdvance + b.m_XAdvance,
                    a.m_YAdvance + b.m_YAdvance};
        }
    };

    struct GLR_GlyphAdjustmentRecord
    {
        XK_STRUCT(GLR_GlyphAdjustmentRecord)
        uint32_t m_GlyphIndex = 0;
        GLR_GlyphValueRecord m_GlyphValueRecord;

        void ctor(uint32_t glyphIndex, GLR_GlyphValueRecord glyphValueRecord)
        {
            m_GlyphIndex = glyphIndex;
            m_GlyphValueRecord = glyphValueRecord;
        }
        void ctor(KolviEngine::TextCore::LowLevel::GlyphAdjustmentRecord record)
        {
            m_GlyphIndex = record.get_glyphIndex();
            // Converts in place through the nested record's own ctor, since the engine's value
            // record is a different type and is not assigned directly.
            m_GlyphValueRecord.ctor(record.get_glyphValueRecord());
        }
        uint32_t get_glyphIndex() const { return m_GlyphIndex; }
        void set_glyphIndex(uint32_t value) { m_GlyphIndex = value; }
        // Returns a copy. Changing the result does not touch this record; write it back with
        // set_glyphValueRecord.
        GLR_GlyphValueRecord get_glyphValueRecord() const { return m_GlyphValueRecord; }
        void set_glyphValueRecord(GLR_GlyphValueRecord value) { m_GlyphValueRecord = value; }
    };

    // Lookup flag: the pair ignores the component's character-spacing adjustments.
    constexpr int32_t kIgnoreCharacterSpacing = 256;

    class GLR_GlyphPairAdjustmentRecord : public System::Object
    {
        XK_CLASS(GLR_GlyphPairAdjustmentRecord, System::Object)
      public:
        GLR_GlyphAdjustmentRecord m_FirstAdjustmentRecord;
        GLR_GlyphAdjustmentRecord m_SecondAdjustmentRecord;
        // A set of bits, of which kIgnoreCharacterSpacing (256) is a single one. Test it with a
        // bitwise and, because comparing the whole value with 256 fails as soon as another bit is
        // set.
        int32_t m_FeatureLookupFlags = 0;

        void ctor(GLR_GlyphAdjustmentRecord first, GLR_GlyphAdjustmentRecord second);
        void ctor(KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord record);
        // Hands out a copy of the struct, as does the getter for the second record, so an edit
        // takes effect only after the matching setter is called.
        GLR_GlyphAdjustmentRecord get_firstAdjustmentRecord() { return m_FirstAdjustmentRecord; }
        void set_firstAdjustmentRecord(GLR_GlyphAdjustmentRecord value) { m_FirstAdjustmentRecord = value; }
        GLR_GlyphAdjustmentRecord get_secondAdjustmentRecord() { return m_SecondAdjustmentRecord; }
        void set_secondAdjustmentRecord(GLR_GlyphAdjustmentRecord value) { m_SecondAdjustmentRecord = value; }
        int32_t get_featureLookupFlags() { return m_FeatureLookupFlags; }
        void set_featureLookupFlags(int32_t value) { m_FeatureLookupFlags = value; }
    };

    class GLR_FontFeatureTable : public System::Object
    {
        XK_CLASS(GLR_FontFeatureTable, System::Object)
      public:
        Ref<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>> m_GlyphPairAdjustmentRecords;
        // Keyed by the 64-bit number from GlyphPairKey. Sorting the list has no bearing on lookups
        // here, since entries are found by key and not by position.
        Ref<xk::Dictionary<int64_t, Ref<GLR_GlyphPairAdjustmentRecord>>> m_GlyphPairAdjustmentRecordLookupDictionary;

        void ctor();
        Ref<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>> get_glyphPairAdjustmentRecords()
        {
            return m_GlyphPairAdjustmentRecords;
        }
        // Swaps the list only. The lookup dictionary keeps the entries it had, so a caller that
        // installs another list has to refill it before looking pairs up.
        void set_glyphPairAdjustmentRecords(Ref<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>> value)
        {
            m_GlyphPairAdjustmentRecords = value;
        }
        // Orders the records by the first glyph index, then the second (stable).
        void SortGlyphPairAdjustmentRecords();
    };
    // The kerning records of assets made before the font feature table; read only so that the
    // font asset's upgrade can turn them into pair adjustments.
    struct GlyphValueRecord_Legacy
    {
        XK_STRUCT(GlyphValueRecord_Legacy)
        float xPlacement = 0;
        float yPlacement = 0;
        float xAdvance = 0;
        float yAdvance = 0;

        void ctor(KolviEngine::TextCore::LowLevel::GlyphValueRecord record)
        {
            *this = {record.get_xPlacement(), record.get_yPlacement(), record.get_xAdvance(), record.get_yAdvance()};
        }
        // Field by field, like the addition of the current value record; for example, x placements
        // of 1 and 2 give 3.
        static GlyphValueRecord_Legacy op_Addition(GlyphValueRecord_Legacy a, GlyphValueRecord_Legacy b)
        {
            return {a.xPlacement + b.xPlacement, a.yPlacement + b.yPlacement, a.xAdvance + b.xAdvance,
                    a.yAdvance + b.yAdvance};
        }
    };

    // The glyphs of one pair are code points, not glyph indices.
    class KerningPair : public System::Object
    {
        XK_CLASS(KerningPair, System::Object)
      public:
        uint32_t m_FirstGlyph = 0;
        GlyphValueRecord_Legacy m_FirstGlyphAdjustments;
        uint32_t m_SecondGlyph = 0;
        GlyphValueRecord_Legacy m_SecondGlyphAdjustments;
        // ConvertLegacyKerningData copies this over the first glyph's xAdvance: an offset of -2
        // makes the advance -2, whatever it was. The offset is not cleared, so converting twice
        // gives the same result, but converting a pair whose offset is 0 sets its advance to 0.
        float xOffset = 0;
        bool m_IgnoreSpacingAdjustments = false;

        // Nothing to do: the member initialisers have already zeroed the pair.
        void ctor() {}
        void ctor(uint32_t left, uint32_t right, float offset);
        void ctor(uint32_t firstGlyph, GlyphValueRecord_Legacy firstGlyphAdjustments, uint32_t secondGlyph,
                  GlyphValueRecord_Legacy secondGlyphAdjustments);
        uint32_t get_firstGlyph() { return m_FirstGlyph; }
        void set_firstGlyph(uint32_t value) { m_FirstGlyph = value; }
        GlyphValueRecord_Legacy get_firstGlyphAdjustments() { return m_FirstGlyphAdjustments; }
        uint32_t get_secondGlyph() { return m_SecondGlyph; }
        void set_secondGlyph(uint32_t value) { m_SecondGlyph = value; }
        GlyphValueRecord_Legacy get_secondGlyphAdjustments() { return m_SecondGlyphAdjustments; }
        bool get_ignoreSpacingAdjustments() { return m_IgnoreSpacingAdjustments; }
        // Old pairs kept their offset apart: it becomes the first glyph's advance.
        void ConvertLegacyKerningData() { m_FirstGlyphAdjustments.xAdvance = xOffset; }
    };

    class KerningTable : public System::Object
    {
        XK_CLASS(KerningTable, System::Object)
      public:
        Ref<xk::List<Ref<KerningPair>>> kerningPairs;

        void ctor();
        // A copy of the last pair, or a zero pair into an empty table.
        void AddKerningPair();
        // -1, adding nothing, when the pair of glyphs is already there; 0 once added.
        int32_t AddKerningPair(uint32_t first, uint32_t second, float offset);
        // Takes complete adjustments for both glyphs, where the overload above takes a single
        // offset. The glyphs are code points here too.
        int32_t AddGlyphPairAdjustmentRecord(uint32_t first, GlyphValueRecord_Legacy firstAdjustments, uint32_t second,
                                             GlyphValueRecord_Legacy secondAdjustments);
        // The first pair of these glyphs, if any.
        void RemoveKerningPair(int32_t left, int32_t right);
        // Removes by position. The number of arguments alone separates it from the overload that
        // takes two glyphs, so dropping an argument there still compiles and removes by index.
        void RemoveKerningPair(int32_t index);
        // By first glyph, then second glyph, keeping the order of equal pairs.
        void SortKerningPairs();

      private:
        bool Contains(uint32_t first, uint32_t second);
    };

    // The face metrics of an asset made before FaceInfo, in their stored order.
    class FaceInfo_Legacy : public System::Object
    {
        XK_CLASS(FaceInfo_Legacy, System::Object)
      public:
        Ref<System::String> Name;
        float PointSize = 0;
        float Scale = 0;
        float CharacterCount = 0;
        float LineHeight = 0;
        float Baseline = 0;
        float Ascender = 0;
        float CapHeight = 0;
        float Descender = 0;
        float CenterLine = 0;
        float SuperscriptOffset = 0;
        float SubscriptOffset = 0;
        float SubSize = 0;
        float Underline = 0;
        float UnderlineThickness = 0;
        float strikethrough = 0;
        float strikethroughThickness = 0;
        float TabWidth = 0;
        float Padding = 0;
        float AtlasWidth = 0;
        float AtlasHeight = 0;
    };

    // A glyph of an asset made before the glyph table.
    class GLR_Glyph : public System::Object
    {
        XK_CLASS(GLR_Glyph, System::Object)
      public:
        int32_t id = 0;
        float x = 0;
        float y = 0;
        float width = 0;
        float height = 0;
        float xOffset = 0;
        float yOffset = 0;
        float xAdvance = 0;
        // Starts at 0, unlike GLR_TextElement::m_Scale, which starts at 1; a legacy glyph has to
        // be given its scale explicitly.
        float scale = 0;

        static Ref<GLR_Glyph> Clone(Ref<GLR_Glyph> source);
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::GLR_TextElementType)
