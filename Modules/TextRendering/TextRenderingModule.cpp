/*
 * Connects the text generators and fonts to the rest of the engine. Initialize creates one
 * interface object and publishes it through GetTextRendering, installs the service that drops
 * unused generators, and hooks the callbacks for scene loading and the graphics device. Requests
 * made through the interface are then forwarded to TextMeshGenerator or to the font's FontImpl, so
 * no text state is kept here beyond the module pointer and the initialised flag. Cleanup takes the
 * device hooks away before it deletes the object and the generators.
 */
#include "Modules/TextRendering/TextRenderingModule.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <climits>

namespace
{
    // Pairs Initialize with Cleanup: a second call of either in a row returns at once, so the
    // device callbacks are not registered twice.
    bool s_Initialized = false;

    // A free function gives the callback lists one stable address, which registering, looking up
    // and unregistering all have to name.
    void DeleteTextMeshGenerators()
    {
        TextMeshGenerator::DeleteAll();
    }

    class UnusedTextMeshes : public CachedTextDataService
    {
      public:
        void CleanupUnused() override { TextMeshGenerator::CleanupUnused(); }
    };
    // Static, so the pointer handed to CachedTextDataService::Set stays valid after Initialize
    // returns and needs no delete.
    UnusedTextMeshes s_UnusedTextMeshes;

    // The module's interface object: every operation forwards to the generator cache or the font.
    class TextRenderingModuleObject final : public TextRendering::ITextRendering
    {
      public:
        TextMeshGenerator* GetTextMeshGenerator(std::u16string_view text, TextRendering::Font& font, int32_t anchor,
                                                int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                                int32_t fontSize, int32_t fontStyle, int32_t keepAliveFrames,
                                                float wrapWidth, float tabSize, float lineSpacing,
                                                float pixelScale) override
        {
            return TextMeshGenerator::Get(text, font.GetImpl(), anchor, alignment, richText, pixelCorrect, color,
                                          fontSize, fontStyle, keepAliveFrames, wrapWidth, tabSize, lineSpacing,
                                          pixelScale);
        }
        Vector2f GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int32_t index) override
        {
            return generator.GetCursorPosition(rect, index);
        }
        int32_t GetCursorIndex(const TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) override
        {
            return generator.GetCursorIndex(rect, point);
        }
        void ClearTextMeshGenerators() override { TextMeshGenerator::DeleteAll(); }
        int32_t GetCharacterIndexAtWidth(TextRendering::Font& font, std::u16string_view text, int32_t size,
                                         int32_t style, float width) override
        {
            // A font without an implementation has nothing to measure with, so the answer is index
            // 0.
            FontImpl* impl = font.GetImpl();
            if (impl == nullptr)
                return 0;
            // The length is passed as a 32-bit integer. A longer text is measured only over its
            // first 2147483647 code units, where a plain cast could give a negative length.
            return impl->CharacterIndexAtWidth(text.data(), int32_t(std::min<size_t>(text.size(), INT32_MAX)), size,
                                               uint32_t(style), width);
        }
        core::string GetPlainText(const TextMeshGenerator& generator, int32_t a, int32_t b) override
        {
            return generator.GetPlainText(a, b);
        }
        std::vector<Rectf> GetLinkRects(const TextMeshGenerator& generator, const Rectf& rect) override
        {
            return generator.GetLinkRects(rect);
        }
    };
    TextRenderingModuleObject* s_Module = nullptr;
} // namespace

namespace TextRendering
{
    ITextRendering* GetTextRendering()
    {
        return s_Module;
    }
} // namespace TextRendering

namespace TextRenderingModule
{
    void RegisterClasses()
    {
        TextRendering::Font::RegisterClass();
        TextRenderingPrivate::TextMesh::RegisterClass();
    }

    void Register()
    {
        // Classes come first, then the internal calls; RegisterClasses is also callable alone, for
        // users that need no managed bindings.
        RegisterClasses();
        RegisterTextRenderingInternalCalls();
    }

    void Initialize()
    {
        if (s_Initialized)
            return;
        s_Initialized = true;
        s_Module = KOLVI_NEW(TextRenderingModuleObject, kMemFont)();
        CachedTextDataService::Set(&s_UnusedTextMeshes);
        CallbackArray& sceneLoaded = GlobalCallbacks::Get().didLoadScene;
        // Cleanup removes only the device hooks, so this one may still be in place when the module
        // is initialised again. The check keeps the list from holding it twice.
        if (!sceneLoaded.IsRegistered(&DeleteTextMeshGenerators))
            sceneLoaded.Register(&DeleteTextMeshGenerators);
        GfxDeviceCallbacks& device = GetGfxDeviceCallbacks();
        device.texturesReloaded.Register(&TextRendering::Font::RebuildAllFontTextures);
        device.beforeDeviceDestroyed.Register(&DeleteTextMeshGenerators);
    }

    void Cleanup()
    {
        if (!s_Initialized)
            return;
        s_Initialized = false;
        // The hooks go first, so a device event can no longer reach the module's callbacks once
        // the object and the generators are deleted.
        GfxDeviceCallbacks& device = GetGfxDeviceCallbacks();
        device.texturesReloaded.Unregister(&TextRendering::Font::RebuildAllFontTextures);
        device.beforeDeviceDestroyed.Unregister(&DeleteTextMeshGenerators);
        KOLVI_DELETE(s_Module, kMemFont);
        TextMeshGenerator::DeleteAll();
    }
} // namespace TextRenderingModule
