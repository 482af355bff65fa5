#include "Modules/Animation/AvatarBuilder.h"

#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Math.h"
#include "Modules/Animation/ravelon/Skeleton.h"
#include "Modules/Animation/ravelon/memory/Allocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <utility>

namespace
{
    const char* BuilderNameOf(const Transform& transform)
    {
        const GameObject* go = transform.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    void BuilderError(const std::string& message, GameObject& context)
    {
        DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, context.GetInstanceID());
    }

    // The running CRC-32 state of a child's path from its parent's (all ones below the root).
    uint32_t ContinuePath(uint32_t parentState, bool parentIsRoot, const char* name)
    {
        uint32_t state = parentState;
        if (!parentIsRoot)
            state = CRC32::Update(state, "/");
        return CRC32::Update(state, name);
    }

    ravelon::xform LocalXform(Transform& t)
    {
        const Vector3f p = t.GetLocalPosition();
        const Quaternionf q = t.GetLocalRotation();
        const Vector3f s = t.GetLocalScale();
        ravelon::xform x;
        x.t = ravelon::float3(p.x, p.y, p.z, 0.0f);
        x.q = ravelon::NormalizeOrIdentity(ravelon::float4(q.x, q.y, q.z, q.w));
        x.s = ravelon::float3(s.x, s.y, s.z, 1.0f);
        return x;
    }

    ravelon::animation::AvatarConstant* BuildGenericAvatar(const dynamic_array<TransformEntry>& entries,
                                                           const HumanDescription& description,
                                                           RuntimeBaseAllocator& allocator)
    {
        using namespace ravelon;
        const uint32_t count = uint32_t(entries.size());
        skeleton::Skeleton* avatarSkeleton = skeleton::CreateSkeleton(count, 0, allocator);
        skeleton::SkeletonPose* poseA =
            avatarSkeleton ? skeleton::CreateSkeletonPose(*avatarSkeleton, allocator) : nullptr;
        skeleton::SkeletonPose* poseB =
            avatarSkeleton ? skeleton::CreateSkeletonPose(*avatarSkeleton, allocator) : nullptr;
        skeleton::Skeleton* rootMotionSkeleton = nullptr;
        uint32_t* names = NewArray<uint32_t>(allocator, std::max(count, 1u), 4);
        auto fail = [&]()
        {
            skeleton::DestroySkeleton(rootMotionSkeleton, allocator);
            skeleton::DestroySkeletonPose(poseB, allocator);
            skeleton::DestroySkeletonPose(poseA, allocator);
            skeleton::DestroySkeleton(avatarSkeleton, allocator);
            memory::DeallocateIfNotNull(names, allocator);
            return static_cast<animation::AvatarConstant*>(nullptr);
        };
        if (avatarSkeleton == nullptr || poseA == nullptr || poseB == nullptr || names == nullptr)
            return fail();
        for (uint32_t i = 0; i < count; ++i)
        {
            avatarSkeleton->m_ID[i] = entries[i].pathHash;
            // The parent's entry: searched backwards from the node first, then forwards.
            int32_t parent = -1;
            const Transform* up = i == 0 ? nullptr : entries[i].transform->GetParent();
            for (int32_t j = int32_t(i) - 1; up != nullptr && j >= 0 && parent == -1; --j)
                if (entries[size_t(j)].transform == up)
                    parent = j;
            for (uint32_t j = i + 1; up != nullptr && j < count && parent == -1; ++j)
                if (entries[j].transform == up)
                    parent = int32_t(j);
            avatarSkeleton->m_Node[i].m_ParentId = parent;
            names[i] = CRC32::Compute(entries[i].name.data(), entries[i].name.size());
            poseA->m_X[i] = LocalXform(*entries[i].transform);
        }
        skeleton::SkeletonPoseCopy(*poseA, *poseB);
        // The description's reference pose: the first bone is the root's, the others go to the
        // first transform below the root of their name.
        const std::vector<SkeletonBone>& bones = description.m_Skeleton;
        auto boneXform = [](const SkeletonBone& b)
        {
            xform x;
            x.t = float3(b.m_Position.x, b.m_Position.y, b.m_Position.z, 0.0f);
            x.q = NormalizeOrIdentity(float4(b.m_Rotation.x, b.m_Rotation.y, b.m_Rotation.z, b.m_Rotation.w));
            x.s = float3(b.m_Scale.x, b.m_Scale.y, b.m_Scale.z, 1.0f);
            return x;
        };
        for (size_t k = 0; k < bones.size() && count != 0; ++k)
        {
            if (k == 0)
            {
                poseB->m_X[0] = boneXform(bones[0]);
                continue;
            }
            for (uint32_t i = 1; i < count; ++i)
                if (entries[i].name == bones[k].m_Name.c_str())
                {
                    poseB->m_X[i] = boneXform(bones[k]);
                    break;
                }
        }
        int32_t rootMotionBone = -1;
        xform rootMotionX;
        const std::string rootMotionName = description.m_RootMotionBoneName.c_str();
        for (uint32_t i = 0; !rootMotionName.empty() && i < count && rootMotionBone == -1; ++i)
            if (entries[i].name == rootMotionName)
                rootMotionBone = int32_t(i);
        if (rootMotionBone != -1)
        {
            const Quaternionf q = entries[size_t(rootMotionBone)].transform->GetRotation();
            rootMotionX.q = NormalizeOrIdentity(float4(q.x, q.y, q.z, q.w));
            std::vector<int32_t> chain;
            for (int32_t n = rootMotionBone; n != -1; n = avatarSkeleton->m_Node[n].m_ParentId)
                chain.insert(chain.begin(), n);
            rootMotionSkeleton = skeleton::CreateSkeleton(uint32_t(chain.size()), 0, allocator);
            if (rootMotionSkeleton == nullptr)
                return fail();
            for (size_t k = 0; k < chain.size(); ++k)
            {
                rootMotionSkeleton->m_Node[k].m_ParentId = int32_t(k) - 1;
                rootMotionSkeleton->m_ID[k] = avatarSkeleton->m_ID[chain[k]];
            }
        }
        animation::AvatarConstant* constant = animation::CreateAvatarConstant(
            avatarSkeleton, poseB, poseA, nullptr, rootMotionSkeleton, rootMotionBone, rootMotionX, allocator);
        if (constant == nullptr)
            return fail();
        constant->m_SkeletonNameIDArray.Set(names);
        constant->m_SkeletonNameIDCount = count;
        return constant;
    }
} // namespace

