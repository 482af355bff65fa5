#pragma once
// Zavazozizu.GLR_MaterialManager: the materials text needs that no font asset owns, made
// once and shared by every text component that needs the same one.
// - Stencil materials: a copy of a base material that draws only inside `stencilID`'s masks
//   (comparison equal), one per (base material, stencil id), counted; the last release
//   destroys it at once. A base material whose shader has no stencil id is handed back
//   with a warning.
// - Fallback materials: a copy of a source material that samples another font's atlas (its
//   texture and atlas floats taken from the target material), one per (source material,
//   target atlas texture), counted by its users. A count that drops below 1 only queues the
//   material; a release marks the queue for cleanup, which runs at the next camera or canvas
//   render (never inside a layout), and a material referenced again before then survives.
// - GetStencilID: the mask depth of an object up to its root (or first sorting-override)
//   canvas as stencil bits (2^n - 1, at most 255).
// Main thread only.

#include "GLR_Asset.h"
#include "KolviEngine/Transform.h"
#include "ui/MaskableGraphic.h"
#include "xk/collections.h"

namespace KolviEngine
{
    class Camera;
    class GameObject;
} // namespace KolviEngine

namespace Zavazozizu
{
    struct GLR_MaskingMaterial
    {
        XK_STRUCT(GLR_MaskingMaterial)
        Ref<Material> baseMaterial;
        Ref<Material> stencilMaterial;
        int32_t count = 0;
        int32_t stencilID = 0;
    };

    class GLR_FallbackMaterial : public System::Object
    {
        XK_CLASS(GLR_FallbackMaterial, System::Object)
      public:
        int32_t sourceId = 0;
        Ref<Material> sourceMaterial;
        int64_t key = 0;
        Ref<Material> fallbackMaterial;
        int32_t count = 0;
    };

    class GLR_MaterialManager : public System::Object
    {
        XK_CLASS(GLR_MaterialManager, System::Object)
      public:
        static inline constinit Ref<xk::List<GLR_MaskingMaterial>> maskingMaterials;
        static inline constinit Ref<xk::Dictionary<int64_t, Ref<GLR_FallbackMaterial>>> fallbackMaterials;
        static inline constinit Ref<xk::Dictionary<int32_t, int64_t>> fallbackLookup;
        static inline constinit Ref<xk::List<Ref<GLR_FallbackMaterial>>> cleanupList;
        static inline bool cleanupPending = false;

        static Ref<Material> AcquireStencilMaterial(Ref<Material> baseMaterial, int32_t stencilID);
        static void ReturnStencilMaterial(Ref<Material> stencilMaterial);
        static Ref<Material> GetBaseMaterial(Ref<Material> stencilMaterial);
        static Ref<Material> ApplyStencilSettings(Ref<Material> material, int32_t stencilID);
        static void AddMaskingMaterial(Ref<Material> baseMaterial, Ref<Material> stencilMaterial, int32_t stencilID);
        static void RemoveStencilMaterial(Ref<Material> stencilMaterial);
        static void ReleaseBaseMaterial(Ref<Material> baseMaterial);
        static void ClearMaterials();
        static int32_t GetStencilID(Ref<KolviEngine::GameObject> obj);
        static Ref<Material> GetMaterialForRendering(Ref<KolviEngine::UI::MaskableGraphic> graphic,
                                                     Ref<Material> baseMaterial);
        static Ref<KolviEngine::Transform> FindRootSortOverrideCanvas(Ref<KolviEngine::Transform> start);
        static Ref<Material> GetFallbackMaterial(Ref<Material> sourceMaterial, Ref<Material> targetMaterial);
        static void AddFallbackMaterialReference(Ref<Material> targetMaterial);
        static void RemoveFallbackMaterialReference(Ref<Material> targetMaterial);
        static void ReleaseFallbackMaterial(Ref<Material> fallbackMaterial);
        static void CleanupFallbackMaterials();
        static void CopyMaterialPresetProperties(Ref<Material> source, Ref<Material> destination);

        // The render callbacks: a pending cleanup runs before a camera or the canvases render.
        void OnCameraPreRender(Ref<KolviEngine::Camera> camera);
        void OnCanvasWillRender();

      private:
        static void Init();
        static inline constinit Ref<GLR_MaterialManager> s_Callbacks;
    };
} // namespace Zavazozizu
