// The text package's canvas labels on the CPU (a recording graphics device: no drawing),
// beside FreeType doing the glyph work alone:
//   BM_FreeTypeLabelGlyphs: FreeType loading and rendering the 20,000 glyphs of 1,000
//     labels of 20 characters, one call each (FT_Load_Char with FT_LOAD_RENDER), at 16 pixels.
//   BM_CanvasLabels/warm: the 1,000 canvas labels laid out with their meshes built (input
//     conversion, markup off, wrapping in a 300 x 40 rectangle, kerning, quads and the text
//     info), over a dynamic distance-field font asset whose atlas already holds the glyphs.
//     The aim is at most 0.3 of FreeType's time.
//   BM_CanvasLabels/cold: the same with a font asset made afresh before every run (outside
//     the timing): the first layout renders every glyph as an anti-aliased distance field
//     at 90 pixels and packs it into the atlas.
//   BM_HundredLabelsChangeText: a frame in which 100 of the labels get a new text (two
//     texts of the same glyphs, in turn) and are laid out again.
// The counter "ratio" is the time over FreeType's, measured in the same run just before.
#include "bench/support/BenchOnce.h"
#include "managed/textmesh/tests/TextMeshFuzzHarness.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <string>
#include <vector>

namespace
{
    using xk::Ref;
    using namespace Zavazozizu;

    constexpr int kLabels = 1000;
    constexpr int kLabelLength = 20;
    constexpr int kLabelSize = 16;

    struct Labels
    {
        std::vector<std::string> texts;
        std::vector<Ref<GLR_CanvasText>> labels;
        std::vector<uint8_t> bytes;
        double freeTypeSeconds = 0;
    };

    Labels& TheLabels()
    {
        static Labels s = []
        {
            Labels l;
            TextMeshFuzz::Environment* env = TextMeshFuzz::GetEnvironment();
            l.bytes = font_tests::ReadFileBytes(font_tests::InstalledFontPath("DejaVuSans"));
            const char* words[] = {"quick", "brown", "fox", "jumps", "over", "lazy", "dog", "Kolvi", "label", "AV"};
            for (int i = 0; i < kLabels; ++i)
            {
                std::string text;
                for (int w = i; int(text.size()) < kLabelLength; ++w)
                    text += std::string(words[w % 10]) + " ";
                l.texts.push_back(text.substr(0, kLabelLength));
            }
            if (env == nullptr)
                return l;
            Ref<KolviEngine::GameObject> canvas = env->label->get_transform()->get_parent()->get_gameObject();
            for (int i = 0; i < kLabels; ++i)
            {
                GameObject* go = GameObjectUtility::CreateGameObject("Label", "RectTransform", nullptr);
                Ref<KolviEngine::GameObject> wrapper =
                    Ref<KolviEngine::GameObject>::FromRaw(Scripting::GetManagedWrapperForObject(go));
                wrapper->get_transform()->SetParent(canvas->get_transform(), false);
                core::string error;
                GameObjectUtility::AddComponentByName(*go, "CanvasRenderer", &error);
                ScriptingClassPtr klass = LookupScriptingClass("Zavazozizu.dll", "Zavazozizu", "GLR_CanvasText");
                Ref<GLR_CanvasText> t = Ref<GLR_CanvasText>::FromRaw(AddScriptComponent(*go, klass)->GetInstance());
                t->get_rectTransform()->set_sizeDelta(KolviEngine::Vector2(300, 40));
                t->set_font(env->asset);
                t->set_fontSize(float(kLabelSize));
                t->set_wordWrapping(true);
                t->set_kerning(true);
                t->set_richText(false);
                t->set_text(xk::NewStringUtf8(l.texts[size_t(i)].c_str()));
                l.labels.push_back(t);
            }
            return l;
        }();
        return s;
    }

