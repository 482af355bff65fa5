/*
 * Answers questions about fonts, by family, by PostScript name or by language, from a fontconfig
 * configuration. The configuration is either the machine's, shared through System(), or a private
 * one filled from given folders. Queries build a pattern, let fontconfig list, match or sort
 * against it, and copy the results into strings or a FontDescriptor before the fontconfig objects
 * are freed. When the library or configuration could not be loaded the handle stays null, and each
 * query checks for that before it calls fontconfig.
 */
#include "platform/fontkit/FontCatalog.h"

#include "platform/fontkit/FontconfigLibrary.h"

#include <algorithm>
#include <filesystem>

namespace fontkit
{
    // Owns the fontconfig handle. Null means no fonts are known, and the destructor then makes no
    // library call, which matters when the library never loaded.
    struct FontCatalog::Config
    {
        FcConfig* config = nullptr;
        ~Config()
        {
            if (config != nullptr)
                Fontconfig().FcConfigDestroy(config);
        }
    };

    namespace
    {
        // Destroys its pattern on every way out of a query. It may hold null, so callers test p
        // after creating or matching; copying is off because two owners would destroy the pattern
        // twice.
        struct PatternOwner
        {
            FcPattern* p;
            explicit PatternOwner(FcPattern* pattern) : p(pattern) {}
            ~PatternOwner()
            {
                if (p != nullptr)
                    Fontconfig().FcPatternDestroy(p);
            }
            PatternOwner(const PatternOwner&) = delete;
            PatternOwner& operator=(const PatternOwner&) = delete;
        };

        // The same ownership for font sets. The patterns inside belong to the set, so they are
        // never given to a PatternOwner.
        struct FontSetOwner
        {
            FcFontSet* set;
            explicit FontSetOwner(FcFontSet* s) : set(s) {}
            ~FontSetOwner()
            {
                if (set != nullptr)
                    Fontconfig().FcFontSetDestroy(set);
            }
            FontSetOwner(const FontSetOwner&) = delete;
            FontSetOwner& operator=(const FontSetOwner&) = delete;
        };

        // A missing value comes back as an empty string. fontconfig keeps ownership of the text,
        // so it is copied here and the result outlives the pattern.
        std::string StringOf(FcPattern* pattern, const char* object, int index = 0)
        {
            FcChar8* value = nullptr;
            if (Fontconfig().FcPatternGetString(pattern, object, index, &value) != FcResultMatch || value == nullptr)
                return std::string();
            return reinterpret_cast<const char*>(value);
        }

        // Builds the descriptor from the first value of each property. Weight and slant start as
        // regular and roman, so a face that does not state them gets no traits.
        FontDescriptor Describe(FcPattern* pattern)
        {
            FontDescriptor d;
            d.filePath = StringOf(pattern, FC_FILE);
            d.familyName = StringOf(pattern, FC_FAMILY);
            d.fontName = StringOf(pattern, FC_POSTSCRIPT_NAME);
            d.styleName = StringOf(pattern, FC_STYLE);
            int weight = FC_WEIGHT_REGULAR;
            int slant = FC_SLANT_ROMAN;
            Fontconfig().FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
            Fontconfig().FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
            // Heavier weights than bold also count as bold, while semibold, which lies below it,
            // does not.
            if (weight >= FC_WEIGHT_BOLD)
                d.symbolicTraits |= kTraitBold;
            // Oblique is reported as italic too, since anything but roman sets the trait.
            if (slant != FC_SLANT_ROMAN)
                d.symbolicTraits |= kTraitItalic;
            return d;
        }

        // Family names compare ignoring ASCII case: a match whose family differs otherwise
        // (fontconfig also ignores blanks) is another family.
        bool SameFamily(const char* a, const char* b)
        {
            auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
            for (; *a != 0 && *b != 0; ++a, ++b)
                if (fold(*a) != fold(*b))
                    return false;
            // True only if both names ended together, so a prefix does not match: "DejaVu" is not
            // "DejaVu Sans". "dejavu sans" is the same family as "DejaVu Sans", but "DejaVuSans"
            // is not, because the blank meets an S.
            return *a == *b;
        }

