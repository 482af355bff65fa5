/*
 * Finds, rasterises and packs glyphs for text layout. A request becomes a key in LookupKey, which
 * FindGlyph searches for in the sorted m_GlyphCache. For a dynamic font, CacheCharacters has
 * PackGlyph add what is missing and, when the atlas is full, enlarges it with GrowAtlas and
 * empties it with ResetAtlas. Lookups do not rasterise, so a dynamic font's text must be cached
 * before its advances or rectangles are read. A rebuild moves the glyphs, so the texts are laid
 * out again afterwards.
 */
#include "Modules/TextRendering/Public/FontImpl.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextLayout.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // LookupKey and CacheCharacters must apply the same cap: a request at 600 is cached at 500 and
    // has to be looked up at 500.
    constexpr int32_t kMaxFontPixelSize = 500;
    // The graphics format of an Alpha8 texture, for sub-image uploads.
    constexpr int32_t kAlpha8GraphicsFormat = 54;

    // The smallest power of two not below v: 100 gives 128, and 0 gives 1. It stops at 2^31 so
    // that the result fits 32 bits.
    uint32_t NextPowerOfTwo(uint64_t v)
    {
        uint64_t p = 1;
        while (p < v && p < (uint64_t(1) << 31))
            p <<= 1;
        return uint32_t(p);
    }

    // Uses the cache's own order, so that two requests count as equal exactly when they would
    // share a cache entry.
    struct RequestKeyLess
    {
        bool operator()(const CharacterInfo& a, const CharacterInfo& b) const { return CharacterInfoKeyLess()(a, b); }
    };
} // namespace

