/*
 * Sets the canvas module up in two stages, registration and then run-time objects. Initialize and
 * Cleanup mirror each other: the batch renderer pool is created before the canvas manager and
 * destroyed after it.
 */
#include "Modules/UI/UIModule.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatchRenderer.h"
#include "Modules/UI/CanvasBindings.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"

namespace UIModule
{
    void RegisterClasses()
    {
        // Each class is skipped when already registered, so Register may follow an earlier direct
        // call.
        if (!TypeOf<UI::CanvasGroup>()->IsRegistered())
            UI::RegisterClass_CanvasGroup();
        if (!TypeOf<UI::Canvas>()->IsRegistered())
            UI::RegisterClass_Canvas();
        if (!TypeOf<UI::CanvasRenderer>()->IsRegistered())
            UI::RegisterClass_CanvasRenderer();
    }

    void Register()
    {
        RegisterClasses();
        UI::RegisterCanvasBindings();
    }

    void Initialize()
    {
        UI::CreateCanvasBatchRendererPool();
        UI::CanvasManager::Create();
    }

    void Cleanup()
    {
        UI::CanvasManager::Destroy();
        UI::DestroyCanvasBatchRendererPool();
    }
} // namespace UIModule
