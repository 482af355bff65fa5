/*
 * Loads font faces through FreeType, reads their metrics and kerning, and renders glyphs into an
 * 8-bit atlas as plain bitmaps or distance fields. One shared state holds the library, the faces
 * cached by font instance, the current face and the last error. LoadFontFace comes first: it opens
 * the library if needed and picks the face that the metric, kerning and render calls then use. A
 * render call turns its mode into traits, loads the glyph, measures it, finds its place in the
 * atlas and writes the texels. FreeType calls stay on the calling thread, and just the texel
 * writing is handed to jobs. Shutdown frees everything, after which LoadFontFace can start the
 * engine again.
 */
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"

#include "Modules/TextCore/Native/FontEngine/GlyphDistanceField.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/fontkit/FreeTypeLibrary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace TextCore
{
    namespace
    {
        // A cached face and the font data behind it. It has no destructor that frees the face, so
        // whoever drops an entry with an open face must call FT_Done_Face first, as Shutdown does.
        struct CachedFontFace
        {
            FT_Face face = nullptr;
            std::vector<uint8_t> bytes; // FreeType reads the face from here for its whole life
        };

        // Shared by all calls in this file without a lock, so two threads must not enter the
        // engine at once. The glyph jobs get by because they work on their own copies and never
        // read this state.
        struct FontEngineState
        {
            FT_Library library = nullptr;
            int32_t lastError = 0;
            int32_t engineState = 0;
            int32_t jobState = 1;
            // Borrowed from an entry in faces, not owned. It stays valid because entries are
            // removed in Shutdown alone, which also resets this pointer.
            FT_Face currentFace = nullptr;
            // The size the caller asked for, without upsampling. The face itself may stand at a
            // multiple of it after an upsampled render.
            int32_t currentPointSize = 0;
            float progress = 0.f;
            std::unordered_map<int64_t, std::unique_ptr<CachedFontFace>> faces;
        };

        FontEngineState s_Engine;

        // Success is stored too, so a later call that works wipes an earlier error. The code is
        // handed back so that a call can be recorded and tested in one expression.
        int32_t RecordError(FT_Error error)
        {
            s_Engine.lastError = int32_t(error);
            return int32_t(error);
        }

        // Once for the process: every later use answers kFontEngineNoLibrary quietly.
        void ReportMissingFreeType(const std::string& why)
        {
            // The flag lives outside s_Engine, so a Shutdown and a new start do not make the
            // message appear again.
            static std::once_flag s_Reported;
            std::call_once(s_Reported, [&] { ErrorStringFormat("The font engine cannot run: %s", why.c_str()); });
        }

        // What a render mode asks of FreeType and of the writer.
        struct RenderModeTraits
        {
            // False for a mode the switch does not list. Callers test it before they use the other
            // traits, whose defaults would otherwise pass for a plain bitmap mode.
            bool known = false;
            FT_Int32 loadFlags = 0;
            bool monochrome = false;
            enum Output
            {
                kBitmap,
                kBruteForce,
                kCoverage
            } output = kBitmap;
            // How many times larger than the atlas glyph the source bitmap is rendered. Values
            // above 1 occur with kBruteForce alone.
            int32_t upsampling = 1;
        };

        // Each row pairs the FreeType load flags with the kind of writer. The four plain modes
        // copy the bitmap, the SDF modes search a monochrome bitmap for distances, and the two
        // SDFAA modes work from grey coverage.
        RenderModeTraits RenderModeInfo(GlyphRenderMode mode)
        {
            switch (mode)
            {
            case kGlyphRenderSmoothNoHinting:
                return {true, 6, false, RenderModeTraits::kBitmap, 1};
            case kGlyphRenderSmoothHinted:
                return {true, 4, false, RenderModeTraits::kBitmap, 1};
            case kGlyphRenderRasterNoHinting:
                return {true, 0x20006, true, RenderModeTraits::kBitmap, 1};
            case kGlyphRenderRasterHinted:
                return {true, 0x20004, true, RenderModeTraits::kBitmap, 1};
            case kGlyphRenderSDF:
                return {true, 0x20004, true, RenderModeTraits::kBruteForce, 1};
            case kGlyphRenderSDF8:
                return {true, 0x20004, true, RenderModeTraits::kBruteForce, 8};
            case kGlyphRenderSDF16:
                return {true, 0x20004, true, RenderModeTraits::kBruteForce, 16};
            case kGlyphRenderSDF32:
                return {true, 0x20004, true, RenderModeTraits::kBruteForce, 32};
            case kGlyphRenderSDFAANoHinting:
                return {true, 6, false, RenderModeTraits::kCoverage, 1};
            case kGlyphRenderSDFAA:
                return {true, 4, false, RenderModeTraits::kCoverage, 1};
            default:
                return RenderModeTraits();
            }
        }

        // One loaded glyph as 8-bit samples (monochrome ones as 0 or 1, `levels` 2).
        struct GlyphBitmap
        {
            std::vector<uint8_t> samples;
            int32_t width = 0;
            int32_t rows = 0;
            bool monochrome = false;
        };

        // Copies the rendered glyph out of the face's slot. The slot is reused by the next
        // FT_Load_Glyph, so a job that runs later could not read from it. On failure the FreeType
        // error is recorded, and out and metrics must not be used.
        bool LoadGlyph(uint32_t glyphIndex, const RenderModeTraits& mode, GlyphBitmap& out, FT_Glyph_Metrics& metrics)
        {
            FT_Error error = fontkit::FreeType().FT_Load_Glyph(s_Engine.currentFace, glyphIndex, mode.loadFlags);
            RecordError(error);
            if (error != 0)
                return false;
            FT_GlyphSlot slot = s_Engine.currentFace->glyph;
            metrics = slot->metrics;
            FT_Bitmap converted;
            // FT_Bitmap_Done runs on this bitmap even when no conversion took place, so it has to
            // start as a valid empty one.
            fontkit::FreeType().FT_Bitmap_Init(&converted);
            const FT_Bitmap* bitmap = &slot->bitmap;
            // A monochrome bitmap packs eight pixels into a byte. The conversion gives one byte
            // per pixel, and the alignment of 1 asks for rows without padding.
            if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
            {
                if (RecordError(fontkit::FreeType().FT_Bitmap_Convert(s_Engine.library, bitmap, &converted, 1)) != 0)
                {
                    fontkit::FreeType().FT_Bitmap_Done(s_Engine.library, &converted);
                    return false;
                }
                bitmap = &converted;
            }
            out.width = int32_t(bitmap->width);
            out.rows = int32_t(bitmap->rows);
            // A converted 1-bit glyph reports two grey levels and holds 0 or 1, which WriteGlyph
            // later stretches to 0 or 255.
            out.monochrome = bitmap->num_grays == 2;
            out.samples.resize(size_t(out.width) * size_t(out.rows));
            // A row in FreeType's buffer may be longer than the glyph is wide, so rows are copied
            // one by one into a tightly packed array.
            const int pitch = std::abs(bitmap->pitch);
            for (int32_t r = 0; r < out.rows; ++r)
                std::memcpy(out.samples.data() + size_t(r) * size_t(out.width),
                            bitmap->buffer + size_t(r) * size_t(pitch), size_t(out.width));
            fontkit::FreeType().FT_Bitmap_Done(s_Engine.library, &converted);
            return true;
        }

        // Glyph record of a loaded glyph, in atlas texels.
        GlyphMarshallingStruct MeasureGlyph(uint32_t glyphIndex, const RenderModeTraits& mode,
                                            const GlyphBitmap& bitmap, const FT_Glyph_Metrics& m)
        {
            GlyphMarshallingStruct g;
            g.index = glyphIndex;
            // FreeType's metrics are in 1/64 pixel and were taken at the upsampled size. With
            // upsampling 8 the divisor is 512, so a width of 2752 (43 pixels) becomes 5.375 atlas
            // texels.
            const float k = 64.f * float(mode.upsampling);
            g.metrics = GlyphMetrics{float(m.width) / k, float(m.height) / k, float(m.horiBearingX) / k,
                                     float(m.horiBearingY) / k, float(m.horiAdvance) / k};
            const int32_t u = mode.output == RenderModeTraits::kBruteForce ? mode.upsampling : 1;
            // The size rounds up so that a partly covered texel keeps its place: 43 samples at 8
            // per texel give (43 + 7) / 8 = 6. The position is left at 0, 0 for the packer or the
            // caller to fill in.
            g.glyphRect = GlyphRect{0, 0, (bitmap.width + u - 1) / u, (bitmap.rows + u - 1) / u};
            g.scale = 1.f;
            return g;
        }

        // Stands for a glyph that failed to load: the index is kept and the other fields stay at
        // their defaults.
        GlyphMarshallingStruct EmptyGlyph(uint32_t glyphIndex)
        {
            GlyphMarshallingStruct g;
            g.index = glyphIndex;
            return g;
        }

        // A plain view of the texture's memory, one byte per texel. It owns nothing, so copies in
        // jobs are cheap but must not outlive the batch.
        struct AtlasView
        {
            uint8_t* texels = nullptr;
            int32_t width = 0;
            int32_t height = 0;
            int32_t rowBytes = 0;

            void Put(int32_t row, int32_t column, uint8_t value) const
            {
                // The rectangles come from callers: nothing lands outside the texture.
                if (row < 0 || column < 0 || row >= height || column >= width)
                    return;
                texels[size_t(row) * size_t(rowBytes) + size_t(column)] = value;
            }
        };

        // Writes one glyph into the rectangle, bottom row first: FreeType's top row goes to the
        // highest atlas row. With y = 10 and h = 4, bitmap row 0 lands on atlas row 13 and row 3
        // on row 10. It reads nothing but its arguments, which lets it run on a job thread.
        void WriteGlyph(const AtlasView& atlas, const RenderModeTraits& mode, const GlyphBitmap& bitmap,
                        const GlyphRect& rect, int32_t padding)
        {
            const int32_t x = rect.x, y = rect.y, w = rect.width, h = rect.height;
            switch (mode.output)
            {
            case RenderModeTraits::kBitmap:
            {
                const uint8_t scale = bitmap.monochrome ? 255 : 1;
                // The smaller of the two sizes bounds the loop, so a rectangle that differs from
                // the bitmap neither reads past the samples nor writes outside itself.
                for (int32_t r = 0; r < std::min(h, bitmap.rows); ++r)
                    for (int32_t c = 0; c < std::min(w, bitmap.width); ++c)
                        atlas.Put(y + h - 1 - r, x + c,
                                  uint8_t(bitmap.samples[size_t(r) * size_t(bitmap.width) + size_t(c)] * scale));
                break;
            }
            case RenderModeTraits::kBruteForce:
            {
                // The field reaches padding texels beyond the rectangle on each side, so the
                // packer has to keep that border free. A 6 texel wide glyph with padding 5 gives a
                // field 16 wide. A negative padding counts as 0.
                const int32_t p = std::max(padding, 0);
                const int32_t outWidth = w + 2 * p;
                std::vector<uint8_t> field(size_t(outWidth) * size_t(h + 2 * p));
                BruteForceDistanceField(bitmap.samples.data(), bitmap.width, bitmap.rows, bitmap.width, w, h, p,
                                        mode.upsampling, field.data());
                // i and j count from the glyph's own corner, so the border has negative indices.
                // Adding p turns them into indices of the field.
                for (int32_t i = -p; i < h + p; ++i)
                    for (int32_t j = -p; j < w + p; ++j)
                        atlas.Put(y + h - 1 - i, x + j, field[size_t(i + p) * size_t(outWidth) + size_t(j + p)]);
                break;
            }
            case RenderModeTraits::kCoverage:
            {
                // Here one bitmap sample is one atlas texel, so the field is sized from the bitmap
                // itself. Its first row goes to y + h + p - 1, the top of the padded area.
                const int32_t p = std::max(padding, 0);
                const int32_t outWidth = bitmap.width + 2 * p;
                const int32_t outRows = bitmap.rows + 2 * p;
                std::vector<uint8_t> field(size_t(outWidth) * size_t(outRows));
                CoverageDistanceField(bitmap.samples.data(), bitmap.width, bitmap.rows, bitmap.width, p, field.data());
                for (int32_t r = 0; r < outRows; ++r)
                    for (int32_t c = 0; c < outWidth; ++c)
                        atlas.Put(y + h + p - 1 - r, x - p + c, field[size_t(r) * size_t(outWidth) + size_t(c)]);
                break;
            }
            }
        }

        // The checks back up AtlasView::Put: with a row stride at least as long as the width, each
        // row and column inside the bounds addresses a byte inside its own row.
        bool BeginAtlasView(AtlasTexture& texture, AtlasView& atlas)
        {
            return texture.Begin(atlas.texels, atlas.width, atlas.height, atlas.rowBytes) && atlas.texels != nullptr &&
                   atlas.width > 0 && atlas.height > 0 && atlas.rowBytes >= atlas.width;
        }

        // The upsampled sizes render from a larger face; 4138 refuses to start after an
        // earlier FreeType failure.
        bool PrepareUpsampledSize(const RenderModeTraits& mode)
        {
            if (mode.output == RenderModeTraits::kBruteForce && mode.upsampling > 1)
            {
                // Point size 90 with upsampling 8 sets the face to 720 pixels. The base size is
                // used rather than the face's present one, so repeated calls do not multiply it
                // again.
                const FT_UInt size = FT_UInt(std::max(s_Engine.currentPointSize, 0)) * FT_UInt(mode.upsampling);
                return RecordError(fontkit::FreeType().FT_Set_Pixel_Sizes(s_Engine.currentFace, 0, size)) == 0;
            }
            if (mode.output == RenderModeTraits::kBruteForce)
                return s_Engine.lastError == 0;
            return true;
        }

        bool HaveCurrentFace()
        {
            return s_Engine.library != nullptr && s_Engine.currentFace != nullptr;
        }

        // Fences a batch of glyphs keeps on the stack before it needs an allocation.
        constexpr size_t kStackGlyphFences = 124;

        // All that one write needs, held by value apart from the atlas memory. The glyph's samples
        // are owned here, so the main thread can go on loading other glyphs into the same slot.
        struct GlyphJob
        {
            RenderModeTraits mode;
            AtlasView atlas;
            GlyphRect rect;
            int32_t padding = 0;
            GlyphBitmap bitmap;
        };

        void RunGlyphJob(void* data)
        {
            const GlyphJob& job = *static_cast<GlyphJob*>(data);
            WriteGlyph(job.atlas, job.mode, job.bitmap, job.rect, job.padding);
        }
    } // namespace

    namespace FontEngine
    {
        // May be called repeatedly: once the library is open, a call just sets the state and
        // succeeds. After a failed load the library stays null, so the next call tries again.
        int32_t InitFontEngine()
        {
            if (s_Engine.library == nullptr)
            {
                // FreeType is opened here, on the engine's first use, not at start.
                std::string why;
                if (!fontkit::LoadFreeType(why))
                {
                    ReportMissingFreeType(why);
                    return kFontEngineNoLibrary;
                }
                FT_Error error = fontkit::FreeType().FT_Init_FreeType(&s_Engine.library);
                RecordError(error);
                if (error != 0)
                {
                    // A null library is how the other methods recognise an engine that has not
                    // started.
                    s_Engine.library = nullptr;
                    return int32_t(error);
                }
            }
            s_Engine.engineState = 1;
            return kFontEngineSuccess;
        }

        // The order matters. Faces are closed while their font bytes still exist, and before the
        // library, since FT_Done_FreeType also frees the faces it still holds and a later
        // FT_Done_Face would free them twice.
        void Shutdown()
        {
            for (auto& entry : s_Engine.faces)
                if (entry.second->face != nullptr)
                    fontkit::FreeType().FT_Done_Face(entry.second->face);
            s_Engine.faces.clear();
            if (s_Engine.library != nullptr)
                fontkit::FreeType().FT_Done_FreeType(s_Engine.library);
            s_Engine = FontEngineState();
        }

        // Makes the font's face current at the given size, opening it at first use. Faces are
        // cached by instanceID alone, so new data under a known ID is not read. A failed start
        // returns kFontEngineNoLibrary whatever the FreeType error was.
        int32_t LoadFontFace(const FontEngineFont* font, int32_t pointSize)
        {
            if (s_Engine.library == nullptr && InitFontEngine() != kFontEngineSuccess)
                return kFontEngineNoLibrary;
            if (font == nullptr || font->fontData == nullptr)
                return kFontEngineInvalidFont;
            // Keeps a negative size from wrapping to a huge unsigned one and caps large ones at
            // 16000.
            const FT_UInt size = FT_UInt(std::clamp(pointSize, 0, 500 * 32));
            auto found = s_Engine.faces.find(font->instanceID);
            if (found == s_Engine.faces.end())
            {
                auto entry = std::make_unique<CachedFontFace>();
                // The engine takes its own copy, because FT_New_Memory_Face does not copy the
                // data. Moving the unique_ptr into the map later leaves the buffer where FreeType
                // expects it.
                entry->bytes = *font->fontData;
                FT_Face face = nullptr;
                FT_Error error = fontkit::FreeType().FT_New_Memory_Face(s_Engine.library, entry->bytes.data(),
                                                                        FT_Long(entry->bytes.size()), 0, &face);
                RecordError(error);
                // On failure the entry is dropped here, so nothing broken is cached and the
                // previous face stays current.
                if (error != 0 || face == nullptr)
                    return error != 0 ? int32_t(error) : kFontEngineInvalidFont;
                entry->face = face;
                s_Engine.currentFace = face;
                s_Engine.faces.emplace(font->instanceID, std::move(entry));
                // FreeType selects a Unicode map by itself when the font has one. Without this
                // fallback, a font that has other maps only would answer each character lookup
                // with glyph 0.
                if (face->charmap == nullptr && face->num_charmaps > 0)
                    fontkit::FreeType().FT_Set_Charmap(face, face->charmaps[0]);
                // The face is already cached and current at this point. If the size is refused it
                // stays so, and a later call takes the cached path and tries the size again.
                error = RecordError(fontkit::FreeType().FT_Set_Pixel_Sizes(face, 0, size));
                if (error != 0)
                    return int32_t(error);
                s_Engine.currentPointSize = pointSize;
                return kFontEngineSuccess;
            }
            s_Engine.currentFace = found->second->face;
            if (s_Engine.currentFace == nullptr)
                return kFontEngineMissingCachedFace;
            if (s_Engine.currentFace->size != nullptr && s_Engine.currentFace->size->metrics.x_ppem == size)
                return kFontEngineSuccess;
            FT_Error error = RecordError(fontkit::FreeType().FT_Set_Pixel_Sizes(s_Engine.currentFace, 0, size));
            if (error != 0)
                return int32_t(error);
            s_Engine.currentPointSize = pointSize;
            return kFontEngineSuccess;
        }

        // Fills out at the very end, so a caller's record is untouched when an error is returned.
        // It loads glyphs along the way and so overwrites both the face's slot and the last error.
        int32_t GetFaceInfo(FaceInfo& out)
        {
            if (!HaveCurrentFace())
                return kFontEngineNoFace;
            FT_Face face = s_Engine.currentFace;
            const float ppem = float(face->size->metrics.x_ppem);
            // Both values take part in divisions below. A font with bitmap strikes alone can have
            // units_per_EM 0.
            if (ppem == 0.f || face->units_per_EM == 0)
                return kFontEngineNoFace;
            // Font units per pixel. With 2048 units and 64 pixels d is 32, so an ascender of 1900
            // units becomes 59.375 pixels.
            const float d = float(face->units_per_EM) / ppem;
            FaceInfo info;
            info.familyName.assign(face->family_name != nullptr ? face->family_name : "");
            info.styleName.assign(face->style_name != nullptr ? face->style_name : "");
            info.pointSize = int32_t(face->size->metrics.x_ppem);
            info.scale = 1.f;
            info.lineHeight = float(face->height) / d;
            info.ascentLine = float(face->ascender) / d;
            info.descentLine = float(face->descender) / d;
            GlyphMarshallingStruct g;
            // The cap line is the top of 'H' and the mean line the top of 'x'. If the font lacks
            // the letter the call returns false and the line keeps its default, though g then
            // holds the missing glyph's values.
            if (TryGetGlyphWithUnicodeValue('H', 0x200000, g))
                info.capLine = g.metrics.horizontalBearingY;
            if (TryGetGlyphWithUnicodeValue('x', 0x200000, g))
                info.meanLine = g.metrics.horizontalBearingY;
            info.baseline = 0.f;
            info.superscriptOffset = info.ascentLine;
            info.superscriptSize = 0.5f;
            info.subscriptOffset = info.descentLine;
            info.subscriptSize = 0.5f;
            info.underlineOffset = float(face->underline_position) / d;
            info.underlineThickness = float(face->underline_thickness) / d;
            // Needs the mean line from above: a mean line of 25 puts the strikethrough at 10.
            info.strikethroughOffset = info.meanLine / 2.5f;
            info.strikethroughThickness = info.underlineThickness;
            if (TryGetGlyphWithUnicodeValue(' ', 0x200000, g))
                info.tabWidth = g.metrics.horizontalAdvance;
            out = info;
            return kFontEngineSuccess;
        }

        uint32_t GetGlyphIndex(uint32_t unicode)
        {
            if (!HaveCurrentFace())
                return kFontEngineNoFace;
            return fontkit::FreeType().FT_Get_Char_Index(s_Engine.currentFace, unicode);
        }

        // Leaves out unchanged on failure. Metrics are divided by 64 to get pixels at the face's
        // present size, with no correction for upsampling.
        bool TryGetGlyphWithIndexValue(uint32_t glyphIndex, uint32_t loadFlags, GlyphMarshallingStruct& out)
        {
            if (!HaveCurrentFace())
                return false;
            if (RecordError(fontkit::FreeType().FT_Load_Glyph(s_Engine.currentFace, glyphIndex, FT_Int32(loadFlags))) !=
                0)
                return false;
            FT_GlyphSlot slot = s_Engine.currentFace->glyph;
            const FT_Glyph_Metrics& m = slot->metrics;
            out.index = glyphIndex;
            out.metrics = GlyphMetrics{float(m.width) / 64.f, float(m.height) / 64.f, float(m.horiBearingX) / 64.f,
                                       float(m.horiBearingY) / 64.f, float(m.horiAdvance) / 64.f};
            out.glyphRect = GlyphRect{0, 0, int32_t(slot->bitmap.width), int32_t(slot->bitmap.rows)};
            out.scale = 1.f;
            out.atlasIndex = 0;
            return true;
        }

        // FreeType answers index 0 for a character the font lacks. That glyph is still loaded into
        // out, but the result is false, so callers must look at the result and not at out.
        bool TryGetGlyphWithUnicodeValue(uint32_t unicode, uint32_t loadFlags, GlyphMarshallingStruct& out)
        {
            if (!HaveCurrentFace())
                return false;
            const uint32_t index = fontkit::FreeType().FT_Get_Char_Index(s_Engine.currentFace, unicode);
            if (!TryGetGlyphWithIndexValue(index, loadFlags, out))
                return false;
            // The missing-glyph box answers for itself.
            return index != 0 || unicode == 0x25A1;
        }

        // Lists the pairs whose kerning is not zero, in the order of the input. An index given
        // twice yields its pairs twice. With a current face, out and count are emptied before any
        // further check, so an error leaves no stale records.
        int32_t GetGlyphPairAdjustmentTable(const std::vector<uint32_t>& glyphIndices,
                                            std::vector<GlyphPairAdjustmentRecord>& out, int32_t& count)
        {
            if (!HaveCurrentFace())
                return kFontEngineNoFace;
            out.clear();
            count = 0;
            FT_Face face = s_Engine.currentFace;
            if (!(face->face_flags & FT_FACE_FLAG_KERNING))
                return kFontEngineNoKerningTable;
            // Every ordered pair: the table grows with the square of the glyph count.
            const uint64_t pairs = uint64_t(glyphIndices.size()) * uint64_t(glyphIndices.size());
            // Checked before any pair is looked up, since the work below is quadratic.
            if (glyphIndices.size() > kMaxPairTableGlyphs)
                return kFontEngineTooManyGlyphs;
            // Most pairs have no kerning, so the first allocation is capped at 65536 records. 300
            // glyphs make 90000 pairs, and the vector can still grow if it must.
            out.reserve(size_t(std::min<uint64_t>(pairs, 1u << 16)));
            // Undoes the upsampled size an earlier render may have left on the face. At 720 pixels
            // with point size 90 the ratio is 8, so a kerning of -128 (-2 pixels) is stored as
            // -0.25. A ratio of 0 falls back to 1.
            const int32_t ratio =
                s_Engine.currentPointSize != 0 ? int32_t(face->size->metrics.x_ppem) / s_Engine.currentPointSize : 0;
            const float k = ratio != 0 ? float(ratio) : 1.f;
            for (uint32_t first : glyphIndices)
            {
                for (uint32_t second : glyphIndices)
                {
                    FT_Vector v{0, 0};
                    // A pair that fails is skipped and the table still succeeds. The error can be
                    // overwritten by the next pair.
                    if (RecordError(fontkit::FreeType().FT_Get_Kerning(face, first, second, FT_KERNING_UNFITTED, &v)) !=
                        0)
                        continue;
                    if (v.x == 0 && v.y == 0)
                        continue;
                    GlyphPairAdjustmentRecord r;
                    r.firstAdjustmentRecord.glyphIndex = first;
                    r.firstAdjustmentRecord.glyphValueRecord.xAdvance = float(v.x) / 64.f / k;
                    r.firstAdjustmentRecord.glyphValueRecord.yAdvance = float(v.y) / 64.f / k;
                    // The whole adjustment sits on the first glyph's advance. The second record
                    // just names its glyph.
                    r.secondAdjustmentRecord.glyphIndex = second;
                    out.push_back(r);
                }
            }
            count = int32_t(out.size());
            return kFontEngineSuccess;
        }

        void ResetAtlasTexture(AtlasTexture& texture)
        {
            AtlasView atlas;
            if (!BeginAtlasView(texture, atlas))
                return;
            // Clears whole rows by their stride, including any bytes beyond the visible width.
            std::memset(atlas.texels, 0, size_t(atlas.rowBytes) * size_t(atlas.height));
        }

        // Renders glyphs that already have a place in the atlas, one after another on the calling
        // thread. An unknown mode draws nothing but still applies the texture.
        int32_t RenderGlyphsToTexture(const GlyphMarshallingStruct* glyphs, int32_t glyphCount, int32_t padding,
                                      GlyphRenderMode renderMode, AtlasTexture& texture)
        {
            if (!HaveCurrentFace())
                return kFontEngineNoFace;
            const RenderModeTraits mode = RenderModeInfo(renderMode);
            AtlasView atlas;
            if (!BeginAtlasView(texture, atlas))
                return s_Engine.lastError;
            // Each exit below sets the state back to 1, and a new early return has to do the same.
            s_Engine.jobState = 4;
            if (mode.known && !PrepareUpsampledSize(mode))
            {
                s_Engine.jobState = 1;
                return s_Engine.lastError;
            }
            for (int32_t i = 0; mode.known && glyphs != nullptr && i < glyphCount; ++i)
            {
                const GlyphMarshallingStruct& g = glyphs[i];
                if (g.glyphRect.width == 0 || g.glyphRect.height == 0)
                    continue;
                GlyphBitmap bitmap;
                FT_Glyph_Metrics metrics;
                if (LoadGlyph(g.index, mode, bitmap, metrics))
                {
                    // The size is measured again from the bitmap just rendered, and the position
                    // alone comes from the caller's record.
                    GlyphRect rect = MeasureGlyph(g.index, mode, bitmap, metrics).glyphRect;
                    rect.x = g.glyphRect.x;
                    rect.y = g.glyphRect.y;
                    WriteGlyph(atlas, mode, bitmap, rect, padding);
                }
                s_Engine.progress = float(i + 1) / float(glyphCount);
            }
            texture.Apply();
            s_Engine.jobState = 1;
            return s_Engine.lastError;
        }

        // Packs and draws a single glyph at once, without jobs. A glyph without pixels, such as a
        // space, takes no atlas room and still succeeds with its metrics filled in.
        bool TryAddGlyphToTexture(uint32_t glyphIndex, int32_t padding, GlyphPackingMode packingMode,
                                  std::vector<GlyphRect>& freeRects, int32_t& freeCount,
                                  std::vector<GlyphRect>& usedRects, int32_t& usedCount, GlyphRenderMode renderMode,
                                  AtlasTexture& texture, GlyphMarshallingStruct& out)
        {
            if (!HaveCurrentFace())
                return false;
            const RenderModeTraits mode = RenderModeInfo(renderMode);
            if (!mode.known || !PrepareUpsampledSize(mode))
                return false;
            AtlasView atlas;
            if (!BeginAtlasView(texture, atlas))
                return false;
            GlyphBitmap bitmap;
            FT_Glyph_Metrics metrics;
            bool ok = true;
            if (LoadGlyph(glyphIndex, mode, bitmap, metrics))
            {
                out = MeasureGlyph(glyphIndex, mode, bitmap, metrics);
                if (out.glyphRect.width != 0 && out.glyphRect.height != 0)
                {
                    ok = TryPackGlyph(out, padding, packingMode, renderMode, atlas.width, atlas.height, freeRects,
                                      freeCount, usedRects, usedCount);
                    if (ok)
                        WriteGlyph(atlas, mode, bitmap, out.glyphRect, padding);
                }
            }
            else
            {
                // A glyph that did not load is reported in every mode and comes back empty:
                // the slot may still hold the previous glyph's bitmap.
                out = EmptyGlyph(glyphIndex);
                ok = false;
            }
            texture.Apply();
            s_Engine.jobState = 1;
            return ok;
        }

        // Loads and packs in order on the calling thread, since the face's slot and the rectangle
        // lists are shared, and lets jobs write the texels. A glyph that fails does not stop the
        // rest: the result turns false and the others are still added.
        bool TryAddGlyphsToTexture(const std::vector<uint32_t>& glyphIndices, int32_t count, int32_t padding,
                                   GlyphPackingMode packingMode, std::vector<GlyphRect>& freeRects, int32_t& freeCount,
                                   std::vector<GlyphRect>& usedRects, int32_t& usedCount, GlyphRenderMode renderMode,
                                   AtlasTexture& texture, std::vector<GlyphMarshallingStruct>& out, int32_t& outCount)
        {
            if (!HaveCurrentFace())
                return false;
            const RenderModeTraits mode = RenderModeInfo(renderMode);
            if (!mode.known || !PrepareUpsampledSize(mode))
                return false;
            AtlasView atlas;
            if (!BeginAtlasView(texture, atlas))
                return false;
            out.clear();
            // Limits count to the indices really present: 10 with four indices gives 4, and a
            // negative count gives 0.
            const size_t n = size_t(std::clamp(count, 0, int32_t(glyphIndices.size())));
            // The jobs get raw pointers, so this vector must keep the objects alive until the
            // fences complete. Holding them by unique_ptr keeps each address fixed while ownership
            // moves.
            std::vector<std::unique_ptr<GlyphJob>> jobs;
            jobs.reserve(n);
            // A typical request (a word, a line) keeps its fences on the stack.
            std::array<JobFence, kStackGlyphFences> stackFences;
            std::vector<JobFence> heapFences(n > kStackGlyphFences ? n : 0);
            // 124 glyphs still fit on the stack and 125 use the heap. Each glyph schedules at most
            // one job, so fenceCount cannot pass the end of either array.
            JobFence* fences = n > kStackGlyphFences ? heapFences.data() : stackFences.data();
            int fenceCount = 0;
            bool all = true;
            for (size_t i = 0; i < n; ++i)
            {
                auto job = std::make_unique<GlyphJob>();
                FT_Glyph_Metrics metrics;
                if (!LoadGlyph(glyphIndices[i], mode, job->bitmap, metrics))
                {
                    out.push_back(EmptyGlyph(glyphIndices[i]));
                    all = false;
                    continue;
                }
                GlyphMarshallingStruct g = MeasureGlyph(glyphIndices[i], mode, job->bitmap, metrics);
                if (g.glyphRect.width != 0 && g.glyphRect.height != 0)
                {
                    // A glyph left out of the atlas is not listed: the caller would draw it
                    // from a rectangle that holds another glyph, and never ask for it again.
                    if (!TryPackGlyph(g, padding, packingMode, renderMode, atlas.width, atlas.height, freeRects,
                                      freeCount, usedRects, usedCount))
                    {
                        all = false;
                        continue;
                    }
                    job->mode = mode;
                    job->atlas = atlas;
                    job->rect = g.glyphRect;
                    job->padding = padding;
                    // The job may start at once, so its fields are complete before this call and
                    // are not touched afterwards. Jobs write to the same texture without a lock
                    // and rely on the packer to keep their padded rectangles apart.
                    ScheduleJob(fences[fenceCount++], &RunGlyphJob, job.get());
                    jobs.push_back(std::move(job));
                }
                out.push_back(g);
            }
            // Has to come before Apply, which would otherwise run on a half-written texture, and
            // before the jobs and fences go out of scope.
            CompleteFences(fences, fenceCount);
            // Can be below the number requested: glyphs that found no room are missing, while
            // those that failed to load are counted as empty records. Match results by glyph
            // index, not by position.
            outCount = int32_t(out.size());
            texture.Apply();
            s_Engine.jobState = 1;
            return all;
        }

        int32_t GetJobState()
        {
            return s_Engine.jobState;
        }

        // RenderGlyphsToTexture is what moves this value, after each glyph it handles. The two
        // TryAdd methods leave it as it was.
        float GetProgress()
        {
            return s_Engine.progress;
        }

        int32_t GetLastError()
        {
            return s_Engine.lastError;
        }
    } // namespace FontEngine
} // namespace TextCore
