#pragma once
// Builds avatar constants at run time from a game object's transform hierarchy: one skeleton
// node per transform, named by its path hash, posed as the transforms stand now and, as the
// reference pose, by the description's skeleton bones. A generic avatar needs nothing more; a
// human one (its asset's constant has a human) is checked first against the human description
// the asset keeps, over the transforms that play human bones and their ancestors, and gets its
// human over those. Also finds, among a transform and those below it, the one whose hierarchy
// best matches an avatar's skeleton.
//
// Paths: a transform's path is the "/"-joined names below the root ("" for the root); its
// hash is the CRC-32 of the path, each child's hash continuing its parent's running state.
//
// Failures are logged as errors with the game object as context (source this file) and give
// null. Main thread; nothing is kept between calls.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>
#include <vector>

class Avatar;
class GameObject;
class RuntimeBaseAllocator;
class Transform;
namespace ravelon
{
    namespace animation
    {
        struct AvatarConstant;
    }
    namespace skeleton
    {
        struct Skeleton;
    }
} // namespace ravelon

struct TransformEntry
{
    std::string name;
    std::string path;
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
};

// Depth first from `root` (a transform before its children, children in order), appending an
// entry for every transform whose name is not in `exclude`; an excluded transform's children
// are still visited. The walk keeps its own list, so any depth is fine.
void CollectTransforms(Transform& root, dynamic_array<TransformEntry>& entries,
                       const std::vector<std::string>& exclude = {});

// A new avatar constant for `gameObject`'s hierarchy (owned by the caller, freed with
// ravelon::animation::DestroyAvatarConstant and the same allocator), or null after logging the
// first rule that fails. Without an avatar asset (or one without a constant) the avatar is
// generic, with no root-motion bone.
ravelon::animation::AvatarConstant* BuildAvatarFromHierarchy(const Avatar* avatar, GameObject& gameObject,
                                                             RuntimeBaseAllocator& allocator);

// The transform, `start` or one below it, that matches most of `skeleton` (with a transform
// hierarchy: nodes reached by path below it; without: its children named like an entry of
// `nameHashes`). The first best wins; null when none matches at all.
Transform* FindAvatarRoot(const ravelon::skeleton::Skeleton& skeleton, const uint32_t* nameHashes,
                          uint32_t nameHashCount, Transform& start, bool hasTransformHierarchy);
