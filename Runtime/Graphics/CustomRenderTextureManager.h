#pragma once
// Custom render textures: render textures whose content a material's shader makes. Each is
// filled once (initialised: a colour, a texture tinted by the colour, or an initialisation
// material) and then updated by drawing its material over rectangular zones, on request or
// periodically, optionally reading its own previous content (double buffering: updates
// draw into a second buffer, copied back into the texture before the next update and
// before each zone batch that asks for a swap). The manager keeps the registered textures
// and runs their initialisations and updates once a frame from the player loop, each
// texture after the custom render textures it reads.
//
// Zones reach the shaders as arrays of up to 16 zones per draw: centres (x, y, z, 0), sizes
// with rotation (x, y, z, rotation) and primitive IDs (the zone's index, as the bits of a
// float); the draw has no vertex buffer, six vertices per zone.
//
// Ownership: the manager owns the records it hands out and each record's second buffer;
// the textures and materials belong to their callers and must outlive their records.
// Threading: main thread only.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class Material;
class RenderTexture;
class Texture;
struct DeviceDepthState;

enum class CustomTextureInitSource : int32_t
{
    kTextureAndColor = 0,
    kMaterial = 1,
};

enum class CustomTextureInitMode : int32_t
{
    kOnLoad = 0,
    // Never queued for initialisation by the manager itself.
    kOnDemand = 1,
};

enum class CustomTextureUpdateMode : int32_t
{
    kOnDemand = 0,
    // Updated whenever the accumulated time reaches the period; requests are ignored.
    kPeriodic = 1,
};

enum class CustomTextureZoneSpace : int32_t
{
    kNormalized = 0,
    kPixel = 1,
};

struct CustomRenderTextureZone
{
    Vector3f center{0.5f, 0.5f, 0.5f};
    Vector3f size{1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;
    int32_t pass = -1; // -1: the texture's shader pass
    bool needSwap = false;
};

struct CustomRenderTextureSettings
{
    Material* material = nullptr;
    int32_t shaderPass = 0;
    CustomTextureInitSource initSource = CustomTextureInitSource::kTextureAndColor;
    Material* initMaterial = nullptr;
    ColorRGBAf initColor{1.0f, 1.0f, 1.0f, 1.0f};
    Texture* initTexture = nullptr;
    CustomTextureInitMode initMode = CustomTextureInitMode::kOnLoad;
    CustomTextureUpdateMode updateMode = CustomTextureUpdateMode::kOnDemand;
    float updatePeriod = 0.0f;
    CustomTextureZoneSpace zoneSpace = CustomTextureZoneSpace::kNormalized;
    std::vector<CustomRenderTextureZone> zones;
    bool wrapZones = false;
    uint32_t cubemapFaceMask = 0x3F;
    bool doubleBuffered = false;
};

// A batch of zones drawn by one call.
struct CustomTextureDrawCommand
{
    int32_t pass = -1;
    int32_t zoneCount = 0;
    bool needSwap = false;
};

// The zones as the shaders get them, and the batches they are drawn in.
struct CustomTextureZoneData
{
    std::vector<Vector4f> centers;
    std::vector<Vector4f> sizesAndRotations;
    std::vector<uint32_t> primitiveIDs;
    std::vector<CustomTextureDrawCommand> commands;
};
constexpr int kCustomTextureZonesPerDraw = 16;

// The zone data of a `width` x `height` x `depth` texture: its zones with their wrapped
// copies (when asked), or one zone over the whole texture; batches of up to 16 zones that
// share a pass and need no swap.
void BuildCustomTextureZones(const CustomRenderTextureSettings& settings, int width, int height, int depth,
                             CustomTextureZoneData& out);

// The slices [first, last) a 3-D texture of `depth` slices updates: all without zones, else
// from the smallest zone start to the largest zone end; empty when none is in range.
void CustomTextureSliceRange(const CustomRenderTextureSettings& settings, int depth, int& first, int& last);

class CustomRenderTextureManager;

// One registered texture: its settings and what the manager keeps for it.
class CustomRenderTexture
{
  public:
    RenderTexture& GetTexture() const { return m_Texture; }
    const CustomRenderTextureSettings& GetSettings() const { return m_Settings; }
    // New settings: the zones are rebuilt and the materials checked on the next frame.
    void SetSettings(const CustomRenderTextureSettings& settings);
    void SetZonesDirty() { m_ZonesDirty = true; }

