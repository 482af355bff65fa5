#pragma once
// Constraint components: each drives its own object's local position, rotation or scale
// from weighted source transforms. They take no part in an update of their own; an enabled
// one registers with the ConstraintManager, which orders and evaluates all of them once a
// frame (ConstraintManager.h).
//
// Stored fields (all classes): "m_Weight" (0..1 as the manager clamps it), "m_Active"
// (evaluated at all), "m_SettingsApplied" (offsets and axis masks apply), "m_EvaluationMode"
// (ConstraintEvaluationMode), "m_Sources" ({"transform", "weight"} in order). Per class the
// rest and offset values below; rotations are Euler angles in degrees, axis masks bits 0..2
// for X, Y, Z.
//
// Threading: main thread; the evaluation job reads only the records filled from these.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Transform;

enum ConstraintEvaluationMode : int32_t
{
    kConstraintEvaluateNormal = 0,
    // Weight 1, rest and offset cleared: the sources alone place the object.
    kConstraintEvaluateSourcesOnly = 2,
    // Rest cleared, offset kept whether or not settings apply.
    kConstraintEvaluateKeepOffset = 3,
};

enum ConstraintAxisBits : uint8_t
{
    kConstraintAxisX = 1,
    kConstraintAxisY = 2,
    kConstraintAxisZ = 4,
    kConstraintAxesAll = 7,
};

struct ConstraintSource
{
    PPtr<Transform> m_Transform;
    float m_Weight = 1.0f;

    static const char* GetTypeString() { return "ConstraintSource"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Raised whenever any constraint's evaluation switch or sources change, registered or not:
// the manager's order counts constraints it does not evaluate (a disabled one on a
// descendant, one reached through another's sources), so a kept order must see them change.
uint64_t GetConstraintEditVersion();

class BaseConstraint : public Behaviour
{
    DECLARE_OBJECT_CLASS(BaseConstraint, Behaviour)

  public:
    BaseConstraint(MemLabelId label, ObjectCreationMode mode);

    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Read by the manager, in this order ---
    virtual float GetWeight() const { return m_Weight; }
    virtual bool IsEvaluationEnabled() const { return m_Active; }
    virtual bool AreSettingsApplied() const { return m_SettingsApplied; }
    virtual const std::vector<ConstraintSource>& GetSources() const { return m_Sources; }
    virtual int32_t GetEvaluationMode() const { return m_EvaluationMode; }

    void SetWeight(float w) { m_Weight = w; }
    void SetEvaluationEnabled(bool on);
    void SetSettingsApplied(bool on) { m_SettingsApplied = on; }
    void SetEvaluationMode(int32_t mode) { m_EvaluationMode = mode; }
    // Counts as an edit of the sources whether or not the caller changes them.
    std::vector<ConstraintSource>& GetSourcesForEdit();
    void AddSource(Transform* transform, float weight);

    template <class TransferFunction> void Transfer(TransferFunction& transfer);

  protected:
    ~BaseConstraint() override;

  private:
    float m_Weight = 1.0f;
    bool m_Active = true;
    bool m_SettingsApplied = true;
    int32_t m_EvaluationMode = kConstraintEvaluateNormal;
    std::vector<ConstraintSource> m_Sources;
    BehaviourListNode m_ManagerNode;
};

class PositionConstraint final : public BaseConstraint
{
    DECLARE_OBJECT_CLASS(PositionConstraint, BaseConstraint)
    DECLARE_OBJECT_SERIALIZE()

  public:
    using BaseConstraint::BaseConstraint;
    Vector3f m_RestTranslation = Vector3f::zero;
    Vector3f m_TranslationOffset = Vector3f::zero;
    uint8_t m_TranslationAxes = kConstraintAxesAll;

  protected:
    ~PositionConstraint() override = default;
};

class RotationConstraint final : public BaseConstraint
{
    DECLARE_OBJECT_CLASS(RotationConstraint, BaseConstraint)
    DECLARE_OBJECT_SERIALIZE()

  public:
    using BaseConstraint::BaseConstraint;
    Vector3f m_RestRotation = Vector3f::zero;
    Vector3f m_RotationOffset = Vector3f::zero;
    uint8_t m_RotationAxes = kConstraintAxesAll;

  protected:
    ~RotationConstraint() override = default;
};

class ScaleConstraint final : public BaseConstraint
{
    DECLARE_OBJECT_CLASS(ScaleConstraint, BaseConstraint)
    DECLARE_OBJECT_SERIALIZE()

  public:
    using BaseConstraint::BaseConstraint;
    Vector3f m_RestScale = Vector3f::one;
    Vector3f m_ScaleOffset = Vector3f::one;
    uint8_t m_ScaleAxes = kConstraintAxesAll;

  protected:
    ~ScaleConstraint() override = default;
};

// The per-source offsets of a parent constraint, parallel to the source list; a source
// without an entry has zero offsets.
struct ParentConstraintOffset
{
    Vector3f m_Translation = Vector3f::zero;
    Vector3f m_Rotation = Vector3f::zero;

    static const char* GetTypeString() { return "ParentConstraintOffset"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class ParentConstraint final : public BaseConstraint
{
    DECLARE_OBJECT_CLASS(ParentConstraint, BaseConstraint)
    DECLARE_OBJECT_SERIALIZE()

  public:
    using BaseConstraint::BaseConstraint;
    Vector3f m_RestTranslation = Vector3f::zero;
    Vector3f m_RestRotation = Vector3f::zero;
    std::vector<ParentConstraintOffset> m_SourceOffsets;
    // Bits 0..2 translation axes, 3..5 rotation axes.
    uint8_t m_Axes = 0x3F;

  protected:
    ~ParentConstraint() override = default;
};

enum ConstraintWorldUpRule : int32_t
{
    kWorldUpSceneUp = 0,
    kWorldUpTowardsObject = 1,
    kWorldUpObjectRotation = 2,
    kWorldUpVector = 3,
    kWorldUpNone = 4,
};

class AimConstraint final : public BaseConstraint
{
    DECLARE_OBJECT_CLASS(AimConstraint, BaseConstraint)
    DECLARE_OBJECT_SERIALIZE()

  public:
    using BaseConstraint::BaseConstraint;
    Vector3f m_RestRotation = Vector3f::zero;
    Vector3f m_RotationOffset = Vector3f::zero;
    Vector3f m_AimAxis = Vector3f::zAxis;
    Vector3f m_UpAxis = Vector3f::yAxis;
    Vector3f m_WorldUpDirection = Vector3f::yAxis;
    PPtr<Transform> m_WorldUpObject;
    int32_t m_WorldUpRule = kWorldUpSceneUp;
    uint8_t m_RotationAxes = kConstraintAxesAll;

  protected:
    ~AimConstraint() override = default;
};

class LookAtConstraint final : public BaseConstraint
{
    DECLARE_OBJECT_CLASS(LookAtConstraint, BaseConstraint)
    DECLARE_OBJECT_SERIALIZE()

  public:
    using BaseConstraint::BaseConstraint;
    Vector3f m_RestRotation = Vector3f::zero;
    Vector3f m_RotationOffset = Vector3f::zero;
    Vector3f m_UpAxis = Vector3f::yAxis;
    PPtr<Transform> m_WorldUpObject;
    bool m_UseUpObject = false;

  protected:
    ~LookAtConstraint() override = default;
};

namespace ConstraintClasses
{
    void Register();
}
