#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

// Before the time manager exists every clock reads 0.
namespace
{
    float Time_get_time()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? float(time->GetCurTime()) : 0.0f;
    }

    float Time_get_deltaTime()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetDeltaTime() : 0.0f;
    }

    int32_t Time_get_frameCount()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFrameCount() : 0;
    }
} // namespace

void RegisterTimeBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Time::get_time", &Time_get_time);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_deltaTime", &Time_get_deltaTime);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_frameCount", &Time_get_frameCount);
}
