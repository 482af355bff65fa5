#include "input/Events/InputRuntimeClock.h"

namespace KolviEngine::InputSystem::InputRuntimeClock
{
    namespace
    {
        double (*g_CurrentTime)() = nullptr;
        double (*g_Offset)() = nullptr;
        double (*g_TimeForFixedUpdate)() = nullptr;
    } // namespace

    double currentTime()
    {
        return g_CurrentTime != nullptr ? g_CurrentTime() : 0.0;
    }

    double currentTimeOffsetToRealtimeSinceStartup()
    {
        return g_Offset != nullptr ? g_Offset() : 0.0;
    }

    double currentTimeForFixedUpdate()
    {
        return g_TimeForFixedUpdate != nullptr ? g_TimeForFixedUpdate() : currentTime();
    }

    void Install(double (*time)(), double (*offset)(), double (*timeForFixedUpdate)())
    {
        g_CurrentTime = time;
        g_Offset = offset;
        g_TimeForFixedUpdate = timeForFixedUpdate;
    }
} // namespace KolviEngine::InputSystem::InputRuntimeClock
