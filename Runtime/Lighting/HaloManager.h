#pragma once
// Halos: soft glowing discs around lights that ask for one. The manager keeps every halo in
// one list (handles counting up from the last entry's), culls them against the rendering
// camera (in front of it by at least their size, on a layer it sees) and draws all visible
// ones as one triangle strip with the graphics settings' light-halo material: 21 vertices a
// halo, a fan around its centre pulled a third of its size towards the camera, joined to the
// next halo by degenerate triangles; halos nearer than twice their size fade out.
//
// Threading: main thread; the geometry of each batch of 64 halos is filled by a job.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class ShaderPassContext;
class Transform;

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

struct HaloEntry
{
    PPtr<Transform> transform;
    Vector3f worldPosition{0, 0, 0};
    Vector3f viewPosition{0, 0, 0};
    ColorRGBA32 color{0, 0, 0, 255};
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

class HaloManager
{
  public:
    static const int kVerticesPerHalo = 21;

    int32_t AddHalo();
    // Nothing for a handle that does not exist.
    void UpdateHalo(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerMask, float size);
    void DeleteHalo(int32_t handle);
    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

    // The current camera's halos; nothing without halos, with a replacement shader or
    // without the light-halo material.
    void RenderHalos(const Matrix4x4f& worldToCamera, uint32_t cullingMask, bool replacementShader,
                     ShaderPassContext& passContext);
    // The same for a camera drawing both eyes in one pass: with the device in single-pass stereo
    // and the two eyes' view matrices given, each eye is made active in turn and gets its own
    // halos, seen from it; the active eye is put back after. Otherwise as RenderHalos.
    void RenderHalosForEyes(const Matrix4x4f& worldToCamera, const Matrix4x4f* eyeViews, uint32_t cullingMask,
                            bool replacementShader, ShaderPassContext& passContext);

  private:
    std::vector<HaloEntry> m_Halos;
};

HaloManager& GetHaloManager();

// The vertices of one halo in view space (viewPosition is its centre there); the colour fades
// when the halo is nearer than twice its size and is linearised for linear colour space.
void BuildHaloVertices(const Vector3f& viewPosition, float size, ColorRGBA32 color, bool linear,
                       HaloVertex out[HaloManager::kVerticesPerHalo]);
// Whether the camera draws a halo at this view position: in front of it by at least its size
// and on a layer of the mask.
bool IsHaloVisible(const Vector3f& viewPosition, float size, uint32_t layerMask, uint32_t cullingMask);
