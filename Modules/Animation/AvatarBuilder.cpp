/*
 * Turns a live transform hierarchy into an avatar constant, and finds the transform under a
 * starting point that an existing skeleton fits best. Both jobs start from CollectTransforms,
 * which lists a hierarchy depth first with parents ahead of their descendants; in a build the list
 * index becomes the node index and the path hash the node ID. A human build also makes a second
 * list, pruned to the mapped transforms and their ancestors, which serves the rule checks, while
 * the constant is built from the full one. BuildAvatarFromEntries allocates the pieces and gives
 * them back through one cleanup path on failure. FindAvatarRoot hashes paths and names the way the
 * build does, so the values compare directly.
 */
#include "Modules/Animation/AvatarBuilder.h"

#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/ravelon/Evaluation.h"
#include "Modules/Animation/ravelon/Human.h"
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
    // A transform without a game object reads as the empty string, so callers can compare and hash
    // the result without a null test. The pointer is the game object's own name, not a copy.
    const char* BuilderNameOf(const Transform& transform)
    {
        const GameObject* go = transform.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    // The instance ID ties the log entry to the game object the avatar was being built for.
    void BuilderError(const std::string& message, GameObject& context)
    {
        DebugStringToFile(message.c_str(), KOLVI_LOG_FILE, __LINE__, kLogMessageFlagError, context.GetInstanceID());
    }

    // The running CRC-32 state of a child's path from its parent's (all ones below the root).
    uint32_t ContinuePath(uint32_t parentState, bool parentIsRoot, const char* name)
    {
        // The state is not complemented here, so it can be extended for the next level down; users
        // take `~state` when they need the finished hash.
        uint32_t state = parentState;
        // The root's own name is not part of a path, so its children get no leading slash: "Hips"
        // below the root, then "Hips/Spine" one level further down.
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

    // The first human bone of a table bone (0..54, by its human bone name), or null.
    const HumanBone* DescribedBone(const HumanDescription& description, int32_t bone)
    {
        // A name that is no human bone gives -1 from FindHumanBoneIndex and so never equals a
        // table index. When two entries name the same bone, the earlier one wins.
        for (const HumanBone& h : description.m_Human)
            if (FindHumanBoneIndex(h.m_HumanBoneName.c_str()) == bone)
                return &h;
        return nullptr;
    }

    // The result points into `entries`, so it must not be kept across a change to that array.
    const TransformEntry* FirstNamed(const dynamic_array<TransformEntry>& entries, const core::string& name)
    {
        for (const TransformEntry& e : entries)
            if (e.name == name.c_str())
                return &e;
        return nullptr;
    }

    // What of a human's hierarchy the build needs: every transform that plays a human bone and
    // its ancestors. From the end, an entry goes when no child of its transform is left after it
    // (by name) and it plays no human bone.
    void PruneToHumanBones(dynamic_array<TransformEntry>& entries, const HumanDescription& description)
    {
        // Parents come before their descendants in the list, so walking from the end settles a
        // transform's descendants before the transform itself. With Root > Hips > Spine > Prop and
        // only Hips and Spine mapped, Prop goes, Spine and Hips stay for their bones, and Root
        // stays because Hips is still listed.
        for (size_t i = entries.size(); i-- > 0;)
        {
            const Transform& t = *entries[i].transform;
            bool keepsChild = false;
            for (int c = 0; c < t.GetChildrenCount() && !keepsChild; ++c)
            {
                const char* childName = BuilderNameOf(t.GetChild(c));
                for (size_t j = i; j < entries.size() && !keepsChild; ++j)
                    keepsChild = entries[j].name == childName;
            }
            const bool plays =
                std::any_of(description.m_Human.begin(), description.m_Human.end(),
                            [&](const HumanBone& h) { return h.m_TransformName == entries[i].name.c_str(); });
            // Erasing at `i` shifts only entries that were already visited, so the smaller indices
            // still to come remain valid.
            if (!keepsChild && !plays)
                entries.erase(entries.begin() + i);
        }
    }

    // The rules a human description must meet against the pruned hierarchy below `root`; the
    // first that fails gives its message.
    bool CheckHumanHierarchy(const HumanDescription& description, const dynamic_array<TransformEntry>& listed,
                             const Transform& root, std::string& error)
    {
        using namespace ravelon::human;
        // Only the first kBodyBoneCount bones must be present and unique. A mapped bone beyond
        // them may lack a transform: the later steps use transformOf, which gives null for it, and
        // skip it.
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            const ::HumanBone* bone = DescribedBone(description, b);
            if (bone == nullptr)
                continue;
            const TransformEntry* first = nullptr;
            for (const TransformEntry& e : listed)
            {
                if (e.name != bone->m_TransformName.c_str())
                    continue;
                // The scan does not stop at the first match, because a second entry of the same
                // name is the error looked for here. The paths tell the two apart in the message,
                // as their names are equal.
                if (first != nullptr)
                {
                    error = Format("Ambiguous Transform '%s' and '%s' found in hierarchy for human bone '%s'. "
                                   "Transform name mapped to a human bone must be unique.",
                                   first->path.c_str(), e.path.c_str(), HumanBoneName(b))
                                .c_str();
                    return false;
                }
                first = &e;
            }
            if (first == nullptr)
            {
                error = Format("Transform '%s' for human bone '%s' not found", bone->m_TransformName.c_str(),
                               HumanBoneName(b))
                            .c_str();
                return false;
            }
        }
        // Compares transform pointers, not names, so a transform elsewhere that happens to share
        // the name does not count as listed.
        auto isListed = [&](const Transform* t) {
            return std::any_of(listed.begin(), listed.end(), [&](const TransformEntry& e) { return e.transform == t; });
        };
        // The transform of a table bone: its human bone's, first of that name in the list.
        auto transformOf = [&](int32_t b) -> const TransformEntry*
        {
            const ::HumanBone* bone = DescribedBone(description, b);
            return bone != nullptr ? FirstNamed(listed, bone->m_TransformName) : nullptr;
        };
        // Hips placed on `root` itself fail in one of two ways: without a parent on the first
        // test, or, when `root` sits under another object, on the second, since the list never
        // reaches above `root`. BuildAvatarHuman needs the hips to have a parent node too.
        if (const TransformEntry* hips = transformOf(kHips))
        {
            const Transform* parent = hips->transform->GetParent();
            if (parent == nullptr)
            {
                error = Format("Hips bone '%s' must have a parent", hips->name.c_str()).c_str();
                return false;
            }
            if (!isListed(parent))
            {
                error = Format("Hips bone parent '%s' must be included in the HumanDescription Skeleton",
                               BuilderNameOf(*parent))
                            .c_str();
                return false;
            }
        }
        for (int32_t b = 0; b < kHumanBoneCount; ++b)
        {
            const TransformEntry* own = transformOf(b);
            if (own == nullptr)
                continue;
            // Climbs past optional bones to the nearest required one, because an optional bone may
            // be unmapped and then has no transform to compare with. The kBodyBoneCount test comes
            // first so that HumanRequiredBone is asked about body bones alone.
            int32_t up = HumanBoneParent(b);
            while (up != -1 && !(up < kBodyBoneCount && HumanRequiredBone(up)))
                up = HumanBoneParent(up);
            const TransformEntry* required = up != -1 ? transformOf(up) : nullptr;
            if (required == nullptr)
                continue;
            bool above = false;
            // The walk starts at the bone's own transform and compares pointers. Transforms in
            // between that play no bone do not matter; the required one just has to be met
            // somewhere on the way up.
            for (const Transform* t = own->transform; t != nullptr && !above; t = t->GetParent())
                above = t == required->transform;
            if (!above)
            {
                error = Format("Transform '%s' is not an ancestor of '%s'", required->name.c_str(), own->name.c_str())
                            .c_str();
                return false;
            }
        }
        for (const TransformEntry& e : listed)
        {
            const Transform* parent = e.transform->GetParent();
            // The root and its direct children pass without a listed parent; anything deeper must
            // hang from a transform that is in the list, or the chain up to the root would have a
            // gap.
            if (e.transform == &root || parent == &root || isListed(parent))
                continue;
            error = Format("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                           e.name.c_str(), parent != nullptr ? BuilderNameOf(*parent) : "")
                        .c_str();
            return false;
        }
        // A description that carries no parent names has nothing to compare the hierarchy with, so
        // the remaining check is skipped.
        if (!description.m_SkeletonHasParents)
            return true;
        const std::vector<SkeletonBone>& skeleton = description.m_Skeleton;
        for (const TransformEntry& e : listed)
        {
            const Transform* parent = e.transform->GetParent();
            // A transform at the top of the scene has no parent to compare, and so it need not
            // appear in the description's skeleton either.
            if (parent == nullptr)
                continue;
            auto bone = std::find_if(skeleton.begin(), skeleton.end(),
                                     [&](const SkeletonBone& s) { return s.m_Name == e.name.c_str(); });
            if (bone == skeleton.end())
            {
                error = Format("Transform '%s' not found in HumanDescription.", e.name.c_str()).c_str();
                return false;
            }
            // A parent named like the first bone stands for whatever holds the rig.
            const char* actual = BuilderNameOf(*parent);
            // An empty parent name accepts any parent. If the first bone is "Rig" and "Hips" names
            // "Rig" as its parent, Hips also passes under an object called "Rig(Clone)". Reading
            // `front()` needs a non-empty skeleton, which the successful search above has already
            // proved.
            if (!bone->m_ParentName.empty() && bone->m_ParentName != skeleton.front().m_Name &&
                bone->m_ParentName != actual)
            {
                error = Format("Parent for '%s' differs from one found in HumanDescription. '%s' was found instead of "
                               "'%s'.",
                               e.name.c_str(), actual, bone->m_ParentName.c_str())
                            .c_str();
                return false;
            }
        }
        return true;
    }

    // The avatar of the collected transforms: one node per entry, posed as the transforms stand
    // (pose A) and by the description's reference skeleton (pose B); a human one over the
    // transforms that play its bones, a generic one with the description's root-motion bone.
    ravelon::animation::AvatarConstant* BuildAvatarFromEntries(const dynamic_array<TransformEntry>& entries,
                                                               const HumanDescription& description, bool isHuman,
                                                               RuntimeBaseAllocator& allocator, std::string& error)
    {
        using namespace ravelon;
        const uint32_t count = uint32_t(entries.size());
        // The four allocations up to `names` are made before any is tested, so a single check
        // below covers them. The poses are sized from the skeleton and are attempted only when it
        // exists.
        skeleton::Skeleton* avatarSkeleton = skeleton::CreateSkeleton(count, 0, allocator);
        skeleton::SkeletonPose* poseA =
            avatarSkeleton ? skeleton::CreateSkeletonPose(*avatarSkeleton, allocator) : nullptr;
        skeleton::SkeletonPose* poseB =
            avatarSkeleton ? skeleton::CreateSkeletonPose(*avatarSkeleton, allocator) : nullptr;
        skeleton::Skeleton* rootMotionSkeleton = nullptr;
        human::Human* humanConstant = nullptr;
        // At least one element is requested, so an empty list does not ask the allocator for zero
        // bytes and null keeps meaning failure.
        uint32_t* names = NewArray<uint32_t>(allocator, std::max(count, 1u), 4);
        // Captures by reference, so it releases whatever the pointers hold at the time of the
        // call; pieces not made yet are still null. Anything allocated later that must go on
        // failure has to be declared above and added here.
        auto fail = [&]()
        {
            // Keeps a message already set by BuildAvatarHuman; a failure without one comes from an
            // allocation. The caller can therefore log `error` whenever the result is null.
            if (error.empty())
                error = "Out of memory building the avatar";
            human::DestroyHuman(humanConstant, allocator);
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
            // The first entry is the skeleton's root even if its transform has a parent in the
            // scene, because that parent lies outside the collected hierarchy.
            const Transform* up = i == 0 ? nullptr : entries[i].transform->GetParent();
            // Depth-first order puts the parent close before the node. For Root, Hips, Spine, Leg
            // with Leg under Hips, node 3 tries Spine at 2, then finds Hips at 1. The result stays
            // -1 if the parent is not among the entries.
            for (int32_t j = int32_t(i) - 1; up != nullptr && j >= 0 && parent == -1; --j)
                if (entries[size_t(j)].transform == up)
                    parent = j;
            for (uint32_t j = i + 1; up != nullptr && j < count && parent == -1; ++j)
                if (entries[j].transform == up)
                    parent = int32_t(j);
            avatarSkeleton->m_Node[i].m_ParentId = parent;
            // Hashes the bare name, unlike `m_ID`, which hashes the whole path. ScoreByNames
            // computes its hashes the same way.
            names[i] = CRC32::Compute(entries[i].name.data(), entries[i].name.size());
            poseA->m_X[i] = LocalXform(*entries[i].transform);
        }
        // Pose B starts as the standing pose, so a node the description does not mention keeps its
        // current local transform instead of an unset one.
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
                // The first bone goes to node 0 whatever the two are called, since the object in
                // the scene need not carry the name the rig was described with.
                poseB->m_X[0] = boneXform(bones[0]);
                continue;
            }
            // Starts at 1 so that a later bone named like the root cannot overwrite node 0. A bone
            // that matches no entry is ignored.
            for (uint32_t i = 1; i < count; ++i)
                if (entries[i].name == bones[k].m_Name.c_str())
                {
                    poseB->m_X[i] = boneXform(bones[k]);
                    break;
                }
        }
        if (isHuman)
        {
            // Each table bone goes to the entries named like its human bone's transform (the
            // last of them when several are).
            std::vector<int32_t> humanNode(human::kHumanBoneCount, -1);
            // These point into `description` and `nodeNames` into `entries`, so neither may change
            // until BuildAvatarHuman has returned. Unmapped bones keep a null limit and node -1.
            const HumanLimit* limits[human::kHumanBoneCount] = {};
            std::vector<const char*> nodeNames(count);
            for (uint32_t i = 0; i < count; ++i)
                nodeNames[i] = entries[i].name.c_str();
            for (int32_t b = 0; b < human::kHumanBoneCount; ++b)
                if (const HumanBone* bone = DescribedBone(description, b))
                {
                    limits[b] = &bone->m_Limit;
                    for (uint32_t i = 0; i < count; ++i)
                        if (entries[i].name == bone->m_TransformName.c_str())
                            humanNode[size_t(b)] = int32_t(i);
                }
            skeleton::SkeletonPose* globalB = skeleton::CreateSkeletonPose(*avatarSkeleton, allocator);
            if (globalB == nullptr)
                return fail();
            // The reference pose, not the standing one, goes to the human build, so the result
            // does not depend on how a described character happens to be posed at the time.
            skeleton::SkeletonPoseComputeGlobal(*avatarSkeleton, *poseB, *globalB);
            humanConstant = BuildAvatarHuman(description, *avatarSkeleton, *globalB, humanNode, limits, nodeNames,
                                             allocator, error);
            // Released before the result is tested so that both outcomes free it; `fail` knows
            // nothing of this temporary pose.
            skeleton::DestroySkeletonPose(globalB, allocator);
            if (humanConstant == nullptr)
                return fail();
        }
        int32_t rootMotionBone = -1;
        xform rootMotionX;
        // A human avatar carries no root-motion bone.
        const std::string rootMotionName = isHuman ? std::string() : description.m_RootMotionBoneName.c_str();
        // An empty name leaves the bone at -1, and the root-motion skeleton is then not made.
        // Otherwise the first entry of that name is taken.
        for (uint32_t i = 0; !rootMotionName.empty() && i < count && rootMotionBone == -1; ++i)
            if (entries[i].name == rootMotionName)
                rootMotionBone = int32_t(i);
        if (rootMotionBone != -1)
        {
            // Takes GetRotation, not the local rotation that the poses use. Only the rotation is
            // filled in; the other parts of `rootMotionX` keep their defaults.
            const Quaternionf q = entries[size_t(rootMotionBone)].transform->GetRotation();
            rootMotionX.q = NormalizeOrIdentity(float4(q.x, q.y, q.z, q.w));
            std::vector<int32_t> chain;
            // Climbs from the bone to the root and inserts at the front, so ancestors end up
            // first. For bone 5 under node 2 under node 0 the chain is 0, 2, 5.
            for (int32_t n = rootMotionBone; n != -1; n = avatarSkeleton->m_Node[n].m_ParentId)
                chain.insert(chain.begin(), n);
            rootMotionSkeleton = skeleton::CreateSkeleton(uint32_t(chain.size()), 0, allocator);
            if (rootMotionSkeleton == nullptr)
                return fail();
            for (size_t k = 0; k < chain.size(); ++k)
            {
                // The chain is a single line, so a node's parent is the one just before it: the
                // chain 0, 2, 5 gets parents -1, 0, 1. The IDs stay those of the avatar skeleton,
                // which lets nodes be matched between the two.
                rootMotionSkeleton->m_Node[k].m_ParentId = int32_t(k) - 1;
                rootMotionSkeleton->m_ID[k] = avatarSkeleton->m_ID[chain[k]];
            }
        }
        animation::AvatarConstant* constant = animation::CreateAvatarConstant(
            avatarSkeleton, poseB, poseA, humanConstant, rootMotionSkeleton, rootMotionBone, rootMotionX, allocator);
        // A refusal here still leaves the pieces with this function, and `fail` releases them.
        // After success they belong to the constant and must not be freed here.
        if (constant == nullptr)
            return fail();
        // Handed over last, once nothing can fail any more, because `fail` would otherwise free an
        // array the constant already points to.
        constant->m_SkeletonNameIDArray.Set(names);
        constant->m_SkeletonNameIDCount = count;
        return constant;
    }
} // namespace

