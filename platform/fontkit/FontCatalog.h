#pragma once
// fontkit: the installed fonts of the machine, as a font catalogue answers them.
//
// Roles implemented: listing family names and the font names of a family, a descriptor
// for an installed font name, the best installed face of a family for bold/italic traits
// with the family mandatory, each descriptor's file path, family, font and style names and
// symbolic traits, and the families a text falls back to for a language.
// Roles not implemented: font descriptors by other attributes, font cascades, font
// registration at run time, variation axes.
//
// Backed by fontconfig: the system catalogue uses the machine's configuration, a
// catalogue made from folders knows the fonts of those folders only (tests use it to see
// a fixed set of fonts whatever else is installed).
// fontconfig is opened when the first catalogue is made (FontconfigLibrary.h); without it
// every catalogue is empty.
// Thread: one catalogue is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fontkit
{
    enum SymbolicTraits : uint32_t
    {
        kTraitNone = 0,
        kTraitItalic = 1 << 0,
        kTraitBold = 1 << 1,
    };

    struct FontDescriptor
    {
        std::string filePath;   // the font file; empty when the catalogue does not know it
        std::string familyName; // the face's first family name
        std::string fontName;   // its PostScript name
        std::string styleName;
        uint32_t symbolicTraits = kTraitNone;
    };

    class FontCatalog
    {
      public:
        // The machine's installed fonts, made on first use.
        static FontCatalog& System();
        // Only the fonts found in these folders (searched recursively).
        explicit FontCatalog(const std::vector<std::string>& folders);
        ~FontCatalog();
        FontCatalog(const FontCatalog&) = delete;
        FontCatalog& operator=(const FontCatalog&) = delete;

        // Sorted, without duplicates.
        std::vector<std::string> FamilyNames() const;
        // The font names of the faces whose first family is `family`, sorted.
        std::vector<std::string> FontNamesForFamily(const std::string& family) const;
        std::optional<FontDescriptor> DescriptorWithName(const std::string& fontName) const;
        // The installed face of `family` that best fits the traits; none when no face of
        // that family is installed (family names compare ignoring case and blanks, so the
        // answer's family may be spelled otherwise than the request).
        std::optional<FontDescriptor> MatchingDescriptor(const std::string& family, uint32_t traits) const;
        // The installed families in the order text falls back to them for `language` (an
        // ISO 639 code such as "en"; empty: any), as fontconfig sorts its sans-serif faces:
        // each family once, "DejaVu Sans" always among them (last when nothing lists it).
        std::vector<std::string> FallbackFamilies(const std::string& language) const;
        // How many MatchingDescriptor questions this catalogue has answered.
        uint64_t MatchQueryCount() const { return m_MatchQueries; }

      private:
        struct Config;
        explicit FontCatalog(std::unique_ptr<Config> config);
        std::unique_ptr<Config> m_Config;
        mutable uint64_t m_MatchQueries = 0;
    };
} // namespace fontkit
