#pragma once
// Turns one system's interest in a transform on or off, through either change dispatcher
// (TransformChangeDispatch or TransformHierarchyChangeDispatch): nothing without a
// dispatcher, a registered system or a hierarchy, and no write when the interest is already
// as asked. Main thread.
#include "Runtime/Transform/Transform.h"

#include <cstdint>

template <class Dispatch>
void SetTransformSystemInterest(Dispatch* dispatch, Transform& transform, int32_t index, bool on)
{
    TransformAccess access = transform.GetTransformAccess();
    if (dispatch == nullptr || index < 0 || access.hierarchy == nullptr)
        return;
    if (dispatch->IsSystemInterested(*access.hierarchy, uint32_t(access.index), index) != on)
        dispatch->SetSystemInterested(*access.hierarchy, uint32_t(access.index), index, on);
}
