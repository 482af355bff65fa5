#pragma once
// Shared by the dynamic-font tests: the installed DejaVu fonts (the build's one font
// package) as a catalogue of their own, so lookups see the same fonts on every machine,
// the FreeType library set up and torn down around each test, and error capture.

#include "Modules/TextRendering/Public/DynamicFontFreeType.h"
#include "Modules/TextRendering/Public/FontFallbackNames.h"
#include "Modules/TextRendering/Public/SystemFonts.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/fontkit/FontCatalog.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace font_tests
{
    // The installed file of a font name, found through the machine's catalogue.
    inline std::string InstalledFontPath(const char* fontName)
    {
        std::optional<fontkit::FontDescriptor> d = fontkit::FontCatalog::System().DescriptorWithName(fontName);
        return d ? d->filePath : std::string();
    }

    inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    struct DirectGlyph
    {
        std::vector<uint8_t> bytes;
        int width = 0, rows = 0, pitch = 0;
        float left = 0, top = 0, advance = 0;
    };

    // The same glyph straight from a library of FreeType's own, as the documented calls
    // give it: the engine's rasteriser must not change a byte of it.
    inline DirectGlyph RenderDirect(const std::string& path, uint32_t code, int size, float scale, FT_Int32 loadFlags,
                                    bool shear, bool embolden)
    {
        DirectGlyph g;
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return g;
        if (FT_New_Face(library, path.c_str(), 0, &face) == 0)
        {
            FT_Matrix m = {0x10000, shear ? 0x4000 : 0, 0, 0x10000};
            FT_Set_Transform(face, &m, nullptr);
            FT_Set_Char_Size(face, 0, FT_F26Dot6(float(size) * scale * 64.f), 72, 72);
            FT_Load_Glyph(face, FT_Get_Char_Index(face, code), loadFlags);
            FT_Render_Glyph(face->glyph, FT_Render_Mode((loadFlags >> 16) & 15));
            FT_Bitmap bitmap;
            FT_Bitmap_Init(&bitmap);
            FT_Bitmap_Copy(library, &face->glyph->bitmap, &bitmap);
            float strength = 0.f;
            if (embolden)
            {
                strength = std::max(float(size) * scale / 55.f, 1.f);
                FT_Bitmap_Embolden(library, &bitmap, FT_Pos(strength * 64.f), FT_Pos(strength * 64.f));
            }
            FT_Bitmap gray;
            FT_Bitmap_Init(&gray);
            FT_Bitmap_Convert(library, &bitmap, &gray, 4);
            if (gray.num_grays == 2)
                for (unsigned i = 0; i < gray.rows * unsigned(gray.pitch); ++i)
                    gray.buffer[i] = gray.buffer[i] ? 255 : 0;
            g.width = int(gray.width);
            g.rows = int(gray.rows);
            g.pitch = gray.pitch;
            g.bytes.assign(gray.buffer, gray.buffer + size_t(gray.rows) * size_t(gray.pitch));
            g.left = float(face->glyph->bitmap_left) / scale;
            g.top = (float(face->glyph->bitmap_top) + strength) / scale;
            g.advance = float(face->glyph->metrics.horiAdvance) / 64.f / scale;
            FT_Bitmap_Done(library, &gray);
            FT_Bitmap_Done(library, &bitmap);
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return g;
    }

    // Rows of the engine's glyph repacked at the reference's pitch (FreeType pads grey
    // rows its own way; the pixels are what must agree).
    inline std::vector<uint8_t> GlyphPixels(const uint8_t* bytes, int width, int rows, int pitch)
    {
        std::vector<uint8_t> out;
        for (int r = 0; r < rows; ++r)
            out.insert(out.end(), bytes + size_t(r) * size_t(pitch), bytes + size_t(r) * size_t(pitch) + width);
        return out;
    }

    class ErrorCapture
    {
      public:
        ErrorCapture()
        {
            Errors().clear();
            RegisterLogCallback(&Collect);
        }
        ~ErrorCapture() { UnregisterLogCallback(&Collect); }
        int Count(const char* message) const
        {
            int n = 0;
            for (const std::string& e : Errors())
                n += e == message ? 1 : 0;
            return n;
        }
        static std::vector<std::string>& Errors()
        {
            static std::vector<std::string> errors;
            return errors;
        }

      private:
        static void Collect(const LogEntry& entry, LogType type, bool)
        {
            if (type == kLogTypeError)
                Errors().push_back(entry.message);
        }
    };

    // FreeType up with the DejaVu folder as the installed fonts (or none at all), for the
    // length of a test: SetUp and TearDown are called by the fixtures below.
    class InstalledFontsScope
    {
      public:
        enum class Installed
        {
            kDejaVu,
            kNothing,
        };
        explicit InstalledFontsScope(Installed installed)
        {
            m_RegularPath = InstalledFontPath("DejaVuSans");
            m_BoldPath = InstalledFontPath("DejaVuSans-Bold");
            std::vector<std::string> folders;
            if (installed == Installed::kDejaVu && !m_RegularPath.empty())
                folders.push_back(m_RegularPath.substr(0, m_RegularPath.find_last_of('/')));
            m_Catalog = std::make_unique<fontkit::FontCatalog>(folders);
        }
        void SetUp()
        {
            ASSERT_FALSE(m_RegularPath.empty()) << "DejaVu Sans is not installed (scripts/setup)";
            SystemFonts::SetCatalog(m_Catalog.get());
            DynamicFontFreeType::InitializeLibrary();
            ASSERT_NE(nullptr, DynamicFontFreeType::GetLibrary());
        }
        void TearDown()
        {
            FontImpl::SetDefaultFont(nullptr);
            DynamicFontFreeType::CleanupLibrary();
            SystemFonts::SetCatalog(nullptr);
        }
        const std::string& RegularPath() const { return m_RegularPath; }
        const std::string& BoldPath() const { return m_BoldPath; }
        fontkit::FontCatalog& Catalog() { return *m_Catalog; }

      private:
        std::string m_RegularPath;
        std::string m_BoldPath;
        std::unique_ptr<fontkit::FontCatalog> m_Catalog;
        // The platform adds no fallback names.
        ScopedService<ShellServices> m_NoShell{nullptr};
    };

    class DynamicFontTest : public ::testing::Test
    {
      protected:
        using Installed = InstalledFontsScope::Installed;
        explicit DynamicFontTest(Installed installed = Installed::kDejaVu) : m_Installed(installed)
        {
            m_RegularPath = m_Installed.RegularPath();
            m_BoldPath = m_Installed.BoldPath();
        }
        void SetUp() override { m_Installed.SetUp(); }
        void TearDown() override
        {
            FontImpl::SetDefaultFont(nullptr);
            m_Fonts.clear();
            m_Installed.TearDown();
        }
        // A font whose embedded data is the file at `path` (empty: no embedded data).
        FontImpl& MakeFont(const std::string& path, std::vector<core::string> names = {}, int32_t size = 16)
        {
            m_Fonts.push_back(std::make_unique<FontImpl>());
            FontImpl& font = *m_Fonts.back();
            if (!path.empty())
                font.m_FontData = ReadFileBytes(path);
            font.m_FontNames = std::move(names);
            font.m_FontSize = size;
            font.m_ConvertCase = kDynamicFont;
            font.LoadEmbeddedFaces();
            return font;
        }

        InstalledFontsScope m_Installed;
        std::string m_RegularPath;
        std::string m_BoldPath;
        std::vector<std::unique_ptr<FontImpl>> m_Fonts;
    };

} // namespace font_tests