// Appends to `entries` without clearing it. An explicit stack takes the place of recursion, so a
// deep hierarchy does not use up the call stack.
void CollectTransforms(Transform& root, dynamic_array<TransformEntry>& entries, const std::vector<std::string>& exclude)
{
    struct Pending
    {
        Transform* transform;
        // Uncomplemented CRC-32 state of the path so far, kept so that a child extends it by its
        // own name instead of hashing the full path again.
        uint32_t state;
        std::string path;
    };
    std::vector<Pending> stack;
    stack.push_back({&root, CRC32::kInitial, std::string()});
    while (!stack.empty())
    {
        // Moved out before the pop, since the pushes below may reallocate the stack and would
        // invalidate a reference into it.
        Pending at = std::move(stack.back());
        stack.pop_back();
        const char* name = BuilderNameOf(*at.transform);
        // Exclusion drops just this entry. Its children are still visited, and their paths and
        // hashes still contain the excluded name.
        if (std::find(exclude.begin(), exclude.end(), name) == exclude.end())
        {
            TransformEntry& entry = entries.emplace_back();
            entry.name = name;
            entry.path = at.path;
            // The root has an empty path and gets 0. The others complement the running state,
            // which turns it into the finished CRC-32 of their path.
            entry.pathHash = at.transform == &root ? 0u : ~at.state;
            entry.transform = at.transform;
        }
        // Children in reverse so the first is visited first.
        const bool isRoot = at.transform == &root;
        // For a root with children A and B, where A has a child A1, B is pushed before A, and the
        // resulting order is root, A, A1, B. The builder and the pruning count on parents coming
        // first.
        for (int c = at.transform->GetChildrenCount(); c-- > 0;)
        {
            Transform& child = at.transform->GetChild(c);
            const char* childName = BuilderNameOf(child);
            // The text path follows the same slash rule as ContinuePath, so `path` and `pathHash`
            // describe the same string.
            stack.push_back({&child, ContinuePath(at.state, isRoot, childName),
                             isRoot ? std::string(childName) : at.path + "/" + childName});
        }
    }
}

