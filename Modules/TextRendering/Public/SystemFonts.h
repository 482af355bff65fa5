#pragma once
// The installed fonts as dynamic fonts see them: a table from family name and style to a
// font file and the face within it, filled lazily. The first lookup lists every installed
// font as a placeholder; a file is read with FreeType once, when a lookup first lands on
// it; a family that is not installed, or whose match carries another family name with no
// face of that name and style, is remembered as a miss and not asked for again.
// Lifetime: the table lives from the first lookup to DynamicFontFreeType::CleanupLibrary.
// Thread: main thread.

#include "Modules/TextRendering/Public/FontImpl.h"

#include <set>

namespace fontkit
{
    class FontCatalog;
    struct FontDescriptor;
} // namespace fontkit

struct SystemFontRecord
{
    core::string fontName;
    core::string familyName;
    core::string styleName;
    core::string path; // empty when unknown or too long for the platform's 256-byte buffer
    bool bold = false;
    bool italic = false;
};

struct SystemFontEntry
{
    core::string path;      // empty: a remembered miss
    int32_t faceIndex = -1; // -1: a placeholder (the file is known, the face is not)
};

namespace SystemFonts
{
    std::vector<SystemFontRecord> CopyAllFonts();
    // The installed face of the family closest to the style; an empty path when none.
    SystemFontRecord FindFont(const core::string& family, bool bold, bool italic);
    SystemFontRecord DescribeFont(const fontkit::FontDescriptor& descriptor);

    // The catalogue asked (the machine's unless a test put its own in place; null puts the
    // machine's back). The installed-font table is dropped on every change.
    void SetCatalog(fontkit::FontCatalog* catalog);
    fontkit::FontCatalog& Catalog();
} // namespace SystemFonts

class SystemFontTable
{
  public:
    // The table, built on first use.
    static SystemFontTable& Get();
    static bool Exists();
    static void Destroy();

    // Adds the key, or replaces its entry unless that entry is resolved (face index not
    // -1) or equal to the new one: the first resolved face found for a key stays.
    void Insert(const FaceKey& key, const SystemFontEntry& entry);
    // One entry per scalable face of the file, under its family and style.
    void EnumerateFileFaces(const core::string& path);
    // The resolved entry (a remembered miss included) or null.
    const SystemFontEntry* FindResolved(const FaceKey& key) const;
    const SystemFontEntry* Find(const FaceKey& key) const;
    bool IsEnumerated(const core::string& path) const { return m_Enumerated.count(path) != 0; }
    void MarkEnumerated(const core::string& path) { m_Enumerated.insert(path); }

  private:
    void Build();
    std::map<FaceKey, SystemFontEntry> m_Entries;
    std::set<core::string> m_Enumerated;
};
