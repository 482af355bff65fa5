#pragma once
// ParticleSystemForceField: a component that shapes a region of space (a sphere, a
// hemisphere, a cylinder along its local y axis or a box, hollowed out inside
// "innerDistance" and ending at "outerDistance", stretched by its transform) in which the
// external-forces module of particle systems pushes, pulls, swirls, steers into a flow
// texture and slows their particles.
//
// Its settings live in a ForceFieldParameters block shared by reference count with the
// particle updates that gathered it: the component never changes a block another holder
// still reads, it takes a private copy first (MakeUnique).
//
// Stored as "ParticleSystemForceField": the Behaviour part, then the block's settings under
// their own names: "shape", "innerDistance", "outerDistance", "cylinderLength",
// "pullPivot", "axisJitterX", "axisJitterZ", "pushX", "pushY", "pushZ", "pullStrength",
// "swirlSpeed", "swirlBlend", "dragStrength", "dragScalesWithSize", "dragScalesWithSpeed",
// "flowTexture", "flowSpeed", "flowBlend".
//
// Threading: the component and the manager's list are main thread; a block is read by
// update jobs while they hold a reference.

#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Texture3D;

enum class ForceFieldShape : int32_t
{
    Sphere = 0,
    Hemisphere = 1,
    Cylinder = 2,
    Box = 3
};

// The flow cache holds at most this many cells (a 256-cube); a larger texture leaves the
// flow off.
constexpr uint64_t kMaxForceFieldFlowCells = 256ull * 256ull * 256ull;

// The cells of a flow cache for a texture of w x h x d, counted in 64 bits: false for a
// side below 1 or more than kMaxForceFieldFlowCells cells.
bool ComputeFlowCacheCells(int32_t w, int32_t h, int32_t d, size_t& cells);

class ForceFieldParameters
{
  public:
    explicit ForceFieldParameters(MemLabelId label = kMemParticles);
    ForceFieldParameters(const ForceFieldParameters& other);
    ForceFieldParameters& operator=(const ForceFieldParameters&) = delete;

    // A new block with one reference.
    static ForceFieldParameters* Create(MemLabelId label);
    void Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the block.
    void Release();
    // This block when it has one holder, else a private copy (with one reference) for
    // which the caller's reference to this block is dropped.
    ForceFieldParameters* MakeUnique();

    // The cache of the flow texture's mip-0 pixels: rebuilt from `texture` (null empties
    // it). A texture whose cell count is above kMaxForceFieldFlowCells, or which cannot
    // deliver its pixels, leaves an empty cache, so the flow stays off.
    void RebuildFlowCache(const Texture3D* texture, int32_t textureID);

    MemLabelId memoryLabel;
    std::atomic<int32_t> referenceCount{1};
    ForceFieldShape shape = ForceFieldShape::Sphere;
    float innerDistance = 0.0f;
    float outerDistance = 1.0f;
    float cylinderLength = 2.0f;
    float pullPivot = 0.0f;
    float axisJitterX = 0.0f;
    float axisJitterZ = 0.0f;
    MinMaxCurve pushX, pushY, pushZ;
    MinMaxCurve pullStrength;
    MinMaxCurve swirlSpeed, swirlBlend;
    MinMaxCurve dragStrength;
    bool dragScalesWithSize = true;
    bool dragScalesWithSpeed = true;
    PPtr<Texture3D> flowTexture;
    MinMaxCurve flowSpeed, flowBlend;
    int32_t flowTextureID = 0;
    dynamic_array<ColorRGBAf> flowPixels;
    int32_t flowWidth = 0, flowHeight = 0, flowDepth = 0;

    // Only Release destroys a block.
    ~ForceFieldParameters() = default;
};

class ParticleSystemForceField : public Behaviour
{
    DECLARE_OBJECT_CLASS(ParticleSystemForceField, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    ParticleSystemForceField(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The block as it stands (read only: it may be shared).
    const ForceFieldParameters& GetParameters() const { return *m_Parameters; }
    ForceFieldParameters& GetParameters() { return *m_Parameters; }
    // The block to change: made unique first.
    ForceFieldParameters& EditParameters();
    // The block for an update to hold: one more reference, which the update drops. The
    // flow cache is rebuilt first when the flow texture changed since it was built.
    ForceFieldParameters* AcquireForUpdate();

  protected:
    ~ParticleSystemForceField() override;

  private:
    ForceFieldParameters* m_Parameters;
};

// The registered force fields, in registration order: an enabled field on an active game
// object is on the list (main thread).
class ParticleSystemForceFieldManager
{
  public:
    static const std::vector<ParticleSystemForceField*>& GetForceFields();
    static void Add(ParticleSystemForceField& field);
    static void Remove(ParticleSystemForceField& field);
};

void RegisterParticleSystemForceFieldClass();
