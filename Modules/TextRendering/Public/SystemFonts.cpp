/*
 * Finds the file and face index for a font family and style, and opens that face for a font. A
 * process-wide table, built from the catalogue on first use, starts with file paths alone; a
 * file's faces are read when a lookup first needs them. ResolveSystemFace asks the table, then the
 * platform's matcher, and records the outcome, misses included, so that the same question is
 * answered from the table next time. Changing the catalogue discards the table.
 */
#include "Modules/TextRendering/Public/SystemFonts.h"

#include "Modules/TextRendering/Public/DynamicFontFreeType.h"
#include "platform/fontkit/FontCatalog.h"
#include "platform/fontkit/FreeTypeLibrary.h"

namespace
{
    // Both are shared by all fonts. The table is created and deleted here; the catalogue is only
    // pointed to, so its owner must keep it alive until SetCatalog is given another or null.
    SystemFontTable* s_SystemFontTable = nullptr;
    fontkit::FontCatalog* s_SystemFontCatalog = nullptr;

    // The platform hands paths over in a buffer of this size.
    constexpr size_t kSystemFontPathBufferSize = 256;

    uint32_t StyleBitsOf(bool bold, bool italic)
    {
        return (bold ? kFontStyleBold : 0u) | (italic ? kFontStyleItalic : 0u);
    }
} // namespace

namespace SystemFonts
{
    void SetCatalog(fontkit::FontCatalog* catalog)
    {
        s_SystemFontCatalog = catalog;
        // The entries came from the previous catalogue. The next Get builds a new table from this
        // one.
        SystemFontTable::Destroy();
    }

    fontkit::FontCatalog& Catalog()
    {
        return s_SystemFontCatalog != nullptr ? *s_SystemFontCatalog : fontkit::FontCatalog::System();
    }

    SystemFontRecord DescribeFont(const fontkit::FontDescriptor& d)
    {
        SystemFontRecord r;
        r.fontName.assign(d.fontName.c_str());
        r.familyName.assign(d.familyName.c_str());
        r.styleName.assign(d.styleName.c_str());
        // Strictly less, which leaves room for the terminator: 255 characters fit. A longer path
        // stays empty, and ResolveSystemFace then treats the font as a miss.
        if (d.filePath.size() < kSystemFontPathBufferSize)
            r.path.assign(d.filePath.c_str());
        r.bold = (d.symbolicTraits & fontkit::kTraitBold) != 0;
        r.italic = (d.symbolicTraits & fontkit::kTraitItalic) != 0;
        return r;
    }

    std::vector<SystemFontRecord> CopyAllFonts()
    {
        std::vector<SystemFontRecord> records;
        fontkit::FontCatalog& catalog = Catalog();
        for (const std::string& family : catalog.FamilyNames())
            for (const std::string& name : catalog.FontNamesForFamily(family))
                if (std::optional<fontkit::FontDescriptor> d = catalog.DescriptorWithName(name))
                    records.push_back(DescribeFont(*d));
        return records;
    }

    // The match may belong to another family than the one asked for, so callers compare
    // familyName. No match gives an empty record, recognised by its empty path.
    SystemFontRecord FindFont(const core::string& family, bool bold, bool italic)
    {
        uint32_t traits = (bold ? fontkit::kTraitBold : 0u) | (italic ? fontkit::kTraitItalic : 0u);
        std::optional<fontkit::FontDescriptor> d = Catalog().MatchingDescriptor(family.c_str(), traits);
        return d ? DescribeFont(*d) : SystemFontRecord();
    }
} // namespace SystemFonts

SystemFontTable& SystemFontTable::Get()
{
    if (s_SystemFontTable == nullptr)
    {
        s_SystemFontTable = KOLVI_NEW(SystemFontTable, kMemFont)();
        s_SystemFontTable->Build();
    }
    return *s_SystemFontTable;
}

// Lets a caller ask without building the table, which Get would do.
bool SystemFontTable::Exists()
{
    return s_SystemFontTable != nullptr;
}

void SystemFontTable::Destroy()
{
    KOLVI_DELETE(s_SystemFontTable, kMemFont);
    s_SystemFontTable = nullptr;
}

void SystemFontTable::Build()
{
    // Index -1 means that the file is known but its faces have not been read, so building opens no
    // font file.
    for (const SystemFontRecord& r : SystemFonts::CopyAllFonts())
        if (!r.familyName.empty())
            Insert(FaceKey{r.familyName, StyleBitsOf(r.bold, r.italic)}, SystemFontEntry{r.path, -1});
}

void SystemFontTable::Insert(const FaceKey& key, const SystemFontEntry& entry)
{
    auto found = m_Entries.find(key);
    if (found == m_Entries.end())
    {
        m_Entries.emplace(key, entry);
        return;
    }
    SystemFontEntry& existing = found->second;
    // An entry with a face index, a remembered miss included, is final. Only a placeholder gives
    // way: {a.ttf, -1} becomes {a.ttf, 0}, and a later {b.ttf, 0} for the same key changes
    // nothing.
    if (existing.faceIndex != -1 || (existing.faceIndex == entry.faceIndex && existing.path == entry.path))
        return;
    existing = entry;
}

