#include "KolviEngine/Time.h"

#include "xk/icall.h"
#include "xk/register.h"

namespace KolviEngine
{
    float Time::get_time()
    {
        return XK_ICALL(float(), "KolviEngine.Time::get_time()")();
    }

    float Time::get_deltaTime()
    {
        return XK_ICALL(float(), "KolviEngine.Time::get_deltaTime()")();
    }

    int32_t Time::get_frameCount()
    {
        return XK_ICALL(int32_t(), "KolviEngine.Time::get_frameCount()")();
    }
} // namespace KolviEngine

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Time, "KolviEngine.CoreModule.dll", "KolviEngine", "Time", xk::TA_Public)
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deltaTime, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_frameCount, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on
