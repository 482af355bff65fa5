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
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_FontWeightPair, "Zavazozizu.dll", "Zavazozizu", "GLR_FontWeightPair", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(regularTypeface, xk::FA_Public)
    XK_FIELD(italicTypeface, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GlyphPairKey, "Zavazozizu.dll", "Zavazozizu", "GlyphPairKey", xk::TA_Public)
    XK_FIELD(firstGlyphIndex, xk::FA_Public)
    XK_FIELD(secondGlyphIndex, xk::FA_Public)
    XK_FIELD(key, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_GlyphValueRecord, "Zavazozizu.dll", "Zavazozizu", "GLR_GlyphValueRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_XPlacement, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_YPlacement, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_XAdvance, xk::FA_Family, TEXTMESH_SERIALIZED)
    XK_FIELD(m_YAdvance, xk::FA_Family, TEXTMESH_SERIALIZED)
XK_END_CLASS()
XK_BEGIN_STRUCT(GLR_GlyphAdjustmentRecord, "Zavazozizu.dll", "Zavazozizu", "GLR_GlyphAdjustmentRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_GlyphIndex, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_GlyphValueRecord, xk::FA_Private, TEXTMESH_SERIALIZED)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_GlyphPairAdjustmentRecord, "Zavazozizu.dll", "Zavazozizu", "GLR_GlyphPairAdjustmentRecord", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_FirstAdjustmentRecord, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_SecondAdjustmentRecord, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_FIELD(m_FeatureLookupFlags, xk::FA_Private, TEXTMESH_SERIALIZED)
    XK_METHOD(get_firstAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_secondAdjustmentRecord, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_featureLookupFlags, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_FontFeatureTable, "Zavazozizu.dll", "Zavazozizu", "GLR_FontFeatureTable", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_GlyphPairAdjustmentRecords, xk::FA_Assembly, TEXTMESH_SERIALIZED)
    XK_FIELD(m_GlyphPairAdjustmentRecordLookupDictionary, xk::FA_Assembly | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(SortGlyphPairAdjustmentRecords, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    void GLR_Character::ctor()
    {
        m_ElementType = GLR_TextElementType::Character;
        m_Scale = 1;
    }

    void GLR_Character::ctor(uint32_t unicode, Ref<Glyph> glyph)
    {
        ctor();
        m_Unicode = unicode;
        m_Glyph = glyph;
        m_GlyphIndex = glyph ? glyph->get_index() : 0;
    }

    void GLR_Character::ctor(uint32_t unicode, uint32_t glyphIndex)
    {
        ctor();
        m_Unicode = unicode;
        m_GlyphIndex = glyphIndex;
    }

    void GLR_GlyphPairAdjustmentRecord::ctor(GLR_GlyphAdjustmentRecord first, GLR_GlyphAdjustmentRecord second)
    {
        m_FirstAdjustmentRecord = first;
        m_SecondAdjustmentRecord = second;
        m_FeatureLookupFlags = 0;
    }

    namespace
    {
        GLR_GlyphAdjustmentRecord Convert(KolviEngine::TextCore::LowLevel::GlyphAdjustmentRecord r)
        {
            GLR_GlyphAdjustmentRecord out;
            out.m_GlyphIndex = r.get_glyphIndex();
            auto v = r.get_glyphValueRecord();
            out.m_GlyphValueRecord = {v.get_xPlacement(), v.get_yPlacement(), v.get_xAdvance(), v.get_yAdvance()};
            return out;
        }
    } // namespace

    void GLR_GlyphPairAdjustmentRecord::ctor(KolviEngine::TextCore::LowLevel::GlyphPairAdjustmentRecord record)
    {
        ctor(Convert(record.get_firstAdjustmentRecord()), Convert(record.get_secondAdjustmentRecord()));
    }

    void GLR_FontFeatureTable::ctor()
    {
        m_GlyphPairAdjustmentRecords = xk::New<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>>();
        m_GlyphPairAdjustmentRecordLookupDictionary =
            xk::New<xk::Dictionary<int64_t, Ref<GLR_GlyphPairAdjustmentRecord>>>();
    }

    void GLR_FontFeatureTable::SortGlyphPairAdjustmentRecords()
    {
        auto& list = m_GlyphPairAdjustmentRecords;
        if (!list.raw() || list->get_Count() == 0)
            return;
        std::vector<Ref<GLR_GlyphPairAdjustmentRecord>> sorted(list->get_Count());
        for (int32_t i = 0; i < list->get_Count(); ++i)
            sorted[size_t(i)] = list->get_Item(i);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](auto a, auto b)
                         {
                             const uint32_t a1 = a->m_FirstAdjustmentRecord.m_GlyphIndex,
                                            b1 = b->m_FirstAdjustmentRecord.m_GlyphIndex;
                             if (a1 != b1)
                                 return a1 < b1;
                             return a->m_SecondAdjustmentRecord.m_GlyphIndex < b->m_SecondAdjustmentRecord.m_GlyphIndex;
                         });
        auto copy = xk::New<xk::List<Ref<GLR_GlyphPairAdjustmentRecord>>>(int32_t(sorted.size()));
        for (auto& r : sorted)
            copy->Add(r);
        list = copy;
    }
} // namespace Zavazozizu
