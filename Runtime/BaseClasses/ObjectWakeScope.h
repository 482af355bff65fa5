#pragma once
// Marks an object as waking up (its AwakeFromLoad, a component's activation or deactivation)
// for the scope's life. The code running that wake-up, and its callers, still use the object
// and the game object it belongs to: destroying either at once would free them under them, so
// the destroy rules (GameObjectUtility::DestroyObjectIfAllowed) refuse it until the scope ends;
// a delayed Destroy is not affected. Scopes nest.
//
// Threading: main thread.

#include "Runtime/BaseClasses/ObjectFwd.h"

#include <cstdint>
#include <vector>

class ObjectWakeScope
{
  public:
    explicit ObjectWakeScope(Object& object);
    ~ObjectWakeScope();
    ObjectWakeScope(const ObjectWakeScope&) = delete;
    ObjectWakeScope& operator=(const ObjectWakeScope&) = delete;
};

// The instance IDs of the objects inside an ObjectWakeScope, outermost first.
const std::vector<int32_t>& GetWakingObjectIDs();
