/*
 * Stores light probes joined into a mesh of cells, and blends their spherical harmonics and shadow
 * occlusion at a position. Loaded data is checked in AwakeFromLoad and data set at run time in the
 * setters, so lookups can rely on the probe and cell numbers inside the arrays. A position lookup
 * walks from cell to neighbouring cell in FindTetrahedron, which yields a cell index and four
 * weights; the interpolation methods then sum the records of that cell's probes with those
 * weights. The caller keeps the index and passes it back as the start of the next walk. Probe
 * count ties the arrays together: hull rays and baked coefficients match the positions one to one,
 * and so do occlusion records when there are any.
 */
#include "Runtime/Lighting/LightProbes.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/SphericalHarmonicsProjection.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SphericalHarmonicsTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS(LightProbes, "LightProbes", 258)
IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

namespace
{
    // A Vector3f element of a stored array.
    struct StoredVector3
    {
        Vector3f v;
        static const char* GetTypeString() { return "Vector3f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            MathTransfer::Vector3 proxy{v};
            proxy.Transfer(transfer);
        }
    };

    // Goes through a temporary array of StoredVector3, which supplies the type name and the
    // per-element transfer. The array is filled beforehand when not reading and copied back
    // afterwards when reading, so values is left untouched on a write.
    template <class TransferFunction>
    void TransferVectors(TransferFunction& transfer, dynamic_array<Vector3f>& values, const char* name)
    {
        dynamic_array<StoredVector3> stored(kMemTempAlloc);
        if (!transfer.IsReading())
        {
            stored.resize_uninitialized(values.size());
            for (size_t i = 0; i < values.size(); ++i)
                stored[i].v = values[i];
        }
        transfer.Transfer(stored, name);
        if (transfer.IsReading())
        {
            values.resize_uninitialized(stored.size());
            for (size_t i = 0; i < stored.size(); ++i)
                values[i] = stored[i].v;
        }
    }

    // Columns lie one after another, three floats each, so column 3, the offset, starts at m[9].
    Vector3f Column(const float* m, int c)
    {
        return Vector3f(m[c * 3], m[c * 3 + 1], m[c * 3 + 2]);
    }

    // (m by columns) x d.
    Vector3f Multiply(const float* m, const Vector3f& d)
    {
        return Column(m, 0) * d.x + Column(m, 1) * d.y + Column(m, 2) * d.z;
    }

    // std::pow returns NaN for a negative base with a fractional exponent, so the sign is taken
    // off first and put back: -8 gives -2.
    double SignedCubeRoot(double v)
    {
        return v < 0.0 ? -std::pow(-v, 1.0 / 3.0) : std::pow(v, 1.0 / 3.0);
    }

    // The smallest non-negative root of t^3 + a t^2 + b t + c (the largest root when none is
    // non-negative; the one real root when there is one).
    float SolveCubic(double a, double b, double c)
    {
        const double o = a / 3.0;
        // Putting t = s - o removes the squared term and leaves s^3 + 3q s + 2v = 0. The sign of d
        // = q^3 + v^2 picks the case: above zero there is one real root, otherwise there are
        // three, counting repeats. For roots 1, 2 and 3 (a = -6, b = 11, c = -6), o = -2, q =
        // -1/3, v = 0 and d = -1/27.
        const double q = b / 3.0 - o * o;
        const double u = q * q * q;
        const double v = o * o * o - o * b / 2.0 + c / 2.0;
        const double d = u + v * v;
        if (d > 0.0)
        {
            const double w = SignedCubeRoot(std::sqrt(d) - v);
            // With q = 0 the first term can be 0: the root is then the other term alone
            // (q / w would be 0 / 0).
            return w != 0.0 ? float(w - o - q / w) : float(SignedCubeRoot(-std::sqrt(d) - v) - o);
        }
        // Here q^3 is at most -v^2, so -u is not negative and its square root is real.
        const double m = std::sqrt(-u);
        // A triple root: the cubic is (t + o)^3.
        if (m == 0.0)
            return float(-o);
        // Rounding can push -v / m slightly past 1 or -1, where acos gives NaN; the clamp prevents
        // that.
        const double phi = std::acos(std::clamp(-v / m, -1.0, 1.0));
        const double r = std::cbrt(m);
        // r equals sqrt(-q), so k is 2 sqrt(-q), the amplitude shared by the three cosines. For
        // the roots 1, 2, 3 above, phi is pi / 2 and k about 1.155, and the array below comes out
        // as 3, 1, 2.
        const double k = r - q / r;
        const double roots[3] = {k * std::cos(phi / 3.0) - o, k * std::cos((phi + 6.2831854820251465) / 3.0) - o,
                                 k * std::cos((phi + 12.566370964050293) / 3.0) - o};
        // Starting from the largest root leaves a result when all are negative: -3, -2, -1 gives
        // -1. With -1, 2, 5 the loop goes from 5 down to 2.
        double t = std::max(roots[0], std::max(roots[1], roots[2]));
        for (double root : roots)
            if (root >= 0.0 && root < t)
                t = root;
        return float(t);
    }