// Returns a new constant made with `allocator` and leaves the avatar's own untouched. Null means
// failure, which is logged against the game object except when it has no Transform.
ravelon::animation::AvatarConstant* BuildAvatarFromHierarchy(const Avatar* avatar, GameObject& gameObject,
                                                             RuntimeBaseAllocator& allocator)
{
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return nullptr;
    dynamic_array<TransformEntry> entries(kMemTempAlloc);
    const ravelon::animation::AvatarConstant* current = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    std::string error;
    // Without an avatar, or with one that has no constant, the result is generic. The default
    // description has no bones and no root-motion name, so both poses equal the standing pose.
    if (current == nullptr)
    {
        CollectTransforms(*root, entries);
        ravelon::animation::AvatarConstant* built =
            BuildAvatarFromEntries(entries, HumanDescription(), false, allocator, error);
        if (built == nullptr)
            BuilderError(error, gameObject);
        return built;
    }
    HumanDescription description = avatar->GetHumanDescription();
    const bool isHuman = current->HasHuman();
    if (isHuman)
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
        // Passes false because an empty bone list was already turned down above with a message of
        // its own.
        if (!ValidateHumanDescription(description, error, false))
        {
            BuilderError(error, gameObject);
            return nullptr;
        }
    }
    CollectTransforms(*root, entries);
    if (isHuman)
    {
        // A separate list, because pruning is meant for the checks alone: the avatar still gets a
        // node for transforms that play no human bone, such as props.
        dynamic_array<TransformEntry> listed(kMemTempAlloc);
        CollectTransforms(*root, listed);
        PruneToHumanBones(listed, description);
        if (!CheckHumanHierarchy(description, listed, *root, error))
        {
            BuilderError(error, gameObject);
            return nullptr;
        }
    }
    else
    {
        const std::string rootMotionName = description.m_RootMotionBoneName.c_str();
        // Checked before the build because BuildAvatarFromEntries treats an unknown name like an
        // empty one and would return an avatar without root motion and without an error.
        if (!rootMotionName.empty() && std::none_of(entries.begin(), entries.end(),
                                                    [&](const TransformEntry& e) { return e.name == rootMotionName; }))
        {
            BuilderError(Format("Cannot find root motion transform '%s'.", rootMotionName.c_str()).c_str(), gameObject);
            return nullptr;
        }
    }
    ravelon::animation::AvatarConstant* built = BuildAvatarFromEntries(entries, description, isHuman, allocator, error);
    if (built == nullptr)
        BuilderError(error, gameObject);
    return built;
}

