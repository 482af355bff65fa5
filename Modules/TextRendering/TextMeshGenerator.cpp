/*
 * Turns text into cached meshes that can be drawn and asked about cursors, links and plain
 * characters. Get returns a generator with matching settings or creates one, and Generate then
 * lays the text out once and keeps the vertices, cursors, link rectangles and character counts per
 * material. Render draws one material at a time, first through the device's dynamic buffer and on
 * later draws from buffers of its own. Positions are stored relative to the text, and the queries
 * add GetTextOffset for the rectangle they are given. The cache owns the generators, so a pointer
 * from Get lasts until CleanupUnused or DeleteAll removes its entry.
 */
#include "Modules/TextRendering/TextMeshGenerator.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
    constexpr int32_t kMeshGeneratorMaxFontSize = 500;

    // Holding generators by pointer keeps their addresses fixed while the vector grows, so adding
    // an entry does not disturb pointers that Get returned earlier.
    std::vector<std::unique_ptr<TextMeshGenerator>>& GeneratorCache()
    {
        static std::vector<std::unique_ptr<TextMeshGenerator>> s_Cache;
        return s_Cache;
    }

    // Without a time manager the frame is 0.
    int32_t CurrentFrameNumber()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : 0;
    }

    // Gives 0 when there is no font or the font has no owner, so the cache key can be formed in
    // either case.
    int32_t FontInstanceID(const FontImpl* font)
    {
        return font != nullptr && font->GetOwner() != nullptr ? font->GetOwner()->GetInstanceID() : 0;
    }

    // The font's line height at a size, scaled as the layout scales metrics.
    float ScaledLineHeight(const FontImpl& font, int32_t size)
    {
        const int32_t n = std::min(size, kMeshGeneratorMaxFontSize);
        // Get stores size 0 for fonts that are not dynamic, and they use their line spacing
        // unscaled. The second test avoids a division by zero.
        if (n <= 0 || font.m_FontSize == 0)
            return font.m_LineSpacing;
        // With a spacing of 18 at font size 16, size 32 gives 36.
        return font.m_LineSpacing * float(n) / float(font.m_FontSize);
    }
} // namespace

TextMeshGenerator::~TextMeshGenerator()
{
    // The cache is a static object and is destroyed at process exit, when there may be no device
    // left. The buffers can be deleted only through a device, so nothing is done without one.
    if ((m_VertexBuffer != nullptr || m_IndexBuffer != nullptr) && HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (m_VertexBuffer != nullptr)
            device.DeleteBuffer(m_VertexBuffer);
        if (m_IndexBuffer != nullptr)
            device.DeleteBuffer(m_IndexBuffer);
    }
}

namespace
{
    constexpr uint32_t kTextVertexStride = sizeof(TextVertex);

    // The text vertex: position, colour bytes, one texture coordinate.
    VertexChannelsInfo TextVertexChannels()
    {
        VertexChannelsInfo channels;
        // Byte offsets match TextVertex: the position fills bytes 0 to 11, the colour 12 to 15,
        // and the texture coordinate starts at 16. They have to change together with the struct,
        // as Render copies vertices as raw bytes.
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, 2, 4};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, 0, 2};
        return channels;
    }

    const VertexFormat& TextVertexFormat()
    {
        // Built once and shared, which is possible because it describes only the layout of a
        // vertex and belongs to no device.
        static const VertexFormat s_Format(TextVertexChannels());
        return s_Format;
    }

    // Asked of the drawing device every time: a declaration belongs to the device that made
    // it, and a process-wide cache would hand one device's declaration to the next.
    VertexDeclaration* TextVertexDeclaration(GfxDevice& device, uint32_t channels)
    {
        return device.GetVertexDeclaration(TextVertexFormat().BuildDeclarationChannels(channels, nullptr));
    }
} // namespace