// The order of m_GlyphCache, and its idea of equality: rectangles, advance and frame take no part.
// The index compares unsigned, so -1 sorts last, and higher styles come first. The binary searches
// need the cache sorted by exactly this.
bool CharacterInfoKeyLess::operator()(const CharacterInfo& a, const CharacterInfo& b) const
{
    if (a.index != b.index)
        return uint32_t(a.index) < uint32_t(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return uint32_t(a.style) > uint32_t(b.style);
    return a.scale < b.scale;
}

FontImpl::FontImpl(TextRendering::Font* owner) : m_Owner(owner) {}

FontImpl::~FontImpl() = default;

int32_t FontImpl::MapCharacterCode(int32_t code) const
{
    if (m_ConvertCase == kLowerCase || m_ConvertCase == kUpperCase)
    {
        // A case-converting font looks at the low byte only, taken as signed: 0x141 reads as 'A',
        // and 0xE9 becomes -23.
        const int32_t low = int32_t(int8_t(uint8_t(code & 0xFF)));
        const int32_t byte = code & 0xFF;
        code = low;
        if (m_ConvertCase == kLowerCase && byte >= 'A' && byte <= 'Z')
            code += 32;
        else if (m_ConvertCase == kUpperCase && byte >= 'a' && byte <= 'z')
            code -= 32;
    }
    // With an offset of 32, 'A' (65) has index 33.
    return code - m_AsciiStartOffset;
}

int32_t FontImpl::CurrentFrame() const
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Turns a request into the key under which the glyph would be stored. Size 0 means the font's own
// size.
FontImpl::GlyphKey FontImpl::LookupKey(uint32_t code, int32_t size, uint32_t style, float scale,
                                       int32_t* errorFlags) const
{
    GlyphKey key;
    key.index = MapCharacterCode(int32_t(code));
    if (IsDynamic())
    {
        key.size = std::min(size == 0 ? m_FontSize : size, kMaxFontPixelSize);
        key.style = int32_t(style);
        key.scale = scale;
        return key;
    }
    // A static font holds its glyphs under its own size, whatever size is asked.
    if (errorFlags != nullptr)
    {
        // The flags only report; the lookup still goes on with the font's own size and plain
        // style.
        if (size != 0 && size != m_FontSize)
            *errorFlags |= kTextFontErrorSize;
        if (style != 0)
            *errorFlags |= kTextFontErrorStyle;
    }
    key.size = m_FontSize;
    key.style = 0;
    key.scale = 1.f;
    return key;
}

const CharacterInfo* FontImpl::FindGlyph(const GlyphKey& key) const
{
    CharacterInfo probe;
    probe.index = key.index;
    probe.size = key.size;
    probe.style = key.style;
    probe.scale = key.scale;
    CharacterInfoKeyLess less;
    auto it = std::lower_bound(m_GlyphCache.begin(), m_GlyphCache.end(), probe, less);
    // lower_bound stops at the first entry not below the probe, which is a match only if the probe
    // is not below it either. The returned pointer holds until the cache next changes.
    if (it == m_GlyphCache.end() || less(probe, *it))
        return nullptr;
    return &*it;
}

CharacterInfo* FontImpl::FindGlyph(const GlyphKey& key)
{
    return const_cast<CharacterInfo*>(static_cast<const FontImpl*>(this)->FindGlyph(key));
}

bool FontImpl::InsertGlyph(const CharacterInfo& info)
{
    CharacterInfoKeyLess less;
    auto it = std::lower_bound(m_GlyphCache.begin(), m_GlyphCache.end(), info, less);
    // A glyph already present under the key wins, and the new one is dropped.
    if (it != m_GlyphCache.end() && !less(info, *it))
        return false;
    m_GlyphCache.insert(it, info);
    return true;
}

// Does not mark the glyph as used, unlike IsCharacterCached; a glyph that is missing leaves the
// result as constructed.
TextRenderInfo FontImpl::LookupCharacter(uint32_t code, int32_t size, uint32_t style, float scale, int32_t& errorFlags)
{
    TextRenderInfo info;
    if (const CharacterInfo* glyph = FindGlyph(LookupKey(code, size, style, scale, &errorFlags)))
    {
        info.vert = glyph->vert;
        info.uv = glyph->uv;
        info.flipped = glyph->flipped;
    }
    return info;
}

bool FontImpl::IsCharacterCached(uint32_t code, int32_t size, uint32_t style, float scale, int32_t* errorFlags)
{
    CharacterInfo* glyph = FindGlyph(LookupKey(code, size, style, scale, errorFlags));
    if (glyph == nullptr)
        return false;
    // The stamp matters in a rebuild: CacheCharacters packs again the glyphs used in the current
    // frame and lets the others go.
    glyph->lastUsedFrame = CurrentFrame();
    return true;
}

float FontImpl::CharacterAdvance(uint32_t code, int32_t size, uint32_t style, float scale)
{
    return CharacterAdvance(code, size, style, scale, nullptr);
}

float FontImpl::CharacterAdvance(uint32_t code, int32_t size, uint32_t style, float scale, int32_t* errorFlags)
{
    const CharacterInfo* glyph = FindGlyph(LookupKey(code, size, style, scale, errorFlags));
    // Tracking scales the advance: 8 at a tracking of 1.5 gives 12. A missing glyph counts as 0.
    return glyph != nullptr ? glyph->advance * m_Tracking : 0.f;
}

// Returns the first character whose right edge lies beyond width. With three advances of 5, width
// 12 gives index 2 (the sums are 5, 10, 15), and width 15 gives 3, the count. A character without
// an advance ends the search with -1.
int32_t FontImpl::CharacterIndexAtWidth(const char16_t* codes, int32_t count, int32_t size, uint32_t style, float width)
{
    // Must come first: an uncached character would have no advance and end the search.
    CacheCharacters(codes, count, size, style, nullptr, 1.f);
    float sum = 0.f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float advance = CharacterAdvance(codes[i], size, style, 1.f);
        if (advance == 0.f)
            return -1;
        sum += advance;
        if (width < sum)
            return i;
    }
    return count;
}

Texture2D* FontImpl::GetAtlasTexture() const
{
    if (m_Owner == nullptr)
        return nullptr;
    return dynamic_kolvi_object_cast<Texture2D>(FindObjectByInstanceID(m_Owner->GetFontTexture()));
}

