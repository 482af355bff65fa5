/*
 * Registers the constraint component classes, reads and writes their stored fields, and signals
 * when the ConstraintManager's view of them has gone stale. Joining or leaving the manager's list
 * calls NoteRegistrationChange, while a change to an evaluation switch or to the sources raises
 * one process-wide counter, read through GetConstraintEditVersion. Each concrete Transfer runs the
 * base one first, and the order of the calls is the order of the stored bytes, so reading and
 * writing share one layout.
 */
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <atomic>

IMPLEMENT_REGISTER_CLASS_FULL(BaseConstraint, "BaseConstraint", "", "Animation", 1850, nullptr, nullptr, nullptr,
                              nullptr, nullptr, 0)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PositionConstraint, "PositionConstraint", "Animation", 1851, nullptr, nullptr,
                                        nullptr)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(RotationConstraint, "RotationConstraint", "Animation", 1852, nullptr, nullptr,
                                        nullptr)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ScaleConstraint, "ScaleConstraint", "Animation", 1853, nullptr, nullptr,
                                        nullptr)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ParentConstraint, "ParentConstraint", "Animation", 1854, nullptr, nullptr,
                                        nullptr)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AimConstraint, "AimConstraint", "Animation", 1855, nullptr, nullptr, nullptr)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(LookAtConstraint, "LookAtConstraint", "Animation", 1856, nullptr, nullptr,
                                        nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PositionConstraint)
IMPLEMENT_OBJECT_SERIALIZE(RotationConstraint)
IMPLEMENT_OBJECT_SERIALIZE(ScaleConstraint)
IMPLEMENT_OBJECT_SERIALIZE(ParentConstraint)
IMPLEMENT_OBJECT_SERIALIZE(AimConstraint)
IMPLEMENT_OBJECT_SERIALIZE(LookAtConstraint)

template <class TransferFunction> void ConstraintSource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Transform, "transform");
    transfer.Transfer(m_Weight, "weight");
}

template <class TransferFunction> void ParentConstraintOffset::Transfer(TransferFunction& transfer)
{
    // Nothing copies the proxies back afterwards, so a read reaches the members only through them.
    MathTransfer::Vector3 translation{m_Translation}, rotation{m_Rotation};
    transfer.Transfer(translation, "m_Translation");
    transfer.Transfer(rotation, "m_Rotation");
}

namespace
{
    // Relaxed: a loading thread reads constraints in too, and the manager compares the version
    // on the main thread only after the loaded objects were handed over.
    std::atomic<uint64_t> g_ConstraintEditVersion{0};
    void NoteConstraintEdit()
    {
        // The add is atomic, so edits made on two threads at once both count, but it orders no
        // other memory.
        g_ConstraintEditVersion.fetch_add(1, std::memory_order_relaxed);
    }
} // namespace

uint64_t GetConstraintEditVersion()
{
    return g_ConstraintEditVersion.load(std::memory_order_relaxed);
}

BaseConstraint::BaseConstraint(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_ManagerNode(this) {}

// Setting the value it already has leaves the counter alone, so a caller may repeat the call each
// frame without marking the manager's kept order stale.
void BaseConstraint::SetEvaluationEnabled(bool on)
{
    if (m_Active != on)
        NoteConstraintEdit();
    m_Active = on;
}

// The counter goes up before the caller writes, so a reference kept for later edits would change
// sources without a new signal; ask again for each round of edits.
std::vector<ConstraintSource>& BaseConstraint::GetSourcesForEdit()
{
    NoteConstraintEdit();
    return m_Sources;
}

// The body runs while m_ManagerNode still exists, so IsInList can tell whether the manager is
// losing an entry. With no manager left there is nobody to tell, hence the null check.
BaseConstraint::~BaseConstraint()
{
    // The node leaves the manager's list with this object.
    if (m_ManagerNode.IsInList())
        if (ConstraintManager* manager = GetConstraintManagerPtr())
            manager->NoteRegistrationChange();
}

template <class TransferFunction> void BaseConstraint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Active, "m_Active");
    // The flag is on the second of two one-byte bools, so the padding follows both and precedes
    // the 32-bit mode.
    transfer.Transfer(m_SettingsApplied, "m_SettingsApplied", kAlignBytesFlag);
    transfer.Transfer(m_EvaluationMode, "m_EvaluationMode");
    transfer.Transfer(m_Sources, "m_Sources");
    // A read writes m_Active and m_Sources directly, past the setters that would raise the
    // counter, so it is raised here, even if the values come out the same.
    if (transfer.IsReading())
        NoteConstraintEdit();
}

void BaseConstraint::AddToManager()
{
    if (ConstraintManager* manager = GetConstraintManagerPtr())
    {
        manager->AddBehaviour(m_ManagerNode, 0);
        manager->NoteRegistrationChange();
    }
}