        // A face can carry several family names, for instance localised ones, so each is tried
        // until fontconfig reports no value at that index.
        bool HasFamily(FcPattern* pattern, const std::string& family)
        {
            FcChar8* value = nullptr;
            for (int i = 0; Fontconfig().FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
            {
                if (value != nullptr && SameFamily(reinterpret_cast<const char*>(value), family.c_str()))
                    return true;
            }
            return false;
        }

        // Every installed face with the objects the catalogue reads.
        FcFontSet* ListAll(FcConfig* config, FcPattern* filter)
        {
            // The argument list must end in null. A property left out of it would be absent from
            // the listed patterns, and StringOf would then return an empty string for it.
            FcObjectSet* objects = Fontconfig().FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_STYLE, FC_FILE,
                                                                 FC_WEIGHT, FC_SLANT, FC_INDEX, nullptr);
            if (objects == nullptr)
                return nullptr;
            FcFontSet* set = Fontconfig().FcFontList(config, filter, objects);
            // The listing no longer needs the object set, which is freed whether or not the
            // listing succeeded. The caller owns the returned set.
            Fontconfig().FcObjectSetDestroy(objects);
            return set;
        }
    } // namespace

    // System() comes through here with a Config it has already filled. The queries read
    // m_Config->config without testing m_Config, so the pointer passed must not be null even when
    // the handle inside is.
    FontCatalog::FontCatalog(std::unique_ptr<Config> config) : m_Config(std::move(config)) {}

    FontCatalog::FontCatalog(const std::vector<std::string>& folders) : m_Config(std::make_unique<Config>())
    {
        // Without the library the catalogue knows no fonts; the load logged why.
        std::string error;
        if (!LoadFontconfig(error))
            return;
        m_Config->config = Fontconfig().FcConfigCreate();
        if (m_Config->config == nullptr)
            return;
        // File by file: a folder added whole goes through fontconfig's cache, which a
        // configuration of our own has no place for.
        for (const std::string& folder : folders)
        {
            // The error_code overloads keep file system failures from throwing: a folder that
            // cannot be opened adds no files, and a failed step ends the walk with the files found
            // so far. A failed is_regular_file skips just that entry, because increment overwrites
            // the error before the loop tests it.
            std::error_code error;
            std::filesystem::recursive_directory_iterator it(folder, error), end;
            std::vector<std::string> files;
            for (; !error && it != end; it.increment(error))
                if (it->is_regular_file(error))
                    files.push_back(it->path().string());
            // Directory order is unspecified; sorting adds the files of a folder in the same order
            // on each run. The folders themselves keep the caller's order.
            std::sort(files.begin(), files.end());
            // The result is not looked at, so a file that fontconfig refuses does not stop the
            // rest.
            for (const std::string& file : files)
                Fontconfig().FcConfigAppFontAddFile(m_Config->config, reinterpret_cast<const FcChar8*>(file.c_str()));
        }
    }

    FontCatalog::~FontCatalog() = default;

    FontCatalog& FontCatalog::System()
    {
        // The machine's configuration as fontconfig loads it; a machine without one (or
        // without fontconfig itself) gives an empty catalogue rather than a failure. Destroyed at exit, which also
        // returns what fontconfig allocated for it.
        static FontCatalog s_System(
            []
            {
                // The Config is returned even when loading fails, with its handle null, so the
                // static is always usable. C++ runs this initialiser once, even if several threads
                // arrive together.
                auto config = std::make_unique<Config>();
                std::string error;
                if (LoadFontconfig(error))
                    config->config = Fontconfig().FcInitLoadConfigAndFonts();
                return config;
            }());
        return s_System;
    }