void CollectTransforms(Transform& root, dynamic_array<TransformEntry>& entries, const std::vector<std::string>& exclude)
{
    struct Pending
    {
        Transform* transform;
        uint32_t state;
        std::string path;
    };
    std::vector<Pending> stack;
    stack.push_back({&root, CRC32::kInitial, std::string()});
    while (!stack.empty())
    {
        Pending at = std::move(stack.back());
        stack.pop_back();
        const char* name = BuilderNameOf(*at.transform);
        if (std::find(exclude.begin(), exclude.end(), name) == exclude.end())
        {
            TransformEntry& entry = entries.emplace_back();
            entry.name = name;
            entry.path = at.path;
            entry.pathHash = at.transform == &root ? 0u : ~at.state;
            entry.transform = at.transform;
        }
        // Children in reverse so the first is visited first.
        const bool isRoot = at.transform == &root;
        for (int c = at.transform->GetChildrenCount(); c-- > 0;)
        {
            Transform& child = at.transform->GetChild(c);
            const char* childName = BuilderNameOf(child);
            stack.push_back({&child, ContinuePath(at.state, isRoot, childName),
                             isRoot ? std::string(childName) : at.path + "/" + childName});
        }
    }
}

ravelon::animation::AvatarConstant* BuildAvatarFromHierarchy(const Avatar* avatar, GameObject& gameObject,
                                                             RuntimeBaseAllocator& allocator)
{
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return nullptr;
    dynamic_array<TransformEntry> entries(kMemTempAlloc);
    const ravelon::animation::AvatarConstant* current = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    if (current == nullptr)
    {
        CollectTransforms(*root, entries);
        return BuildGenericAvatar(entries, HumanDescription(), allocator);
    }
    HumanDescription description = avatar->GetHumanDescription();
    if (current->HasHuman())
    {
        if (description.m_Human.empty())
        {
            BuilderError(Format("Avatar '%s' is configured as a Humanoid but his HumanDescription is empty, reimport "
                                "the asset or create a new one.",
                                avatar->GetName())
                             .c_str(),
                         gameObject);
            return nullptr;
        }
        std::string error;
        if (!ValidateHumanDescription(description, error, false))
        {
            BuilderError(error, gameObject);
            return nullptr;
        }
        // The human is rebuilt over the description's own reference skeleton.
        ravelon::animation::AvatarConstant* built = BuildAvatarConstantFromDescription(description, allocator, error);
        if (built == nullptr)
            BuilderError(error, gameObject);
        return built;
    }
    CollectTransforms(*root, entries);
    const std::string rootMotionName = description.m_RootMotionBoneName.c_str();
    if (!rootMotionName.empty() &&
        std::none_of(entries.begin(), entries.end(), [&](const TransformEntry& e) { return e.name == rootMotionName; }))
    {
        BuilderError(Format("Cannot find root motion transform '%s'.", rootMotionName.c_str()).c_str(), gameObject);
        return nullptr;
    }
    return BuildGenericAvatar(entries, description, allocator);
}

