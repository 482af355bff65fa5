#pragma once
// The animation asset: keyframe curves bound to transform paths and component properties,
// animation events, and the evaluation-ready muscle clip constant the runtime samples. A
// clip read from a file carries its built constant; a clip can also build it from its
// curves (BuildMuscleClip: curves classed into streamed, dense and constant encodings).
//
// Stored form ("AnimationClip" version 6, after the name): m_Legacy, m_Compressed,
// m_UseHighQualityCurve, the curve lists (rotation, compressed rotation, Euler, position,
// scale, float, object reference), m_SampleRate, m_WrapMode, m_Bounds, m_MuscleClipSize,
// m_MuscleClip, m_ClipBindingConstant, m_HasGenericRootTransform, m_HasMotionFloatCurves,
// m_Events. Readers check the constant they read (its stream, sample counts, index array
// and bindings) and a damaged constant leaves the clip empty with one error naming it.
//
// Ownership: the muscle clip and everything under it live in the clip's chained allocator
// and go at once. Main thread, except that evaluation jobs read the built constant.

#include "Modules/Animation/AnimationEvent.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/Public/AnimationBinding.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Graphics/Mesh/PackedBitVector.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

class MonoScript;
namespace ravelon
{
    namespace animation
    {
        struct ClipMuscleConstant;
    }
} // namespace ravelon