    // Returns the root of a t^2 + b t + c that takes the positive square root, so for positive a
    // the larger one: 1, -3, 2 gives (1 + 3) / 2 = 2. Without a real root the result is 0, which
    // leaves the corners in OuterCellWeights where they are.
    float SolveQuadratic(float a, float b, float c)
    {
        // With a close to zero the division by 2a would blow up, so the equation is solved as the
        // line b t + c; if b is tiny as well, 0 is returned.
        if (std::fabs(a) < 1e-5f)
            return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
        const float disc = b * b - 4.0f * a * c;
        return disc < 0.0f ? 0.0f : (std::sqrt(disc) - b) / (2.0f * a);
    }
} // namespace

// The names passed here identify the fields in the serialized data, so renaming one changes the
// stored layout. The flat matrix is stored as four named vectors, the last being the offset
// column.
template <class TransferFunction> void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"index0", "index1", "index2", "index3"};
    static const char* const kNeighborNames[4] = {"neighbor0", "neighbor1", "neighbor2", "neighbor3"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    static const char* const kColumnNames[4] = {"column0", "column1", "column2", "translation"};
    for (int c = 0; c < 4; ++c)
    {
        // The column passes through a local copy that is written back each time: on a read this
        // stores the new values, on a write it puts the same ones back.
        Vector3f column(matrix[c * 3], matrix[c * 3 + 1], matrix[c * 3 + 2]);
        MathTransfer::Vector3 proxy{column};
        transfer.Transfer(proxy, kColumnNames[c]);
        matrix[c * 3] = column.x;
        matrix[c * 3 + 1] = column.y;
        matrix[c * 3 + 2] = column.z;
    }
}

template <class TransferFunction> void LightProbeSetEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(hash, "hash");
    transfer.Transfer(firstProbe, "firstProbe");
    transfer.Transfer(probeCount, "probeCount");
}

template <class TransferFunction> void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    static const char* const kLightNames[4] = {"probeOcclusionLightIndex0", "probeOcclusionLightIndex1",
                                               "probeOcclusionLightIndex2", "probeOcclusionLightIndex3"};
    static const char* const kValueNames[4] = {"occlusion0", "occlusion1", "occlusion2", "occlusion3"};
    static const char* const kChannelNames[4] = {"occlusionMaskChannel0", "occlusionMaskChannel1",
                                                 "occlusionMaskChannel2", "occlusionMaskChannel3"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(probeOcclusionLightIndex[i], kLightNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(occlusion[i], kValueNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(occlusionMaskChannel[i], kChannelNames[i]);
}

// Sorts a copy, so the caller's list keeps its order. It has to run again after each change to
// that list, or Find answers from the old entries.
void ProbeSetIndex::Rebuild(const dynamic_array<LightProbeSetEntry>& list)
{
    m_Sorted = list;
    // A stable sort keeps entries with equal hashes in list order, so Find returns the one listed
    // first.
    std::stable_sort(m_Sorted.begin(), m_Sorted.end(),
                     [](const LightProbeSetEntry& a, const LightProbeSetEntry& b) { return a.hash < b.hash; });
}

// Binary search over the sorted copy. The result is a position in that copy, not in the list given
// to Rebuild: hashes 9, 4, 9 sort to 4, 9, 9, and looking up 9 gives 1. An unknown hash gives -1.
int32_t ProbeSetIndex::Find(const Hash128& hash) const
{
    auto it = std::lower_bound(m_Sorted.begin(), m_Sorted.end(), hash,
                               [](const LightProbeSetEntry& e, const Hash128& h) { return e.hash < h; });
    return it != m_Sorted.end() && it->hash == hash ? int32_t(it - m_Sorted.begin()) : -1;
}

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Positions(label), m_HullRays(label), m_BakedCoefficients(label), m_Tetrahedra(label),
      m_RealtimeCoefficients(label), m_ProbeSets(label), m_BakedLightOcclusion(label)
{
}

// The realtime coefficients and the hash index are not serialized; AwakeFromLoad rebuilds the
// index from m_ProbeSets.
template <class TransferFunction> void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVectors(transfer, m_Positions, "m_Positions");
    TransferVectors(transfer, m_HullRays, "m_HullRays");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
}

// Each check runs only if the ones before it passed, so the error names the first fault found. The
// index is built once all three have passed.
void LightProbes::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    core::string fault = Validate(m_Positions, m_HullRays, m_BakedCoefficients, m_Tetrahedra);
    if (fault.empty())
        fault = ValidateProbeSets(m_ProbeSets, m_Positions.size());
    if (fault.empty())
        fault = ValidateOcclusion(m_BakedLightOcclusion, m_Positions.size());
    if (fault.empty())
    {
        m_ProbeSetIndex.Rebuild(m_ProbeSets);
        return;
    }
    // A walk through cells that name probes or cells the set lacks would read past its
    // arrays: the set lights nothing instead.
    ErrorStringObject(
        Format("The light probe set '%s' is damaged and was not loaded: %s", GetName(), fault.c_str()).c_str(),
        GetInstanceID());
    Clear();
}