int32_t FontImpl::TextureWidth() const
{
    if (m_Owner == nullptr)
        return 0;
    // Accepts textures of other kinds too, where GetAtlasTexture insists on a Texture2D it can
    // write to.
    Texture* texture = dynamic_kolvi_object_cast<Texture>(FindObjectByInstanceID(m_Owner->GetFontTexture()));
    return texture != nullptr ? texture->GetDataWidth() : 0;
}

int32_t FontImpl::TextureHeight() const
{
    if (m_Owner == nullptr)
        return 0;
    Texture* texture = dynamic_kolvi_object_cast<Texture>(FindObjectByInstanceID(m_Owner->GetFontTexture()));
    return texture != nullptr ? texture->GetDataHeight() : 0;
}

bool FontImpl::UsesCPUUpload() const
{
    // On this path glyphs are written to the texture's image in memory, and the caller must then
    // call UpdateImageDataDontTouchMipmap. Otherwise they go straight to the device.
    return GetGraphicsCaps().fontAtlasUploadsThroughCPU || !HasGfxDevice();
}

int32_t FontImpl::MaxAtlasSide()
{
    const int32_t device = GetGraphicsCaps().maxTextureSize;
    // A reported size of 0 or less is ignored and the font's own limit applies.
    return device > 0 ? std::min(device, kLargestAtlasSide) : kLargestAtlasSide;
}

// Expects one byte per texel in tightly packed rows of w bytes.
void FontImpl::WriteGlyphPixels(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0 || x < 0 || y < 0)
        return;
    if (!UsesCPUUpload())
    {
        GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels, size_t(w) * size_t(h), 0, x, y, w, h,
                                              GraphicsFormat(kAlpha8GraphicsFormat));
        return;
    }
    ImageReference image;
    if (!texture.GetImageReference(image, 0, 0) || image.GetImageData() == nullptr)
        return;
    // Packed rectangles lie inside the atlas; the texture is checked anyway, as another
    // owner may have resized it.
    const int32_t width = std::min(w, image.GetWidth() - x);
    const int32_t rows = std::min(h, image.GetHeight() - y);
    // The source advances by the full w even when the copy is clipped: with w 10 and 6 texels
    // left, 6 bytes are copied per row and 10 stepped over. A negative row count skips the loop.
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(image.GetRowPtr(y + r) + x, pixels + size_t(r) * size_t(w), size_t(std::max(width, 0)));
}

