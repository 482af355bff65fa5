#include "input/Events/InputRuntimeClock.h"

namespace KolviEngine::InputSystem::InputRuntimeClock
{
    namespace
    {
        double (*g_CurrentTime)() = nullptr;
        double (*g_Offset)() = nullptr;
    } // namespace

    double currentTime()
    {
        return g_CurrentTime != nullptr ? g_CurrentTime() : 0.0;
    }

    double currentTimeOffsetToRealtimeSinceStartup()
    {
        return g_Offset != nullptr ? g_Offset() : 0.0;
    }

    void Install(double (*time)(), double (*offset)())
    {
        g_CurrentTime = time;
        g_Offset = offset;
    }
} // namespace KolviEngine::InputSystem::InputRuntimeClock