namespace
{
    // How many of the skeleton's nodes are reached by path below `candidate`: each matched
    // node's child nodes are looked for among the matched transform's children by path hash,
    // from the position after the children already matched there, wrapping around.
    uint32_t ScoreByPaths(const ravelon::skeleton::Skeleton& skeleton, Transform& candidate)
    {
        const uint32_t count = skeleton.m_Count;
        if (count == 0)
            return 0;
        std::vector<Transform*> matched(count, nullptr);
        std::vector<uint32_t> state(count, CRC32::kInitial);
        std::vector<int> matchedChildren(count, 0);
        matched[0] = &candidate;
        uint32_t score = 0;
        // Parents precede children in the skeleton, so one pass in node order descends.
        for (uint32_t node = 1; node < count; ++node)
        {
            const int32_t parent = skeleton.m_Node[node].m_ParentId;
            if (parent < 0 || uint32_t(parent) >= node || matched[size_t(parent)] == nullptr)
                continue;
            Transform& under = *matched[size_t(parent)];
            const int children = under.GetChildrenCount();
            for (int k = 0; k < children; ++k)
            {
                const int c = (matchedChildren[size_t(parent)] + k) % children;
                Transform& child = under.GetChild(c);
                const uint32_t childState = ContinuePath(state[size_t(parent)], parent == 0, BuilderNameOf(child));
                if (~childState == skeleton.m_ID[node])
                {
                    matched[node] = &child;
                    state[node] = childState;
                    ++matchedChildren[size_t(parent)];
                    ++score;
                    break;
                }
            }
        }
        return score;
    }

    uint32_t ScoreByNames(const uint32_t* nameHashes, uint32_t nameHashCount, Transform& candidate)
    {
        uint32_t score = 0;
        for (int c = 0; c < candidate.GetChildrenCount(); ++c)
        {
            const char* name = BuilderNameOf(candidate.GetChild(c));
            const uint32_t hash = CRC32::Compute(name, std::strlen(name));
            for (uint32_t i = 0; nameHashes != nullptr && i < nameHashCount; ++i)
                if (nameHashes[i] == hash)
                    ++score;
        }
        return score;
    }
} // namespace

Transform* FindAvatarRoot(const ravelon::skeleton::Skeleton& skeleton, const uint32_t* nameHashes,
                          uint32_t nameHashCount, Transform& start, bool hasTransformHierarchy)
{
    dynamic_array<TransformEntry> candidates(kMemTempAlloc);
    CollectTransforms(start, candidates);
    const size_t n = candidates.size();
    Transform* best = nullptr;
    uint32_t bestScore = 0;
    for (size_t k = 0; k < n; ++k)
    {
        Transform& candidate = *candidates[k].transform;
        const uint32_t score = hasTransformHierarchy ? ScoreByPaths(skeleton, candidate)
                                                     : ScoreByNames(nameHashes, nameHashCount, candidate);
        if (score > bestScore)
        {
            best = &candidate;
            bestScore = score;
        }
        // No later candidate can do better than the transforms left below it.
        if (best != nullptr && bestScore >= n - k - 1)
            break;
    }
    return best;
}
