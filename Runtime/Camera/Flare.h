#pragma once
// Lens flares. A light may carry a Flare asset (its "m_Flare"); cameras whose game object has
// an enabled FlareLayer draw the flares of all such lights after the scene. The manager keeps
// one entry per flare source (entries are only freed and reused, never removed), tracks per
// camera how bright each flare is, fades it towards visible or hidden (hidden outside the
// view, past the far plane or behind a collider on the way from the camera) and draws each
// flare as textured quads along the line from the source through the screen centre, all of
// a camera's flares from one dynamic allocation, with the graphics settings' lens-flare
// material.
// Threading: main thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class LightFlareService;
class Texture;
class Transform;

struct FlareElement
{
    int32_t imageIndex = 0;
    float position = 0.0f; // 0 at the source, 1 at the screen centre
    float size = 10.0f;
    ColorRGBAf color{1, 1, 1, 1};
    bool useFlareColor = false;
    bool rotate = false;
    bool zoom = false;
    bool fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Flare : public NamedObject
{
    DECLARE_OBJECT_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    Flare(MemLabelId label, ObjectCreationMode mode);

    const dynamic_array<FlareElement>& GetElements() const { return m_Elements; }
    dynamic_array<FlareElement>& GetElements() { return m_Elements; }
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int32_t GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int32_t layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool fog) { m_UseFog = fog; }

  private:
    dynamic_array<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
};

// A camera's wish to draw flares: its camera joins the manager while the layer is enabled.
class FlareLayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);
    void AddToManager() override;
    void RemoveFromManager() override;
};

struct FlareEntry
{
    ColorRGBAf color{1, 1, 1, 1};
    Vector3f position{0, 0, 0}; // world position, or world direction for directional sources
    int32_t flareID = 0;
    PPtr<Transform> transform;
    int32_t layerBit = -1;
    int32_t ignoreLayers = 0;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    int32_t hierarchySystem = 0;
    bool directional = false;
    bool used = false;
};

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// The corners of an element's image in the flare texture, from (uA, vA) to (uB, vB);
// halfTexel is half the texture's texel size.
struct FlareUVRect
{
    float uA, vA, uB, vB;
};
FlareUVRect GetFlareImageRect(int32_t layout, int32_t imageIndex, float halfTexelX, float halfTexelY);

// One fade step towards the target (0 hidden, 1 visible): up by step, down by half of it.
float FadeFlareBrightness(float brightness, float target, float step);
// The seconds a fade steps by in one update: the frame's delta time while the world plays,
// else 1 (outside play a flare fades fully in or out in one update).
float FlareFadeSeconds();

// What one flare of a camera draws with.
struct FlareDrawData
{
    Matrix4x4f worldToCamera;
    float brightness = 1.0f; // the entry's strength x the camera's brightness of it
    ColorRGBAf color{1, 1, 1, 1};
    int32_t textureLayout = 0;
    float fogDensity = 0.0f;
    float twiceNear = 0.6f;
    bool directional = false;
    bool useFog = false;
    Vector3f position{0, 0, 0};
    float halfTexelX = 0.0f, halfTexelY = 0.0f;
    const FlareElement* elements = nullptr;
    size_t elementCount = 0;
    bool linear = false;
    // A stereo camera's flares are laid out in world space (each eye draws them with its own
    // view): the camera-to-world matrix, the camera's position and its up axis.
    bool stereo = false;
    Matrix4x4f cameraToWorld;
    Vector3f cameraPosition{0, 0, 0};
    Vector3f cameraUp{0, 1, 0};
};
// Four vertices and six indices per element (indices counted from 0): in camera space, or in
// world space for a stereo camera, each quad then facing the camera.
void BuildFlareGeometry(const FlareDrawData& flare, FlareVertex* vertices, uint16_t* indices);

class FlareManager
{
  public:
    int32_t AddFlare(int32_t hierarchySystem);
    void SetFlare(int32_t index, const Flare* flare, Transform* transform, bool directional, const ColorRGBAf& color,
                  int32_t layerBit, int32_t ignoreLayers, float brightness, float fadeSpeed);
    void DeleteFlare(int32_t index);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // Fades the camera's flares (step = fade speed x stepSeconds) without drawing.
    void UpdateVisibility(Camera& camera, float stepSeconds);
    // The camera's flares over its picture; nothing for a camera not added.
    void RenderFlares(Camera& camera);

    const std::vector<FlareEntry>& GetEntries() const { return m_Entries; }
    // The camera's brightness of each entry, null for a camera not added.
    const std::vector<float>* GetBrightness(const Camera& camera) const;
    bool HasCamera(const Camera& camera) const { return GetBrightness(camera) != nullptr; }

  private:
    std::vector<FlareEntry> m_Entries;
    std::map<const Camera*, std::vector<float>> m_Cameras;
};

FlareManager& GetFlareManager();
// What lights reach the flare manager through; the camera module installs it.
LightFlareService& GetLightFlareService();

void RegisterFlareClasses();
