#pragma once
// What the two text fuzz targets run, shared with the test that writes and replays their
// corpora:
//   - a stored font: the first byte picks the form (the current one read by the plain
//     reader; the grid form of version 3 or the form of version 4 read through their type
//     trees, which the font brings up to date), the font is given an atlas texture of the
//     harness, woken, and lays one rich text out;
//   - markup and layout: the first six bytes pick the settings (size, style, rich text, best
//     fit, overflow, anchor, extents), the rest is UTF-16 text (little-endian pairs) laid
//     out with a dynamic font over the installed DejaVu Sans.
// Besides not crashing, every layout keeps four vertices a glyph, its lines in order and
// its characters and lines inside the text; a broken invariant aborts.
// Also the seeds, and the older stored form of a font (the font tests write it too).
//
// Test and fuzz support only.

#include "Modules/TextRendering/Public/DynamicFontFreeType.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Utilities/UTF8.h"
#include "platform/fontkit/FontCatalog.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace FontFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    // An older font as it was stored: the layout of `version`, with a grid of cells when
    // columns and rows are given (version 3 and below).
    struct StoredOldFont
    {
        int version = 5;
        float lineSpacing = 20.f;
        float fontSize = 16.f;
        int32_t convertCase = 0;
        std::vector<CharacterInfo> rects;
        float pixelScale = 0.1f;
        float ascent = 15.f;
        float descent = -4.f;
        bool grid = false;
        int32_t columns = 0, rows = 0;
        std::vector<std::pair<int32_t, float>> gridKerning;

        static const char* GetTypeString() { return "Font"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            core::string name("Old");
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(lineSpacing, "m_LineSpacing");
            PPtr<Material> material;
            transfer.Transfer(material, "m_DefaultMaterial");
            transfer.Transfer(fontSize, "m_FontSize");
            PPtr<Texture> texture;
            transfer.Transfer(texture, "m_Texture");
            int32_t offset = 0, spacing = 0, padding = 1;
            float tracking = 1.f;
            transfer.Transfer(offset, "m_AsciiStartOffset");
            transfer.Transfer(tracking, "m_Tracking");
            transfer.Transfer(spacing, "m_CharacterSpacing");
            transfer.Transfer(padding, "m_CharacterPadding");
            transfer.Transfer(convertCase, "m_ConvertCase");
            transfer.Transfer(rects, "m_CharacterRects");
            std::map<std::pair<uint16_t, uint16_t>, float> kerning;
            transfer.Transfer(kerning, "m_KerningValues");
            transfer.Transfer(pixelScale, "m_PixelScale");
            transfer.Transfer(ascent, "m_Ascent");
            if (version > 4)
                transfer.Transfer(descent, "m_Descent");
            int32_t mode = 0;
            transfer.Transfer(mode, "m_FontRenderingMode");
            if (version <= 3)
            {
                transfer.Transfer(grid, "m_GridFont");
                transfer.Align();
                transfer.Transfer(columns, "m_FontCountX");
                transfer.Transfer(rows, "m_FontCountY");
                transfer.Transfer(gridKerning, "m_PerCharacterKerning");
            }
        }
    };

    // The type tree of a stored form.
    template <class Stored> TypeTree TreeOf(Stored& stored)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", Stored::GetTypeString(), nullptr, kNoTransferFlags);
        stored.Transfer(builder);
        builder.EndTransfer();
        return tree;
    }

    // Reads `size` bytes into the font through a type tree (the checked reader).
    inline void ReadThroughTree(const TypeTree& tree, const uint8_t* data, size_t size, TextRendering::Font& font)
    {
        std::vector<uint8_t> bytes(data, data + size);
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), "Font", nullptr, false);
        font.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
        reader.GetCachedReader().End();
    }

    // The forms the first byte of a stored-font input picks.
    enum StoredForm : uint8_t
    {
        kCurrentForm = 0,
        kGridForm = 1, // version 3
        kVersion4Form = 2,
        kFormCount = 3,
    };

    inline void Setup()
    {
        // Tests beside the corpus test tear the library down after them.
        if (DynamicFontFreeType::GetLibrary() == nullptr)
            DynamicFontFreeType::InitializeLibrary();
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        InitializeShaderRegistries();
        RegisterShaderClasses();
        TextRenderingModule::RegisterClasses();
    }

    inline void Check(bool holds)
    {
        if (!holds)
            abort();
    }

    // The invariants of any layout of a text of `length` UTF-16 units.
    inline void CheckLayout(const TextGenerator& g, size_t length)
    {
        if (!g.IsPopulated())
            return;
        Check(g.GetVertices().size() % 4 == 0);
        const std::vector<UILineInfo>& lines = g.GetLines();
        for (size_t i = 1; i < lines.size(); ++i)
            Check(lines[i].startCharIdx >= lines[i - 1].startCharIdx);
        for (const UILineInfo& line : lines)
            Check(line.startCharIdx >= 0 && size_t(line.startCharIdx) <= length);
        Check(g.GetCharacters().size() <= length + 1);
        for (const UI::UIVertex& v : g.GetVertices())
            Check(!std::isnan(v.position.x) && !std::isnan(v.position.y));
    }

    // A 1 x 1 Alpha8 texture for the font's atlas (dynamic fonts grow it).
    inline Texture2D* NewAtlas()
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        texture->InitTexture(1, 1, kTexFormatAlpha8, kTextureCreationNone, 1, 1);
        return texture;
    }

    // The number of vertices laid out (the corpus test checks the seeds reach the layout).
    inline size_t ReadStoredFont(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < 1)
            return 0;
        TextRendering::Font* font = Object::Produce<TextRendering::Font>();
        font->Reset();
        switch (data[0] % kFormCount)
        {
        case kCurrentForm:
        {
            std::vector<uint8_t> bytes(data + 1, data + size);
            ReadObjectFromVector(*font, bytes);
            break;
        }
        case kGridForm:
        {
            StoredOldFont grid;
            grid.version = 3;
            static const TypeTree s_Tree = TreeOf(grid);
            ReadThroughTree(s_Tree, data + 1, size - 1, *font);
            break;
        }
        default:
        {
            StoredOldFont old;
            old.version = 4;
            static const TypeTree s_Tree = TreeOf(old);
            ReadThroughTree(s_Tree, data + 1, size - 1, *font);
            break;
        }
        }
        // The stored references name nothing of this process: the font's own atlas instead,
        // and no fallback assets.
        Texture2D* atlas = NewAtlas();
        font->SetTexture(PPtr<Texture>(atlas));
        font->GetImpl()->m_FallbackFonts.clear();
        font->AwakeFromLoad(kDidLoadFromDisk);
        const char16_t text[] = u"Hello <b>AV</b>\n<size=30>W</size>orld <i>x</i>\t.";
        TextGenerationSettings settings;
        settings.font = font;
        settings.richText = true;
        settings.extents = Vector2f(300.f, 200.f);
        settings.pivot = Vector2f(0.f, 1.f);
        TextGenerator g;
        uint32_t errors = 0;
        const core::string utf8 = ConvertUTF16ToUTF8(text, std::size(text) - 1);
        g.Populate(std::string_view(utf8.c_str(), utf8.size()), settings, errors);
        CheckLayout(g, std::size(text) - 1);
        TextMeshGenerator::DeleteAll();
        Object::DestroyAndFree(font);
        Object::DestroyAndFree(atlas);
        return g.IsPopulated() ? g.GetVertices().size() : 0;
    }

    // The font of the layout target: DejaVu Sans's bytes in a dynamic font, made once.
    inline TextRendering::Font* LayoutFont()
    {
        static TextRendering::Font* s_Font = nullptr;
        if (s_Font != nullptr)
            return s_Font;
        Setup();
        std::optional<fontkit::FontDescriptor> d = fontkit::FontCatalog::System().DescriptorWithName("DejaVuSans");
        if (!d)
            abort();
        std::ifstream in(d->filePath, std::ios::binary);
        s_Font = Object::Produce<TextRendering::Font>();
        s_Font->Reset();
        FontImpl& f = *s_Font->GetImpl();
        f.m_ConvertCase = kDynamicFont;
        f.m_FontSize = 16;
        f.m_FontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        s_Font->SetTexture(PPtr<Texture>(NewAtlas()));
        s_Font->AwakeFromLoad(kDidLoadFromDisk);
        return s_Font;
    }

    // The number of vertices laid out.
    inline size_t LayOutText(const uint8_t* data, size_t size)
    {
        constexpr size_t kSettingsBytes = 6;
        if (size < kSettingsBytes)
            return 0;
        TextGenerationSettings settings;
        settings.font = LayoutFont();
        settings.fontSize = data[0] % 97;
        settings.fontStyle = data[1] & 3;
        settings.richText = (data[1] & 4) != 0;
        settings.bestFit = (data[1] & 8) != 0;
        settings.bestFitMinSize = data[0] % 13;
        settings.bestFitMaxSize = data[0] % 61;
        settings.horizontalOverflow = (data[1] & 16) ? TextOverflow::kOverflow : TextOverflow::kWrapOrTruncate;
        settings.verticalOverflow = (data[1] & 32) ? TextOverflow::kOverflow : TextOverflow::kWrapOrTruncate;
        settings.boundsFromText = (data[1] & 64) != 0;
        settings.alignToGlyphBounds = (data[1] & 128) != 0;
        settings.anchor = data[2] % 9;
        settings.keepOverflowingLines = (data[2] & 16) != 0;
        settings.lineSpacing = float(int(data[2] >> 5) - 2) * 0.5f;
        settings.extents = Vector2f(float(data[3]) * 2.f, float(data[4]) * 2.f);
        settings.pivot = Vector2f(float(data[5] & 15) / 15.f, float(data[5] >> 4) / 15.f);
        std::u16string text;
        for (size_t i = kSettingsBytes; i + 1 < size; i += 2)
            text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        const core::string utf8 = ConvertUTF16ToUTF8(text.data(), text.size());
        TextGenerator g;
        uint32_t errors = 0;
        g.Populate(std::string_view(utf8.c_str(), utf8.size()), settings, errors);
        // Replacement characters may stand for unpaired surrogates: count the text again.
        const core::u16string decoded = ConvertUTF8ToUTF16(utf8.c_str(), utf8.size());
        CheckLayout(g, decoded.size());
        return g.IsPopulated() ? g.GetVertices().size() : 0;
    }

    inline Seeds StoredFontSeeds()
    {
        Setup();
        Seeds seeds;
        auto add = [&](const char* name, StoredForm form, const std::vector<uint8_t>& bytes)
        {
            std::vector<uint8_t> seed(1, uint8_t(form));
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.emplace_back(name, std::move(seed));
        };
        {
            // A dynamic font that finds its face by name.
            TextRendering::Font* font = Object::Produce<TextRendering::Font>();
            font->Reset();
            FontImpl& f = *font->GetImpl();
            f.m_ConvertCase = kDynamicFont;
            f.m_FontSize = 18;
            f.m_FontNames = {core::string("DejaVu Sans")};
            f.m_KerningValues = {{'A', 'V', -1.5f}};
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*font, bytes);
            add("dynamic-named", kCurrentForm, bytes);
            // A static font of three glyphs and a kerned pair.
            f.m_ConvertCase = 0;
            f.m_FontNames.clear();
            f.m_Ascent = 14.f;
            f.m_Descent = -4.f;
            f.m_LineSpacing = 20.f;
            for (int32_t code : {'A', 'V', 'o'})
            {
                CharacterInfo c;
                c.index = code;
                c.uv = Rectf(RectT<float>(float(code - 'A') / 64.f, 0.5f, 0.125f, 0.25f));
                c.vert = Rectf(RectT<float>(0.f, 14.f, 10.f, -16.f));
                c.advance = 11.f;
                f.m_CharacterRects.push_back(c);
            }
            WriteObjectToVector(*font, bytes);
            add("static-glyphs", kCurrentForm, bytes);
            Object::DestroyAndFree(font);
        }
        {
            StoredOldFont grid;
            grid.version = 3;
            grid.grid = true;
            grid.columns = 16;
            grid.rows = 8;
            grid.gridKerning = {{65, 0.5f}, {86, 0.75f}};
            add("grid", kGridForm, StoredBytesOf(grid));
            StoredOldFont old;
            old.version = 4;
            CharacterInfo c;
            c.index = 'H';
            c.advance = 9.f;
            old.rects = {c};
            add("version4", kVersion4Form, StoredBytesOf(old));
        }
        return seeds;
    }

    inline Seeds TextLayoutSeeds()
    {
        Seeds seeds;
        auto add = [&](const char* name, std::vector<uint8_t> settings, const std::u16string& text)
        {
            for (char16_t c : text)
            {
                settings.push_back(uint8_t(c & 0xFF));
                settings.push_back(uint8_t(c >> 8));
            }
            seeds.emplace_back(name, std::move(settings));
        };
        add("plain-wrapped", {16, 0, 0, 60, 100, 0xF0}, u"Wrapped words in a narrow box");
        add("rich-best-fit", {40, 4 | 8, 4, 100, 30, 0x88}, u"<b>Bold</b> <size=30>big</size> <color=red>red</color>");
        add("overflow-lines", {12, 16 | 32 | 64, 16 | 0x60, 40, 10, 0x0F}, u"one\ntwo\nthree\tfour");
        add("surrogates", {20, 4 | 128, 8, 120, 120, 0x77}, u"\U0001F600 \xD800 a\xDC00 <quad size=20>");
        return seeds;
    }
} // namespace FontFuzz