// Empties the atlas and restarts the packer at the current m_TexWidth and m_TexHeight. A static
// font has nothing to reset and succeeds. False means that the size is over the limit or that
// there is no usable texture.
bool FontImpl::ResetAtlas()
{
    if (!IsDynamic())
        return true;
    const int32_t maxSide = MaxAtlasSide();
    // GrowAtlas does not check the limit, so an oversized request is caught here, before any glyph
    // is dropped.
    if (m_TexWidth > uint32_t(maxSide) || m_TexHeight > uint32_t(maxSide))
    {
        ErrorStringObject(Format("Failed to update dynamic font (%s) texture; all the needed characters do not fit "
                                 "onto a single texture (max size %i). Try using less text or a smaller font size.",
                                 m_Owner != nullptr ? m_Owner->GetName() : "", maxSide)
                              .c_str(),
                          m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
        // Brought back to the limit so that a later reset passes the test above.
        m_TexWidth = m_TexHeight = uint32_t(maxSide);
        return false;
    }
    m_CharacterRects.clear();
    m_CharacterRects.shrink_to_fit();
    m_GlyphCache.clear();

    Texture2D* texture = GetAtlasTexture();
    if (texture == nullptr)
        return false;
    const bool cpu = UsesCPUUpload();
    // The image in memory is needed only when glyphs are written through it.
    texture->SetIsReadable(cpu);
    const GfxDeviceRenderer renderer = HasGfxDevice() ? GetRealGfxDevice().GetRenderer() : kGfxRendererNull;
    // On these renderers the texture is initialised again even when its size and format already
    // match.
    const bool deviceRecreates = renderer == kGfxRendererMetal || renderer == kGfxRendererOpenGLES20 ||
                                 renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    if (deviceRecreates || texture->GetDataWidth() != int(m_TexWidth) || texture->GetDataHeight() != int(m_TexHeight) ||
        texture->GetTextureFormat() != kTexFormatAlpha8)
    {
        if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, kTextureCreationNone, 1, 1))
            return false;
    }
    if (cpu)
    {
        ImageReference image;
        // The gaps and padding between glyphs are never written later, so they must start at 0.
        if (texture->GetImageReference(image, 0, 0) && image.GetImageData() != nullptr)
            for (int32_t r = 0; r < image.GetHeight(); ++r)
                std::memset(image.GetRowPtr(r), 0, size_t(image.GetWidth()));
        texture->UpdateImageDataDontTouchMipmap();
    }
    else
    {
        const size_t bytes = size_t(m_TexWidth) * size_t(m_TexHeight);
        std::vector<uint8_t> zeros(bytes, 0);
        texture->UpdateImageDataDontTouchMipmap();
        GetGfxDevice().UploadTextureSubData2D(texture->GetTextureID(), zeros.data(), bytes, 0, 0, 0, int(m_TexWidth),
                                              int(m_TexHeight), GraphicsFormat(kAlpha8GraphicsFormat));
    }

    m_Candidates.clear();
    m_Candidates.insert(AtlasPoint{});
    // Clearing the set invalidated the old iterator, so the search position has to be set again
    // here.
    m_SearchPosition = m_Candidates.begin();
    m_Packed.clear();
    m_BlockIndex = 0;
    // Blocks are at least 8 font sizes wide and no wider than the atlas: size 20 asks for 160,
    // rounded up to 256. The side does not shrink from reset to reset unless the width limits it.
    m_BlockSide = std::min(m_TexWidth, std::max(m_BlockSide, NextPowerOfTwo(uint64_t(std::max(m_FontSize, 0)) * 8)));
    return true;
}

// Doubles one side, the height when both are equal: 256x256, then 256x512, then 512x512. Only the
// numbers change; ResetAtlas must follow before anything is packed.
void FontImpl::GrowAtlas(int32_t glyphSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    // The block has to hold the largest glyph several times over: 40 asks for 160, rounded up to
    // 256.
    m_BlockSide = std::min(m_TexWidth, std::max(m_BlockSide, NextPowerOfTwo(uint64_t(std::max(glyphSize, 0)) * 4)));
}

// Coordinates are relative to the current block, and m_Packed holds that block's rectangles only.
bool FontImpl::RectFits(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    // Summed in 64 bits so that a huge glyph cannot overflow and seem to fit.
    if (x < 0 || y < 0 || int64_t(x) + w > int64_t(m_BlockSide) || int64_t(y) + h > int64_t(m_BlockSide))
        return false;
    // The comparisons are strict, so rectangles may touch: one ending at x 10 leaves room for
    // another starting there.
    for (const AtlasRect& r : m_Packed)
        if (x < r.x + r.width && r.x < x + w && y < r.y + r.height && r.y < y + h)
            return false;
    return true;
}

