/*
 * Creates and tears down the renderer managers and forwards the player loop's renderer steps to
 * them. RegisterRendererModule hooks the create and destroy pair into runtime start-up and
 * cleanup, creates the managers at once and sets a flag last. The frame steps test that flag
 * before touching a manager, except PrepareSceneForRendering, which relies on null checks alone.
 */
#include "Runtime/Graphics/RendererModule.h"

#include "Runtime/Graphics/SortingGroupManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/BatchRendererGroup.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferModule.h"
#include "Runtime/Graphics/CustomRenderTextureManager.h"
#include "Runtime/Graphics/IntermediateRenderer.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/LineRendererScriptBindings.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Graphics/TrailRendererScriptBindings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScriptBindings.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SkinnedMeshRendererScriptBindings.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    RuntimeInitializeAndCleanupNode g_RendererManagersNode;
    // Set at the end of RegisterRendererModule and not reset by DestroyRendererManagers. It tells
    // that registration has happened, not that the managers exist at this moment, so several steps
    // check the pointers as well.
    bool g_RendererModuleRegistered = false;

    void CreateRendererManagers(void*)
    {
        CreateRendererUpdateManager();
        CreateIntermediateRendererManager();
        CreateIntermediateRendererPools();
        CreateSortingGroupManager();
        CreateLODGroupManager();
        InitializeBatchRendererGroups();
        // Called for its side effect: the first access builds the scene, and its constructor
        // registers the callback that turns culling results into visibility notices.
        GetRendererScene();
        CustomRenderTextureManager::Create();
    }

    void DestroyRendererManagers(void*)
    {
        // Tear-down runs in the reverse of the creation order, so a manager goes before the ones
        // created ahead of it. The scene has no call here because its RuntimeStatic holds it.
        CustomRenderTextureManager::Destroy();
        CleanupBatchRendererGroups();
        DestroyLODGroupManager();
        DestroySortingGroupManager();
        DestroyIntermediateRendererPools();
        DestroyIntermediateRendererManager();
        DestroyRendererUpdateManager();
    }

} // namespace

void UpdateAllRenderers()
{
    if (!g_RendererModuleRegistered)
        return;
    if (LODGroupManager* lod = GetLODGroupManager())
    {
        lod->UpdateChangedGroups();
        lod->DropStaleCameras();
    }
    if (RendererUpdateManager* manager = GetRendererUpdateManager())
        manager->UpdateAll(GetRendererScene());
}

void PrepareSceneForRendering()
{
    RendererUpdateManager* manager = GetRendererUpdateManager();
    // Asks for an existing scene instead of using GetRendererScene, which would create one just
    // because a camera draws.
    RendererScene* scene = GetRendererSceneIfExists();
    if (manager != nullptr && scene != nullptr)
        manager->UpdateAll(*scene);
}

void UpdateAllSkinnedMeshes()
{
    if (g_RendererModuleRegistered)
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
}

void RendererNotifyInvisible()
{
    if (g_RendererModuleRegistered)
        GetRendererScene().NotifyInvisible();
}

void ClearImmediateRenderers()
{
    if (!g_RendererModuleRegistered)
        return;
    if (RendererScene* scene = GetRendererSceneIfExists())
        scene->ClearIntermediateRenderers();
}

void ClearIntermediateRenderers()
{
    if (!g_RendererModuleRegistered)
        return;
    if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
        manager->ClearAllIntermediateRenderers();
    ClearImmediateRenderers();
}

void RegisterRendererModule()
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        // After the transform dispatchers (order -2), which the update manager registers in.
        RegisterRuntimeInitializeAndCleanup(g_RendererManagersNode, &CreateRendererManagers, &DestroyRendererManagers,
                                            0);
        RegisterRendererClass();
        RegisterMeshRendererClass();
        RegisterLineRendererClass();
        RegisterTrailRendererClass();
        RegisterSkinnedMeshRendererClass();
        AddInternalCallRegistrar(&RegisterRendererInternalCalls);
        AddInternalCallRegistrar(&RegisterLineRendererInternalCalls);
        AddInternalCallRegistrar(&RegisterTrailRendererInternalCalls);
        AddInternalCallRegistrar(&RegisterSkinnedMeshRendererInternalCalls);
        RegisterCommandBufferModule();
        RegisterCustomRenderTextures();
    }
    // Stands outside the guard, so a repeated registration runs the creation again. The create
    // functions must therefore keep what already exists, as the pool test checks for
    // CreateIntermediateRendererPools.
    CreateRendererManagers(nullptr);
    TypeManager::InitializeAllTypes();
    g_RendererModuleRegistered = true;
}
