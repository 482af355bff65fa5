#include "platform/audiokit/KitState.h"

#include <cmath>

namespace ak
{
#define AK_REVERB_GUARD()                                                                                              \
    ReverbState& self = *static_cast<ReverbState*>(this);                                                              \
    SystemState& system = *self.system;                                                                                \
    std::lock_guard<std::recursive_mutex> guard(system.lock);                                                          \
    if (!system.Owns(static_cast<const Reverb*>(this)))                                                                \
        return kErrInvalidHandle;

    Result Reverb::release()
    {
        AK_REVERB_GUARD();
        system.liveObjects.erase(static_cast<const Reverb*>(this));
        for (size_t i = 0; i < system.reverbs.size(); ++i)
            if (system.reverbs[i].get() == &self)
            {
                system.reverbs.erase(system.reverbs.begin() + long(i));
                break;
            }
        return kOK;
    }

    Result Reverb::set3DAttributes(const Vector* position, float minDistance, float maxDistance)
    {
        AK_REVERB_GUARD();
        if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0.0f ||
            maxDistance < minDistance)
            return kErrInvalidParam;
        if (position != nullptr)
            self.position = *position;
        self.minDistance = minDistance;
        self.maxDistance = maxDistance;
        return kOK;
    }

    Result Reverb::get3DAttributes(Vector* position, float* minDistance, float* maxDistance)
    {
        AK_REVERB_GUARD();
        if (position != nullptr)
            *position = self.position;
        if (minDistance != nullptr)
            *minDistance = self.minDistance;
        if (maxDistance != nullptr)
            *maxDistance = self.maxDistance;
        return kOK;
    }

    Result Reverb::setProperties(const ReverbProperties* properties)
    {
        AK_REVERB_GUARD();
        if (properties == nullptr)
            return kErrInvalidParam;
        self.properties = *properties;
        return kOK;
    }

    Result Reverb::getProperties(ReverbProperties* properties)
    {
        AK_REVERB_GUARD();
        if (properties == nullptr)
            return kErrInvalidParam;
        *properties = self.properties;
        return kOK;
    }

    Result Reverb::setActive(bool active)
    {
        AK_REVERB_GUARD();
        self.active = active;
        return kOK;
    }

    Result Reverb::getActive(bool* active)
    {
        AK_REVERB_GUARD();
        if (active == nullptr)
            return kErrInvalidParam;
        *active = self.active;
        return kOK;
    }
} // namespace ak
