#pragma once
// The process-wide list of family names that dynamic fonts try, in order, when none of
// their own names gives a face for a character: fixed names, the platform's own list
// (ShellServices; chosen by the user's first preferred language), then "LastResort".
// Lifetime: created when the font type initialises, filled on first use, freed when it
// cleans up. Thread: main thread.

#include "Runtime/Core/Containers/String.h"

#include <vector>

void CreateFontNameLists();
void DestroyFontNameLists();
// The list, filled on the first call after CreateFontNameLists; an empty list when the
// lists were never created.
const std::vector<core::string>& GetFallbackFontNames();
