// Text layout and glyph atlases beside FreeType doing the glyph work alone:
//   BM_PopulateLabels/warm: 1,000 labels of 20 characters laid out by the text generator
//     (the UI text's layout: markup off, wrapping in a 300 x 40 rectangle, kerning, quads)
//     with a dynamic font of DejaVu Sans at 16 pixels whose atlas already holds the glyphs.
//   BM_PopulateLabels/cold: the same with a font made afresh before every run (outside the
//     timing): the first layout renders every glyph, packs it into the atlas and grows it.
//   BM_FreeTypeLabelGlyphs: FreeType loading and rendering the same 20,000 glyphs, one call
//     each (FT_Load_Char with FT_LOAD_RENDER), at the same size.
//     The aim for the warm layout is at most a quarter of this.
//   BM_AddGlyphsToTexture: the font engine adding the 95 printable ASCII glyphs at 90 pixels
//     as anti-aliased distance fields (mode 4165, padding 9) to an empty 2048 x 2048 atlas:
//     loading, packing, the coverage rendering and two distance transforms a glyph, the
//     glyphs spread over the job system's workers (/workers:1) or all on the calling thread
//     (/workers:0).
//   BM_FreeTypeDistanceFields: FreeType rendering the same 95 glyphs with its own distance
//     renderer (FT_RENDER_MODE_SDF, spread 9), one after another. The aim for the engine is
//     at most twice this.
// The counter "ratio" of each engine benchmark is its time over its FreeType counterpart's,
// measured in the same process just before it.
#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextRendering/Public/DynamicFontFreeType.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "platform/fontkit/FontCatalog.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    constexpr int kLabels = 1000;
    constexpr int kLabelLength = 20;
    constexpr int kLabelSize = 16;
    constexpr int kAtlasGlyphSize = 90;
    constexpr int kAtlasPadding = 9;
    constexpr int kAtlasSide = 2048;

    struct Environment
    {
        std::string path;
        std::vector<uint8_t> bytes;
        std::vector<std::string> labels;
        // Seconds a run of the FreeType counterparts took (the ratios' denominators).
        double freeTypeLabels = 0;
        double freeTypeFields = 0;
    };

    Environment& Env()
    {
        static Environment* s_Env = nullptr;
        if (s_Env != nullptr)
            return *s_Env;
        s_Env = new Environment();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        InitializeShaderRegistries();
        RegisterShaderClasses();
        TextRenderingModule::RegisterClasses();
        GetGraphicsCaps().maxTextureSize = 4096;
        DynamicFontFreeType::InitializeLibrary();
        CreateJobSystem();
        std::optional<fontkit::FontDescriptor> d = fontkit::FontCatalog::System().DescriptorWithName("DejaVuSans");
        if (!d)
        {
            std::fprintf(stderr, "DejaVu Sans is not installed (scripts/setup)\n");
            std::abort();
        }
        s_Env->path = d->filePath;
        std::ifstream in(s_Env->path, std::ios::binary);
        s_Env->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Labels of words and numbers from the printable ASCII letters, as a list of names.
        static const char* const kWords[] = {"Volume", "Track",    "Brush",  "Layer", "Frame",  "Opacity",
                                             "Export", "Timeline", "Colour", "Size",  "Eraser", "Onion"};
        uint32_t state = 7;
        for (int i = 0; i < kLabels; ++i)
        {
            std::string label;
            while (label.size() < size_t(kLabelLength))
            {
                state = state * 1664525u + 1013904223u;
                label += kWords[(state >> 8) % std::size(kWords)];
                label += ' ';
                label += std::to_string((state >> 16) % 100);
                label += ' ';
            }
            label.resize(size_t(kLabelLength));
            s_Env->labels.push_back(label);
        }
        return *s_Env;
    }

    TextRendering::Font* NewLabelFont()
    {
        TextRendering::Font* font = Object::Produce<TextRendering::Font>();
        font->Reset();
        FontImpl& f = *font->GetImpl();
        f.m_ConvertCase = kDynamicFont;
        f.m_FontSize = kLabelSize;
        f.m_FontData = Env().bytes;
        f.m_FontNames = {core::string("DejaVu Sans")};
        Texture2D* texture = Object::Produce<Texture2D>();
        texture->InitTexture(1, 1, kTexFormatAlpha8, kTextureCreationNone, 1, 1);
        font->SetTexture(PPtr<Texture>(texture));
        font->AwakeFromLoad(kDidLoadFromDisk);
        return font;
    }

    void DestroyFont(TextRendering::Font* font)
    {
        Object* texture = FindObjectByInstanceID(font->GetFontTexture());
        TextMeshGenerator::DeleteAll();
        Object::DestroyAndFree(font);
        if (texture != nullptr)
            Object::DestroyAndFree(texture);
    }

    size_t PopulateAll(TextRendering::Font* font, std::vector<TextGenerator>& generators)
    {
        TextGenerationSettings settings;
        settings.font = font;
        settings.extents = Vector2f(300.f, 40.f);
        settings.pivot = Vector2f(0.f, 1.f);
        size_t vertices = 0;
        for (int i = 0; i < kLabels; ++i)
        {
            uint32_t errors = 0;
            generators[size_t(i)].Populate(Env().labels[size_t(i)], settings, errors);
            vertices += generators[size_t(i)].GetVertices().size();
        }
        return vertices;
    }

    // FreeType on its own over the font's bytes: a library and the face at a pixel size,
    // both released with the owner.
    class ReferenceFace
    {
      public:
        ReferenceFace(const std::vector<uint8_t>& bytes, int32_t pixelSize)
        {
            if (FT_Init_FreeType(&m_Library) != 0)
            {
                m_Library = nullptr;
                return;
            }
            if (FT_New_Memory_Face(m_Library, bytes.data(), FT_Long(bytes.size()), 0, &m_Face) != 0)
                m_Face = nullptr;
            else
                FT_Set_Pixel_Sizes(m_Face, 0, FT_UInt(pixelSize));
        }
        ~ReferenceFace()
        {
            if (m_Face != nullptr)
                FT_Done_Face(m_Face);
            if (m_Library != nullptr)
                FT_Done_FreeType(m_Library);
        }
        ReferenceFace(const ReferenceFace&) = delete;
        ReferenceFace& operator=(const ReferenceFace&) = delete;

        // False (and the benchmark skipped) when FreeType did not open the face.
        bool Opened(benchmark::State& state) const
        {
            if (m_Face == nullptr)
                state.SkipWithError("FreeType did not open DejaVu Sans");
            return m_Face != nullptr;
        }
        FT_Library Library() const { return m_Library; }
        FT_Face Face() const { return m_Face; }

      private:
        FT_Library m_Library = nullptr;
        FT_Face m_Face = nullptr;
    };

    void BM_FreeTypeLabelGlyphs(benchmark::State& state)
    {
        Environment& env = Env();
        ReferenceFace reference(env.bytes, kLabelSize);
        if (!reference.Opened(state))
            return;
        const FT_Face face = reference.Face();
        uint64_t pixels = 0;
        double seconds = 0;
        int64_t runs = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (const std::string& label : env.labels)
                for (char c : label)
                    if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER) == 0)
                        pixels += face->glyph->bitmap.rows * face->glyph->bitmap.width;
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++runs;
        }
        benchmark::DoNotOptimize(pixels);
        env.freeTypeLabels = seconds / double(runs);
        state.counters["glyphs"] = double(kLabels * kLabelLength);
    }

    void BM_PopulateLabels(benchmark::State& state)
    {
        Environment& env = Env();
        const bool warm = state.range(0) != 0;
        std::vector<TextGenerator> generators(static_cast<size_t>(kLabels));
        TextRendering::Font* font = NewLabelFont();
        if (warm)
            PopulateAll(font, generators);
        size_t vertices = 0;
        double seconds = 0;
        int64_t runs = 0;
        for (auto _ : state)
        {
            if (!warm)
            {
                state.PauseTiming();
                DestroyFont(font);
                font = NewLabelFont();
                state.ResumeTiming();
            }
            const auto start = std::chrono::steady_clock::now();
            vertices = PopulateAll(font, generators);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++runs;
        }
        if (vertices == 0)
            state.SkipWithError("the labels laid out no glyphs");
        state.counters["vertices"] = double(vertices);
        if (env.freeTypeLabels > 0)
            state.counters["ratio"] = seconds / double(runs) / env.freeTypeLabels;
        DestroyFont(font);
    }

    // An 8-bit atlas in plain memory.
    class MemoryAtlas : public TextCore::AtlasTexture
    {
      public:
        bool Begin(uint8_t*& t, int32_t& w, int32_t& h, int32_t& rowBytes) override
        {
            t = texels.data();
            w = h = rowBytes = kAtlasSide;
            return true;
        }
        void Apply() override {}
        std::vector<uint8_t> texels = std::vector<uint8_t>(size_t(kAtlasSide) * kAtlasSide);
    };

    void BM_FreeTypeDistanceFields(benchmark::State& state)
    {
        Environment& env = Env();
        ReferenceFace reference(env.bytes, kAtlasGlyphSize);
        if (!reference.Opened(state))
            return;
        const FT_Face face = reference.Face();
        FT_Int spread = kAtlasPadding;
        FT_Property_Set(reference.Library(), "sdf", "spread", &spread);
        uint64_t texels = 0;
        double seconds = 0;
        int64_t runs = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (FT_ULong c = 0x20; c < 0x7F; ++c)
                if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING) == 0 &&
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) == 0)
                    texels += face->glyph->bitmap.rows * face->glyph->bitmap.width;
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++runs;
        }
        benchmark::DoNotOptimize(texels);
        env.freeTypeFields = seconds / double(runs);
    }

    void BM_AddGlyphsToTexture(benchmark::State& state)
    {
        Environment& env = Env();
        // Without workers the glyph jobs run on the calling thread.
        const bool workers = state.range(0) != 0;
        if (!workers)
            ShutdownJobSystem();
        TextCore::FontEngine::Shutdown();
        TextCore::FontEngineFont font{1, &env.bytes};
        if (TextCore::FontEngine::LoadFontFace(&font, kAtlasGlyphSize) != TextCore::kFontEngineSuccess)
        {
            state.SkipWithError("the font engine did not open DejaVu Sans");
            return;
        }
        std::vector<uint32_t> indices;
        for (uint32_t c = 0x20; c < 0x7F; ++c)
            indices.push_back(TextCore::FontEngine::GetGlyphIndex(c));
        MemoryAtlas atlas;
        std::vector<TextCore::GlyphMarshallingStruct> glyphs;
        int32_t packed = 0;
        double seconds = 0;
        int64_t runs = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            std::fill(atlas.texels.begin(), atlas.texels.end(), 0);
            std::vector<TextCore::GlyphRect> freeRects = {{0, 0, kAtlasSide - 1, kAtlasSide - 1}}, used;
            int32_t freeCount = 1, usedCount = 0, glyphCount = 0;
            state.ResumeTiming();
            const auto start = std::chrono::steady_clock::now();
            TextCore::FontEngine::TryAddGlyphsToTexture(
                indices, int32_t(indices.size()), kAtlasPadding, TextCore::GlyphPackingMode::kBestShortSideFit,
                freeRects, freeCount, used, usedCount, TextCore::kGlyphRenderSDFAANoHinting, atlas, glyphs, glyphCount);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++runs;
            packed = usedCount;
        }
        if (packed < 90)
            state.SkipWithError("the atlas did not take the glyphs");
        state.counters["packed"] = double(packed);
        if (env.freeTypeFields > 0)
            state.counters["ratio"] = seconds / double(runs) / env.freeTypeFields;
        TextCore::FontEngine::Shutdown();
        if (!workers)
            CreateJobSystem();
    }
} // namespace

BENCHMARK(BM_FreeTypeLabelGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopulateLabels)->Arg(1)->Arg(0)->ArgName("warm")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeDistanceFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddGlyphsToTexture)->Arg(1)->Arg(0)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
