// Internal calls of SystemInfo that describe the device (the graphics ones are the shader
// subsystem's), of SortingLayer and of the project's colour space in QualitySettings.
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SystemInfoPlatform.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

namespace
{
    // Device name and model both come through here: a null C string reaches the script as a null
    // reference, while an empty one still becomes a string object.
    ScriptingStringPtr SystemInfoString(const char* text)
    {
        return text != nullptr ? ScriptingStringNew(text) : nullptr;
    }

    ScriptingStringPtr SystemInfo_GetOperatingSystem()
    {
        // The local keeps the characters alive until the managed string has been built from them.
        // Passing the size means the length does not depend on finding a terminator.
        const core::string text = SystemInfo::GetOperatingSystem();
        return ScriptingStringNewLength(text.c_str(), text.size());
    }
    int32_t SystemInfo_GetOperatingSystemFamily()
    {
        // The native number goes to the script unmapped, so it has to agree with the managed
        // enumeration's values.
        return SystemInfo::GetOperatingSystemFamily();
    }
    int32_t SystemInfo_GetProcessorCount()
    {
        return SystemInfo::GetProcessorCount();
    }
    int32_t SystemInfo_GetPhysicalMemoryMB()
    {
        return SystemInfo::GetPhysicalMemoryMB();
    }
    ScriptingStringPtr SystemInfo_GetDeviceName()
    {
        return SystemInfoString(SystemInfo::GetDeviceName());
    }
    ScriptingStringPtr SystemInfo_GetDeviceModel()
    {
        return SystemInfoString(SystemInfo::GetDeviceModel());
    }
    int32_t SystemInfo_GetDeviceType()
    {
        return SystemInfo::GetDeviceType();
    }

    int32_t SortingLayer_GetLayerValueFromID(int32_t id)
    {
        // With no tag manager the answer is 0 instead of a crash. The script's signed id is
        // reinterpreted as unsigned, so -1 is looked up as 4294967295 and ids above the signed
        // range survive the trip.
        TagManager* tags = GetTagManagerPtr();
        return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(id)) : 0;
    }

    int32_t QualitySettings_get_activeColorSpace()
    {
        return GetActiveColorSpace();
    }
} // namespace

// Sits outside the unnamed namespace so that other code can call it. Each key is the managed
// namespace and class, two colons and the method name; a renamed managed method needs its string
// changed here too.
void RegisterSystemInfoBindings()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.SystemInfo::GetOperatingSystem", &SystemInfo_GetOperatingSystem);
    RegisterInternalCall("KolviEngine.SystemInfo::GetOperatingSystemFamily", &SystemInfo_GetOperatingSystemFamily);
    RegisterInternalCall("KolviEngine.SystemInfo::GetProcessorCount", &SystemInfo_GetProcessorCount);
    RegisterInternalCall("KolviEngine.SystemInfo::GetPhysicalMemoryMB", &SystemInfo_GetPhysicalMemoryMB);
    RegisterInternalCall("KolviEngine.SystemInfo::GetDeviceName", &SystemInfo_GetDeviceName);
    RegisterInternalCall("KolviEngine.SystemInfo::GetDeviceModel", &SystemInfo_GetDeviceModel);
    RegisterInternalCall("KolviEngine.SystemInfo::GetDeviceType", &SystemInfo_GetDeviceType);
    RegisterInternalCall("KolviEngine.SortingLayer::GetLayerValueFromID", &SortingLayer_GetLayerValueFromID);
    RegisterInternalCall("KolviEngine.QualitySettings::get_activeColorSpace", &QualitySettings_get_activeColorSpace);
}
