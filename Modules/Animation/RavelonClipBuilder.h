#pragma once
// Compiles a clip's curves into a muscle clip constant. Each curve is classed by how it
// changes: constant curves become one value each, curves whose per-frame samples are no
// larger than their keys (and whose keys lie on the frame grid) become dense samples at the
// clip's sample rate, the rest stay streamed (cubic segments). The curves are numbered
// streamed, then dense, then constant, inside each section positions (3 values), rotations
// (4), Euler rotations (3), scales (3), floats (1), object references (1), and one generic
// binding per curve record is recorded in the same order. Built-in Animator curves map their
// built-in index to their curve number.
//
// Used by AnimationClip::BuildMuscleClip; a temporary on the caller's stack. One thread.

#include "Modules/Animation/Public/AnimationBinding.h"
#include "Runtime/Math/AnimationCurve.h"

#include "Runtime/Utilities/dynamic_array_fwd.h"

#include <cstdint>
#include <vector>

class RuntimeBaseAllocator;
struct AnimationClipBindingConstant;
struct QuaternionCurve;
struct Vector3Curve;
struct PPtrKeyframe;
namespace ravelon
{
    namespace animation
    {
        struct ClipMuscleConstant;
    }
} // namespace ravelon

enum ClipCurveClass : int32_t
{
    kClipCurveDropped = -1,
    kClipCurveStreamed = 0,
    kClipCurveDense = 1,
    kClipCurveConstant = 2
};

class RavelonClipBuilder
{
  public:
    RavelonClipBuilder();

    void AddPositionCurve(const AnimationCurveVec3& curve, const Vector3Curve& record, bool highQuality);
    void AddEulerCurve(const AnimationCurveVec3& curve, const Vector3Curve& record, bool highQuality);
    void AddScaleCurve(const AnimationCurveVec3& curve, const Vector3Curve& record, bool highQuality);
    void AddRotationCurve(const AnimationCurveQuaternion& curve, const QuaternionCurve& record, bool highQuality);
    // A binding on the Transform type is refused with a warning.
    void AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, bool highQuality);
    void AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding);

    // Counts, numbers and maps the built-in curves; true when there is any curve or an event.
    bool PrepareBuild();
    // Fills the binding constant and builds the constant from the allocator (null when the
    // allocator refuses).
    ravelon::animation::ClipMuscleConstant* BuildClipMuscleConstant(AnimationClipBindingConstant& bindings,
                                                                    RuntimeBaseAllocator& allocator);

    // The classification rules (tests).
    ClipCurveClass ClassifyVector3(const AnimationCurveVec3& curve, bool highQuality) const;
    ClipCurveClass ClassifyQuaternion(const AnimationCurveQuaternion& curve, bool highQuality) const;
    ClipCurveClass ClassifyFloat(const AnimationCurve& curve, bool highQuality) const;
    // Frames of the dense clip for the builder's time range and rate.
    int32_t DenseFrameCount() const;

    bool hasEvents = false;
    float startTime;
    float stopTime;
    float sampleRate = 30.0f;

    struct RavelonClipSection
    {
        std::vector<const AnimationCurveVec3*> positions;
        std::vector<const AnimationCurveVec3*> eulers;
        std::vector<const AnimationCurveQuaternion*> rotations;
        std::vector<const AnimationCurveVec3*> scales;
        std::vector<const AnimationCurve*> floats;
        std::vector<const dynamic_array<PPtrKeyframe>*> pptrs;
        uint64_t curveCount = 0;
        uint64_t keyEstimate = 0;
        std::vector<GenericBinding> bindings;
    };
    const RavelonClipSection& GetSection(int index) const { return m_Sections[index]; }
    const int32_t* GetBuiltinIndexTable() const { return m_BuiltinIndex; }
    uint64_t GetTotalCurveCount() const { return m_TotalCurves; }

  private:
    int32_t m_BuiltinIndex[200];
    RavelonClipSection m_Sections[3];
    uint64_t m_TotalBindings = 0;
    uint64_t m_TotalCurves = 0;
};
