#pragma once
// The optional occlusion-culling extension of scene culling. No module of this system
// publishes one, so scene culling never marks an output as using it; the culling kernels
// reach one only through this interface.
//
// Threading: called from culling jobs; an implementation must be safe to call from several
// workers at once for one visibility handle.

#include <cstdint>

class AABB;
struct SceneNode;

class ISceneCullingExtension
{
  public:
    virtual ~ISceneCullingExtension() = default;
    // Keeps, in place and in order, the entries of `list` that are visible in the pass
    // behind `visibility`; returns how many.
    virtual int CullList(const void* visibility, const SceneNode* nodes, const AABB* bounds, int32_t* list,
                         int count) = 0;
};
