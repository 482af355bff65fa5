#pragma once
// A scene's baked light probes: probe positions with their SH lighting, the tetrahedra that
// fill the probe cloud and, outside it, outer cells that extend each hull face to infinity
// along per-probe hull rays. An object is lit by the blend of the four probes of the cell it
// sits in (FindTetrahedron walks there from a cell it remembers).
//
// Stored form (the project's own): "m_Positions", "m_HullRays" (one Vector3f per probe),
// "m_BakedCoefficients" (one SphericalHarmonicsL2 per probe), "m_Tetrahedra" (cells:
// four corner indices, four neighbour cells, a 3x3 matrix by columns and a translation) and
// "m_ProbeSets" (the realtime GI probe sets that light ranges of the probes) and, when baked
// lights left shadow-mask occlusion, "m_BakedLightOcclusion" (one record per probe). A
// loaded set whose arrays disagree or whose cells name probes or cells it does not have is
// refused whole with one error: it then holds no probes.
//
// Threading: loading and SetData on the main thread; FindTetrahedron and GetInterpolatedSH
// only read, from any thread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// A cell of the probe cloud. indices[3] < 0 marks an outer cell (-1 cubic, other negative
// values quadratic). Inner cells: matrix turns (position - corner 3) into the first three
// barycentric weights; outer cells: matrix and translation give the outer polynomial's
// coefficients.
struct Tetrahedron
{
    int32_t indices[4] = {0, 0, 0, 0};
    // The cell across the face opposite corner k.
    int32_t neighbors[4] = {0, 0, 0, 0};
    // 3x3 by columns, then the translation (outer cells).
    float matrix[12] = {};

