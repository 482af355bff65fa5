#pragma once
// A laid-out text kept for reuse: the compacted quads of one layout, grouped by material,
// with what a caller needs to draw it, place a caret, hit-test it or find its links. The
// immediate-mode GUI and text meshes ask for a generator with their text and settings
// every time they draw; a process-wide cache returns the existing one when every setting
// is equal, so unchanged text is laid out once. Generators nobody asked for during their
// keep-alive frames are deleted by the per-frame clean-up.
//
// Ownership: the cache owns every generator (pointers stay valid until CleanupUnused or
// DeleteAll).
// Thread: main thread only; the cache has no lock.

#include "Modules/TextRendering/TextLayout.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <string_view>
#include <vector>

class FontImpl;
class GfxBuffer;
class GfxDevice;

class TextMeshGenerator
{
  public:
    // Quads of more vertices than this cannot be indexed with 16 bits.
    static constexpr uint32_t kMaxVertices = 65536;

    // The cached generator of these settings, laid out now on a miss. No font: the
    // built-in default font. Anchor 9 matches any anchor and alignment.
    static TextMeshGenerator* Get(std::u16string_view text, FontImpl* font, int32_t anchor, int32_t alignment,
                                  bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                                  int32_t fontStyle, int32_t keepAliveFrames, float wrapWidth, float tabSize,
                                  float lineSpacing, float pixelScale);
    // Deletes the generators not asked for within their keep-alive frames.
    static void CleanupUnused();
    static void DeleteAll();
    static size_t CachedCount();

    // Where the text's anchor puts it in a rectangle.
    Vector2f GetTextOffset(const Rectf& rect) const;
    // The cursor of a character (clamped to the text) placed in the rectangle.
    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    // The character whose cursor lies nearest a point of the rectangle.
    int32_t GetCursorIndex(const Rectf& rect, const Vector2f& point) const;
    // The characters of [min(a, b), max(a, b)) without tag characters, as UTF-8.
    core::string GetPlainText(int32_t a, int32_t b) const;
    // One or more rectangles per link, placed in the rectangle.
    std::vector<Rectf> GetLinkRects(const Rectf& rect) const;
    // Appends six 16-bit indices per quad (first vertex `firstVertex`); false, with an
    // error, when the quads would reach past 65,536 vertices.
    bool AppendQuadIndices(std::vector<uint16_t>& indices, uint32_t firstVertex) const;

    // Draws one material's quads with the bound shader, which reads `channels` (a mask of
    // shader channels). The first draw goes through the device's dynamic vertex buffer;
    // from the second on the generator draws from buffers of its own (made on that draw),
    // or from the dynamic buffer again when they cannot be made. Nothing is drawn for a
    // material without characters, or when the dynamic buffer has no room (the next draw
    // is then a first one again).
    void Render(GfxDevice& device, uint32_t channels, int32_t material);
    // The generator's own vertex and index buffers; false (nothing kept) above 65,536
    // vertices or when the device makes no buffer.
    bool CreateBuffers(GfxDevice& device);
    bool HasOwnBuffers() const { return m_VertexBuffer != nullptr && m_IndexBuffer != nullptr; }
    bool WasDrawnBefore() const { return m_DrawnBefore; }

    const std::vector<TextVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<int32_t>& GetMaterialCounts() const { return m_MaterialCounts; }
    const std::vector<Vector2f>& GetCursors() const { return m_Cursors; }
    const std::vector<int32_t>& GetHiddenCharacters() const { return m_Hidden; }
    const Rectf& GetTextRect() const { return m_TextRect; }
    int32_t GetFontSize() const { return m_FontSize; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    int32_t GetAnchor() const { return m_Anchor; }
    int32_t GetAlignment() const { return m_Alignment; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;
    ~TextMeshGenerator();

  private:
    TextMeshGenerator() = default;
    void Generate(FontImpl& font);
    int32_t CharactersBefore(int32_t material) const;

    std::vector<TextVertex> m_Vertices;
    std::vector<int32_t> m_MaterialCounts;
    int32_t m_Font = 0; // the font asset's instance ID
    Rectf m_TextRect;
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.f;
    float m_TabSize = 4.f;
    bool m_RichText = false;
    int32_t m_FontSize = 0;
    float m_PixelScale = 1.f;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color;
    std::u16string m_Text;
    std::vector<int32_t> m_Hidden;
    std::vector<Vector2f> m_Cursors;
    std::vector<Rectf> m_LinkRects;
    int32_t m_LastUsedFrame = 0;
    int32_t m_KeepAliveFrames = 0;
    // The font's line height at the generator's size (GetCursorIndex).
    float m_LineHeight = 0.f;
    bool m_DrawnBefore = false;
    // Deleted through the device with the generator (the cache is emptied before the
    // device goes).
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
};
