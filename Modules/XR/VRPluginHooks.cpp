/*
 * Keeps a process-wide map from class name to a record of optional functions, and forwards each
 * hook to the record found there. A hook looks its class up again at every call, so registering or
 * unregistering takes effect at the next one. Load hooks return false when the class or its
 * function is absent; the notifications then do nothing.
 */
#include "Modules/XR/VRPluginHooks.h"

#include <map>
#include <string>

namespace
{
    std::map<std::string, VRIntegrationClass>& IntegrationClasses()
    {
        // Built on first use, so a registration made during static initialisation finds a
        // constructed map.
        static std::map<std::string, VRIntegrationClass> classes;
        return classes;
    }

    const VRIntegrationClass* FindIntegrationClass(const char* className)
    {
        auto found = IntegrationClasses().find(className);
        // Points into the map, so it is good only until that class is unregistered.
        return found == IntegrationClasses().end() ? nullptr : &found->second;
    }

    bool LoadIntegration(const char* className, void* functionTable, const char* name)
    {
        const VRIntegrationClass* integration = FindIntegrationClass(className);
        if (integration == nullptr || integration->loadPluginWithName == nullptr)
            return false;
        return integration->loadPluginWithName(functionTable, name);
    }
} // namespace

void RegisterVRIntegrationClass(const char* className, const VRIntegrationClass* record)
{
    if (className == nullptr)
        return;
    // The record is copied, so the caller's may be temporary; registering a name again replaces
    // its record, and erasing an unknown name does nothing.
    if (record == nullptr)
        IntegrationClasses().erase(className);
    else
        IntegrationClasses()[className] = *record;
}

bool LoadCardboardPlugin(void* functionTable, const char* name)
{
    return LoadIntegration(kCardboardIntegrationClass, functionTable, name);
}

bool LoadVuforiaPlugin(void* functionTable, const char* name)
{
    return LoadIntegration(kVuforiaIntegrationClass, functionTable, name);
}

void SetCardboardTransitionView(bool enable)
{
    const VRIntegrationClass* integration = FindIntegrationClass(kCardboardIntegrationClass);
    if (integration != nullptr && integration->setEnableTransitionView != nullptr)
        integration->setEnableTransitionView(enable);
}

void NotifyCardboardEnableStatus(bool enabled)
{
    const VRIntegrationClass* integration = FindIntegrationClass(kCardboardIntegrationClass);
    if (integration != nullptr && integration->onVRChangedEnableStatus != nullptr)
        integration->onVRChangedEnableStatus(enabled);
}
