#pragma once
// The services the render loop area provides (Runtime/RenderLoop; the player's start installs
// them). Each null implementation is a player without a render loop.

#include "Runtime/Core/Services/Service.h"

#include <vector>

struct ShaderVariantCollectionEntry;

// The warm-up draws of shader variant collections (Runtime/RenderLoop/ShaderVariantWarmUp.h):
// they need the batcher's instancing buffers, which sit above the shaders. The null
// implementation draws nothing.
class ShaderWarmUpService
{
  public:
    KOLVI_SERVICE_ACCESS(ShaderWarmUpService)
    virtual ~ShaderWarmUpService() = default;
    // Draws every variant of the entries once in one device frame; the number of variant
    // passes drawn.
    virtual int WarmUp(const std::vector<ShaderVariantCollectionEntry>& entries) = 0;
};

class NullShaderWarmUpService : public ShaderWarmUpService
{
  public:
    int WarmUp(const std::vector<ShaderVariantCollectionEntry>&) override { return 0; }
};
