/*
 * Registers the font asset data types with the runtime and implements the constructors and table
 * operations that need more than an accessor. Two generations of pair data live side by side:
 * glyph pair adjustment records, held by GLR_FontFeatureTable, and the older KerningPair entries,
 * held by KerningTable. Both tables keep their entries in a plain list, and both sort by first and
 * then second glyph by building a new list and swapping it in. Adding to or removing from the
 * kerning table does not keep it sorted, so a caller that needs the order has to sort afterwards.
 */
#include "GLR_Asset.h"

#include "GLR_FontAsset.h"

#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_CLASS(GLR_Asset, "Zavazozizu.dll", "Zavazozizu", "GLR_Asset", xk::TA_Public | xk::TA_Abstract)
    XK_FIELD(hashCode, xk::FA_Public)
    XK_FIELD(material, xk::FA_Public)
    XK_FIELD(materialHashCode, xk::FA_Public)
    XK_METHOD(get_hashCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_hashCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_material, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_material, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_materialHashCode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_materialHashCode, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_ENUM(GLR_TextElementType, "Zavazozizu.dll", "Zavazozizu", "GLR_TextElementType", xk::TA_Public)
    XK_ENUM_VALUE(Character) XK_ENUM_VALUE(Sprite)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_TextElement, "Zavazozizu.dll", "Zavazozizu", "GLR_TextElement", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_ElementType, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_Unicode, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_Glyph, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_GlyphIndex, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_Scale, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_METHOD(get_elementType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_unicode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_unicode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_glyph, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_glyph, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_glyphIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_glyphIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scale, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_Character, "Zavazozizu.dll", "Zavazozizu", "GLR_Character", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_CTOR_SIG(void(uint32_t, Ref<KolviEngine::TextCore::Glyph>))
    XK_CTOR_SIG(void(uint32_t, uint32_t))
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_FontWeightPair, "Zavazozizu.dll", "Zavazozizu", "GLR_FontWeightPair", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(regularTypeface, xk::FA_Public)
    XK_FIELD(italicTypeface, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GlyphPairKey, "Zavazozizu.dll", "Zavazozizu", "GlyphPairKey", xk::TA_Public)
    XK_FIELD(firstGlyphIndex, xk::FA_Public)
    XK_FIELD(secondGlyphIndex, xk::FA_Public)
    XK_FIELD(key, xk::FA_Public)
    XK_CTOR_SIG(void(uint32_t, uint32_t))
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_GlyphValueRecord, "Zavazozizu.dll", "Zavazozizu", "GLR_GlyphValueRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_XPlacement, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_YPlacement, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_XAdvance, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_YAdvance, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_CTOR_SIG(void(float, float, float, float))
    XK_CTOR_SIG(void(KolviEngine::TextCore::LowLevel::GlyphValueRecord))
    XK_METHOD(get_xPlacement, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_xPlacement, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_yPlacement, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_yPlacement, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_xAdvance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_xAdvance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_yAdvance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_yAdvance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(op_Addition, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_GlyphAdjustmentRecord, "Zavazozizu.dll", "Zavazozizu", "GLR_GlyphAdjustmentRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_GlyphIndex, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_GlyphValueRecord, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_CTOR_SIG(void(uint32_t, Zavazozizu::GLR_GlyphValueRecord))
    XK_CTOR_SIG(void(KolviEngine::TextCore::LowLevel::GlyphAdjustmentRecord))
    XK_METHOD(get_glyphIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_glyphIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_glyphValueRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_glyphValueRecord, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_GlyphPairAdjustmentRecord, "Zavazozizu.dll", "Zavazozizu", "GLR_GlyphPairAdjustmentRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_FirstAdjustmentRecord, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SecondAdjustmentRecord, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_FeatureLookupFlags, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_CTOR_SIG(void(Zavazozizu::GLR_GlyphAdjustmentRecord, Zavazozizu::GLR_GlyphAdjustmentRecord))
    XK_CTOR_SIG(void(KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord))
    XK_METHOD(get_firstAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_firstAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_secondAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_secondAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_featureLookupFlags, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_featureLookupFlags, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_FontFeatureTable, "Zavazozizu.dll", "Zavazozizu", "GLR_FontFeatureTable", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_GlyphPairAdjustmentRecords, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_GlyphPairAdjustmentRecordLookupDictionary, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_glyphPairAdjustmentRecords, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_glyphPairAdjustmentRecords, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SortGlyphPairAdjustmentRecords, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GlyphValueRecord_Legacy, "Zavazozizu.dll", "Zavazozizu", "GlyphValueRecord_Legacy", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(xPlacement, xk::FA_Public)
    XK_FIELD(yPlacement, xk::FA_Public)
    XK_FIELD(xAdvance, xk::FA_Public)
    XK_FIELD(yAdvance, xk::FA_Public)
    XK_CTOR_SIG(void(KolviEngine::TextCore::LowLevel::GlyphValueRecord))
    XK_METHOD(op_Addition, xk::MA_Public | xk::MA_Static | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(KerningPair, "Zavazozizu.dll", "Zavazozizu", "KerningPair", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_FirstGlyph, xk::FA_Private, TEXTMESH_FORMERLY(u"AscII_Left"_s))
    XK_FIELD(m_FirstGlyphAdjustments, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SecondGlyph, xk::FA_Private, TEXTMESH_FORMERLY(u"AscII_Right"_s))
    XK_FIELD(m_SecondGlyphAdjustments, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(xOffset, xk::FA_Public, XK_ATTRS(XK_ATTR(KolviEngine::Serialization::FormerlySerializedAsAttribute, u"XadvanceOffset"_s)))
    XK_FIELD(m_IgnoreSpacingAdjustments, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_CTOR()
    XK_CTOR_SIG(void(uint32_t, uint32_t, float))
    XK_CTOR_SIG(void(uint32_t, Zavazozizu::GlyphValueRecord_Legacy, uint32_t, Zavazozizu::GlyphValueRecord_Legacy))
    XK_METHOD(get_firstGlyph, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_firstGlyph, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_firstGlyphAdjustments, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_secondGlyph, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_secondGlyph, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_secondGlyphAdjustments, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_ignoreSpacingAdjustments, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ConvertLegacyKerningData, xk::MA_Assembly)
XK_END_CLASS()
XK_BEGIN_CLASS(KerningTable, "Zavazozizu.dll", "Zavazozizu", "KerningTable", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(kerningPairs, xk::FA_Public)
    XK_CTOR()
    XK_METHOD_SIG(AddKerningPair, void(), xk::MA_Public)
    XK_METHOD_SIG(AddKerningPair, int32_t(uint32_t, uint32_t, float), xk::MA_Public)
    XK_METHOD(AddGlyphPairAdjustmentRecord, xk::MA_Public)
    XK_METHOD_SIG(RemoveKerningPair, void(int32_t, int32_t), xk::MA_Public)
    XK_METHOD_SIG(RemoveKerningPair, void(int32_t), xk::MA_Public)
    XK_METHOD(SortKerningPairs, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(FaceInfo_Legacy, "Zavazozizu.dll", "Zavazozizu", "FaceInfo_Legacy", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(Name, xk::FA_Public)
    XK_FIELD(PointSize, xk::FA_Public)
    XK_FIELD(Scale, xk::FA_Public)
    XK_FIELD(CharacterCount, xk::FA_Public)
    XK_FIELD(LineHeight, xk::FA_Public)
    XK_FIELD(Baseline, xk::FA_Public)
    XK_FIELD(Ascender, xk::FA_Public)
    XK_FIELD(CapHeight, xk::FA_Public)
    XK_FIELD(Descender, xk::FA_Public)
    XK_FIELD(CenterLine, xk::FA_Public)
    XK_FIELD(SuperscriptOffset, xk::FA_Public)
    XK_FIELD(SubscriptOffset, xk::FA_Public)
    XK_FIELD(SubSize, xk::FA_Public)
    XK_FIELD(Underline, xk::FA_Public)
    XK_FIELD(UnderlineThickness, xk::FA_Public)
    XK_FIELD(strikethrough, xk::FA_Public)
    XK_FIELD(strikethroughThickness, xk::FA_Public)
    XK_FIELD(TabWidth, xk::FA_Public)
    XK_FIELD(Padding, xk::FA_Public)
    XK_FIELD(AtlasWidth, xk::FA_Public)
    XK_FIELD(AtlasHeight, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_Glyph, "Zavazozizu.dll", "Zavazozizu", "GLR_Glyph", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(id, xk::FA_Public)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_FIELD(height, xk::FA_Public)
    XK_FIELD(xOffset, xk::FA_Public)
    XK_FIELD(yOffset, xk::FA_Public)
    XK_FIELD(xAdvance, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Clone, xk::MA_Public | xk::MA_Static)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    // Shared base of the two other constructors, which call it before setting their own fields. It
    // marks the element as a character rather than a sprite and gives it a neutral scale of 1.
    void GLR_Character::ctor()
    {
        m_ElementType = GLR_TextElementType::Character;
        m_Scale = 1;
    }

    // Keeps both the glyph object and its index. The index has to be stored separately because
    // m_Glyph is registered as not serialized, while m_GlyphIndex is serialized and survives a
    // save.
    void GLR_Character::ctor(uint32_t unicode, Ref<Glyph> glyph)
    {
        ctor();
        m_Unicode = unicode;
        m_Glyph = glyph;
        // A null glyph is accepted and recorded as index 0, so index 0 alone does not tell whether
        // a glyph was given.
        m_GlyphIndex = glyph ? glyph->get_index() : 0;
    }

    // Records the index without resolving it: m_Glyph is not assigned here, so code that needs the
    // glyph object has to look it up by the index.
    void GLR_Character::ctor(uint32_t unicode, uint32_t glyphIndex)
    {
        ctor();
        m_Unicode = unicode;
        m_GlyphIndex = glyphIndex;
    }

    // Pairs two adjustment records that are already in this library's own form. The flags start at
    // 0, meaning no lookup option is set.
    void GLR_GlyphPairAdjustmentRecord::ctor(GLR_GlyphAdjustmentRecord first, GLR_GlyphAdjustmentRecord second)
    {
        m_FirstAdjustmentRecord = first;
        m_SecondAdjustmentRecord = second;
        m_FeatureLookupFlags = 0;
    }

    namespace
    {
        // Translates the engine's adjustment record into the serializable struct used here. The
        // values are read through getters and copied, so the result keeps no link to the engine
        // record.
        GLR_GlyphAdjustmentRecord Convert(KolviEngine::TextCore::LowLevel::GlyphAdjustmentRecord r)
        {
            GLR_GlyphAdjustmentRecord out;
            out.m_GlyphIndex = r.get_glyphIndex();
            auto v = r.get_glyphValueRecord();
            // The four values are matched by position: x placement, y placement, x advance, y
            // advance. Swapping two of them would still compile, as they all have the same type,
            // but would shift glyphs the wrong way.
            out.m_GlyphValueRecord = {v.get_xPlacement(), v.get_yPlacement(), v.get_xAdvance(), v.get_yAdvance()};
            return out;
        }
    } // namespace

    // Converts both halves and hands them to the constructor above, so records coming from the
    // font engine also start with flags 0.
    void GLR_GlyphPairAdjustmentRecord::ctor(KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord record)
    {
        ctor(Convert(record.get_firstAdjustmentRecord()), Convert(record.get_secondAdjustmentRecord()));
    }

    // Creates both containers empty. The dictionary is registered as not serialized, so after
    // loading it has to be rebuilt from the list, which holds the lasting data. Nothing in the
    // constructor links the two.
    void GLR_FontFeatureTable::ctor()
    {
        m_GlyphPairAdjustmentRecords = xk::New<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>>();
        m_GlyphPairAdjustmentRecordLookupDictionary =
            xk::New<xk::Dictionary<int64_t, Ref<GLR_GlyphPairAdjustmentRecord>>>();
    }

    // Orders the records by first glyph index and, among equal ones, by second. Records (7,1),
    // (5,9), (5,2) become (5,2), (5,9), (7,1). The lookup dictionary is left alone, since it does
    // not depend on list positions.
    void GLR_FontFeatureTable::SortGlyphPairAdjustmentRecords()
    {
        // A reference to the field, not a copy of it: the assignment at the end replaces the
        // table's own list through this name.
        auto& list = m_GlyphPairAdjustmentRecords;
        if (!list.raw() || list->get_Count() == 0)
            return;
        // Only references are gathered and moved around; the records themselves are neither copied
        // nor changed. The comparison reads through each one, so the list must hold no null
        // entries.
        std::vector<Ref<GLR_GlyphPairAdjustmentRecord>> sorted(list->get_Count());
        for (int32_t i = 0; i < list->get_Count(); ++i)
            sorted[size_t(i)] = list->get_Item(i);
        // A stable sort keeps records with the same two indices in the order they were added, so
        // sorting again changes nothing.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](auto a, auto b)
                         {
                             // Indices are compared as unsigned values with a less-than test.
                             // Subtracting them instead could wrap around: 1 minus 2 would give
                             // 4294967295.
                             const uint32_t a1 = a->m_FirstAdjustmentRecord.m_GlyphIndex,
                                            b1 = b->m_FirstAdjustmentRecord.m_GlyphIndex;
                             if (a1 != b1)
                                 return a1 < b1;
                             return a->m_SecondAdjustmentRecord.m_GlyphIndex < b->m_SecondAdjustmentRecord.m_GlyphIndex;
                         });
        // The sorted order goes into a new list sized for the entries. Anyone still holding the
        // former list object keeps seeing the former order, so fetch the list again after sorting.
        auto copy = xk::New<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>>(int32_t(sorted.size()));
        for (auto& r : sorted)
            copy->Add(r);
        list = copy;
    }
    // Builds a pair described by a single horizontal offset. The two adjustment records are not
    // assigned here; the constructor below does the reverse and leaves xOffset unassigned.
    void KerningPair::ctor(uint32_t left, uint32_t right, float offset)
    {
        m_FirstGlyph = left;
        m_SecondGlyph = right;
        xOffset = offset;
    }

    // Builds a pair in which each glyph carries its own placement and advance adjustments. The
    // arguments alternate glyph, adjustments, glyph, adjustments, so the adjustments always follow
    // the glyph they belong to.
    void KerningPair::ctor(uint32_t firstGlyph, GlyphValueRecord_Legacy firstGlyphAdjustments, uint32_t secondGlyph,
                           GlyphValueRecord_Legacy secondGlyphAdjustments)
    {
        m_FirstGlyph = firstGlyph;
        m_FirstGlyphAdjustments = firstGlyphAdjustments;
        m_SecondGlyph = secondGlyph;
        m_SecondGlyphAdjustments = secondGlyphAdjustments;
    }

    // The add, lookup and remove methods use the list without a null check, so they rely on this
    // constructor, or loaded data, having provided one. Only the sort tolerates a null list.
    void KerningTable::ctor()
    {
        kerningPairs = xk::New<xk::List<Ref<KerningPair>>>();
    }

    // Appends an entry to be edited afterwards: a blank pair in an empty table, otherwise a new
    // pair repeating the last one. If the last pair is (65, 86) with offset -2, a second (65, 86)
    // with -2 follows it.
    void KerningTable::AddKerningPair()
    {
        if (kerningPairs->get_Count() == 0)
        {
            kerningPairs->Add(xk::New<KerningPair>());
            return;
        }
        Ref<KerningPair> last = kerningPairs->get_Item(kerningPairs->get_Count() - 1);
        // This path skips the Contains check on purpose of its result, a repeated pair, which the
        // other adding methods would refuse. Only the two glyphs and xOffset carry over; the
        // adjustment records do not.
        kerningPairs->Add(xk::New<KerningPair>(last->m_FirstGlyph, last->m_SecondGlyph, last->xOffset));
    }

    // Walks the whole list, so it works whether or not the table is sorted, but the cost of each
    // checked add grows with the number of pairs. The order of the glyphs matters: (65, 86) does
    // not match (86, 65).
    bool KerningTable::Contains(uint32_t first, uint32_t second)
    {
        for (int32_t i = 0; i < kerningPairs->get_Count(); ++i)
        {
            Ref<KerningPair> pair = kerningPairs->get_Item(i);
            if (pair->m_FirstGlyph == first && pair->m_SecondGlyph == second)
                return true;
        }
        return false;
    }

    // Adds the pair only if these two glyphs are not yet listed. The result is a status, not a
    // position: 0 when added, -1 when the pair exists. In the second case the existing offset
    // stays as it was, so this method cannot be used to update a pair.
    int32_t KerningTable::AddKerningPair(uint32_t first, uint32_t second, float offset)
    {
        if (Contains(first, second))
            return -1;
        kerningPairs->Add(xk::New<KerningPair>(first, second, offset));
        return 0;
    }

    // Follows the same rule and return values as AddKerningPair with three arguments. The
    // duplicate check looks at the glyphs alone, so a pair stored with just an offset also blocks
    // one with full adjustments.
    int32_t KerningTable::AddGlyphPairAdjustmentRecord(uint32_t first, GlyphValueRecord_Legacy firstAdjustments,
                                                       uint32_t second, GlyphValueRecord_Legacy secondAdjustments)
    {
        if (Contains(first, second))
            return -1;
        kerningPairs->Add(xk::New<KerningPair>(first, firstAdjustments, second, secondAdjustments));
        return 0;
    }

    // Removes the first pair that matches both glyphs and does nothing if there is none. Where a
    // pair was repeated by the AddKerningPair without arguments, later copies remain and need
    // further calls.
    void KerningTable::RemoveKerningPair(int32_t left, int32_t right)
    {
        for (int32_t i = 0; i < kerningPairs->get_Count(); ++i)
        {
            Ref<KerningPair> pair = kerningPairs->get_Item(i);
            // The parameters are signed but the stored glyphs are unsigned, hence the casts. A
            // value of -1 is compared as 4294967295.
            if (pair->m_FirstGlyph == uint32_t(left) && pair->m_SecondGlyph == uint32_t(right))
            {
                kerningPairs->RemoveAt(i);
                // Leaving at once also matters for the loop: after a removal the later entries
                // move down by one, and going on with the next i would skip one of them.
                return;
            }
        }
    }

    // Takes a position in the list, whereas the overload with two arguments takes glyphs. The
    // index must lie between 0 and the count minus 1, and positions change after a sort or an
    // earlier removal.
    void KerningTable::RemoveKerningPair(int32_t index)
    {
        kerningPairs->RemoveAt(index);
    }

    // Puts the pairs in ascending order of first glyph, then second, so (86, 65), (65, 87), (65,
    // 86) become (65, 86), (65, 87), (86, 65). A null or empty list is left as it is.
    void KerningTable::SortKerningPairs()
    {
        if (!kerningPairs.raw() || kerningPairs->get_Count() == 0)
            return;
        std::vector<Ref<KerningPair>> sorted(size_t(kerningPairs->get_Count()));
        for (int32_t i = 0; i < kerningPairs->get_Count(); ++i)
            sorted[size_t(i)] = kerningPairs->get_Item(i);
        // Being stable, the sort keeps repeated pairs in their previous relative order, so the
        // first match found by RemoveKerningPair stays the same one.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Ref<KerningPair>& a, const Ref<KerningPair>& b)
                         {
                             if (a->m_FirstGlyph != b->m_FirstGlyph)
                                 return a->m_FirstGlyph < b->m_FirstGlyph;
                             return a->m_SecondGlyph < b->m_SecondGlyph;
                         });
        Ref<xk::List<Ref<KerningPair>>> copy = xk::New<xk::List<Ref<KerningPair>>>(int32_t(sorted.size()));
        for (const Ref<KerningPair>& pair : sorted)
            copy->Add(pair);
        // The table now points to a different list object. An index or list reference taken before
        // the call no longer describes the table.
        kerningPairs = copy;
    }

    // Makes an independent glyph by copying field after field; later changes to either one do not
    // reach the other. The source must not be null, as it is read without a check. A field added
    // to GLR_Glyph has to be added here too, or clones will carry its default value.
    Ref<GLR_Glyph> GLR_Glyph::Clone(Ref<GLR_Glyph> source)
    {
        Ref<GLR_Glyph> copy = xk::New<GLR_Glyph>();
        copy->id = source->id;
        copy->x = source->x;
        copy->y = source->y;
        copy->width = source->width;
        copy->height = source->height;
        copy->xOffset = source->xOffset;
        copy->yOffset = source->yOffset;
        copy->xAdvance = source->xAdvance;
        copy->scale = source->scale;
        return copy;
    }
} // namespace Zavazozizu
