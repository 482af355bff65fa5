#pragma once
// SpriteRenderer: the renderer component that draws one Sprite with one material, tinted by
// a colour, optionally mirrored along x and y and optionally masked through the stencil
// buffer. Three draw modes: simple draws the sprite's own mesh; sliced and tiled draw a
// quad mesh generated from the sprite's nine-slice border at the renderer's own size
// (m_Size) into render data the renderer owns.
//
// The renderer follows its sprite as a SpriteUser: the sprite tells it when it goes away
// (the cached pointer is forgotten, nothing dangling is drawn) and when it was bound to an
// atlas (textures, bounds and generated geometry are brought up to date).
//
// Storage: the owned render data is allocated with the renderer and listed in a class-wide
// list (so device shutdown can drop every GPU copy); its mesh is reference counted like a
// sprite's. A prepared tiling record holds one reference on that mesh until its job is
// scheduled; the job then holds it. The secondary-texture sheet is reference counted; each
// render node holding it takes one more reference.
//
// Threading: main thread, except the readiness query of PrepareRenderData (prepare false)
// and the transform update, which job workers call; the query may schedule the tiling job
// (storing its fence) but changes nothing else. Every reader of the owned render data
// completes that job first.

#include "Runtime/2D/SpriteTiling/SpriteTiling.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/2D/Sprite/SpriteUser.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

class ShaderPropertySheet;
class SpriteRenderData;
struct DeviceStencilState;

enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInsideMask = 1,
    kSpriteMaskInteractionVisibleOutsideMask = 2,
};

enum SpriteSortPoint : int32_t
{
    kSpriteSortPointCenter = 0,
    kSpriteSortPointPivot = 1,
};

enum SpriteTileMode : int32_t
{
    kSpriteTileModeContinuous = 0,
    kSpriteTileModeAdaptive = 1,
};

// What a sliced or tiled renderer tells the components of its game object (message
// "OnSpriteTilingPropertyChange", its data a pointer to the record); 2D colliders rebuild
// their outline from it.
extern MessageIdentifier kSpriteTilingPropertyChange;
struct SpriteTilingProperty
{
    // (left, bottom, right, top) in local units.
    Vector4f border;
    // Normalised in the sprite rectangle.
    Vector2f pivot;
    // The sprite rectangle's size in local units.
    Vector2f oldSize;
    // The renderer's draw size.
    Vector2f newSize;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    // The floats exactly, the mode and flag equal, the thresholds within 1e-6.
    bool Equals(const SpriteTilingProperty& other) const;
};

class SpriteRenderer : public Renderer, public SpriteUser
{
    DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()

  public:
    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);

    // ---- Object and Component operations ----
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // The Renderer check, then exactly one material slot.
    void CheckConsistency() override;
    void Reset() override;
    void ResetFromContext() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request) override;
    AABB ComputeLocalAABB() const override { return m_LocalAABB; }

    // ---- SpriteUser ----
    void ClearCachedSprite() override;
    void OnSpriteChanged() override;
    void RefreshCachedSprite(bool updateBounds) override;

    // ---- sprite and appearance ----
    // Nothing when unchanged; a renderer that showed no sprite takes the new one's size.
    void SetSprite(int32_t spriteInstanceID);
    int32_t GetSpriteID() const { return m_Sprite.GetInstanceID(); }
    // The sprite that m_Sprite resolves to (null when it does not).
    Sprite* GetSprite() const;
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    // Flips change the bounds (the sprite is mirrored around its pivot).
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetSpriteSortPoint() const { return m_SpriteSortPoint; }
    void SetSpriteSortPoint(int32_t point) { m_SpriteSortPoint = point; }

    // ---- draw modes ----
    int32_t GetDrawMode() const { return m_DrawMode; }
    // Scales the transform so the drawn size stays, then regenerates the geometry.
    void SetDrawMode(int32_t mode);
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }
    // Bounds of the drawing in the renderer's own space for a draw mode (empty without a
    // sprite): simple uses the sprite's bounds; sliced and tiled span m_Size around the
    // pivot, z from -0.1 to 0.1.
    AABB CalculateLocalAABB(int32_t drawMode) const;
    void GetSpriteTilingProperty(SpriteTilingProperty& out) const;

    // ---- drawing ----
    // Main thread (prepare true): brings the render data to drawable state (uploads);
    // any thread (prepare false): whether it already is (may schedule the tiling job).
    bool PrepareRenderData(bool prepare);
    // The owned render data in sliced and tiled modes when it holds one indexed sub-mesh,
    // else the sprite's; null without a sprite.
    SpriteRenderData* GetRenderDataForDrawing();
    const SpriteRenderData& GetOwnedRenderData() const { return *m_OwnedRenderData; }
    bool IsTilingPending() const { return m_TilingPending; }
    ShaderPropertySheet* GetSecondaryTextureSheet() const { return m_SecondaryTextures; }
    // "_MainTex", "_MainTex_TexelSize", the secondary textures and
    // "_MaskInteractionEnabled" into the renderer's property sheets.
    void UpdateMaterialProperties();

    // The device stencil state of a mask interaction (made on first use per device);
    // null for none.
    static const DeviceStencilState* GetMaskInteractionStencilState(int32_t interaction);
    static void CreateMaskInteractionStencilStates();
    static void ReleaseDeviceResources();
    // Every renderer-owned render data alive (for device shutdown).
    static size_t GetOwnedRenderDataCount();

    static void InitializeClass();
    static void CleanupClass();

  protected:
    ~SpriteRenderer() override;

  private:
    void SetLocalAABB(const AABB& bounds);
    void ScaleTransformForDrawMode();
    void UpdateTiling();
    void SendTilingPropertyChange();
    void ReplaceOwnedRenderData();
    void CompleteTilingJob();
    // Who asks for the node: the batched preparation of the visible sprite renderers (on the
    // main thread or a job worker), or a single request (AddAsRenderNode). A single node
    // takes no probe data and asks for no instancing; the batched ones keep both.
    enum class NodeRequest
    {
        kBatchedMainThread,
        kBatchedWorker,
        kSingle,
    };
    enum class NodeFill
    {
        kFilled,
        kNone,
        // The mesh to draw has not exactly one sub-mesh with indices: no node.
        kIncompleteMesh,
    };
    // The node for this renderer from already prepared render data.
    NodeFill FillNode(RenderNodeQueue& queue, const RenderNodePrepareRequest& request, NodeRequest kind);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = kSpriteMaskInteractionNone;
    int32_t m_SpriteSortPoint = kSpriteSortPointCenter;
    ShaderPropertySheet* m_SecondaryTextures = nullptr;
    JobFence m_TilingFence;
    SpriteRenderData* m_OwnedRenderData = nullptr;
    Vector2f m_Size{1.0f, 1.0f};
    int32_t m_DrawMode = kSpriteDrawModeSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = kSpriteTileModeContinuous;
    int32_t m_PreviousDrawMode = kSpriteDrawModeSimple;
    bool m_WasSpriteAssigned = false;
    bool m_TilingPending = false;
    SpriteTilingData m_TilingData;
    AABB m_LocalAABB{Vector3f::zero, Vector3f::zero};

    friend void PrepareSpriteRendererNodes(struct RenderNodePrepareContext& context, bool threaded);
};

// Registers the SpriteRenderer class (persistent type 212). Idempotent.
void RegisterSpriteRendererClass();
