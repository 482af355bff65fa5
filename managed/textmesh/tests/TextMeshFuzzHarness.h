#pragma once
// Shared by the libFuzzer targets of fuzz/textmesh and the test that replays their seeds:
// the engine, the managed runtime, the widget library and the text package brought up once
// outside a player (the null device, an overlay canvas, a dynamic font asset over the
// installed DejaVu Sans), then
// - LayOut: fuzzed text under fuzzed settings laid out by a canvas label (input conversion
//   from the text, a character array, a string builder or a format, with named styles that
//   nest, repeat and name themselves; markup with sprite tags over a small sheet; layout),
//   its text info held to the one
//   checker;
// - ReadTables: font-asset tables built from the input (glyph indices, characters, pair
//   records, fallbacks that may form cycles, rectangles anywhere) rebuilt by
//   ReadFontAssetDefinition and searched, the rebuilt lookups held to their invariants.
// A broken invariant aborts. Header-only so that nothing of it lands in a library.

#include "textmesh/GLR_CanvasText.h"
#include "textmesh/GLR_FontAssetUtilities.h"
#include "textmesh/GLR_StyleSheet.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/RectTransform.h"
#include "Modules/TextCore/Native/FontEngine/FontEngineBindings.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontTestSupport.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"
#include "managed/ui/tests/WidgetEnvironment.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace TextMeshFuzz
{
    using xk::Ref;
    using namespace Zavazozizu;

    // What every layout must keep (the text package's tests hold every layout to it too).
    inline std::string CheckTextInfo(GLR_TextInfo& info)
    {
        if (info.characterCount == 0)
            return info.lineCount == 0 ? "" : "lines without characters";
        if (info.lineCount < 1)
            return "characters without lines";
        int32_t next = 0, visible = 0;
        for (int32_t l = 0; l < info.lineCount; ++l)
        {
            const GLR_LineInfo& line = (*info.lineInfo)[l];
            if (line.firstCharacterIndex != next)
                return "line " + std::to_string(l) + " does not start where the previous ended";
            if (line.characterCount != line.lastCharacterIndex - line.firstCharacterIndex + 1)
                return "line " + std::to_string(l) + " miscounts its characters";
            // Markup may give a line a negative size, so lines are only required to be placed.
            if (!std::isfinite(line.baseline) || !std::isfinite(line.ascender) || !std::isfinite(line.descender))
                return "line " + std::to_string(l) + " is not placed";
            for (int32_t c = line.firstCharacterIndex; c <= line.lastCharacterIndex; ++c)
                if ((*info.characterInfo)[c].lineNumber != l)
                    return "character " + std::to_string(c) + " names another line";
            next = line.lastCharacterIndex + 1;
        }
        if (next != info.characterCount)
            return "lines cover " + std::to_string(next) + " of " + std::to_string(info.characterCount) + " characters";
        // Each material's mesh holds four vertices per visible character drawn with it, in order.
        if (info.materialCount < 1 || info.materialCount > info.meshInfo->get_Length())
            return std::to_string(info.materialCount) + " materials";
        std::vector<int32_t> visiblePerMaterial(size_t(info.materialCount), 0);
        for (int32_t c = 0; c < info.characterCount; ++c)
        {
            const GLR_CharacterInfo& ci = (*info.characterInfo)[c];
            if (!std::isfinite(ci.bottomLeft.x) || !std::isfinite(ci.topRight.y))
                return "character " + std::to_string(c) + " is not placed";
            if (ci.materialReferenceIndex < 0 || ci.materialReferenceIndex >= info.materialCount)
                return "character " + std::to_string(c) + " names material " +
                       std::to_string(ci.materialReferenceIndex);
            // Visible characters take quads in order; a glyph hidden by the visibility limits
            // may hold a collapsed quad between them.
            if (ci.isVisible)
            {
                int32_t& end = visiblePerMaterial[size_t(ci.materialReferenceIndex)];
                if (ci.vertexIndex < end || ci.vertexIndex % 4 != 0)
                    return "character " + std::to_string(c) + " has vertex index " + std::to_string(ci.vertexIndex);
                end = ci.vertexIndex + 4;
                ++visible;
            }
            if (ci.pageNumber < 0 || ci.pageNumber >= info.pageCount)
                return "character " + std::to_string(c) + " is on no page";
        }
        for (int32_t m = 0; m < info.materialCount; ++m)
        {
            const GLR_MeshInfo& mesh = (*info.meshInfo)[m];
            const int32_t end = visiblePerMaterial[size_t(m)];
            // Mesh 0 also carries the underline, strikethrough and highlight quads, after the characters.
            if (mesh.vertexCount % 4 != 0 || mesh.vertexCount < end)
                return std::to_string(mesh.vertexCount) + " vertices of material " + std::to_string(m) +
                       " for characters up to vertex " + std::to_string(end);
            if (mesh.vertexCount != mesh.vertices->get_Count() ||
                mesh.triangles->get_Count() != mesh.vertexCount / 4 * 6)
                return "mesh buffers of material " + std::to_string(m) + " disagree with the vertex count";
        }
        for (int32_t w = 0; w < info.wordCount; ++w)
        {
            const GLR_WordInfo& word = (*info.wordInfo)[w];
            // Only the first word may be empty (a text that starts with white space, or has
            // no word at all).
            const bool empty =
                w == 0 && word.characterCount == 0 && word.lastCharacterIndex == word.firstCharacterIndex - 1;
            if (word.firstCharacterIndex < 0 || word.lastCharacterIndex >= info.characterCount ||
                (word.lastCharacterIndex < word.firstCharacterIndex && !empty))
                return "word " + std::to_string(w) + " lies outside the characters";
            if (w > 0 && word.firstCharacterIndex <= (*info.wordInfo)[w - 1].lastCharacterIndex)
                return "word " + std::to_string(w) + " overlaps the previous one";
        }
        return "";
    }

    struct Environment
    {
        Ref<GLR_CanvasText> label;
        Ref<GLR_FontAsset> asset;
        Ref<KolviEngine::Font> font;
        Ref<GLR_StyleSheet> styles;
    };

    inline Environment* GetEnvironment()
    {
        static Environment* environment = []() -> Environment*
        {
            SetLogConsoleOutputEnabled(false);
            RegisterObjectModelClasses();
            RegisterTransformModule();
            RegisterScriptingClasses();
            widget_tests::RegisterWidgetClasses();
            if (!InitializeScriptingRuntime("", "", 0, nullptr))
                return nullptr;
            if (GetMonoManagerPtr() == nullptr)
            {
                MonoManager* manager = Object::Produce<MonoManager>();
                manager->SetAssemblies({core::string("KolviEngine.dll"), core::string("KolviEngine.CoreModule.dll"),
                                        core::string("KolviEngine.UIModule.dll"),
                                        core::string("KolviEngine.TextRenderingModule.dll"),
                                        core::string("KolviEngine.TextCoreModule.dll"),
                                        core::string("KolviEngine.UI.dll"), core::string("Zavazozizu.dll")},
                                       {0, 0, 0, 0, 0, 0, 0});
                manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            }
            GetScriptingManager().RebuildClassTypeMap();
            widget_tests::RegisterWidgetInternalCalls();
            TextCore::RegisterFontEngineInternalCalls();
            SetGfxThreadingMode(kGfxThreadingModeDirectDevice);
            // The null device: nothing here reads a record of the operations, and a recording
            // device kept every operation's line across every input (a fuzz run reached its
            // memory limit on them).
            GfxDeviceNull* device = KOLVI_NEW(GfxDeviceNull, kMemGfxDevice)(kMemGfxDevice);
            SetGfxDevice(device);
            SetRealGfxDevice(device);
            InitializeFastPropertyNames();
            UI::CanvasManager::Create();
            GetGraphicsCaps().maxTextureSize = 4096;
            SetScreenManager(new widget_tests::WidgetScreen());

            static Environment env;
            const std::string path = font_tests::InstalledFontPath("DejaVuSans");
            if (path.empty())
                return nullptr;
            TextRendering::Font* font = Object::Produce<TextRendering::Font>();
            font->Reset();
            font->SetName("Fuzz Font");
            FontImpl& f = *font->GetImpl();
            f.m_FontSize = 16;
            f.m_ConvertCase = kDynamicFont;
            f.m_FontData = font_tests::ReadFileBytes(path);
            font->AwakeFromLoad(kDidLoadFromDisk);
            env.font = Ref<KolviEngine::Font>::FromRaw(Scripting::GetManagedWrapperForObject(font));
            env.asset = GLR_FontAsset::CreateFontAsset(env.font);
            ::Texture2D* atlas = Object::Produce<::Texture2D>();
            atlas->InitTexture(1, 1, kTexFormatAlpha8, 0, 1, 1);
            (*env.asset->m_AtlasTextures)[0] =
                Ref<KolviEngine::Texture2D>::FromRaw(Scripting::GetManagedWrapperForObject(atlas));
            env.asset->m_AtlasTexture = nullptr;

            GameObject* canvas = GameObjectUtility::CreateGameObject("Canvas", "RectTransform", nullptr);
            core::string error;
            GameObjectUtility::AddComponentByName(*canvas, "Canvas", &error);
            GameObject* go = GameObjectUtility::CreateGameObject("Label", "RectTransform", nullptr);
            Ref<KolviEngine::GameObject> wrapper =
                Ref<KolviEngine::GameObject>::FromRaw(Scripting::GetManagedWrapperForObject(go));
            Ref<KolviEngine::GameObject> canvasWrapper =
                Ref<KolviEngine::GameObject>::FromRaw(Scripting::GetManagedWrapperForObject(canvas));
            wrapper->get_transform()->SetParent(canvasWrapper->get_transform(), false);
            GameObjectUtility::AddComponentByName(*go, "CanvasRenderer", &error);
            ScriptingClassPtr klass = LookupScriptingClass("Zavazozizu.dll", "Zavazozizu", "GLR_CanvasText");
            MonoBehaviour* behaviour = klass ? AddScriptComponent(*go, klass) : nullptr;
            if (behaviour == nullptr)
                return nullptr;
            env.label = Ref<GLR_CanvasText>::FromRaw(behaviour->GetInstance());
            env.label->set_font(env.asset);
            // Styles the fuzzer may name: plain markup, a line break, nesting, a style that
            // names itself and two that name each other.
            env.styles = KolviEngine::ScriptableObject::CreateInstance<GLR_StyleSheet>();
            const char* const styles[][3] = {
                {"A", "<b><color=red>", "</color></b>"}, {"B", "<br><style=A>", "</style></style>"},
                {"C", "<style=C>c", "</style>"},         {"D", "<style=E>", "</style>"},
                {"E", "<style=D>", "</style></style>"},
            };
            for (const auto& entry : styles)
            {
                Ref<GLR_Style> style = xk::New<GLR_Style>();
                style->m_Name = xk::NewStringUtf8(entry[0]);
                style->m_OpeningDefinition = xk::NewStringUtf8(entry[1]);
                style->m_ClosingDefinition = xk::NewStringUtf8(entry[2]);
                env.styles->m_StyleList->Add(style);
            }
            // A sheet of three sprites, the third an empty entry, for sprite tags.
            Ref<GLR_SpriteAsset> sheet = KolviEngine::ScriptableObject::CreateInstance<GLR_SpriteAsset>();
            sheet->m_Version = xk::NewStringUtf8("1.1.0");
            for (int32_t k = 0; k < 3; ++k)
            {
                Ref<GLR_SpriteCell> cell = xk::New<GLR_SpriteCell>();
                cell->set_index(uint32_t(k));
                cell->set_metrics(KolviEngine::TextCore::GlyphMetrics(8, 8 * k, 0, 8, 8));
                cell->set_glyphRect(KolviEngine::TextCore::GlyphRect(8 * k, 0, 8, 8));
                sheet->m_SpriteGlyphTable->Add(cell);
                Ref<GLR_SpriteChar> c =
                    xk::New<GLR_SpriteChar>(uint32_t(0xE000 + k), Ref<KolviEngine::TextCore::Glyph>());
                c->m_GlyphIndex = k == 2 ? 99 : uint32_t(k);
                c->set_name(xk::NewStringUtf8(k == 0 ? "a" : "b"));
                sheet->m_SpriteCharacterTable->Add(c);
            }
            env.label->set_defaultSpriteAsset(sheet);
            GLR_StyleSheet::s_Instance = env.styles;
            GLR_StyleSheet::LoadStyleDictionary();
            return &env;
        }();
        return environment;
    }

    inline void Require(const std::string& problem)
    {
        if (!problem.empty())
        {
            std::fprintf(stderr, "text mesh fuzz: %s\n", problem.c_str());
            std::abort();
        }
    }

    // Bytes 0 to 4 pick the settings (flags, alignment, size, width, height); the rest is
    // UTF-16 text, little-endian.
    inline void LayOut(const uint8_t* data, size_t size)
    {
        Environment* env = GetEnvironment();
        if (env == nullptr || size < 5)
            return;
        static const TextAlignmentOptions kAlignments[] = {
            TextAlignmentOptions::TopLeft,      TextAlignmentOptions::Top,         TextAlignmentOptions::TopRight,
            TextAlignmentOptions::TopJustified, TextAlignmentOptions::Left,        TextAlignmentOptions::Center,
            TextAlignmentOptions::Right,        TextAlignmentOptions::Justified,   TextAlignmentOptions::BottomLeft,
            TextAlignmentOptions::Bottom,       TextAlignmentOptions::BottomRight, TextAlignmentOptions::Baseline,
            TextAlignmentOptions::Midline,      TextAlignmentOptions::Capline,
        };
        GLR_CanvasText& t = *env->label.get();
        const uint8_t flags = data[0];
        t.set_wordWrapping((flags & 1) != 0);
        t.set_richText((flags & 2) != 0);
        t.set_kerning((flags & 4) != 0);
        t.set_parseEscapes((flags & 8) != 0);
        t.set_overflowMode(TextOverflowModes((flags >> 4) % 7));
        t.set_alignment(kAlignments[data[1] % (sizeof(kAlignments) / sizeof(kAlignments[0]))]);
        t.set_autoSizeMin(4);
        t.set_autoSizeMax(4 + float(data[2] % 80));
        t.set_autoSize((flags & 128) != 0);
        t.set_fontSize(4 + float(data[2] % 80));
        t.get_rectTransform()->set_sizeDelta(KolviEngine::Vector2(float(data[3]) * 4, float(data[4]) * 4));
        std::u16string text;
        for (size_t i = 5; i + 1 < size && text.size() < 1024; i += 2)
            text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        Ref<System::String> content = xk::NewString(text.data(), int32_t(text.size()));
        // The high bits of byte 1 pick how the content arrives.
        switch ((data[1] >> 4) & 3)
        {
        case 0:
            t.set_text(content);
            break;
        case 1:
        {
            Ref<xk::Array<char16_t>> chars = xk::Array<char16_t>::New(int32_t(text.size()));
            for (size_t i = 0; i < text.size(); ++i)
                (*chars)[int32_t(i)] = text[i];
            t.AssignChars(chars);
            break;
        }
        case 2:
            t.AssignBuilder(xk::New<System::Text::StringBuilder>(content));
            break;
        default:
            // A format that cannot print (too long, cut off) raises and keeps the content.
            try
            {
                t.AssignFormatted(content, 1.5f, -2.25f, 3e38f);
            }
            XK_CATCH(System::Exception, e) {}
            break;
        }
        t.ForceMeshUpdate();
        if (t.get_textInfo().raw())
            Require(CheckTextInfo(*t.get_textInfo().get()));
        t.get_preferredWidth();
    }

    // Records of 8 bytes: kind (glyph, character, pair, fallback), then fields.
    inline void ReadTables(const uint8_t* data, size_t size)
    {
        using KolviEngine::TextCore::Glyph;
        using KolviEngine::TextCore::GlyphMetrics;
        using KolviEngine::TextCore::GlyphRect;
        Environment* env = GetEnvironment();
        if (env == nullptr)
            return;
        Ref<GLR_FontAsset> assets[3];
        for (Ref<GLR_FontAsset>& a : assets)
        {
            a = KolviEngine::ScriptableObject::CreateInstance<GLR_FontAsset>();
            a->m_FaceInfo = env->asset->m_FaceInfo;
            a->m_AtlasWidth = a->m_AtlasHeight = 64;
            a->m_FallbackFontAssetTable = xk::New<xk::List<Ref<GLR_FontAsset>>>();
        }
        auto u16 = [&](size_t i) { return uint32_t(data[i] | (data[i + 1] << 8)); };
        auto s8 = [&](size_t i) { return int32_t(int8_t(data[i])); };
        for (size_t i = 0; i + 8 <= size; i += 8)
        {
            Ref<GLR_FontAsset> a = assets[data[i + 1] % 3];
            switch (data[i] % 4)
            {
            case 0:
                a->m_GlyphTable->Add(
                    xk::New<Glyph>(u16(i + 2), GlyphMetrics(data[i + 4], data[i + 5], s8(i + 6), s8(i + 7), 8),
                                   GlyphRect(s8(i + 4) * 8, s8(i + 5) * 8, data[i + 6], data[i + 7]), 1.0f, 0));
                break;
            case 1:
                a->m_CharacterTable->Add(xk::New<GLR_Character>(u16(i + 2), u16(i + 4)));
                break;
            case 2:
            {
                GLR_GlyphAdjustmentRecord first{u16(i + 2), {0, 0, float(s8(i + 6)), 0}};
                GLR_GlyphAdjustmentRecord second{u16(i + 4), {float(s8(i + 7)), 0, 0, 0}};
                a->m_FontFeatureTable->m_GlyphPairAdjustmentRecords->Add(
                    xk::New<GLR_GlyphPairAdjustmentRecord>(first, second));
                break;
            }
            default:
                a->m_FallbackFontAssetTable->Add(assets[data[i + 2] % 3]);
                break;
            }
        }
        for (Ref<GLR_FontAsset>& a : assets)
        {
            a->ReadFontAssetDefinition();
            // Every mapped glyph index once in the index list, in table order, and every
            // character pointing at the mapped glyph of its index.
            auto indices = a->m_GlyphIndexList;
            if (indices->get_Count() != a->m_GlyphLookupDictionary->get_Count())
                Require("the glyph index list and the glyph map disagree");
            for (int32_t k = 0; k < indices->get_Count(); ++k)
                for (int32_t j = k + 1; j < indices->get_Count(); ++j)
                    if (indices->get_Item(k) == indices->get_Item(j))
                        Require("a glyph index stands twice in the index list");
            for (int32_t k = 0; k < a->m_CharacterTable->get_Count(); ++k)
            {
                Ref<GLR_Character> c = a->m_CharacterTable->get_Item(k);
                Ref<Glyph> g;
                if (a->m_GlyphLookupDictionary->TryGetValue(c->get_glyphIndex(), g) && c->get_glyph().raw() != g.raw())
                    Require("a character does not hold the mapped glyph of its index");
            }
        }
        bool alternative = false;
        Ref<GLR_FontAsset> from;
        for (uint32_t code : {0x41u, 0xE000u, size >= 2 ? u16(0) : 0x20u})
        {
            GLR_FontAssetUtilities::GetCharacterFromFontAsset(code, assets[0], true, 0, 400, alternative, from);
            assets[0]->HasCharacter(char16_t(code), true);
        }
        for (Ref<GLR_FontAsset>& a : assets)
            KolviEngine::Object::DestroyImmediate(a);
    }
} // namespace TextMeshFuzz
