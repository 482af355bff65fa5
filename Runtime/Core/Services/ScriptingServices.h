#pragma once
// The small services the scripting area provides (Runtime/Scripting installs them when the
// scripting runtime starts): the collector's share of a frame's idle time, which the time
// manager hands over, and the managed initialise-on-load methods that run after the first
// scene loaded, which the scene loader calls. Each null implementation is a player without
// managed code: nothing collected, nothing run. Main thread.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

// The collector's share of a frame's idle time. The scripting runtime installs its
// incremental collector when it starts; the null implementation collects nothing.
class IdleCollectService
{
  public:
    KOLVI_SERVICE_ACCESS(IdleCollectService)
    virtual ~IdleCollectService() = default;
    virtual void CollectFor(uint64_t nanoseconds) = 0;
};

class NullIdleCollectService : public IdleCollectService
{
  public:
    void CollectFor(uint64_t) override {}
};

// The managed methods marked to run after the first scene loaded (the loader calls it once
// that scene is integrated). `beforeRunning`(context) runs once before the first of them,
// only when there are any: the loader readies what the methods may touch.
class AfterFirstSceneLoadService
{
  public:
    KOLVI_SERVICE_ACCESS(AfterFirstSceneLoadService)
    virtual ~AfterFirstSceneLoadService() = default;
    virtual void RunAfterSceneLoadInitializeMethods(void (*beforeRunning)(void* context), void* context) = 0;
};

class NullAfterFirstSceneLoadService : public AfterFirstSceneLoadService
{
  public:
    void RunAfterSceneLoadInitializeMethods(void (*)(void*), void*) override {}
};
