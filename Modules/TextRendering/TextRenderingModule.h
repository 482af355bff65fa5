#pragma once
// The text rendering module: the statically linked module that owns fonts, the text
// layout and the cached text mesh generators. Register (at start-up, before the managed
// runtime) registers the Font class and the internal calls of TextGenerator and Font;
// Initialize publishes the module's interface (TextRendering::GetTextRendering), installs the
// generator clean-up as the player loop's cached-data step (CachedTextDataService), and hooks
// the scene-load and graphics-device callback lists; Cleanup undoes the hooks and withdraws
// the interface.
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

    // What the immediate-mode GUI asks of the module: the cached text mesh of a text with its
    // settings, and what that mesh knows of cursors, plain text and links.
    class ITextRendering
    {
      public:
        virtual TextMeshGenerator* GetTextMeshGenerator(std::u16string_view text, Font& font, int32_t anchor,
                                                        int32_t alignment, bool richText, bool pixelCorrect,
                                                        ColorRGBA32 color, int32_t fontSize, int32_t fontStyle,
                                                        int32_t keepAliveFrames, float wrapWidth, float tabSize,
                                                        float lineSpacing, float pixelScale) = 0;
        virtual Vector2f GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int32_t index) = 0;
        virtual int32_t GetCursorIndex(const TextMeshGenerator& generator, const Rectf& rect,
                                       const Vector2f& point) = 0;
        virtual void ClearTextMeshGenerators() = 0;
        virtual int32_t GetCharacterIndexAtWidth(Font& font, std::u16string_view text, int32_t size, int32_t style,
                                                 float width) = 0;
        virtual core::string GetPlainText(const TextMeshGenerator& generator, int32_t a, int32_t b) = 0;
        virtual std::vector<Rectf> GetLinkRects(const TextMeshGenerator& generator, const Rectf& rect) = 0;

      protected:
        ~ITextRendering() = default;
    };

    // The module's interface from its Initialize to its Cleanup; null outside them.
    ITextRendering* GetTextRendering();
} // namespace TextRendering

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