void SystemFontTable::EnumerateFileFaces(const core::string& path)
{
    FT_Library library = DynamicFontFreeType::GetLibrary();
    if (library == nullptr)
        return;
    // The real count is known only once a face is open. It starts at 1 to reach the first face,
    // which raises it for a collection; if the first face fails to open, the loop ends there.
    FT_Long faceCount = 1;
    for (FT_Long i = 0; i < faceCount; ++i)
    {
        FT_Face face = nullptr;
        if (fontkit::FreeType().FT_New_Face(library, path.c_str(), i, &face) != 0 || face == nullptr)
            continue;
        if (face->family_name != nullptr)
        {
            faceCount = face->num_faces;
            // Faces with bitmap strikes only are passed over, so their keys get no face index from
            // this file.
            if (face->face_flags & FT_FACE_FLAG_SCALABLE)
                Insert(FaceKey{core::string(face->family_name, kMemFont),
                               StyleBitsOf(face->style_flags & FT_STYLE_FLAG_BOLD,
                                           face->style_flags & FT_STYLE_FLAG_ITALIC)},
                       SystemFontEntry{path, int32_t(i)});
        }
        fontkit::FreeType().FT_Done_Face(face);
    }
}

const SystemFontEntry* SystemFontTable::Find(const FaceKey& key) const
{
    auto found = m_Entries.find(key);
    return found != m_Entries.end() ? &found->second : nullptr;
}

// Skips placeholders but does return remembered misses, whose index is 0; callers tell those by
// the empty path.
const SystemFontEntry* SystemFontTable::FindResolved(const FaceKey& key) const
{
    const SystemFontEntry* e = Find(key);
    return e != nullptr && e->faceIndex >= 0 ? e : nullptr;
}

namespace
{
    // Index 0 makes the entry count as resolved, so it is found again and never replaced, while
    // the empty path says there is nothing to open.
    const SystemFontEntry kRememberedMiss{core::string(), 0};

    // Enters the key as a miss and answers it.
    SystemFontEntry RememberMiss(SystemFontTable& table, const FaceKey& key)
    {
        table.Insert(key, kRememberedMiss);
        return kRememberedMiss;
    }

    // The key takes the entry of the family the platform matched, when that has a face.
    SystemFontEntry AliasMatchedFamily(SystemFontTable& table, const FaceKey& key, const SystemFontRecord& match)
    {
        FaceKey matched{match.familyName, StyleBitsOf(match.bold, match.italic)};
        if (const SystemFontEntry* e = table.FindResolved(matched))
        {
            // Copied first because e points into the table that Insert is about to change.
            SystemFontEntry copy = *e;
            table.Insert(key, copy);
            return copy;
        }
        // The matched family had no face either, so both keys are settled as misses.
        RememberMiss(table, matched);
        return RememberMiss(table, key);
    }

    // For example, a request for a name the platform substitutes reads the matched file once, then
    // stores that family's entry under the requested name too. The result is a copy and does not
    // depend on the table staying alive.
    SystemFontEntry ResolveSystemFace(const FaceKey& key)
    {
        SystemFontTable& table = SystemFontTable::Get();
        if (const SystemFontEntry* known = table.FindResolved(key))
            return *known;
        SystemFontRecord match =
            SystemFonts::FindFont(key.family, key.style & kFontStyleBold, key.style & kFontStyleItalic);
        if (match.path.empty())
            return RememberMiss(table, key);
        // Each file is read once. If it was read before and the families agree, its faces are
        // already entered, so a key still unresolved has no face there and becomes a miss.
        if (!table.IsEnumerated(match.path))
        {
            table.EnumerateFileFaces(match.path);
            table.MarkEnumerated(match.path);
            if (key.family != match.familyName)
                return AliasMatchedFamily(table, key, match);
            if (const SystemFontEntry* e = table.FindResolved(key))
                return *e;
            return RememberMiss(table, key);
        }
        if (key.family == match.familyName)
            return RememberMiss(table, key);
        return AliasMatchedFamily(table, key, match);
    }
} // namespace

FT_Face FontImpl::OpenSystemFace(FaceMap& faces, const FaceKey& key)
{
    SystemFontEntry entry = ResolveSystemFace(key);
    // A miss is not put into this font's map; the shared table already remembers it.
    if (entry.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    FT_Library library = DynamicFontFreeType::GetLibrary();
    if (library == nullptr || fontkit::FreeType().FT_New_Face(library, entry.path.c_str(), entry.faceIndex, &face) != 0)
        face = nullptr;
    // A face that failed stays in the map as null, so this font does not try again.
    faces[key] = FaceHandle(face);
    return face;
}