// Creates both buffers or neither. On false the members are untouched, and Render falls back to
// the dynamic buffer and tries again at the next draw.
bool TextMeshGenerator::CreateBuffers(GfxDevice& device)
{
    const size_t vertexCount = m_Vertices.size();
    // Indices are 16 bits wide, which bounds the number of vertices they can reach.
    if (vertexCount > kMaxVertices || vertexCount == 0)
        return false;
    GfxBufferDesc vertexDesc;
    vertexDesc.size = uint64_t(vertexCount) * kTextVertexStride;
    vertexDesc.stride = kTextVertexStride;
    vertexDesc.target = kGfxBufferTargetVertex;
    vertexDesc.mode = kGfxBufferModeImmutable;
    GfxBuffer* vertices = device.CreateBuffer(vertexDesc);
    if (vertices == nullptr)
        return false;
    device.InitializeBuffer(vertices, m_Vertices.data(), 0);
    std::vector<uint16_t> indices;
    indices.reserve(vertexCount / 4 * 6);
    // Two triangles per quad, both ending in its first corner: 1 2 0 and 2 3 0 for the first quad,
    // 5 6 4 and 6 7 4 for the second.
    for (uint32_t v = 0; v + 3 < vertexCount; v += 4)
        for (uint32_t corner : {1u, 2u, 0u, 2u, 3u, 0u})
            indices.push_back(uint16_t(v + corner));
    GfxBufferDesc indexDesc;
    indexDesc.size = uint64_t(indices.size()) * sizeof(uint16_t);
    indexDesc.stride = sizeof(uint16_t);
    indexDesc.target = kGfxBufferTargetIndex;
    indexDesc.mode = kGfxBufferModeImmutable;
    // Fewer than four vertices give no indices. That case shares the failure path below, which
    // also releases the vertex buffer already made.
    GfxBuffer* indexBuffer = indices.empty() ? nullptr : device.CreateBuffer(indexDesc);
    if (indexBuffer == nullptr)
    {
        device.DeleteBuffer(vertices);
        return false;
    }
    device.InitializeBuffer(indexBuffer, indices.data(), 0);
    // Stored only now that both are filled, so a failure above leaves no half-made pair behind.
    m_VertexBuffer = vertices;
    m_IndexBuffer = indexBuffer;
    return true;
}

// A material that is out of range or has no characters draws nothing. The range is computed from
// the character counts, at four vertices a character: with counts 3 and 2, material 1 starts at
// vertex 12 and takes 8.
void TextMeshGenerator::Render(GfxDevice& device, uint32_t channels, int32_t material)
{
    if (material < 0 || size_t(material) >= m_MaterialCounts.size() || m_MaterialCounts[size_t(material)] <= 0)
        return;
    const uint32_t before = uint32_t(CharactersBefore(material));
    const uint32_t characters = uint32_t(m_MaterialCounts[size_t(material)]);
    const uint32_t firstVertex = 4 * before, vertexCount = 4 * characters;
    if (size_t(firstVertex) + vertexCount > m_Vertices.size())
        return;
    VertexDeclaration* declaration = TextVertexDeclaration(device, channels);
    // The first successful draw goes through the dynamic buffer, so text drawn only once never
    // gets buffers of its own.
    if (m_DrawnBefore && (HasOwnBuffers() || CreateBuffers(device)))
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        // Six indices of two bytes per character, hence 12 bytes for each character before this
        // material.
        range.firstIndexByte = 12 * before;
        range.indexCount = 6 * characters;
        range.firstVertex = firstVertex;
        range.vertexCount = vertexCount;
        range.instanceCount = 1;
        const uint32_t stride = kTextVertexStride;
        device.DrawBuffers(m_IndexBuffer, sizeof(uint16_t), &m_VertexBuffer, &stride, 1, &range, 1, declaration);
        return;
    }
    DynamicVBO* vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (vbo == nullptr ||
        !vbo->GetChunkIndex16(kTextVertexStride, vertexCount, 0, kPrimitiveQuads, &vertices, &indices) ||
        vertices == nullptr)
        return;
    std::memcpy(vertices, m_Vertices.data() + firstVertex, size_t(vertexCount) * kTextVertexStride);
    vbo->ReleaseChunk(vertexCount, 0);
    vbo->DrawChunk(declaration);
    // Reached only when the chunk was obtained and drawn. A failed attempt leaves the next draw on
    // this path.
    m_DrawnBefore = true;
}