void BaseConstraint::RemoveFromManager()
{
    // Taken before the removal, after which the node would say it is in no list. Removing an
    // unlisted constraint sends no signal.
    const bool listed = m_ManagerNode.IsInList();
    m_ManagerNode.RemoveFromList();
    if (listed)
        if (ConstraintManager* manager = GetConstraintManagerPtr())
            manager->NoteRegistrationChange();
}

// Appends without looking for the same transform or clamping the weight. Existing sources keep
// their indices, which matters to a ParentConstraint because its offsets are matched to sources by
// position; no offset entry is added here.
void BaseConstraint::AddSource(Transform* transform, float weight)
{
    ConstraintSource source;
    source.m_Transform = transform;
    source.m_Weight = weight;
    m_Sources.push_back(source);
    NoteConstraintEdit();
}

template <class TransferFunction> void PositionConstraint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Vector3 rest{m_RestTranslation}, offset{m_TranslationOffset};
    transfer.Transfer(rest, "m_RestTranslation");
    transfer.Transfer(offset, "m_TranslationOffset");
    transfer.Transfer(m_TranslationAxes, "m_TranslationAxes", kAlignBytesFlag);
}

template <class TransferFunction> void RotationConstraint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Vector3 rest{m_RestRotation}, offset{m_RotationOffset};
    transfer.Transfer(rest, "m_RestRotation");
    transfer.Transfer(offset, "m_RotationOffset");
    transfer.Transfer(m_RotationAxes, "m_RotationAxes", kAlignBytesFlag);
}

template <class TransferFunction> void ScaleConstraint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Vector3 rest{m_RestScale}, offset{m_ScaleOffset};
    transfer.Transfer(rest, "m_RestScale");
    transfer.Transfer(offset, "m_ScaleOffset");
    transfer.Transfer(m_ScaleAxes, "m_ScaleAxes", kAlignBytesFlag);
}

template <class TransferFunction> void ParentConstraint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Vector3 translation{m_RestTranslation}, rotation{m_RestRotation};
    transfer.Transfer(translation, "m_RestTranslation");
    transfer.Transfer(rotation, "m_RestRotation");
    transfer.Transfer(m_SourceOffsets, "m_SourceOffsets");
    // Translation and rotation share one byte here: X on both is 1 | 8 = 9, and all six axes are
    // 0x3F.
    transfer.Transfer(m_Axes, "m_Axes", kAlignBytesFlag);
}

template <class TransferFunction> void AimConstraint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Vector3 rest{m_RestRotation}, offset{m_RotationOffset}, aim{m_AimAxis}, up{m_UpAxis},
        worldUp{m_WorldUpDirection};
    transfer.Transfer(rest, "m_RestRotation");
    transfer.Transfer(offset, "m_RotationOffset");
    transfer.Transfer(aim, "m_AimAxis");
    transfer.Transfer(up, "m_UpAxis");
    transfer.Transfer(worldUp, "m_WorldUpDirection");
    transfer.Transfer(m_WorldUpObject, "m_WorldUpObject");
    // The rule travels as a 32-bit integer, so the numbers in ConstraintWorldUpRule are part of
    // the stored data; renumbering them would change the meaning of saved constraints.
    transfer.Transfer(m_WorldUpRule, "m_WorldUpRule");
    transfer.Transfer(m_RotationAxes, "m_RotationAxes", kAlignBytesFlag);
}

template <class TransferFunction> void LookAtConstraint::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    MathTransfer::Vector3 rest{m_RestRotation}, offset{m_RotationOffset}, up{m_UpAxis};
    transfer.Transfer(rest, "m_RestRotation");
    transfer.Transfer(offset, "m_RotationOffset");
    transfer.Transfer(up, "m_UpAxis");
    transfer.Transfer(m_WorldUpObject, "m_WorldUpObject");
    transfer.Transfer(m_UseUpObject, "m_UseUpObject", kAlignBytesFlag);
}

namespace ConstraintClasses
{
    // Each class is checked first, so a second call registers nothing again. The base comes first
    // because the others derive from it.
    void Register()
    {
        if (!TypeOf<BaseConstraint>()->IsRegistered())
            RegisterClass_BaseConstraint();
        if (!TypeOf<PositionConstraint>()->IsRegistered())
            RegisterClass_PositionConstraint();
        if (!TypeOf<RotationConstraint>()->IsRegistered())
            RegisterClass_RotationConstraint();
        if (!TypeOf<ScaleConstraint>()->IsRegistered())
            RegisterClass_ScaleConstraint();
        if (!TypeOf<ParentConstraint>()->IsRegistered())
            RegisterClass_ParentConstraint();
        if (!TypeOf<AimConstraint>()->IsRegistered())
            RegisterClass_AimConstraint();
        if (!TypeOf<LookAtConstraint>()->IsRegistered())
            RegisterClass_LookAtConstraint();
    }
} // namespace ConstraintClasses
