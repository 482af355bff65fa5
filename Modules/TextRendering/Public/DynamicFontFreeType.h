#pragma once
// The process-wide FreeType library of dynamic fonts. Its memory goes through the engine
// allocator under the label "Font" (16-byte aligned). Created when the font type
// initialises, destroyed when it cleans up; fonts holding faces must be gone by then.
// Thread: main thread.

struct FT_LibraryRec_;

namespace DynamicFontFreeType
{
    // Makes the fallback name lists and the library; "Could not initialize FreeType" when
    // FreeType refuses. Calling it again while the library lives does nothing.
    void InitializeLibrary();
    // Releases the conversion bitmap, the library, the installed-font table and the name
    // lists.
    void CleanupLibrary();
    // Null before InitializeLibrary or after a failed one.
    FT_LibraryRec_* GetLibrary();
} // namespace DynamicFontFreeType
