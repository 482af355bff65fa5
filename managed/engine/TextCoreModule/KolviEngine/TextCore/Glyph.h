/*
 * Lays out the data that passes between the font engine, stored font assets and text code. A Glyph
 * holds its GlyphMetrics and GlyphRect by value along with an index, a scale and an atlas index;
 * FaceInfo stands apart and describes the whole face. The accessors are plain reads and writes
 * with no checks, so keeping the values consistent is up to the caller.
 */
#pragma once
// The font engine's records (image "KolviEngine.TextCoreModule.dll", namespace
// "KolviEngine.TextCore"): a face's metrics at a point size, a glyph's metrics and its
// rectangle in an atlas, and the glyph itself. Value types compare and hash field by field.
// Any thread.

#include "xk/object.h"
#include "xk/string.h"

namespace KolviEngine::TextCore::LowLevel
{
    // A forward declaration is enough to declare the Glyph constructor that takes this struct by
    // value. Code that calls that constructor needs the full definition.
    struct GlyphMarshallingStruct;
}

namespace KolviEngine::TextCore
{
    using xk::Ref;

    // The face's design units scaled to the loaded point size; every field is read and
    // written directly.
    struct FaceInfo
    {
        // Holds two string references next to its numbers and declares no Equals or GetHashCode,
        // unlike the two structs below.
        XK_STRUCT(FaceInfo)
        Ref<System::String> familyName;
        Ref<System::String> styleName;
        int32_t pointSize = 0;
        float scale = 0;
        float lineHeight = 0;
        float ascentLine = 0;
        float capLine = 0;
        float meanLine = 0;
        float baseline = 0;
        float descentLine = 0;
        float superscriptOffset = 0;
        float superscriptSize = 0;
        float subscriptOffset = 0;
        float subscriptSize = 0;
        float underlineOffset = 0;
        float underlineThickness = 0;
        float strikethroughOffset = 0;
        float strikethroughThickness = 0;
        float tabWidth = 0;
    };

    struct GlyphMetrics
    {
        // GetHashCode reads these fields as raw bytes in declaration order, so reordering them
        // changes the hash values.
        XK_STRUCT(GlyphMetrics)
        float m_Width = 0;
        float m_Height = 0;
        float m_HorizontalBearingX = 0;
        float m_HorizontalBearingY = 0;
        float m_HorizontalAdvance = 0;

        GlyphMetrics() = default;
        GlyphMetrics(float width, float height, float bearingX, float bearingY, float advance)
            : m_Width(width), m_Height(height), m_HorizontalBearingX(bearingX), m_HorizontalBearingY(bearingY),
              m_HorizontalAdvance(advance)
        {
        }
        float get_width() const { return m_Width; }
        float get_height() const { return m_Height; }
        float get_horizontalBearingX() const { return m_HorizontalBearingX; }
        float get_horizontalBearingY() const { return m_HorizontalBearingY; }
        float get_horizontalAdvance() const { return m_HorizontalAdvance; }
        bool Equals(GlyphMetrics other) const;
        bool Equals(Ref<System::Object> other) const;
        int32_t GetHashCode() const;
    };

    struct GlyphRect
    {
        XK_STRUCT(GlyphRect)
        int32_t m_X = 0;
        int32_t m_Y = 0;
        int32_t m_Width = 0;
        int32_t m_Height = 0;

        GlyphRect() = default;
        GlyphRect(int32_t x, int32_t y, int32_t width, int32_t height)
            : m_X(x), m_Y(y), m_Width(width), m_Height(height)
        {
        }
        int32_t get_x() const { return m_X; }
        int32_t get_y() const { return m_Y; }
        int32_t get_width() const { return m_Width; }
        int32_t get_height() const { return m_Height; }
        // Built from the default constructor, so it equals any rectangle whose four fields are 0.
        static GlyphRect get_zero() { return GlyphRect(); }
        bool Equals(GlyphRect other) const;
        bool Equals(Ref<System::Object> other) const;
        int32_t GetHashCode() const;
    };
    // Four 4-byte integers make the 16. Adding or widening a field stops the build here.
    static_assert(sizeof(GlyphRect) == 16, "the native packer reads 16-byte rectangles");

    class Glyph : public System::Object
    {
        XK_CLASS(Glyph, System::Object)
      public:
        uint32_t m_Index = 0;
        GlyphMetrics m_Metrics;
        GlyphRect m_GlyphRect;
        // Starts at 1, the same value the parameterless constructor writes; keep the two in step.
        float m_Scale = 1;
        int32_t m_AtlasIndex = 0;

        // All zero, scale 1.
        void ctor();
        void ctor(LowLevel::GlyphMarshallingStruct glyphStruct);
        void ctor(uint32_t index, GlyphMetrics metrics, GlyphRect glyphRect, float scale, int32_t atlasIndex);

        uint32_t get_index() { return m_Index; }
        void set_index(uint32_t value) { m_Index = value; }
        // Returns a copy. To alter one metric, change the copy and hand it back through
        // set_metrics.
        GlyphMetrics get_metrics() { return m_Metrics; }
        void set_metrics(GlyphMetrics value) { m_Metrics = value; }
        // Also a copy, so edits reach the glyph only through set_glyphRect.
        GlyphRect get_glyphRect() { return m_GlyphRect; }
        void set_glyphRect(GlyphRect value) { m_GlyphRect = value; }
        float get_scale() { return m_Scale; }
        void set_scale(float value) { m_Scale = value; }
        int32_t get_atlasIndex() { return m_AtlasIndex; }
        void set_atlasIndex(int32_t value) { m_AtlasIndex = value; }
    };
} // namespace KolviEngine::TextCore
