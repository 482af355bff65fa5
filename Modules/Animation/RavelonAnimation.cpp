#include "Modules/Animation/RavelonAnimation.h"

#include "Modules/Animation/Animator.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <vector>

namespace
{
    RavelonAnimation* g_Animation = nullptr;

    std::vector<AnimationBindingRegistrar>& Registrars()
    {
        static std::vector<AnimationBindingRegistrar> s_Registrars;
        return s_Registrars;
    }
} // namespace

void AddAnimationBindingRegistrar(AnimationBindingRegistrar registrar)
{
    std::vector<AnimationBindingRegistrar>& list = Registrars();
    if (registrar == nullptr || std::find(list.begin(), list.end(), registrar) != list.end())
        return;
    list.push_back(registrar);
    if (IAnimation* animation = GetIAnimation())
        registrar(*animation);
}

bool RavelonAnimation::MapBoneHashesToSkeletonIndices(Animator& animator, const uint32_t*, size_t count, int16_t*)
{
    // Animators here always keep their transform hierarchy and build no skeleton: the caller
    // drives the bones through their transforms.
    if (animator.GetHasTransformHierarchy())
        return false;
    return count == 0;
}

void RavelonAnimation::RegisterIAnimationBinding(const Kolvi::Type* type, int32_t number, IAnimationBinding* binding)
{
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
    GenericAnimationBindingCache::Create();
    g_Animation = KOLVI_NEW(RavelonAnimation, kMemAnimation)();
    SetIAnimation(g_Animation);
    // A copy: a registrar may add another.
    const std::vector<AnimationBindingRegistrar> registrars = Registrars();
    for (AnimationBindingRegistrar registrar : registrars)
        registrar(*g_Animation);
}

void RavelonAnimation::Withdraw()
{
    if (g_Animation == nullptr)
        return;
    SetIAnimation(nullptr);
    KOLVI_DELETE(g_Animation, kMemAnimation);
    GenericAnimationBindingCache::Destroy();
}