void LightProbes::Clear()
{
    m_Positions.clear();
    m_HullRays.clear();
    m_BakedCoefficients.clear();
    m_Tetrahedra.clear();
    m_ProbeSets.clear();
    m_BakedLightOcclusion.clear();
    // Rebuilding from the now empty list empties the index too, so Find stops returning entries
    // that are gone.
    m_ProbeSetIndex.Rebuild(m_ProbeSets);
}

// Checks before it assigns, so a refused list leaves both the old sets and their index in place.
// The ranges are measured against the current positions, so SetData has to come first. An empty
// list is accepted and removes all sets.
bool LightProbes::SetProbeSets(const dynamic_array<LightProbeSetEntry>& probeSets)
{
    if (!ValidateProbeSets(probeSets, m_Positions.size()).empty())
        return false;
    m_ProbeSets = probeSets;
    m_ProbeSetIndex.Rebuild(m_ProbeSets);
    return true;
}

// Needs one record for each current probe, so it belongs after SetData. An empty array is accepted
// and switches baked occlusion off: the queries then return 1.
bool LightProbes::SetOcclusion(const dynamic_array<LightProbeOcclusion>& occlusion)
{
    if (!ValidateOcclusion(occlusion, m_Positions.size()).empty())
        return false;
    m_BakedLightOcclusion = occlusion;
    return true;
}

// Returns an empty string when the records are usable, otherwise the first fault. Channel -1 marks
// a slot without a channel, which the blending skips; 0 to 3 select a component of the result.
core::string LightProbes::ValidateOcclusion(const dynamic_array<LightProbeOcclusion>& occlusion, size_t probes)
{
    if (occlusion.empty())
        return core::string();
    if (occlusion.size() != probes)
        return Format("%zu occlusion records for %zu probes", occlusion.size(), probes);
    for (size_t i = 0; i < occlusion.size(); ++i)
        for (int k = 0; k < 4; ++k)
        {
            const int channel = occlusion[i].occlusionMaskChannel[k];
            if (channel < -1 || channel > 3)
                return Format("probe %zu names shadow-mask channel %d", i, channel);
        }
    return core::string();
}

core::string LightProbes::ValidateProbeSets(const dynamic_array<LightProbeSetEntry>& probeSets, size_t probes)
{
    for (size_t i = 0; i < probeSets.size(); ++i)
    {
        const LightProbeSetEntry& entry = probeSets[i];
        // The sum is taken in 64 bits so that a large start and count cannot wrap round and pass
        // the test. The end is exclusive: with 8 probes, start 6 and count 2 passes, and so does
        // an empty set at 8.
        if (entry.firstProbe < 0 || entry.probeCount < 0 ||
            int64_t(entry.firstProbe) + int64_t(entry.probeCount) > int64_t(probes))
            return Format("probe set %zu names probes %d to %d of %zu", i, entry.firstProbe,
                          entry.firstProbe + entry.probeCount, probes);
    }
    return core::string();
}