struct QuaternionCurve
{
    core::string path;
    AnimationCurveQuaternion curve;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Vector3Curve
{
    core::string path;
    AnimationCurveVec3 curve;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct FloatCurve
{
    core::string path;
    core::string attribute;
    const Kolvi::Type* type = nullptr;
    PPtr<MonoScript> script;
    AnimationCurve curve;

    static const char* GetTypeString() { return "FloatCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct PPtrCurve
{
    core::string path;
    core::string attribute;
    const Kolvi::Type* type = nullptr;
    PPtr<MonoScript> script;
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};

    static const char* GetTypeString() { return "PPtrCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// A rotation curve in packed form (times in hundredths of a second as integer differences,
// values as packed quaternions, slopes as 6-bit floats).
struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedBitVector m_Times;
    PackedBitVector m_Values;
    PackedBitVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    void CompressQuatCurve(const QuaternionCurve& curve);
    // Decodes through the bounded bit-vector decoder: a damaged vector gives a curve with
    // fewer keys or zero values, never reads past its bytes.
    void DecompressQuatCurve(QuaternionCurve& curve) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Never transferred; copied into a built constant.
struct AnimationClipSettings
{
    PPtr<class AnimationClip> m_AdditiveReferencePoseClip;
    float m_AdditiveReferencePoseTime = 0.0f;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_HasAdditiveReferencePose = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    bool m_Mirror = false;
};

// What the animator's event pass hands a clip: the window a playable covered.
struct AnimationClipEventWindow
{
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    float speed = 1.0f;
    // Events at time zero may fire in the last cycle (normally true).
    bool fireTimeZeroInLastCycle = true;
    const void* stateInfo = nullptr;
    const void* clipInfo = nullptr;
};

class AnimationClip : public Motion
{
    DECLARE_OBJECT_CLASS(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()

  public:
    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<PPtrCurve> PPtrCurves;
    typedef std::vector<AnimationEvent> Events;

    AnimationClip(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    void Reset() override;
    void SetName(const char* name) override;

    // --- Motion queries ---
    float MotionDuration() const override;
    float MotionAngularSpeed() const override;
    Vector3f MotionVelocity() const override;
    float MotionApparentSpeed() const override;
    bool AnimatesHuman() const override;
    bool LoopsInTime() const override;
    void CollectClipIDs(dynamic_array<int32_t>& ids) const override;
    bool IsLegacyClip() const override { return m_Legacy; }

    // --- Muscle clip ---
    // The constant when built and not empty ("m_MuscleClipSize" != 0), else null.
    const ravelon::animation::ClipMuscleConstant* GetBuiltMuscleClip() const;
    bool HasBuiltMuscleClip() const { return GetBuiltMuscleClip() != nullptr; }
    // The constant as held (may be the default one of an empty clip).
    ravelon::animation::ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    void EnsureMuscleClip();
    void BuildMuscleClip();
    void ReleaseMuscleClip();
    const AnimationClipBindingConstant& GetBindingConstant() const { return m_ClipBindingConstant; }

    // --- Curves and events ---
    void ClearCurves();
    void NotifyModified(bool release);
    void AppendRotationCurve(const AnimationCurveQuaternion& curve, const core::string& path);
    void AppendEulerCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AppendPositionCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AppendScaleCurve(const AnimationCurveVec3& curve, const core::string& path);
    void AppendFloatCurve(const AnimationCurve& curve, const core::string& path, const Kolvi::Type* type,
                          const core::string& attribute, MonoScript* script);
    void AppendPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const core::string& path, const Kolvi::Type* type,
                         const core::string& attribute, MonoScript* script);
    void SetEvents(const Events& events);

    const QuaternionCurves& GetRotationCurves() const { return m_RotationCurves; }
    const Vector3Curves& GetEulerCurves() const { return m_EulerCurves; }
    const Vector3Curves& GetPositionCurves() const { return m_PositionCurves; }
    const Vector3Curves& GetScaleCurves() const { return m_ScaleCurves; }
    const FloatCurves& GetFloatCurves() const { return m_FloatCurves; }
    const PPtrCurves& GetPPtrCurves() const { return m_PPtrCurves; }
    const Events& GetEvents() const { return m_Events; }
    Events& GetEventsForEditing() { return m_Events; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    void SetUseHighQualityCurve(bool high) { m_UseHighQualityCurve = high; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    bool HasGenericRootTransform() const { return m_HasGenericRootTransform; }
    bool HasMotionFloatCurves() const { return m_HasMotionFloatCurves; }
    AnimationClipSettings& GetSettings() { return m_Settings; }

    // {start, stop}: the muscle clip's range widened by the curves and events ({0, 1} when
    // nothing widens it); cached until the clip changes.
    std::pair<float, float> TimeRange();
    // {first, last}: the times of the curves' keys and the events alone ({0, 0} without any);
    // an object-reference curve's last key ends the range (TimeRange holds it a frame more).
    std::pair<float, float> KeyTimeRange() const;

    // Fires the clip's events that the window crossed, at the receiver's game object.
    void ApplyWrapToEvents(const AnimationClipEventWindow& window, Kolvi::Component& receiver);
    // The window times (cycle start + event time) of the events that the window crosses, in
    // firing order: what ApplyWrapToEvents fires.
    std::vector<float> EventTimesInWindow(const AnimationClipEventWindow& window) const;

    // Compresses / decompresses the rotation curves (stored compressed clips).
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& out) const;
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed);

    // After an older upgrade rule: "MotionT/Q" float curves on the animator become
    // "RootT/Q" (stored version 4 or lower, no human curves).
    static void RenameMotionCurvesToRoot(FloatCurves& curves);

  protected:
    ~AnimationClip() override;

  private:
    // `objectKeyTail`: how long past its last key an object-reference curve counts.
    void WidenByKeys(std::pair<float, float>& range, float objectKeyTail) const;
    template <class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    template <class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    void FinishBuiltConstant();
    // m_ValueArrayReferencePose of the built constant from the additive reference clip at its
    // reference time (left empty when the clip cannot be had or builds nothing).
    void BuildAdditiveReferencePose();
    // Refuses a read constant that is unsafe to sample (true when it is kept).
    bool CheckLoadedMuscleClip(bool readerCorrupted);

    ravelon::memory::ChainedAllocator m_ClipAllocator;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy = false;
    AnimationClipSettings m_Settings;
    bool m_HasGenericRootTransform = false;
    bool m_HasMotionFloatCurves = false;
    ravelon::animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    // Unset: {+infinity, -infinity}.
    std::pair<float, float> m_CachedRange{std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity()};
    AABB m_Bounds;
};

void RegisterClass_AnimationClip();
// The field renames and upgrades the clip's stored form needs (start-up, once).
void RegisterAnimationClipFieldRenames();
