#include "Modules/TextRendering/TextRenderingModule.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"

namespace
{
    bool s_Initialized = false;

    void DeleteTextMeshGenerators()
    {
        TextMeshGenerator::DeleteAll();
    }

    class UnusedTextMeshes : public CachedTextDataService
    {
      public:
        void CleanupUnused() override { TextMeshGenerator::CleanupUnused(); }
    };
    UnusedTextMeshes s_UnusedTextMeshes;
} // namespace

namespace TextRenderingModule
{
    void RegisterClasses()
    {
        TextRendering::Font::RegisterClass();
        TextRenderingPrivate::TextMesh::RegisterClass();
    }

    void Register()
    {
        RegisterClasses();
        RegisterTextRenderingInternalCalls();
    }

    void Initialize()
    {
        if (s_Initialized)
            return;
        s_Initialized = true;
        CachedTextDataService::Set(&s_UnusedTextMeshes);
        CallbackArray& sceneLoaded = GlobalCallbacks::Get().didLoadScene;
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
        GfxDeviceCallbacks& device = GetGfxDeviceCallbacks();
        device.texturesReloaded.Unregister(&TextRendering::Font::RebuildAllFontTextures);
        device.beforeDeviceDestroyed.Unregister(&DeleteTextMeshGenerators);
        TextMeshGenerator::DeleteAll();
    }
} // namespace TextRenderingModule