// All four arrays are checked together before any is assigned, so a refusal changes nothing.
bool LightProbes::SetData(const dynamic_array<Vector3f>& positions, const dynamic_array<Vector3f>& hullRays,
                          const dynamic_array<SphericalHarmonicsL2>& coefficients,
                          const dynamic_array<Tetrahedron>& cells)
{
    if (!Validate(positions, hullRays, coefficients, cells).empty())
        return false;
    m_Positions = positions;
    m_HullRays = hullRays;
    m_BakedCoefficients = coefficients;
    m_Tetrahedra = cells;
    // Occlusion and probe sets belong to the earlier probes, so they are kept only if they still
    // fit the new count. Going from 8 probes to 10 drops 8 occlusion records but keeps a set
    // covering probes 0 to 7; going to 6 drops all sets if one of them reaches past the end.
    if (!ValidateOcclusion(m_BakedLightOcclusion, m_Positions.size()).empty())
        m_BakedLightOcclusion.clear();
    if (!ValidateProbeSets(m_ProbeSets, m_Positions.size()).empty())
        m_ProbeSets.clear();
    m_ProbeSetIndex.Rebuild(m_ProbeSets);
    return true;
}

// Returns an empty string for usable data, otherwise the first fault. No probes and no cells is
// valid, and so are probes without cells.
core::string LightProbes::Validate(const dynamic_array<Vector3f>& positions, const dynamic_array<Vector3f>& hullRays,
                                   const dynamic_array<SphericalHarmonicsL2>& coefficients,
                                   const dynamic_array<Tetrahedron>& cells)
{
    const size_t probes = positions.size();
    if (hullRays.size() != probes)
        return Format("%zu probes but %zu hull rays", probes, hullRays.size());
    if (coefficients.size() != probes)
        return Format("%zu probes but %zu coefficient sets", probes, coefficients.size());
    if (!cells.empty() && probes == 0)
        return Format("%zu cells but no probes", cells.size());
    const int64_t probeCount = int64_t(probes);
    const int64_t cellCount = int64_t(cells.size());
    for (size_t t = 0; t < cells.size(); ++t)
    {
        const Tetrahedron& cell = cells[t];
        for (int k = 0; k < 4; ++k)
        {
            const int64_t index = cell.indices[k];
            // The last corner of an outer cell is its kind, any negative value.
            const bool outerMarker = k == 3 && index < 0;
            if (!outerMarker && (index < 0 || index >= probeCount))
                return Format("cell %zu names probe %d of %zu", t, cell.indices[k], probes);
            // All four neighbours have to exist, for outer cells as well, because the walk may
            // leave through any of them.
            if (cell.neighbors[k] < 0 || cell.neighbors[k] >= cellCount)
                return Format("cell %zu names neighbour %d of %zu cells", t, cell.neighbors[k], cells.size());
        }
    }
    return core::string();
}

// Weights for a cell on the outside of the mesh, which has three probes and extends outwards along
// their hull rays. The fourth weight is 0 when the position is on the outer side, since there is
// no fourth probe, and -1 when it is on the inner side.
Vector4f LightProbes::OuterCellWeights(const Tetrahedron& cell, const Vector3f corners[3],
                                       const Vector3f& position) const
{
    const Vector3f& q0 = corners[0];
    // The cross product sets which side of the triangle counts as outside, so it depends on the
    // order of the corners. On the inner side, -1 is the lowest of the four weights and sends the
    // walk through neighbors[3].
    if (Dot(position - q0, Cross(corners[2] - q0, corners[1] - q0)) < 0.0f)
        return Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
    // The matrix turns the position into the three polynomial coefficients whose root is t. A last
    // index of -1 selects the cubic, any other negative value the quadratic.
    const Vector3f coefficients = Multiply(cell.matrix, position) + Column(cell.matrix, 3);
    const float t = cell.indices[3] == -1 ? SolveCubic(coefficients.x, coefficients.y, coefficients.z)
                                          : SolveQuadratic(coefficients.x, coefficients.y, coefficients.z);
    Vector3f moved[3];
    for (int k = 0; k < 3; ++k)
    {
        const int32_t probe = cell.indices[k];
        const Vector3f ray = probe >= 0 && probe < int(m_HullRays.size()) ? m_HullRays[probe] : Vector3f::zero;
        // Each corner slides along its own ray by the same t: corner (0, 0, 0) with ray (0, 1, 0)
        // and t = 2 moves to (0, 2, 0). A position beyond a side of the moved triangle gets a
        // negative weight there, which makes the walk continue sideways.
        moved[k] = corners[k] + ray * t;
    }
    const Vector3f weights = TriangleBarycentricWeights(moved[0], moved[1], moved[2], position);
    return Vector4f(weights.x, weights.y, weights.z, 0.0f);
}

