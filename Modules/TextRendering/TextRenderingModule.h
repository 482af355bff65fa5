#pragma once
// The text rendering module: the statically linked module that owns fonts, the text
// layout and the cached text mesh generators. Register (at start-up, before the managed
// runtime) registers the Font class and the internal calls of TextGenerator and Font;
// Initialize installs the generator clean-up as the player loop's cached-data step (the
// engine's one way into text, CachedTextDataService), and hooks the scene-load and
// graphics-device callback lists; Cleanup undoes the hooks.
//
// Thread: main thread.

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <string_view>
#include <vector>

class FontImpl;
class TextMeshGenerator;

namespace TextRendering
{
    class Font;
}

namespace TextRenderingModule
{
    void Register();
    void Initialize();
    void Cleanup();
    // The classes alone (idempotent); tools and tests call it.
    void RegisterClasses();
} // namespace TextRenderingModule

// The internal calls of KolviEngine.TextGenerator and KolviEngine.Font.
void RegisterTextRenderingInternalCalls();