size_t TextMeshGenerator::CachedCount()
{
    return GeneratorCache().size();
}

// Finds or builds the generator for these settings. The text is copied, so the caller's view need
// not outlive the call. keepAliveFrames is not part of the match: a hit keeps the count given when
// the generator was created.
TextMeshGenerator* TextMeshGenerator::Get(std::u16string_view text, FontImpl* font, int32_t anchor, int32_t alignment,
                                          bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                                          int32_t fontStyle, int32_t keepAliveFrames, float wrapWidth, float tabSize,
                                          float lineSpacing, float pixelScale)
{
    // Even the default font may be missing. The generator is then cached under font ID 0 with no
    // mesh.
    if (font == nullptr)
        font = FontImpl::GetDefaultFont();
    const bool dynamic = font != nullptr && font->IsDynamic();
    // Requests that would render alike share an entry: sizes 600 and 500 both become 500, and for
    // a font that is not dynamic size and style are dropped altogether.
    const int32_t size = dynamic ? std::min(fontSize, kMeshGeneratorMaxFontSize) : 0;
    const int32_t style = dynamic ? fontStyle : 0;
    // Alignment 3 follows the column of the anchor: anchor 5 gives 5 % 3 = 2. This must happen
    // before the search, as entries store the resolved value.
    if (alignment == 3 && anchor >= 0 && anchor <= 8)
        alignment = anchor % 3;
    const int32_t fontID = FontInstanceID(font);

    for (const std::unique_ptr<TextMeshGenerator>& g : GeneratorCache())
    {
        if (g->m_Font != fontID || g->m_WrapWidth != wrapWidth || g->m_TabSize != tabSize ||
            g->m_LineSpacing != lineSpacing || g->m_PixelScale != pixelScale || g->m_Text != text ||
            g->m_FontSize != size || g->m_FontStyle != style || g->m_RichText != richText ||
            g->m_PixelCorrect != pixelCorrect || !(g->m_Color == color))
            continue;
        // Anchor 9 accepts a generator with any anchor and alignment. If none matches, the new one
        // is given anchor 0.
        if (anchor != 9 && (g->m_Anchor != anchor || g->m_Alignment != alignment))
            continue;
        // Each hit restarts the count of idle frames that CleanupUnused looks at.
        g->m_LastUsedFrame = CurrentFrameNumber();
        return g.get();
    }

    // Comes after the search, so a cached request does not repeat the warning.
    if (!dynamic && (fontSize != 0 || fontStyle != 0))
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    std::unique_ptr<TextMeshGenerator> g(new TextMeshGenerator());
    g->m_Text.assign(text.data(), text.size());
    g->m_Font = fontID;
    g->m_Anchor = anchor == 9 ? 0 : anchor;
    g->m_Alignment = alignment;
    g->m_RichText = richText;
    g->m_PixelCorrect = pixelCorrect;
    g->m_Color = color;
    g->m_FontSize = size;
    g->m_FontStyle = style;
    g->m_KeepAliveFrames = keepAliveFrames;
    g->m_WrapWidth = wrapWidth;
    g->m_TabSize = tabSize;
    g->m_LineSpacing = lineSpacing;
    g->m_PixelScale = pixelScale;
    if (font != nullptr)
        g->Generate(*font);
    g->m_LastUsedFrame = CurrentFrameNumber();
    GeneratorCache().push_back(std::move(g));
    return GeneratorCache().back().get();
}

