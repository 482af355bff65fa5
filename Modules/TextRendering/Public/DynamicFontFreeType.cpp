/*
 * Turns a character code, size and style into a bitmap of one byte per pixel, with the quad and
 * advance to place it. Faces come from a font's embedded data, from faces its fallback fonts hold,
 * or from the system's fonts, and they live in per-font maps on top of one shared FreeType
 * library. LoadEmbeddedFaces fills the map, the name list and the line metrics; RasterizeGlyph
 * then searches by name, style and character and renders, turning to the default font when that
 * search finds nothing. The library, its memory record, the conversion bitmap and the default font
 * are file-wide state, so the pixels handed out are borrowed and last just until a later glyph
 * reuses their buffer.
 */
#include "Modules/TextRendering/Public/DynamicFontFreeType.h"

#include "Modules/TextRendering/Public/FontFallbackNames.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/SystemFonts.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/fontkit/FreeTypeLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
    FT_Library s_FontLibrary = nullptr;
    // FreeType keeps a pointer to this record and frees through it, so it has to outlive the
    // library.
    FT_Memory s_FontMemory = nullptr;
    // Between InitializeLibrary and CleanupLibrary the library is wanted; it is made (and
    // FreeType opened) when a font first needs a face, so a start that draws no text never
    // loads FreeType. A failure is reported once and not tried again until the next cleanup.
    bool s_FontLibraryWanted = false;
    bool s_FontLibraryCreated = false;
    bool s_FontLibraryFailed = false;
    // One bitmap shared by the fonts: each conversion overwrites the pixels of the one before.
    FT_Bitmap s_ConversionBitmap;
    bool s_ConversionBitmapInitialized = false;
    // Not owned. While it is null, GetDefaultFont asks for the default font resource instead.
    FontImpl* s_DefaultFont = nullptr;

    // Null on exhaustion is what FreeType expects of this callback; it turns it into an error code
    // that the callers here can handle.
    void* FontAlloc(FT_Memory, long size)
    {
        return MemAlloc(size_t(size), kDefaultMemoryAlignment, kMemFont, kAllocateOptionReturnNullIfOutOfMemory,
                        __FILE__, __LINE__);
    }

    void FontFree(FT_Memory, void* block)
    {
        MemFree(block, kMemFont);
    }

    void* FontRealloc(FT_Memory, long currentSize, long newSize, void* block)
    {
        return MemRealloc(block, size_t(newSize), kDefaultMemoryAlignment, kMemFont,
                          kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    }

    // Returns 0 with both the library and its memory record set, or an error with both null. `why`
    // is handed to the loading step alone, and FontLibrary picks its message by whether it is
    // empty.
    FT_Error CreateFontLibrary(std::string& why)
    {
        // This comes first because the calls below go through the function table of the loaded
        // library.
        if (!fontkit::LoadFreeType(why))
            return FT_Err_Cannot_Open_Resource;
        s_FontMemory = static_cast<FT_Memory>(MemAlloc(sizeof(*s_FontMemory), kDefaultMemoryAlignment, kMemFont,
                                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (s_FontMemory == nullptr)
        {
            ErrorString("FT_Init_FreeType: cannot allocate memory manager");
            return FT_Err_Unimplemented_Feature;
        }
        s_FontMemory->user = nullptr;
        s_FontMemory->alloc = &FontAlloc;
        s_FontMemory->free = &FontFree;
        s_FontMemory->realloc = &FontRealloc;
        // FT_New_Library, unlike FT_Init_FreeType, accepts our own memory record, but it registers
        // no modules. Without FT_Add_Default_Modules below there would be no font drivers or
        // renderers, and no face could be opened.
        FT_Error error = fontkit::FreeType().FT_New_Library(s_FontMemory, &s_FontLibrary);
        if (error != 0)
        {
            // Released here because CleanupLibrary frees the record only when the library was
            // created.
            MemFree(s_FontMemory, kMemFont);
            s_FontMemory = nullptr;
            s_FontLibrary = nullptr;
            return error;
        }
        fontkit::FreeType().FT_Add_Default_Modules(s_FontLibrary);
        return 0;
    }

    // The library, made on first call while it is wanted; null before InitializeLibrary, after
    // CleanupLibrary or when it could not be made.
    FT_Library FontLibrary()
    {
        if (s_FontLibraryCreated || !s_FontLibraryWanted || s_FontLibraryFailed)
            return s_FontLibrary;
        std::string why;
        if (CreateFontLibrary(why) != 0)
        {
            s_FontLibraryFailed = true;
            if (why.empty())
                ErrorString("Could not initialize FreeType");
            else
                ErrorStringFormat("Could not initialize FreeType: %s", why.c_str());
        }
        else
            s_FontLibraryCreated = true;
        return s_FontLibrary;
    }

    // The flags carry two things: how to hint, and in bits 16 to 19 the render mode that
    // RasterizeGlyph takes out again. FT_LOAD_TARGET_MONO is 2 << 16, which gives mode 2,
    // monochrome; the other flags used here leave those bits 0, the normal grey mode.
    FT_Int32 RenderingModeLoadFlags(int32_t renderingMode)
    {
        switch (renderingMode)
        {
        case kFontRenderingModeSmooth:
        case kFontRenderingModeOSDefault:
            return FT_LOAD_NO_HINTING;
        case kFontRenderingModeHintedSmooth:
            return FT_LOAD_DEFAULT;
        case kFontRenderingModeHintedRaster:
            return FT_LOAD_TARGET_MONO;
        default:
            ErrorString("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
        }
    }
} // namespace

// FT_Done_Library also closes the faces still open, so a handle that outlived the library would
// reach freed memory here.
void FaceCloser::operator()(FT_FaceRec_* face) const
{
    if (face != nullptr)
        fontkit::FreeType().FT_Done_Face(face);
}

namespace DynamicFontFreeType
{
    void InitializeLibrary()
    {
        CreateFontNameLists();
        s_FontLibraryWanted = true;
    }

    void CleanupLibrary()
    {
        // The bitmap's buffer came from the library's allocator, so it is returned while the
        // library still exists.
        if (s_ConversionBitmapInitialized && s_FontLibrary != nullptr)
            fontkit::FreeType().FT_Bitmap_Done(s_FontLibrary, &s_ConversionBitmap);
        s_ConversionBitmapInitialized = false;
        if (s_FontLibraryCreated)
        {
            fontkit::FreeType().FT_Done_Library(s_FontLibrary);
            // Only now can the record go: FT_Done_Library frees its own blocks through the
            // callbacks stored in it.
            MemFree(s_FontMemory, kMemFont);
            s_FontLibrary = nullptr;
            s_FontMemory = nullptr;
            s_FontLibraryCreated = false;
        }
        s_FontLibraryWanted = false;
        s_FontLibraryFailed = false;
        SystemFontTable::Destroy();
        DestroyFontNameLists();
    }

    FT_LibraryRec_* GetLibrary()
    {
        return FontLibrary();
    }
} // namespace DynamicFontFreeType

// Keeps the bare pointer, so the font must be replaced or reset to null here before it is
// destroyed.
void FontImpl::SetDefaultFont(FontImpl* font)
{
    s_DefaultFont = font;
}

FontImpl* FontImpl::GetDefaultFont()
{
    return s_DefaultFont != nullptr ? s_DefaultFont : FindDefaultFontResource();
}

namespace
{
    // Ascent and line spacing from a face at the font's size; false without a face.
    bool MetricsFromFace(FT_Face face, int32_t fontSize, float& ascent, float& lineSpacing)
    {
        // A face without scalable outlines can report 0 units per EM, which would divide by zero
        // below.
        if (face == nullptr || face->units_per_EM == 0)
            return false;
        // A height of 0 means the same as the width. With 2048 units per EM at 32 pixels, perUnit
        // is 32 / 2048 = 1/64, so an ascender of 1920 units gives 30 pixels. The size stays set on
        // the face, which is why RasterizeGlyph sets its own each time.
        fontkit::FreeType().FT_Set_Pixel_Sizes(face, FT_UInt(std::clamp(fontSize, 0, 500)), 0);
        float perUnit = float(face->size->metrics.y_ppem) / float(face->units_per_EM);
        ascent = float(face->ascender) * perUnit;
        lineSpacing = float(face->height) * perUnit;
        return true;
    }
} // namespace

// Can be called again: faces are opened only while the map is empty, and metrics are sought only
// while the ascent is 0.
void FontImpl::LoadEmbeddedFaces()
{
    FT_Library library = FontLibrary();
    if (!m_FontData.empty() && m_Faces.empty() && library != nullptr)
    {
        FT_Face face = nullptr;
        // FreeType reads from this buffer for as long as the face is open and makes no copy, so
        // m_FontData must not change or move while m_Faces holds the face.
        if (fontkit::FreeType().FT_New_Memory_Face(library, m_FontData.data(), FT_Long(m_FontData.size()), 0, &face) !=
            0)
            ErrorString("Failed to load font from memory");
        else
        {
            core::string family(face->family_name != nullptr ? face->family_name : "Unreadeable font name.", kMemFont);
            // The embedded family goes to the front so that character lookups try it before the
            // other names; the check keeps it from being entered twice in a row.
            if (m_FontNames.empty() || m_FontNames.front() != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            uint32_t style = 0;
            if (face->style_flags & FT_STYLE_FLAG_ITALIC)
                style |= kFontStyleItalic;
            if (face->style_flags & FT_STYLE_FLAG_BOLD)
                style |= kFontStyleBold;
            m_Faces[FaceKey{family, style}] = FaceHandle(face);
            // A styled embedded face also answers regular requests.
            if (style != 0)
            {
                // A second face is opened from the same data because each handle closes its own;
                // one face under two keys would be closed twice.
                FT_Face regular = nullptr;
                if (fontkit::FreeType().FT_New_Memory_Face(library, m_FontData.data(), FT_Long(m_FontData.size()), 0,
                                                           &regular) == 0)
                    m_Faces[FaceKey{family, kFontStyleNormal}] = FaceHandle(regular);
            }
        }
    }

    if (m_Ascent != 0.f)
        return;
    const std::vector<FontImpl*> fallbacks = ResolveFallbackFonts();
    for (const core::string& name : m_FontNames)
        if (MetricsFromFace(FindFace(m_Faces, FaceKey{name, kFontStyleNormal}, fallbacks), m_FontSize, m_Ascent,
                            m_LineSpacing))
            return;
    for (const core::string& name : GetFallbackFontNames())
        if (MetricsFromFace(FindFace(m_Faces, FaceKey{name, kFontStyleNormal}, fallbacks), m_FontSize, m_Ascent,
                            m_LineSpacing))
            return;
    // The metrics are copied as the default font holds them. If its ascent is still 0, this font's
    // stays 0 too and the next call searches again.
    FontImpl* defaultFont = GetDefaultFont();
    if (defaultFont != nullptr && defaultFont != this)
    {
        m_Ascent = defaultFont->m_Ascent;
        m_LineSpacing = defaultFont->m_LineSpacing;
    }
}

// Looks in the given map, then in the fallback fonts' maps, then among the system's fonts. The
// face returned still belongs to the map that holds it, so callers must not close it.
FT_Face FontImpl::FindFace(FaceMap& faces, const FaceKey& key, const std::vector<FontImpl*>& fallbacks)
{
    FaceMap::iterator found = faces.find(key);
    if (found != faces.end())
        return found->second.get();
    // Only faces a fallback font has already loaded count.
    for (FontImpl* fallback : fallbacks)
    {
        if (fallback == nullptr)
            continue;
        FaceMap::iterator hit = fallback->m_Faces.find(key);
        if (hit != fallback->m_Faces.end())
            return hit->second.get();
    }
    return OpenSystemFace(faces, key);
}

// Tries the style asked for, then the regular face of the same family, which RasterizeGlyph can
// shear or embolden. Glyph index 0 means that the face lacks the character.
FT_Face FontImpl::FindFaceWithCharacter(FaceMap& faces, const FaceKey& key, const std::vector<FontImpl*>& fallbacks,
                                        uint32_t code)
{
    FT_Face face = FindFace(faces, key, fallbacks);
    if (face != nullptr && fontkit::FreeType().FT_Get_Char_Index(face, code) != 0)
        return face;
    if (key.style == kFontStyleNormal)
        return nullptr;
    face = FindFace(faces, FaceKey{key.family, kFontStyleNormal}, fallbacks);
    if (face != nullptr && fontkit::FreeType().FT_Get_Char_Index(face, code) != 0)
        return face;
    return nullptr;
}

namespace
{
    // Removes the first occurrence of `suffix`; true when there was one.
    bool RemoveFirstSuffix(core::string& name, const char* suffix)
    {
        size_t at = name.find(suffix);
        if (at == core::string::npos)
            return false;
        name.erase(at, std::strlen(suffix));
        return true;
    }
} // namespace

// The order of names outweighs style: a regular face of the first name is taken before a bold face
// of the second, even for a bold request.
FT_Face FontImpl::FindFaceForCharacter(FaceMap& faces, const std::vector<core::string>& names,
                                       const std::vector<FontImpl*>& fallbacks, uint32_t style, uint32_t code)
{
    for (const core::string& name : names)
    {
        if (FT_Face face = FindFaceWithCharacter(faces, FaceKey{name, style}, fallbacks, code))
            return face;
        // Splits a full name into family and style: "DejaVu Sans Bold Italic" loses " Bold", then
        // " Italic", and is looked up as "DejaVu Sans" with both style bits added. The name as
        // written went first, since a family may really be called that.
        FaceKey second{name, style};
        if (RemoveFirstSuffix(second.family, " Bold"))
            second.style |= kFontStyleBold;
        if (RemoveFirstSuffix(second.family, " Italic"))
            second.style |= kFontStyleItalic;
        if (FT_Face face = FindFaceWithCharacter(faces, second, fallbacks, code))
            return face;
    }
    for (const core::string& name : GetFallbackFontNames())
        if (FT_Face face = FindFaceWithCharacter(faces, FaceKey{name, style}, fallbacks, code))
            return face;
    return nullptr;
}

// `out` is written only on success. Its bytes point into the face's glyph slot or the shared
// conversion bitmap, so the caller must use or copy them before the next glyph is rendered.
bool FontImpl::RasterizeGlyph(uint32_t code, int32_t size, uint32_t style, float scale, RasterizedGlyph& out)
{
    FT_Library library = FontLibrary();
    // Written as a negation so that a NaN scale is refused too; 1 / scale is needed at the end.
    if (library == nullptr || !(scale > 0.f))
        return false;
    if (size == 0)
        size = m_FontSize;
    size = std::clamp(size, 0, 500);

    FT_Face face = FindFaceForCharacter(m_Faces, m_FontNames, ResolveFallbackFonts(), style, code);
    if (face == nullptr)
    {
        // The default font is searched with its own names, fallbacks and face map, so a system
        // face opened on this path is kept there.
        FontImpl* fallback = GetDefaultFont();
        if (fallback == nullptr || fallback == this)
            return false;
        face = FindFaceForCharacter(fallback->m_Faces, fallback->m_FontNames, fallback->ResolveFallbackFonts(), style,
                                    code);
        if (face == nullptr)
            return false;
    }

    // 16.16 fixed point: 0x10000 is 1 and 0x4000 is 0.25, so a point 40 pixels above the baseline
    // moves 10 to the right. A face that is italic already is left as it is.
    FT_Matrix matrix = {0x10000, 0, 0, 0x10000};
    if ((style & kFontStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC))
        matrix.xy = 0x4000;
    // Set for upright glyphs as well, because the transform stays on the face and would slant the
    // next regular glyph after a sheared one.
    fontkit::FreeType().FT_Set_Transform(face, &matrix, nullptr);

    const float scaledSize = float(size) * scale;
    // The size is in 1/64 points, and at 72 dpi a point is a pixel: size 20 at scale 1.5 is 30
    // pixels, passed as 1920.
    if (fontkit::FreeType().FT_Set_Char_Size(face, 0, FT_F26Dot6(scaledSize * 64.f), 72, 72) != 0)
        return false;
    FT_UInt index = fontkit::FreeType().FT_Get_Char_Index(face, code);
    if (index == 0)
        return false;
    const FT_Int32 loadFlags = RenderingModeLoadFlags(m_FontRenderingMode);
    if (fontkit::FreeType().FT_Load_Glyph(face, index, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // A bitmap stored in the font needs no rendering; outlines do.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        fontkit::FreeType().FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return false;

    float strength = 0.f;
    FT_Bitmap* bitmap = &slot->bitmap;
    if ((style & kFontStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD))
    {
        // One pixel at least: 20 / 55 is raised to 1, while 110 pixels give 2, or 128 in 26.6
        // units.
        strength = std::max(scaledSize / 55.f, 1.f);
        const FT_Pos strength26_6 = FT_Pos(strength * 64.f);
        // Emboldening reallocates the bitmap: the slot must own it.
        if (fontkit::FreeType().FT_GlyphSlot_Own_Bitmap(slot) == 0)
            fontkit::FreeType().FT_Bitmap_Embolden(library, bitmap, strength26_6, strength26_6);
    }

    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapInitialized)
        {
            fontkit::FreeType().FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapInitialized = true;
        }
        // Unpacks other formats, such as one bit per pixel, into one byte per pixel with rows
        // padded to 4 bytes.
        if (fontkit::FreeType().FT_Bitmap_Convert(library, bitmap, &s_ConversionBitmap, 4) != 0)
            return false;
        bitmap = &s_ConversionBitmap;
        if (bitmap->num_grays != 256 && bitmap->num_grays > 1)
        {
            // Stretches the grey levels to 0..255: 2 levels give a factor of 255, 16 levels give
            // 17. The test above keeps a count of 1 from dividing by zero.
            const float factor = 1.f / float(bitmap->num_grays - 1) * 255.f;
            const size_t count = size_t(bitmap->rows) * size_t(std::abs(bitmap->pitch));
            for (size_t i = 0; i < count; ++i)
                bitmap->buffer[i] = uint8_t(factor * float(bitmap->buffer[i]));
        }
    }

    // Brings the quad and advance back to unscaled units, while width and rows stay in bitmap
    // pixels: at scale 2, a bitmap 24 wide gets a quad 12 wide.
    const float k = 1.f / scale;
    out.width = int32_t(bitmap->width);
    out.rows = int32_t(bitmap->rows);
    out.pitch = bitmap->pitch;
    // Y points up, so the quad starts at the top and has a negative height. Emboldening makes the
    // bitmap taller without touching bitmap_top, hence the added strength.
    out.vert = Rectf(RectT<float>(k * float(slot->bitmap_left), k * (float(slot->bitmap_top) + strength),
                                  k * float(bitmap->width), -(k * float(bitmap->rows))));
    out.advance = k * (float(slot->metrics.horiAdvance) / 64.f);
    // A space succeeds with null bytes and a valid advance, so callers must check before reading
    // pixels.
    out.bytes = (bitmap->width != 0 && bitmap->rows != 0) ? bitmap->buffer : nullptr;
    return true;
}