// Walks towards the position from the cell in index, which is both the starting guess and the
// result. A guess near the answer shortens the walk; one out of range restarts at cell 0. Without
// cells the weights are all zero and index is unchanged.
void LightProbes::FindTetrahedron(const Vector3f& position, int& index, Vector4f& weights) const
{
    weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const int cellCount = int(m_Tetrahedra.size());
    if (cellCount == 0)
        return;
    if (index < 0 || index >= cellCount)
        index = 0;
    const int probeCount = int(m_Positions.size());
    Vector3f corners[4] = {Vector3f::zero, Vector3f::zero, Vector3f::zero, Vector3f::zero};
    int previous = -1, beforePrevious = -1;
    // The step limit equals the number of cells, so a walk that circles through several cells
    // still ends.
    for (int step = 0; step < cellCount; ++step)
    {
        const Tetrahedron& cell = m_Tetrahedra[index];
        const bool outer = cell.indices[3] < 0;
        for (int k = 0; k < (outer ? 3 : 4); ++k)
            if (cell.indices[k] >= 0 && cell.indices[k] < probeCount)
                corners[k] = m_Positions[cell.indices[k]];
        if (outer)
            weights = OuterCellWeights(cell, corners, position);
        else
        {
            // The matrix gives the first three barycentric weights relative to the last corner,
            // and the fourth is what remains to make 1: 0.2, 0.3 and 0.1 leave 0.4.
            const Vector3f w = Multiply(cell.matrix, position - corners[3]);
            weights = Vector4f(w.x, w.y, w.z, 1.0f - w.x - w.y - w.z);
        }
        // No negative weight means the position is inside this cell or on its border.
        if (weights.x >= 0.0f && weights.y >= 0.0f && weights.z >= 0.0f && weights.w >= 0.0f)
            return;
        // The walk has stepped back to the cell it was in two steps ago, as in 5, 8, 5, and would
        // swing between the two. It settles for this cell, so the weights returned can include a
        // negative one.
        if (index == beforePrevious)
            return;
        // Leaves through the neighbour paired with the lowest weight, the corner the position is
        // furthest beyond. Weights 0.4, -0.3, 1.1, -0.2 give 1. The comparisons are strict, so a
        // tie goes to the higher number.
        int across = 3;
        if (weights.x < weights.y && weights.x < weights.z && weights.x < weights.w)
            across = 0;
        else if (weights.y < weights.z && weights.y < weights.w)
            across = 1;
        else if (weights.z < weights.w)
            across = 2;
        const int next = cell.neighbors[across];
        if (next < 0 || next >= cellCount)
            return;
        beforePrevious = previous;
        previous = index;
        index = next;
    }
}

// Looks up the cell and then blends. Without data the result is zero and index is left alone.
void LightProbes::GetInterpolatedSH(const Vector3f& position, int& index, SphericalHarmonicsL2& out) const
{
    out = SphericalHarmonicsL2();
    if (!HasData())
        return;
    Vector4f weights;
    FindTetrahedron(position, index, weights);
    GetInterpolatedSH(index, weights, out);
}

// For callers that already hold a cell and weights from an earlier walk. An index out of range
// gives zero.
void LightProbes::GetInterpolatedSH(int index, const Vector4f& weights, SphericalHarmonicsL2& out) const
{
    out = SphericalHarmonicsL2();
    if (!HasData() || index < 0 || size_t(index) >= m_Tetrahedra.size())
        return;
    const Tetrahedron& cell = m_Tetrahedra[size_t(index)];
    const float w[4] = {weights.x, weights.y, weights.z, weights.w};
    for (int k = 0; k < 4; ++k)
    {
        const int32_t probe = cell.indices[k];
        // The realtime GI's coefficients, when it set them, replace the baked ones.
        const dynamic_array<SphericalHarmonicsL2>& coefficients =
            m_RealtimeCoefficients.size() == m_BakedCoefficients.size() ? m_RealtimeCoefficients : m_BakedCoefficients;
        // The negative last index of an outer cell is skipped here, so such a cell blends its
        // three real probes.
        if (probe < 0 || probe >= int(coefficients.size()) || w[k] == 0.0f)
            continue;
        const SphericalHarmonicsL2& sh = coefficients[probe];
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            out.sh[i] += sh.sh[i] * w[k];
    }
}

