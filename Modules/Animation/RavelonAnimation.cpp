/*
 * Connects the animation module to code that works through the IAnimation interface, and supplies
 * the matrices for meshes skinned from an animator's skeleton. Publish sets up the hook, the
 * binding cache, the instance and the script-cache flags, then runs the collected registrars
 * against the instance; Withdraw takes the setup down again. Bone mapping turns path hashes into
 * skeleton node numbers, and a skinning job brings node numbers to CalculateAnimatorSkinMatrices.
 * The pointer g_Animation ties the parts together: it marks the module as published and decides
 * whether a new registrar runs at once or waits.
 */
#include "Modules/Animation/RavelonAnimation.h"

#include "Modules/Animation/AnimatedPropertyEvaluator.h"
#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <vector>

namespace
{
    RavelonAnimation* g_Animation = nullptr;

    // Built on first use, so a registrar added from another file's static initialiser finds a
    // constructed list.
    std::vector<AnimationBindingRegistrar>& Registrars()
    {
        static std::vector<AnimationBindingRegistrar> s_Registrars;
        return s_Registrars;
    }

    Animator* SkinningAnimator(Object& animator)
    {
        return dynamic_kolvi_object_cast<Animator>(&animator);
    }
} // namespace

void AddAnimationBindingRegistrar(AnimationBindingRegistrar registrar)
{
    std::vector<AnimationBindingRegistrar>& list = Registrars();
    // A registrar already in the list is neither stored nor run a second time. Withdraw does not
    // empty the list.
    if (registrar == nullptr || std::find(list.begin(), list.end(), registrar) != list.end())
        return;
    list.push_back(registrar);
    if (g_Animation != nullptr)
        registrar(*g_Animation);
}

// Looks up each hash in the skeleton's m_ID table and writes the node number of the first match.
// With m_ID {7, 9, 4}, the hashes {4, 7} give {2, 0}. A false result can leave out partly written,
// so a caller has to discard it.
bool RavelonAnimation::MapBoneHashesToSkeletonIndices(Animator& animator, const uint32_t* hashes, size_t count,
                                                      int16_t* out)
{
    // An animator that keeps its transform hierarchy drives the bones through their
    // transforms: the caller does too.
    if (animator.GetHasTransformHierarchy())
        return false;
    // The skeleton the animator's pose is evaluated over (one generated from the hierarchy
    // when its avatar lacked bones); before it binds, its avatar's.
    const ravelon::animation::AvatarConstant* constant = animator.GetBoundAvatarConstant();
    if (constant == nullptr)
        if (const Avatar* avatar = animator.GetAvatar())
            constant = avatar->GetAvatarConstant();
    const ravelon::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    // No bones is a success even with null arrays, but only once a skeleton has been found.
    if (count == 0)
        return true;
    if (hashes == nullptr || out == nullptr)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        int16_t found = -1;
        // Node numbers are stored as int16_t with -1 for no match, so the search ends at 0x7FFF,
        // the largest node that fits.
        for (uint32_t node = 0; node < skeleton->m_Count && node <= 0x7FFF; ++node)
            if (skeleton->m_ID[node] == hashes[i])
            {
                found = int16_t(node);
                break;
            }
        out[i] = found;
        if (found == -1)
        {
            const Avatar* avatar = animator.GetAvatar();
            DebugStringToFile(
                Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the "
                       "Avatar is generated in optimized mode, or if the Avatar is valid for the "
                       "attached SkinnedMeshRenderer.",
                       avatar != nullptr ? avatar->GetName() : "NULL")
                    .c_str(),
                "Modules/Animation/RavelonAnimation", __LINE__, kLogMessageFlagError, animator.GetInstanceID());
            return false;
        }
    }
    return true;
}

void RavelonAnimation::RegisterIAnimationBinding(const Kolvi::Type* type, int32_t number, IAnimationBinding* binding)
{
    // Without the cache the binding is dropped with no message, which is why Publish creates the
    // cache before it runs the registrars.
    if (GenericAnimationBindingCache* cache = GenericAnimationBindingCache::Get())
        cache->RegisterIAnimationBinding(type, number, binding);
}

JobFence* RavelonAnimation::GetAnimatorJobFence(Animator& animator)
{
    return &animator.GetPendingJobFence();
}

void RavelonAnimation::Publish()
{
    if (g_Animation != nullptr)
        return;
    SetSkinMatricesHook(&CalculateAnimatorSkinMatrices);
    GenericAnimationBindingCache::Create();
    g_Animation = KOLVI_NEW(RavelonAnimation, kMemAnimation)();
    IAnimation::Set(g_Animation);
    AddStateMachineBehaviourCacheFlags();
    // A copy: a registrar may add another.
    const std::vector<AnimationBindingRegistrar> registrars = Registrars();
    // A registrar added during one of these calls runs at once, because g_Animation is already
    // set, and being outside the copy it is not run again by this loop.
    for (AnimationBindingRegistrar registrar : registrars)
        registrar(*g_Animation);
}