void TextMeshGenerator::Generate(FontImpl& font)
{
    TextLayoutSettings settings;
    settings.color = m_Color;
    settings.fontSize = m_FontSize;
    settings.widthLimit = m_WrapWidth;
    // No height limit, so long text is not cut at the bottom.
    settings.heightLimit = FLT_MAX;
    settings.richText = m_RichText;
    settings.style = uint32_t(m_FontStyle);
    settings.scaleFactor = 1.f;
    settings.lineSpacing = m_LineSpacing;
    settings.pixelScale = m_PixelScale;
    settings.sizeRatio = 1.f;
    settings.alignment = TextAlignment(m_Alignment);
    // Converting a float that is NaN or out of range to int is undefined, so such values become 0.
    // Others lose their fraction: 4.9 becomes 4.
    settings.tabSize = std::isfinite(m_TabSize) && std::fabs(m_TabSize) < 1e6f ? int32_t(m_TabSize) : 0;
    settings.pixelCorrect = m_PixelCorrect;
    TextLayoutPass pass(m_Text, font, settings, m_Vertices);
    pass.Prepare();
    // Follows Prepare, and no separate Run is made. The bounds, cursors and counts below are read
    // after it and copied out, since the pass ends with this method.
    m_LinkRects = pass.CollectLinkRects();
    m_TextRect = pass.ComputeBounds();
    m_Cursors = pass.Cursors();
    m_MaterialCounts.clear();
    for (const std::vector<int32_t>& list : pass.MaterialCharacters())
        m_MaterialCounts.push_back(int32_t(list.size()));
    m_Hidden = pass.HiddenCharacters();
    m_LineHeight = ScaledLineHeight(font, m_FontSize);
}

void TextMeshGenerator::CleanupUnused()
{
    const int32_t now = CurrentFrameNumber();
    std::vector<std::unique_ptr<TextMeshGenerator>>& cache = GeneratorCache();
    // Going backwards, an erase moves only entries already visited. An entry last used in frame 10
    // with 2 keep-alive frames stays in frame 12, as 2 < 2 is false, and goes in frame 13. The
    // difference is taken in 64 bits so that it cannot overflow.
    for (size_t i = cache.size(); i-- > 0;)
        if (int64_t(cache[i]->m_KeepAliveFrames) < int64_t(now) - int64_t(cache[i]->m_LastUsedFrame))
            cache.erase(cache.begin() + std::ptrdiff_t(i));
}

// Invalidates every pointer Get has returned. The destructors release the buffers while a device
// exists.
void TextMeshGenerator::DeleteAll()
{
    GeneratorCache().clear();
}

// Anchors 0 to 8 form a grid, with the column in anchor % 3 and the row in anchor / 3: 5 is the
// right column of the middle row. Other anchors give no offset, not even the rectangle's position.
// The text's width is not subtracted, because aligned lines already lie to the left of or around x
// = 0.
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    const float H = m_TextRect.height;
    float x = 0.f, y = 0.f;
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0.f, 0.f);
    switch (m_Anchor % 3)
    {
    case 0:
        x = rect.x;
        break;
    case 1:
        x = rect.x + rect.width * 0.5f;
        break;
    default:
        x = rect.x + rect.width;
        break;
    }
    switch (m_Anchor / 3)
    {
    case 0:
        y = rect.y;
        break;
    case 1:
        // Centres the text's height: y 10, height 40 and H 20 give (10 + 50 - 20) / 2 = 20.
        y = (rect.y + (rect.y + rect.height) - H) * 0.5f;
        break;
    default:
        y = rect.y + rect.height - H;
        break;
    }
    // Rounds to whole pixels with halves going up, so 2.5 becomes 3 and -2.5 becomes -2.
    if (m_PixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    if (m_Cursors.empty())
        return GetTextOffset(rect);
    size_t i = 0;
    // Zero and negative indices mean the first cursor, and large ones are held within the cursors
    // that exist.
    if (index > 0)
        i = std::min<size_t>({size_t(index), m_Text.size(), 16382, m_Cursors.size() - 1});
    const Vector2f offset = GetTextOffset(rect);
    return Vector2f(m_Cursors[i].x + offset.x, m_Cursors[i].y + offset.y);
}