// Rasterises one glyph, finds it a place, writes its pixels and records it. Returns false when no
// remaining block has room, before any glyph is recorded; the caller then resets the atlas and
// starts over.
bool FontImpl::PackGlyph(int32_t code, int32_t size, uint32_t style, float scale)
{
    // Written as a negation so that NaN is caught as well; the scale is a divisor below.
    if (!(scale > 0.f))
        scale = 1.f;
    RasterizedGlyph raster;
    // The font's default style affects only the rasterising. The glyph is recorded under the style
    // asked for, so that lookups with that style find it.
    RasterizeGlyph(uint32_t(code) & 0xFFFF, size, style | m_DefaultStyle, scale, raster);
    float advance = raster.advance;
    if (m_ShouldRoundAdvanceValue)
        advance = std::floor(advance + 0.5f);
    int32_t w = raster.width, h = raster.rows;
    // Dimensions without pixels are treated as a failed glyph, with no size and no advance. A
    // blank one, such as a space of 0 by 0, keeps its advance.
    if (raster.bytes == nullptr && w * h != 0)
    {
        w = h = 0;
        advance = 0.f;
    }

    // Glyphs are stored no wider than tall: the wide ones turned a quarter.
    std::vector<uint8_t> stored;
    bool flipped = false;
    if (raster.bytes != nullptr && h < w)
    {
        flipped = true;
        stored.assign(size_t(w) * size_t(h), 0);
        const int32_t pitch = std::abs(raster.pitch);
        // The pixel at (u, v) goes to row w-1-u, column h-1-v of an image h wide. For a 3x2 glyph,
        // (0, 0) lands at row 2, column 1, which is byte 5, and (2, 1) at byte 0.
        for (int32_t v = 0; v < h; ++v)
            for (int32_t u = 0; u < w; ++u)
                stored[size_t(w - 1 - u) * size_t(h) + size_t(h - 1 - v)] = raster.bytes[size_t(v) * size_t(pitch) + u];
        // From here on w and h describe the stored shape; the flipped flag tells the user of the
        // rectangle that it was turned.
        std::swap(w, h);
    }
    else if (raster.bytes != nullptr)
    {
        // Rows are copied one by one because the rasteriser's pitch may be wider than the glyph,
        // and WriteGlyphPixels wants no gaps.
        stored.resize(size_t(w) * size_t(h));
        const int32_t pitch = std::abs(raster.pitch);
        for (int32_t v = 0; v < h; ++v)
            std::memcpy(stored.data() + size_t(v) * size_t(w), raster.bytes + size_t(v) * size_t(pitch), size_t(w));
    }

    Rectf vert = raster.vert;
    // Padding is counted in atlas texels and vert in unscaled units, hence the division. With
    // padding 1 and scale 2, a quad of 8 by -10 grows to 9 by -11; its height is negative, so the
    // top moves up and the bottom down.
    const float pad = float(m_CharacterPadding) / scale;
    vert.x -= pad;
    vert.y += pad;
    vert.width += 2.f * pad;
    vert.height -= 2.f * pad;

    // Padding surrounds the glyph, while spacing is added once, to the right and below: 10 wide
    // with spacing 1 and padding 1 needs 13.
    const int32_t needW = w + m_CharacterSpacing + 2 * m_CharacterPadding;
    const int32_t needH = h + m_CharacterSpacing + 2 * m_CharacterPadding;

    AtlasRect placed;
    bool found = false;
    // Tries the candidate points from where the last search ended, then once more from the first,
    // then moves on to a new block.
    while (!found)
    {
        const bool fromStart = m_SearchPosition == m_Candidates.begin();
        for (auto it = m_SearchPosition; it != m_Candidates.end(); ++it)
        {
            int32_t x = it->x, y = it->y;
            if (!RectFits(x, y, needW, needH))
                continue;
            // Slides the rectangle left and then toward row 0 as far as it fits, closing gaps that
            // the candidate point left.
            while (RectFits(x - 1, y, needW, needH))
                --x;
            while (RectFits(x, y - 1, needW, needH))
                --y;
            placed = AtlasRect{x, y, needW, needH};
            m_Packed.push_back(placed);
            // Taken before the erase, which invalidates only the erased iterator.
            auto next = std::next(it);
            m_Candidates.erase(it);
            m_SearchPosition = next;
            // The corners to the right and below become new candidates; those on the block's edge
            // could hold nothing. They may sort before the search position, which is why a second
            // pass from the start is needed.
            if (x + needW < int32_t(m_BlockSide))
                m_Candidates.insert(AtlasPoint{x + needW, y});
            if (y + needH < int32_t(m_BlockSide))
                m_Candidates.insert(AtlasPoint{x, y + needH});
            found = true;
            break;
        }
        if (found)
            break;
        if (!fromStart)
        {
            m_SearchPosition = m_Candidates.begin();
            continue;
        }
        // A 512x1024 atlas with blocks of 256 has 4 * 2 = 8 of them, so failing in block 7 means
        // the atlas is full. A glyph larger than a block also ends here, having tried them all.
        if (m_BlockSide == 0 ||
            uint64_t(m_BlockIndex) + 1 >= uint64_t(m_TexHeight / m_BlockSide) * uint64_t(m_TexWidth / m_BlockSide))
            return false;
        // Earlier blocks are not searched again until ResetAtlas.
        ++m_BlockIndex;
        m_Packed.clear();
        m_Candidates.clear();
        m_Candidates.insert(AtlasPoint{});
        m_SearchPosition = m_Candidates.begin();
    }

    // Blocks are numbered row by row. Block 5 of side 256 in an atlas 1024 wide starts at 1280: x
    // is 1280 % 1024 = 256, and y is 1 * 256 = 256.
    const uint64_t blockStart = uint64_t(m_BlockIndex) * m_BlockSide;
    const int32_t tx = placed.x + int32_t(blockStart % m_TexWidth);
    const int32_t ty = placed.y + int32_t((blockStart / m_TexWidth) * m_BlockSide);
    if (!stored.empty())
        if (Texture2D* texture = GetAtlasTexture())
            WriteGlyphPixels(*texture, stored.data(), tx + m_CharacterPadding, ty + m_CharacterPadding, w, h);

    const float p = float(m_CharacterPadding);
    CharacterInfo info;
    info.index = code - m_AsciiStartOffset;
    // Covers the padding but not the spacing. The rectangle starts at the glyph's far row and has
    // a negative height: an 8x10 glyph at (0, 0) with padding 1 in a 256x256 atlas has y 12/256,
    // width 10/256 and height -12/256.
    info.uv = Rectf(RectT<float>(float(tx) / float(m_TexWidth), (float(h) + float(ty) + 2.f * p) / float(m_TexHeight),
                                 (float(w) + 2.f * p) / float(m_TexWidth), -(float(h) + 2.f * p) / float(m_TexHeight)));
    info.vert = vert;
    info.advance = advance;
    info.size = size == 0 ? m_FontSize : size;
    info.style = int32_t(style);
    info.scale = scale;
    info.lastUsedFrame = CurrentFrame();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    InsertGlyph(info);
    return true;
}

