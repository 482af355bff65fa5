#pragma once
// Shared by the dynamic-font tests: the installed DejaVu fonts (the build's one font
// package) as a catalogue of their own, so lookups see the same fonts on every machine,
// the FreeType library set up and torn down around each test, and error capture.

#include "Modules/TextRendering/Public/DynamicFontFreeType.h"
#include "Modules/TextRendering/Public/FontFallbackNames.h"
#include "Modules/TextRendering/Public/SystemFonts.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/fontkit/FontCatalog.h"

#include <gtest/gtest.h>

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

    // FreeType up with the DejaVu folder as the installed fonts (or none at all).
    class DynamicFontTest : public ::testing::Test
    {
      protected:
        enum class Installed
        {
            kDejaVu,
            kNothing,
        };
        explicit DynamicFontTest(Installed installed = Installed::kDejaVu)
        {
            m_RegularPath = InstalledFontPath("DejaVuSans");
            m_BoldPath = InstalledFontPath("DejaVuSans-Bold");
            std::vector<std::string> folders;
            if (installed == Installed::kDejaVu && !m_RegularPath.empty())
                folders.push_back(m_RegularPath.substr(0, m_RegularPath.find_last_of('/')));
            m_Catalog = std::make_unique<fontkit::FontCatalog>(folders);
        }
        void SetUp() override
        {
            ASSERT_FALSE(m_RegularPath.empty()) << "DejaVu Sans is not installed (scripts/setup)";
            m_SavedSeams = GetFontFallbackSeams();
            GetFontFallbackSeams() = FontFallbackSeams();
            SystemFonts::SetCatalog(m_Catalog.get());
            DynamicFontFreeType::InitializeLibrary();
            ASSERT_NE(nullptr, DynamicFontFreeType::GetLibrary());
        }
        void TearDown() override
        {
            FontImpl::SetDefaultFont(nullptr);
            m_Fonts.clear();
            DynamicFontFreeType::CleanupLibrary();
            SystemFonts::SetCatalog(nullptr);
            GetFontFallbackSeams() = m_SavedSeams;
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
            font.LoadEmbeddedFaces();
            return font;
        }

        std::string m_RegularPath;
        std::string m_BoldPath;
        std::unique_ptr<fontkit::FontCatalog> m_Catalog;
        std::vector<std::unique_ptr<FontImpl>> m_Fonts;
        FontFallbackSeams m_SavedSeams;
    };
} // namespace font_tests
