/*
 * Answers the managed Time properties from the time manager, which is looked up anew on each call,
 * so nothing here holds a stale pointer. Each getter is a template instance around one TimeManager
 * member function, and a new one needs just a registration line. The fixed step is the one value
 * written.
 */
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

// Before the time manager exists every clock reads 0 and the fixed step cannot be set.
namespace
{
    // The getter is a template argument, so each instance is an ordinary function without
    // parameters whose address can be registered.
    template <class T, T (TimeManager::*Get)() const> T Read()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? (time->*Get)() : T();
    }

    // The clocks are doubles; managed code reads them as floats.
    template <double (TimeManager::*Get)() const> float ReadSeconds()
    {
        // Narrowing costs precision as the clock grows: from 131072 seconds, about 36 hours,
        // neighbouring floats lie 1/64 second apart.
        return float(Read<double, Get>());
    }

    void Time_set_fixedDeltaTime(float seconds)
    {
        if (TimeManager* time = GetTimeManagerPtr())
            time->SetFixedDeltaTime(seconds);
    }
} // namespace

// Clocks held as double go through ReadSeconds; values already float or int32_t use Read directly.
void RegisterTimeBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Time::get_time", &ReadSeconds<&TimeManager::GetCurTime>);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_deltaTime", &Read<float, &TimeManager::GetDeltaTime>);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_unscaledTime", &ReadSeconds<&TimeManager::GetUnscaledTime>);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_fixedUnscaledTime",
                                    &ReadSeconds<&TimeManager::GetFixedUnscaledTime>);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_unscaledDeltaTime",
                                    &Read<float, &TimeManager::GetUnscaledDeltaTime>);
    Scripting::RegisterInternalCall("KolviEngine.Time::set_fixedDeltaTime", &Time_set_fixedDeltaTime);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_smoothDeltaTime",
                                    &Read<float, &TimeManager::GetSmoothDeltaTime>);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_timeScale", &Read<float, &TimeManager::GetTimeScale>);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_frameCount", &Read<int32_t, &TimeManager::GetFrameCount>);
    Scripting::RegisterInternalCall("KolviEngine.Time::get_realtimeSinceStartup",
                                    &ReadSeconds<&TimeManager::GetRealtimeSinceStartup>);
}