bool FontImpl::CacheCharacters(std::u16string_view text, int32_t size, uint32_t style, float scale,
                               const std::vector<TextFormatChange>& changes)
{
    return CacheCharacters(text.data(), int32_t(std::min<size_t>(text.size(), INT32_MAX)), size, style, &changes,
                           scale);
}

// Makes each character of the text available at the size and style its formatting gives it,
// enlarging the atlas if need be. False means that the atlas could not be reset, so the text may
// lack glyphs.
bool FontImpl::CacheCharacters(const char16_t* codes, int32_t count, int32_t size, uint32_t style,
                               const std::vector<TextFormatChange>* changes, float scale)
{
    if (!IsDynamic())
        return true;
    if (GetAtlasTexture() == nullptr && !ResetAtlas())
        return false;

    std::set<CharacterInfo, RequestKeyLess> requests;
    uint64_t requestedArea = 0;
    int32_t largest = 0;
    auto request = [&](const CharacterInfo& key)
    {
        // Counts a repeated character once. The area is an estimate, the square of the size: a
        // glyph at 20 counts 400.
        if (requests.insert(key).second)
        {
            requestedArea += uint64_t(key.size) * uint64_t(key.size);
            largest = std::max(largest, key.size);
        }
    };

    // The layout's own format stack: each glyph is asked for at the style and size its tags give it.
    std::vector<TextFormat> formats{TextFormat{style, ColorRGBA32(), size, 0}};
    size_t next = 0;
    for (int32_t i = 0; i < count;)
    {
        // Relies on the changes being in order of position. Those that start at or before i take
        // effect before the character at i is read.
        while (changes != nullptr && next < changes->size() && (*changes)[next].startPosition <= i)
        {
            const TextFormatChange& change = (*changes)[next++];
            TextLayoutPass::PushFormat(formats, change);
            // Jumps over the tag's own characters, which are not drawn: a tag at 3 that skips 3
            // continues at 6. The maximum keeps i from moving back.
            i = int32_t(std::max<int64_t>(i, int64_t(change.startPosition) + std::max(change.skipCharacters, 0)));
        }
        if (i >= count)
            break;
        CharacterInfo key;
        key.index = MapCharacterCode(codes[i]);
        const int32_t top = formats.back().size;
        key.size = std::min(top != 0 ? top : m_FontSize, kMaxFontPixelSize);
        key.style = int32_t(formats.back().style);
        key.scale = scale;
        request(key);
        ++i;
    }

    bool rebuilt = false;
    bool added = false;
    for (auto it = requests.begin(); it != requests.end();)
    {
        const CharacterInfo key = *it;
        // The index goes back to a code, because both calls below subtract the offset again.
        const uint16_t code = uint16_t(m_AsciiStartOffset + key.index);
        // Control codes have no glyph. For a glyph already present, the check also marks it as
        // used in this frame.
        if (code <= 31 || IsCharacterCached(code, key.size, uint32_t(key.style), key.scale))
        {
            ++it;
            continue;
        }
        if (PackGlyph(code, key.size, uint32_t(key.style), key.scale))
        {
            added = true;
            ++it;
            continue;
        }
        // The first failure sizes the atlas by estimate. If that still proves too small, each
        // further failure doubles one side.
        if (!rebuilt)
        {
            // Room for what this request needs and what the current frame already drew,
            // at the density the atlas had.
            uint64_t cachedArea = 0;
            const int32_t now = CurrentFrame();
            const std::vector<CharacterInfo> cached = m_GlyphCache;
            for (const CharacterInfo& glyph : cached)
            {
                cachedArea += uint64_t(glyph.size) * uint64_t(glyph.size);
                if (glyph.lastUsedFrame == now)
                    request(glyph);
            }
            const double density =
                cachedArea < 1 ? 2.0 : double(cachedArea) / (double(m_TexWidth) * double(m_TexHeight));
            // At a density of 0.5 an area of 40000 needs 88000 texels, a tenth added for waste:
            // 256x256 (65536) grows to 256x512. If the atlas is already large enough it keeps its
            // size, and the reset alone frees the room held by old glyphs.
            const double needed = std::floor(double(requestedArea) / density * 1.1 + 0.5);
            const int32_t s = int32_t(std::floor(float(largest) * key.scale + 0.5f));
            // The sides may pass the limit here, so that ResetAtlas sees and reports a request
            // that cannot fit.
            while (double(m_TexWidth) * double(m_TexHeight) < needed && m_TexWidth <= uint32_t(kLargestAtlasSide) * 2 &&
                   m_TexHeight <= uint32_t(kLargestAtlasSide) * 2)
                GrowAtlas(s);
        }
        else
        {
            GrowAtlas(int32_t(std::floor(float(largest) * key.scale + 0.5f)));
        }
        if (!ResetAtlas())
            return false;
        rebuilt = true;
        // The reset dropped everything, including glyphs found or packed earlier in this loop, so
        // all requests are gone through again.
        it = requests.begin();
    }

    if (added && !rebuilt && UsesCPUUpload())
        if (Texture2D* texture = GetAtlasTexture())
            texture->UpdateImageDataDontTouchMipmap();
    if (rebuilt)
    {
        if (added && UsesCPUUpload())
            if (Texture2D* texture = GetAtlasTexture())
                texture->UpdateImageDataDontTouchMipmap();
        // Laying the meshes out again can come back into this method and rebuild once more. The
        // counter lets only the outermost call raise the managed callback, when the layouts are
        // done.
        ++m_RebuildNesting;
        TextRendering::Font::NotifyTextMeshesOfRebuild();
        --m_RebuildNesting;
        if (m_RebuildNesting == 0 && m_Owner != nullptr)
            m_Owner->InvokeTextureRebuilt();
    }
    return true;
}