    static const char* GetTypeString() { return "Tetrahedron"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One realtime-GI probe set's probes in the set: its data hash, its first probe and how many.
struct LightProbeSetEntry
{
    Hash128 hash;
    int32_t firstProbe = 0;
    int32_t probeCount = 0;
    static const char* GetTypeString() { return "LightProbeSetEntry"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// What one probe saw of up to four baked lights: the light's probe-occlusion index (-1 for
// an unused slot), its occlusion 0..1 and its shadow-mask channel (-1 for none).
struct LightProbeOcclusion
{
    int32_t probeOcclusionLightIndex[4] = {-1, -1, -1, -1};
    float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t occlusionMaskChannel[4] = {-1, -1, -1, -1};
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The probe sets by hash: Rebuild sorts a list, Find answers an entry's index or -1.
class ProbeSetIndex
{
  public:
    void Rebuild(const dynamic_array<LightProbeSetEntry>& list);
    int32_t Find(const Hash128& hash) const;
    const dynamic_array<LightProbeSetEntry>& GetSorted() const { return m_Sorted; }

  private:
    dynamic_array<LightProbeSetEntry> m_Sorted{kMemDynamicArray};
    dynamic_array<int32_t> m_Indices{kMemDynamicArray};
};

class LightProbes : public NamedObject
{
    DECLARE_OBJECT_CLASS(LightProbes, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    LightProbes(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Replaces the set (tests, scripts); refused like a damaged load, returning false.
    bool SetData(const dynamic_array<Vector3f>& positions, const dynamic_array<Vector3f>& hullRays,
                 const dynamic_array<SphericalHarmonicsL2>& coefficients, const dynamic_array<Tetrahedron>& cells);

    int GetProbeCount() const { return int(m_Positions.size()); }
    int GetTetrahedraCount() const { return int(m_Tetrahedra.size()); }
    bool HasData() const { return !m_Tetrahedra.empty() && !m_Positions.empty(); }
    const Vector3f* GetPositions() const { return m_Positions.data(); }
    const SphericalHarmonicsL2* GetCoefficients() const { return m_BakedCoefficients.data(); }
    const Tetrahedron* GetTetrahedra() const { return m_Tetrahedra.data(); }
    // The realtime GI probe sets whose outputs light these probes (stored "m_ProbeSets"); a
    // list naming probes past the set is refused (false) like a damaged load.
    bool SetProbeSets(const dynamic_array<LightProbeSetEntry>& probeSets);
    const dynamic_array<LightProbeSetEntry>& GetProbeSets() const { return m_ProbeSets; }
    // The probe sets sorted by hash.
    const ProbeSetIndex& GetProbeSetIndex() const { return m_ProbeSetIndex; }
    // The realtime GI's coefficients, one per probe, used instead of the baked ones; the
    // light-probes-changed callbacks hear of each accepted set. A count other than the probe
    // count (null only for a set without probes) is refused (false) and changes nothing.
    bool SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count);

    // The baked occlusion, one record per probe (stored "m_BakedLightOcclusion"), or none; a
    // count other than the probe count, or a channel outside 0..3 other than -1, is refused
    // (false) like a damaged load.
    bool SetOcclusion(const dynamic_array<LightProbeOcclusion>& occlusion);
    bool HasOcclusion() const { return !m_BakedLightOcclusion.empty(); }
    const dynamic_array<LightProbeOcclusion>& GetOcclusion() const { return m_BakedLightOcclusion; }

    // Walks from cell `index` to the cell holding `position` (at most one step per cell):
    // `index` is the last cell visited and `weights` its weights. A start outside the cells
    // starts at 0; a walk that bounces between two cells, or would cross into a cell the set
    // does not have, stops where it is.
    void FindTetrahedron(const Vector3f& position, int& index, Vector4f& weights) const;
    // The SH of `position`: the weighted sum of its cell's probes; `index` as above. Zero SH
    // without data.
    void GetInterpolatedSH(const Vector3f& position, int& index, SphericalHarmonicsL2& out) const;
    // The SH of cell `index` blended with `weights` (as FindTetrahedron gave them); zero SH
    // without data or for a cell the set does not have.
    void GetInterpolatedSH(int index, const Vector4f& weights, SphericalHarmonicsL2& out) const;

    // The shadow-mask occlusion at `position` (`index` as above): each channel sums weight x
    // value over the cell's probes that list it; a channel no probe lists, and every channel
    // without occlusion data, is 1.
    Vector4f GetInterpolatedOcclusion(const Vector3f& position, int& index) const;
    // The same for cell `index` blended with `weights` (as FindTetrahedron gave them).
    Vector4f GetInterpolatedOcclusion(int index, const Vector4f& weights) const;
    // The occlusion of one light (its probe-occlusion index) at `position`: the weighted sum
    // of the probes' values, a probe that does not list it counting 1; 1 without data or for
    // a light index below 0.
    float GetInterpolatedOcclusionForLight(const Vector3f& position, int& index, int32_t lightIndex) const;

    // Empty when the arrays agree and every corner and neighbour is inside the set, else what
    // is wrong (the first fault found).
    static core::string Validate(const dynamic_array<Vector3f>& positions, const dynamic_array<Vector3f>& hullRays,
                                 const dynamic_array<SphericalHarmonicsL2>& coefficients,
                                 const dynamic_array<Tetrahedron>& cells);

    // Empty when every probe set's probes are inside a set of `probes` probes.
    static core::string ValidateOcclusion(const dynamic_array<LightProbeOcclusion>& occlusion, size_t probes);
    static core::string ValidateProbeSets(const dynamic_array<LightProbeSetEntry>& probeSets, size_t probes);

  private:
    // Outer-cell weights: (0, 0, 0, -1) behind the hull face, else the barycentric weights of
    // the position in the face moved out along the hull rays, w3 = 0.
    Vector4f OuterCellWeights(const Tetrahedron& cell, const Vector3f corners[3], const Vector3f& position) const;
    void Clear();

    dynamic_array<Vector3f> m_Positions;
    dynamic_array<Vector3f> m_HullRays;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<SphericalHarmonicsL2> m_RealtimeCoefficients;
    dynamic_array<LightProbeSetEntry> m_ProbeSets;
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion;
    ProbeSetIndex m_ProbeSetIndex;
};

// The light probes of the active scene's lightmap settings; null without settings or set.
LightProbes* GetLightProbes();

void RegisterLightProbesClass();