namespace
{
    // How many of the skeleton's nodes are reached by path below `candidate`: each matched
    // node's child nodes are looked for among the matched transform's children by path hash,
    // from the position after the children already matched there, wrapping around.
    uint32_t ScoreByPaths(const ravelon::skeleton::Skeleton& skeleton, Transform& candidate)
    {
        const uint32_t count = skeleton.m_Count;
        // Leaves early for an empty skeleton, which has no node 0 for the candidate to stand in
        // for.
        if (count == 0)
            return 0;
        std::vector<Transform*> matched(count, nullptr);
        std::vector<uint32_t> state(count, CRC32::kInitial);
        std::vector<int> matchedChildren(count, 0);
        // The candidate takes the place of node 0 whatever its name, and adds nothing to the
        // score. A full match therefore scores `count - 1`.
        matched[0] = &candidate;
        uint32_t score = 0;
        // Parents precede children in the skeleton, so one pass in node order descends.
        for (uint32_t node = 1; node < count; ++node)
        {
            const int32_t parent = skeleton.m_Node[node].m_ParentId;
            // A node whose parent was not found is skipped, so one missing transform also costs
            // the score of everything below it.
            if (parent < 0 || uint32_t(parent) >= node || matched[size_t(parent)] == nullptr)
                continue;
            Transform& under = *matched[size_t(parent)];
            const int children = under.GetChildrenCount();
            for (int k = 0; k < children; ++k)
            {
                // With three children and one already matched, the order tried is 1, 2, 0. When
                // nodes and transforms are in the same order, the first try hits. The modulo is
                // never taken with zero children, as the loop does not run then.
                const int c = (matchedChildren[size_t(parent)] + k) % children;
                Transform& child = under.GetChild(c);
                // Parent 0 is the candidate itself, so its children begin a path without a slash,
                // the same way the node IDs were formed.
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

    // Looks at the candidate's direct children only, and each equal hash in the table adds one. A
    // null table scores 0.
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
    // `start` is itself the first candidate. The depth-first order also matters for the early exit
    // below.
    CollectTransforms(start, candidates);
    const size_t n = candidates.size();
    Transform* best = nullptr;
    uint32_t bestScore = 0;
    for (size_t k = 0; k < n; ++k)
    {
        Transform& candidate = *candidates[k].transform;
        const uint32_t score = hasTransformHierarchy ? ScoreByPaths(skeleton, candidate)
                                                     : ScoreByNames(nameHashes, nameHashCount, candidate);
        // Strictly greater, so the earliest candidate wins a tie and one that scores 0 is never
        // chosen. The result is null when nothing matched at all.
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