// Binary search for the cursor nearest to a point. It relies on cursors being ordered by line and
// then by x. With cursors at 0, 8 and 16 on a line, the borders lie at 4 and 12, so x = 5 gives
// index 1.
int32_t TextMeshGenerator::GetCursorIndex(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    float L = m_LineHeight;
    if (m_PixelCorrect)
        L = std::floor(L + 0.5f);
    const int32_t count = int32_t(m_Cursors.size());
    int32_t low = 0, high = count - 1;
    while (low <= high)
    {
        const int32_t mid = (low + high) / 2;
        const float y = m_Cursors[size_t(mid)].y;
        // This cursor's line ends at or above the point, so the answer comes later. The test after
        // it handles lines that start below the point.
        if (y <= p.y - L)
        {
            low = mid + 1;
            continue;
        }
        if (y > p.y)
        {
            high = mid - 1;
            continue;
        }
        // Only a neighbour on the same line can set a border. At the end of a line a far-off x
        // stands in for it, so a point beyond the text stays on that line; the start of a line is
        // handled the same way below.
        const int32_t nextIndex = std::min(mid + 1, count - 1);
        const float nextX =
            m_Cursors[size_t(nextIndex)].y == y && nextIndex != mid ? m_Cursors[size_t(nextIndex)].x : 10000.f;
        if (p.x > (m_Cursors[size_t(mid)].x + nextX) * 0.5f)
        {
            low = mid + 1;
            continue;
        }
        const int32_t previousIndex = std::max(mid - 1, 0);
        const float previousX = m_Cursors[size_t(previousIndex)].y == y && previousIndex != mid
                                    ? m_Cursors[size_t(previousIndex)].x
                                    : -10000.f;
        if (p.x < (m_Cursors[size_t(mid)].x + previousX) * 0.5f)
        {
            high = mid - 1;
            continue;
        }
        return mid;
    }
    // Taken when the point falls between lines or outside the text. high is then the last cursor
    // before the point, or -1, which becomes 0, as it does when there are no cursors.
    return std::max(high, 0);
}

// The ends may come in either order and are clamped to the text. The larger one is exclusive, so
// equal ends give an empty string.
core::string TextMeshGenerator::GetPlainText(int32_t a, int32_t b) const
{
    core::string out;
    const int64_t from = std::max<int64_t>(std::min(a, b), 0);
    const int64_t to = std::min<int64_t>(std::max(a, b), int64_t(m_Text.size()));
    for (int64_t i = from; i < to; ++i)
    {
        // Leaves out hidden characters such as markup tags. The search needs m_Hidden in ascending
        // order.
        if (std::binary_search(m_Hidden.begin(), m_Hidden.end(), int32_t(i)))
            continue;
        ConvertUTF16ToUTF8(&m_Text[size_t(i)], 1, out);
    }
    return out;
}

std::vector<Rectf> TextMeshGenerator::GetLinkRects(const Rectf& rect) const
{
    const Vector2f offset = GetTextOffset(rect);
    // Works on a copy, so the stored rectangles stay relative to the text and can be placed in
    // another rectangle later.
    std::vector<Rectf> out = m_LinkRects;
    for (Rectf& r : out)
    {
        r.x += offset.x;
        r.y += offset.y;
    }
    return out;
}

// Sums the counts of earlier materials: with 3, 0 and 2, material 2 gives 3. Passing the number of
// materials gives the total, as AppendQuadIndices does.
int32_t TextMeshGenerator::CharactersBefore(int32_t material) const
{
    int32_t n = 0;
    for (int32_t k = 0; k < material && k < int32_t(m_MaterialCounts.size()); ++k)
        n += m_MaterialCounts[size_t(k)];
    return n;
}

// Appends indices for all materials, for vertices placed from firstVertex on in a larger mesh. On
// false the list is left as it was.
bool TextMeshGenerator::AppendQuadIndices(std::vector<uint16_t>& indices, uint32_t firstVertex) const
{
    const uint64_t quads = uint64_t(CharactersBefore(int32_t(m_MaterialCounts.size())));
    if (quads == 0)
        return true;
    // Added up in 64 bits, so a large firstVertex cannot wrap round and pass the limit.
    if (uint64_t(firstVertex) + 4 * quads > kMaxVertices)
    {
        ErrorString("Text mesh generation is limited to 64K vertices!");
        return false;
    }
    indices.reserve(indices.size() + size_t(6 * quads));
    for (uint64_t q = 0; q < quads; ++q)
    {
        // Uses the same corner order as CreateBuffers. With firstVertex 8, the second quad starts
        // at 12 and adds 13 14 12 and 14 15 12.
        const uint16_t v = uint16_t(firstVertex + 4 * q);
        indices.insert(indices.end(), {uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3), v});
    }
    return true;
}