void RavelonAnimation::Withdraw()
{
    if (g_Animation == nullptr)
        return;
    RemoveStateMachineBehaviourCacheFlags();
    SetSkinMatricesHook(nullptr);
    IAnimation::Set(nullptr);
    KOLVI_DELETE(g_Animation, kMemAnimation);
    GenericAnimationBindingCache::Destroy();
}

// Returns null when clip is not an AnimationClip. Only the clip's float curves are handed over.
// The evaluator is released through DestroyAnimatedPropertyEvaluator, which uses the same memory
// label.
IAnimatedPropertyEvaluator* RavelonAnimation::CreateAnimatedPropertyEvaluator(Object* clip, ScriptingObjectPtr target)
{
    AnimationClip* animation = dynamic_kolvi_object_cast<AnimationClip>(clip);
    if (animation == nullptr)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = KOLVI_NEW(AnimatedPropertyEvaluator, kMemAnimation)();
    evaluator->AddCurves(&animation->GetFloatCurves(), target);
    return evaluator;
}

void RavelonAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** slot)
{
    if (slot == nullptr || *slot == nullptr)
        return;
    KOLVI_DELETE(*slot, kMemAnimation);
}

const Kolvi::Type* RavelonAnimation::AnimatorType()
{
    return TypeOf<Animator>();
}

bool RavelonAnimation::MapRootBone(Object& animator, uint32_t hash, uint16_t& index)
{
    return MapBones(animator, &hash, 1, &index);
}

// The nodes go to a temporary first, so out is written only when every bone matched. No -1 is left
// by then, and the cast to uint16_t keeps each value.
bool RavelonAnimation::MapBones(Object& animator, const uint32_t* hashes, size_t count, uint16_t* out)
{
    Animator* a = SkinningAnimator(animator);
    // Until the animator has evaluated a pose over its skeleton there is nothing to skin
    // from: the renderer asks again later, and nothing is wrong yet.
    if (a == nullptr || !a->CanSkinFromSkeleton())
        return false;
    std::vector<int16_t> nodes(count, 0);
    if (!MapBoneHashesToSkeletonIndices(*a, hashes, count, nodes.data()))
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = uint16_t(nodes[i]);
    return true;
}

void CalculateAnimatorSkinMatrices(const SkinMatricesJob& job)
{
    static const char kSource[] = "Modules/Animation/CalculateAnimatorSkinMatrices";
    Animator* a = job.animator != nullptr ? SkinningAnimator(*job.animator) : nullptr;
    if (a == nullptr)
    {
        DebugStringToFile("no animated pose. thread failure.", kSource, __LINE__, kLogMessageFlagError,
                          job.animator != nullptr ? job.animator->GetInstanceID() : 0);
        // The matrices are filled even without an animator, so whoever reads the output does not
        // meet uninitialised memory.
        for (int32_t i = 0; i < job.boneCount; ++i)
            job.output[i] = Matrix4x4f::identity;
        return;
    }
    // The renderer has already asserted on such output; whoever runs the job is told again
    // and still gets every matrix.
    if ((reinterpret_cast<uintptr_t>(job.output) & 15) != 0)
        DebugStringToFile("Skin matrices must be 16-byte aligned", kSource, __LINE__, kLogMessageFlagError,
                          a->GetInstanceID());
    // Stays identity when the job has no hierarchy, which treats the animator's own space as world
    // space.
    Matrix4x4f animatorToWorld = Matrix4x4f::identity;
    // The bind poses are set further down only if their list covers every bone; std::max there
    // keeps a negative count from turning into a huge size_t.
    Animator::SkinMatrixRequest request;
    if (job.transformAccess.hierarchy != nullptr)
    {
        job.transformAccess.hierarchy->GetLocalToWorldMatrix(int32_t(job.transformAccess.index), animatorToWorld);
        request.animatorRotation = job.transformAccess.hierarchy->GetWorldRotation(int32_t(job.transformAccess.index));
    }
    request.nodes = job.boneIndices;
    request.count = job.boneCount;
    request.animatorToWorld = &animatorToWorld;
    request.rootNode = job.rootIndex;
    request.poseSpace = job.poseSpace;
    // A bind-pose list shorter than the bones would be read past its end.
    if (job.bindPoses != nullptr && job.bindPoses->bindPoses.size() >= size_t(std::max(job.boneCount, 0)))
        request.bindPoses = job.bindPoses->bindPoses.data();
    request.out = job.output;
    a->CalculateSkinMatrices(request);
}