    std::vector<std::string> FontCatalog::FamilyNames() const
    {
        std::vector<std::string> names;
        if (m_Config->config == nullptr)
            return names;
        // An empty pattern as the filter matches every face.
        PatternOwner all(Fontconfig().FcPatternCreate());
        FontSetOwner set(ListAll(m_Config->config, all.p));
        if (set.set == nullptr)
            return names;
        for (int i = 0; i < set.set->nfont; ++i)
        {
            // Only the first family name of a face is listed; alternative names do not appear.
            std::string family = StringOf(set.set->fonts[i], FC_FAMILY);
            if (!family.empty())
                names.push_back(family);
        }
        std::sort(names.begin(), names.end());
        // Faces of one family repeat its name, and unique removes only neighbours, so the sort has
        // to come first.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }

    std::vector<std::string> FontCatalog::FontNamesForFamily(const std::string& family) const
    {
        std::vector<std::string> names;
        if (m_Config->config == nullptr)
            return names;
        PatternOwner all(Fontconfig().FcPatternCreate());
        FontSetOwner set(ListAll(m_Config->config, all.p));
        if (set.set == nullptr)
            return names;
        for (int i = 0; i < set.set->nfont; ++i)
        {
            FcPattern* font = set.set->fonts[i];
            // An exact, case-sensitive comparison with the first family name, the one
            // FamilyNames() lists. MatchingDescriptor is looser: it ignores ASCII case and accepts
            // any of a face's names.
            if (StringOf(font, FC_FAMILY) != family)
                continue;
            std::string name = StringOf(font, FC_POSTSCRIPT_NAME);
            // Faces without a PostScript name are left out, since DescriptorWithName could not
            // find them again.
            if (!name.empty())
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }

    // Lists by PostScript name instead of matching, so an unknown name gives no result rather than
    // a substitute. If several faces share the name, the first listed is taken.
    std::optional<FontDescriptor> FontCatalog::DescriptorWithName(const std::string& fontName) const
    {
        if (m_Config->config == nullptr || fontName.empty())
            return std::nullopt;
        PatternOwner filter(Fontconfig().FcPatternCreate());
        if (filter.p == nullptr)
            return std::nullopt;
        Fontconfig().FcPatternAddString(filter.p, FC_POSTSCRIPT_NAME,
                                        reinterpret_cast<const FcChar8*>(fontName.c_str()));
        FontSetOwner set(ListAll(m_Config->config, filter.p));
        if (set.set == nullptr || set.set->nfont == 0)
            return std::nullopt;
        // The descriptor holds copies, so it stays valid when the set and the filter are destroyed
        // on return.
        return Describe(set.set->fonts[0]);
    }

    std::optional<FontDescriptor> FontCatalog::MatchingDescriptor(const std::string& family, uint32_t traits) const
    {
        // Counted before the early exits, so queries that find nothing are included.
        ++m_MatchQueries;
        if (m_Config->config == nullptr || family.empty())
            return std::nullopt;
        PatternOwner request(Fontconfig().FcPatternCreate());
        if (request.p == nullptr)
            return std::nullopt;
        Fontconfig().FcPatternAddString(request.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        Fontconfig().FcPatternAddInteger(request.p, FC_WEIGHT,
                                         (traits & kTraitBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        Fontconfig().FcPatternAddInteger(request.p, FC_SLANT,
                                         (traits & kTraitItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        Fontconfig().FcPatternAddBool(request.p, FC_SCALABLE, FcTrue);
        // Fontconfig expects both substitutions before a match: first the configuration's own
        // rules, then defaults for whatever is still unset.
        if (!Fontconfig().FcConfigSubstitute(m_Config->config, request.p, FcMatchPattern))
            return std::nullopt;
        Fontconfig().FcDefaultSubstitute(request.p);
        FcResult result = FcResultNoMatch;
        PatternOwner match(Fontconfig().FcFontMatch(m_Config->config, request.p, &result));
        // Matching always proposes some font; one of another family is no answer here.
        if (match.p == nullptr || result != FcResultMatch || !HasFamily(match.p, family))
            return std::nullopt;
        // Only the family was checked. The traits are read from the matched face, so a bold
        // request to a family without a bold face can return a descriptor lacking kTraitBold.
        return Describe(match.p);
    }

    // Gives families in fontconfig's order of preference for sans-serif text, closest first. The
    // language is optional and steers the order; an empty one is not added to the pattern.
    std::vector<std::string> FontCatalog::FallbackFamilies(const std::string& language) const
    {
        std::vector<std::string> families;
        if (m_Config->config != nullptr)
        {
            PatternOwner request(Fontconfig().FcPatternCreate());
            if (request.p != nullptr)
            {
                Fontconfig().FcPatternAddString(request.p, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
                if (!language.empty())
                    Fontconfig().FcPatternAddString(request.p, FC_LANG,
                                                    reinterpret_cast<const FcChar8*>(language.c_str()));
                Fontconfig().FcConfigSubstitute(m_Config->config, request.p, FcMatchPattern);
                Fontconfig().FcDefaultSubstitute(request.p);
                FcResult result = FcResultNoMatch;
                // The FcTrue argument trims the list: fonts that add no characters to those before
                // them are dropped.
                FontSetOwner sorted(Fontconfig().FcFontSort(m_Config->config, request.p, FcTrue, nullptr, &result));
                for (int i = 0; sorted.set != nullptr && i < sorted.set->nfont; ++i)
                {
                    const std::string family = StringOf(sorted.set->fonts[i], FC_FAMILY);
                    // A family appears once for each of its faces in the sorted set. Keeping the
                    // first occurrence preserves the preference order, which sorting the names
                    // would lose.
                    const bool seen =
                        std::any_of(families.begin(), families.end(),
                                    [&](const std::string& f) { return SameFamily(f.c_str(), family.c_str()); });
                    if (!family.empty() && !seen)
                        families.push_back(family);
                }
            }
        }
        // Added at the end unless already present in any ASCII case, so the list is never empty,
        // even without a configuration. The name is not checked against installed fonts.
        const char* const kAlways = "DejaVu Sans";
        if (std::none_of(families.begin(), families.end(),
                         [&](const std::string& f) { return SameFamily(f.c_str(), kAlways); }))
            families.emplace_back(kAlways);
        return families;
    }
} // namespace fontkit
