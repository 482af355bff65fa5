#pragma once
// The process-wide FreeType library of dynamic fonts. Its memory goes through the engine
// allocator under the label "Font" (16-byte aligned). Wanted from when the font type
// initialises, made (and FreeType opened) when a font first asks for it, destroyed when the
// type cleans up; fonts holding faces must be gone by then.
// Thread: main thread.

struct FT_LibraryRec_;

namespace DynamicFontFreeType
{
    // Makes the fallback name lists and lets GetLibrary make the library. Calling it again
    // while the library lives does nothing.
    void InitializeLibrary();
    // Releases the conversion bitmap, the library, the installed-font table and the name
    // lists.
    void CleanupLibrary();
    // The library, made on the first call after InitializeLibrary; null before it, after
    // CleanupLibrary, or when FreeType cannot be opened or refuses ("Could not initialize
    // FreeType: <reason>", logged once until the next cleanup).
    FT_LibraryRec_* GetLibrary();
} // namespace DynamicFontFreeType