    int32_t GetUpdateCount() const { return m_UpdateCount; }
    float GetAccumulatedTime() const { return m_AccumulatedTime; }
    const CustomTextureZoneData& GetZoneData() const { return m_Zones; }
    RenderTexture* GetSecondBufferObject() const { return m_SecondBuffer; }
    const std::set<int32_t>& GetDependencies() const { return m_Dependencies; }

    ~CustomRenderTexture();

  private:
    friend class CustomRenderTextureManager;
    CustomRenderTexture(RenderTexture& texture, const CustomRenderTextureSettings& settings)
        : m_Texture(texture), m_Settings(settings)
    {
    }
    void ReleaseSecondBuffer();

    RenderTexture& m_Texture;
    CustomRenderTextureSettings m_Settings;
    float m_AccumulatedTime = 0.0f;
    int32_t m_UpdateCount = 0;
    uint64_t m_MaterialHash = 0;
    uint64_t m_InitMaterialHash = 0;
    CustomTextureZoneData m_Zones;
    bool m_ZonesDirty = true;
    RenderTexture* m_SecondBuffer = nullptr;
    std::set<int32_t> m_Dependencies; // instance IDs of the custom textures it reads
    std::set<int32_t> m_Dependents;
};

class CustomRenderTextureManager
{
  public:
    // The process's manager: made and destroyed with the renderer module.
    static void Create();
    static void Destroy();
    static CustomRenderTextureManager* Get();

    CustomRenderTextureManager();
    ~CustomRenderTextureManager();
    CustomRenderTextureManager(const CustomRenderTextureManager&) = delete;
    CustomRenderTextureManager& operator=(const CustomRenderTextureManager&) = delete;

    // Registers `texture` (once; a second call gives the first record) and queues its
    // initialisation and one update.
    CustomRenderTexture& Register(RenderTexture& texture, const CustomRenderTextureSettings& settings);
    void Unregister(RenderTexture& texture);
    CustomRenderTexture* Find(const Texture* texture) const;

    void QueueInitialize(CustomRenderTexture& texture);
    void QueueUpdate(CustomRenderTexture& texture, int count = 1);
    // Textures initialised or updated every frame.
    void SetRealtime(CustomRenderTexture& texture, bool initialize, bool update);
    // The texture's materials changed: its hashes and dependencies are refreshed next frame.
    void MaterialChanged(CustomRenderTexture& texture);

    // The per-frame entry: once a frame (the time manager's frame count) unless forced.
    void Update(bool force);
    // The surface initialisation and updates draw into.
    RenderTexture* GetSecondBuffer(CustomRenderTexture& texture) const;
    void OnGfxDeviceInitialized();

  private:
    void EnsureDeviceObjects();
    void Tick(CustomRenderTexture& texture, float deltaTime);
    void CheckSecondBuffer(CustomRenderTexture& texture);
    void RefreshDependencies(CustomRenderTexture& texture);
    void SizeMaterialArrays(CustomRenderTexture& texture);
    bool Initialize(CustomRenderTexture& texture);
    bool UpdateTexture(CustomRenderTexture& texture);
    void InitializeElement(CustomRenderTexture& texture, int element);
    void DrawElement(CustomRenderTexture& texture, int element);
    std::vector<CustomRenderTexture*> OrderByDependencies(const std::vector<CustomRenderTexture*>& queue) const;

    std::vector<std::unique_ptr<CustomRenderTexture>> m_Textures;
    std::vector<CustomRenderTexture*> m_InitializeQueue;
    std::vector<CustomRenderTexture*> m_RealtimeInitialize;
    std::vector<CustomRenderTexture*> m_RealtimeUpdate;
    std::vector<CustomRenderTexture*> m_UpdateQueue;
    std::vector<CustomRenderTexture*> m_ChangedMaterials[2];
    int m_ChangedSelector = 0;
    Material* m_BlitMaterial = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_Initialized = false;
    bool m_SortRealtime = false;
    int32_t m_LastUpdatedFrame = -1;
};

// Fills the player loop's custom-render-texture step (the renderer module's start-up).
void RegisterCustomRenderTextures();
