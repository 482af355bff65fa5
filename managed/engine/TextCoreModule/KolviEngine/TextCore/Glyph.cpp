/*
 * Registers the font records with the runtime and defines their equality, hashing and the glyph
 * constructors. The private fields of the metrics, rectangle and glyph carry the SerializeField
 * attribute, while FaceInfo's public fields are registered without it. For the two value types,
 * the boxed Equals unwraps its argument and defers to the typed one, and the hash runs over the
 * struct's raw bytes. That ties the hash to the memory layout: field order, field sizes and
 * padding all matter to it.
 */
#include "KolviEngine/TextCore/Glyph.h"

#include "KolviEngine/TextCore/LowLevel/FontEngine.h"
#include "KolviEngine/SerializationAttributes.h"
#include "xk/attributes.h"
#include "xk/register.h"

// Font assets store faces, glyphs and atlas rectangles: the records are serializable.
#define TEXTCORE_SERIALIZED XK_ATTRS(XK_ATTR(KolviEngine::SerializeField))

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::TextCore::FaceInfo, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore", "FaceInfo", xk::TA_Public | xk::TA_Sealed | xk::TA_Serializable)
    XK_FIELD(familyName, xk::FA_Public)
    XK_FIELD(styleName, xk::FA_Public)
    XK_FIELD(pointSize, xk::FA_Public)
    XK_FIELD(scale, xk::FA_Public)
    XK_FIELD(lineHeight, xk::FA_Public)
    XK_FIELD(ascentLine, xk::FA_Public)
    XK_FIELD(capLine, xk::FA_Public)
    XK_FIELD(meanLine, xk::FA_Public)
    XK_FIELD(baseline, xk::FA_Public)
    XK_FIELD(descentLine, xk::FA_Public)
    XK_FIELD(superscriptOffset, xk::FA_Public)
    XK_FIELD(superscriptSize, xk::FA_Public)
    XK_FIELD(subscriptOffset, xk::FA_Public)
    XK_FIELD(subscriptSize, xk::FA_Public)
    XK_FIELD(underlineOffset, xk::FA_Public)
    XK_FIELD(underlineThickness, xk::FA_Public)
    XK_FIELD(strikethroughOffset, xk::FA_Public)
    XK_FIELD(strikethroughThickness, xk::FA_Public)
    XK_FIELD(tabWidth, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::TextCore::GlyphMetrics, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore", "GlyphMetrics", xk::TA_Public | xk::TA_Sealed | xk::TA_Serializable)
    XK_FIELD(m_Width, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_Height, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_HorizontalBearingX, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_HorizontalBearingY, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_HorizontalAdvance, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalBearingX, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalBearingY, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalAdvance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::TextCore::GlyphMetrics), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::TextCore::GlyphRect, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore", "GlyphRect", xk::TA_Public | xk::TA_Sealed | xk::TA_Serializable)
    XK_FIELD(m_X, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_Y, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_Width, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_Height, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_METHOD(get_x, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_y, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_zero, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD_SIG(Equals, bool(Ref<System::Object>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD_SIG(Equals, bool(KolviEngine::TextCore::GlyphRect), xk::MA_Public)
    XK_METHOD(GetHashCode, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::TextCore::Glyph, "KolviEngine.TextCoreModule.dll", "KolviEngine.TextCore", "Glyph", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(m_Index, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_Metrics, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_GlyphRect, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_Scale, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_FIELD(m_AtlasIndex, xk::FA_Private, TEXTCORE_SERIALIZED)
    XK_CTOR()
    XK_CTOR_SIG(void(KolviEngine::TextCore::LowLevel::GlyphMarshallingStruct))
    XK_CTOR_SIG(void(uint32_t, KolviEngine::TextCore::GlyphMetrics, KolviEngine::TextCore::GlyphRect, float, int32_t))
    XK_METHOD(get_index, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_index, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_metrics, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_metrics, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_glyphRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_glyphRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_atlasIndex, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_atlasIndex, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::TextCore
{
    namespace
    {
        // The runtime's value hash: the fields' bits folded in order.
        int32_t FieldHash(const void* data, size_t size)
        {
            // This is 32-bit FNV-1a, and the start value is its offset basis, so a size of zero
            // returns this value unmixed.
            uint32_t h = 2166136261u;
            const unsigned char* bytes = static_cast<const unsigned char*>(data);
            // Each byte is XORed in before the multiplication, which makes the result depend on
            // byte order. The arithmetic is unsigned so that it wraps modulo 2^32; a signed
            // overflow would be undefined. A single zero byte gives 2166136261 * 16777619, which
            // wraps to 84696351.
            for (size_t i = 0; i < size; ++i)
                h = (h ^ bytes[i]) * 16777619u;
            // The top bit becomes the sign, so hashes can be negative: the bare start value
            // 2166136261 comes out as -2128831035. Code that derives a bucket index from it has to
            // allow for that.
            return int32_t(h);
        }
    } // namespace

    // The floats are compared exactly, with no tolerance, so widths of 10 and 10.001 are different
    // metrics. A NaN in any field makes the result false, even against the same value.
    bool GlyphMetrics::Equals(GlyphMetrics o) const
    {
        return m_Width == o.m_Width && m_Height == o.m_Height && m_HorizontalBearingX == o.m_HorizontalBearingX &&
               m_HorizontalBearingY == o.m_HorizontalBearingY && m_HorizontalAdvance == o.m_HorizontalAdvance;
    }

    bool GlyphMetrics::Equals(Ref<System::Object> other) const
    {
        // The type test must stay on the left: && stops there for an object of another type, such
        // as a boxed GlyphRect, and the unboxing is never reached.
        return xk::Is<GlyphMetrics>(other) && Equals(xk::Unbox<GlyphMetrics>(other));
    }

    int32_t GlyphMetrics::GetHashCode() const
    {
        // Takes in every byte of the struct. A new field that brought padding with it would let
        // unspecified bytes into the hash, so keep the fields packed.
        return FieldHash(this, sizeof(*this));
    }

    // Integer comparison, so equal here means the same four numbers; two empty rectangles at
    // different positions are not equal.
    bool GlyphRect::Equals(GlyphRect o) const
    {
        return m_X == o.m_X && m_Y == o.m_Y && m_Width == o.m_Width && m_Height == o.m_Height;
    }

    // Same pattern as for the metrics: an object that is not a boxed GlyphRect gives false without
    // being unboxed.
    bool GlyphRect::Equals(Ref<System::Object> other) const
    {
        return xk::Is<GlyphRect>(other) && Equals(xk::Unbox<GlyphRect>(other));
    }

    int32_t GlyphRect::GetHashCode() const
    {
        // The header asserts a size of 16 bytes, exactly the four integers, so no padding is
        // hashed and equal rectangles always get equal hashes.
        return FieldHash(this, sizeof(*this));
    }

    // Writes the scale alone. The zeros in the other fields come from the initialisers in the
    // class, so run on a glyph already in use it would not clear them.
    void Glyph::ctor()
    {
        m_Scale = 1;
    }

    // Copies the font engine's record field by field. Reading its members needs the complete type,
    // which is why FontEngine.h is included above; Glyph.h only forward-declares it.
    void Glyph::ctor(LowLevel::GlyphMarshallingStruct glyphStruct)
    {
        m_Index = glyphStruct.index;
        m_Metrics = glyphStruct.metrics;
        m_GlyphRect = glyphStruct.glyphRect;
        m_Scale = glyphStruct.scale;
        m_AtlasIndex = glyphStruct.atlasIndex;
    }

    // Stores all five values as given. A scale of 0 stays 0 and is not replaced by the default 1.
    void Glyph::ctor(uint32_t index, GlyphMetrics metrics, GlyphRect glyphRect, float scale, int32_t atlasIndex)
    {
        m_Index = index;
        m_Metrics = metrics;
        m_GlyphRect = glyphRect;
        m_Scale = scale;
        m_AtlasIndex = atlasIndex;
    }
} // namespace KolviEngine::TextCore