Vector4f LightProbes::GetInterpolatedOcclusion(const Vector3f& position, int& index) const
{
    if (!HasData() || m_BakedLightOcclusion.empty())
        return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    Vector4f weights;
    FindTetrahedron(position, index, weights);
    return GetInterpolatedOcclusion(index, weights);
}

// Blends by shadow-mask channel, so probes that list their lights in different slots still add to
// the right component. Missing data or a bad index gives 1 in every channel.
Vector4f LightProbes::GetInterpolatedOcclusion(int index, const Vector4f& weights) const
{
    if (!HasData() || m_BakedLightOcclusion.empty() || index < 0 || size_t(index) >= m_Tetrahedra.size())
        return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    const Tetrahedron& cell = m_Tetrahedra[size_t(index)];
    const float w[4] = {weights.x, weights.y, weights.z, weights.w};
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Tells a channel that blended to 0 from one that no contributing probe names; the latter
    // returns 1.
    bool listed[4] = {false, false, false, false};
    for (int k = 0; k < 4; ++k)
    {
        const int32_t probe = cell.indices[k];
        if (probe < 0 || probe >= int(m_BakedLightOcclusion.size()) || w[k] == 0.0f)
            continue;
        const LightProbeOcclusion& record = m_BakedLightOcclusion[probe];
        for (int slot = 0; slot < 4; ++slot)
        {
            const int channel = record.occlusionMaskChannel[slot];
            if (channel < 0 || channel > 3)
                continue;
            sum[channel] += w[k] * record.occlusion[slot];
            listed[channel] = true;
        }
    }
    return Vector4f(listed[0] ? sum[0] : 1.0f, listed[1] ? sum[1] : 1.0f, listed[2] ? sum[2] : 1.0f,
                    listed[3] ? sum[3] : 1.0f);
}

// Blends by light instead of by channel. A negative light index returns 1 before the walk, so it
// cannot match a slot that holds the same negative number.
float LightProbes::GetInterpolatedOcclusionForLight(const Vector3f& position, int& index, int32_t lightIndex) const
{
    if (!HasData() || m_BakedLightOcclusion.empty() || lightIndex < 0)
        return 1.0f;
    Vector4f weights;
    FindTetrahedron(position, index, weights);
    const Tetrahedron& cell = m_Tetrahedra[index];
    const float w[4] = {weights.x, weights.y, weights.z, weights.w};
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const int32_t probe = cell.indices[k];
        if (probe < 0 || probe >= int(m_BakedLightOcclusion.size()) || w[k] == 0.0f)
            continue;
        const LightProbeOcclusion& record = m_BakedLightOcclusion[probe];
        // A probe that does not list the light counts as 1. With weight 0.25 on a probe storing
        // 0.2 and 0.75 on one without the light, the result is 0.05 + 0.75 = 0.8.
        float value = 1.0f;
        for (int slot = 0; slot < 4; ++slot)
            if (record.probeOcclusionLightIndex[slot] == lightIndex)
            {
                value = record.occlusion[slot];
                break;
            }
        sum += w[k] * value;
    }
    return sum;
}

// Returns null when there are no lightmap settings, so callers have to test the result.
LightProbes* GetLightProbes()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

void RegisterLightProbesClass()
{
    // The test makes repeated calls harmless: the class is registered once.
    if (!TypeOf<LightProbes>()->IsRegistered())
        RegisterClass_LightProbes();
}

// The count has to equal that of the baked coefficients, because the interpolation picks the
// realtime array by comparing the two sizes. A refused call changes nothing and notifies nobody.
bool LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, size_t count)
{
    if (count != m_BakedCoefficients.size() || (coefficients == nullptr && count != 0))
        return false;
    if (coefficients != nullptr)
        m_RealtimeCoefficients.assign(coefficients, coefficients + count);
    else
        m_RealtimeCoefficients.clear();
    // Invoked after the array is updated, so listeners that query the probes get the new values.
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
    return true;
}
