#pragma once
// What the engine asks of particles: the renderers' update that runs first in
// "PostLateUpdate/UpdateAllRenderers", and the refresh after a level load. The null
// implementation is a player without particles. Main thread.

#include "Runtime/Core/Services/Service.h"

class ParticlesService
{
  public:
    KOLVI_SERVICE_ACCESS(ParticlesService)
    virtual ~ParticlesService() = default;

    virtual void UpdateRenderers() = 0;
    virtual void RefreshAfterLevelLoad() = 0;
};

// The answers without the subsystem; tests derive from it to record the calls they check.
class NullParticlesService : public ParticlesService
{
  public:
    void UpdateRenderers() override {}
    void RefreshAfterLevelLoad() override {}
};