    size_t LayOutAll(std::vector<Ref<GLR_CanvasText>>& labels, size_t count)
    {
        size_t vertices = 0;
        for (size_t i = 0; i < count; ++i)
        {
            GLR_CanvasText& t = *labels[i].get();
            t.m_propertiesChanged = true;
            t.ForceMeshUpdate();
            vertices += size_t((*t.get_textInfo()->meshInfo)[0].vertexCount);
        }
        return vertices;
    }

    void BM_FreeTypeLabelGlyphs(benchmark::State& state)
    {
        Labels& l = TheLabels();
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Memory_Face(library, l.bytes.data(), FT_Long(l.bytes.size()), 0, &face) != 0)
        {
            state.SkipWithError("FreeType did not open DejaVu Sans");
            if (library)
                FT_Done_FreeType(library);
            return;
        }
        FT_Set_Pixel_Sizes(face, 0, kLabelSize);
        uint64_t pixels = 0;
        double seconds = 0;
        int64_t runs = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (const std::string& text : l.texts)
                for (char c : text)
                    if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER) == 0)
                        pixels += face->glyph->bitmap.rows * face->glyph->bitmap.width;
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++runs;
        }
        benchmark::DoNotOptimize(pixels);
        l.freeTypeSeconds = seconds / double(runs);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    void BM_CanvasLabels(benchmark::State& state)
    {
        Labels& l = TheLabels();
        TextMeshFuzz::Environment* env = TextMeshFuzz::GetEnvironment();
        if (env == nullptr || l.labels.empty())
        {
            state.SkipWithError("no text package environment");
            return;
        }
        const bool warm = state.range(0) != 0;
        if (warm)
            LayOutAll(l.labels, l.labels.size());
        size_t vertices = 0;
        double seconds = 0;
        int64_t runs = 0;
        for (auto _ : state)
        {
            if (!warm)
            {
                state.PauseTiming();
                Ref<GLR_FontAsset> fresh = GLR_FontAsset::CreateFontAsset(env->font);
                (*fresh->m_AtlasTextures)[0] = env->asset->get_atlasTexture();
                fresh->m_AtlasTexture = nullptr;
                for (auto& t : l.labels)
                    t->set_font(fresh);
                state.ResumeTiming();
            }
            const auto start = std::chrono::steady_clock::now();
            vertices = LayOutAll(l.labels, l.labels.size());
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++runs;
        }
        if (!warm)
            for (auto& t : l.labels)
                t->set_font(env->asset);
        if (vertices == 0)
            state.SkipWithError("the labels laid out no glyphs");
        state.counters["vertices"] = double(vertices);
        if (l.freeTypeSeconds > 0)
            state.counters["ratio"] = seconds / double(runs) / l.freeTypeSeconds;
    }

    void BM_HundredLabelsChangeText(benchmark::State& state)
    {
        Labels& l = TheLabels();
        if (l.labels.empty())
        {
            state.SkipWithError("no text package environment");
            return;
        }
        LayOutAll(l.labels, l.labels.size());
        std::vector<Ref<System::String>> texts[2];
        for (int i = 0; i < 100; ++i)
        {
            std::string a = l.texts[size_t(i)], b = a;
            std::reverse(b.begin(), b.end());
            texts[0].push_back(xk::NewStringUtf8(a.c_str()));
            texts[1].push_back(xk::NewStringUtf8(b.c_str()));
        }
        int64_t frame = 0;
        for (auto _ : state)
        {
            for (size_t i = 0; i < 100; ++i)
                l.labels[i]->set_text(texts[frame & 1][i]);
            LayOutAll(l.labels, 100);
            ++frame;
        }
    }
} // namespace

BENCHMARK(BM_FreeTypeLabelGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasLabels)->Arg(1)->ArgName("warm")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasLabels)
    ->Arg(0)
    ->ArgName("cold")
    ->Iterations(kolvi::bench::Iterations(3))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredLabelsChangeText)->Unit(benchmark::kMillisecond);