void FontImpl::RebuildGlyphCacheFromCharacterRects()
{
    // Also completes the entries in m_CharacterRects themselves. Of two entries with the same key
    // the first stays in the cache.
    m_GlyphCache.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& entry = m_CharacterRects[i];
        // An entry without an index takes its position: the third one becomes 2.
        if (entry.index == -1)
            entry.index = int32_t(i);
        // The font's size is the one LookupKey asks for in a static font; an entry left at 0 would
        // not be found.
        if (entry.size == 0)
            entry.size = m_FontSize;
        InsertGlyph(entry);
    }
}

void FontImpl::BuildGridFontCharacters(int32_t columns, int32_t rows,
                                       const std::vector<std::pair<int32_t, float>>& kerning)
{
    // Multiplied in 64 bits, as the counts come from stored data and could overflow an int. A
    // refused grid adds no characters.
    if (columns < 1 || rows < 1 || int64_t(columns) * int64_t(rows) > 65536)
    {
        ErrorStringObject(
            Format("The font's grid of %d x %d cells is not a usable size; it has no characters.", columns, rows)
                .c_str(),
            m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
        return;
    }
    // Marks the font for AwakeFromLoad, which reads the column count back from it.
    m_PixelScale = -float(columns);
    const int32_t cells = columns * rows;
    // The last pair naming a cell gives its advance.
    std::map<int32_t, float> advances;
    // Pairs name character codes and the table is kept by cell: with an offset of 32, code 65 is
    // cell 33. The 64-bit difference cannot overflow.
    for (const std::pair<int32_t, float>& pair : kerning)
        advances[int32_t(int64_t(pair.first) - m_AsciiStartOffset)] = pair.second;
    m_CharacterRects.reserve(m_CharacterRects.size() + size_t(cells));
    for (int32_t i = 0; i < cells; ++i)
    {
        const int32_t row = int16_t(i / columns);
        const int32_t column = int16_t(i - row * columns);
        CharacterInfo info;
        info.index = i;
        const float x = float(column) / float(columns);
        // Cells run row by row from the top of the texture, while v grows upward. In a 16x16 grid,
        // cell 33 is row 2, column 1: x 0.0625, top 0.875, y 0.8125.
        const float top = 1.f - float(row) / float(rows);
        const float y = top - 1.f / float(rows);
        info.uv = Rectf(RectT<float>(x, y, (1.f / float(columns) + x) - x, top - y));
        // One cell in size, and the advance below is in cells too; AwakeFromLoad scales both to
        // pixels.
        info.vert = Rectf(RectT<float>(0.f, 0.f, 1.f, -1.f));
        auto advance = advances.find(i);
        info.advance = advance != advances.end() ? advance->second : 1.f;
        m_CharacterRects.push_back(info);
    }
}

void FontImpl::EnsureFontNames()
{
    if (!m_FontNames.empty())
        return;
    ErrorStringObject("Font does not contain font names!", m_Owner != nullptr ? m_Owner->GetInstanceID() : 0);
    // Gives a font without names one to be looked up by, after the error is logged.
    m_FontNames.emplace_back("Arial", kMemFont);
}

// Lists the fallback assets first, then the directly set implementations. Dead assets and this
// font itself are left out. The pointers are borrowed, so they should not be kept beyond the
// fonts' lifetime.
std::vector<FontImpl*> FontImpl::ResolveFallbackFonts() const
{
    std::vector<FontImpl*> out;
    for (const PPtr<TextRendering::Font>& fallback : m_FallbackFonts)
        if (TextRendering::Font* font = fallback.Dereference())
            if (font->GetImpl() != nullptr && font->GetImpl() != this)
                out.push_back(font->GetImpl());
    for (FontImpl* impl : m_FallbackImpls)
        if (impl != nullptr && impl != this)
            out.push_back(impl);
    return out;
}
