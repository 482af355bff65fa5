#pragma once
// The hooks through which the VR device module's integrations reach plug-in code linked
// into the program: each looks its integration class up by name at every call, and without
// that class (or without the one method a hook needs) does nothing and reports failure. A
// class is a record of optional class methods registered under its name, standing in for
// the run-time class look-up of platforms where plug-ins cannot be separate libraries.
// No class is linked into this program; tests register fakes.
//
// Threading: main thread (the callers'); the hooks keep no state.

#include <cstdint>

// The class methods a linked integration class may answer; a null one is a method it does not
// respond to.
struct VRIntegrationClass
{
    // "loadPlugin:withName:": fills the caller's function table; its answer is the hook's.
    bool (*loadPluginWithName)(void* functionTable, const char* name);
    // "setEnableTransitionView:".
    void (*setEnableTransitionView)(bool enable);
    // "onVRChangedEnableStatus:".
    void (*onVRChangedEnableStatus)(bool enabled);
};

inline constexpr const char* kCardboardIntegrationClass = "KolviGoogleVRCardboardIntegration";
inline constexpr const char* kVuforiaIntegrationClass = "KolviVuforiaVRIntegration";

// Null unregisters.
void RegisterVRIntegrationClass(const char* className, const VRIntegrationClass* record);

// The Daydream start-up passes its own table of function pointers and "gvr"; false when the
// Cardboard integration class is not linked or cannot load.
bool LoadCardboardPlugin(void* functionTable, const char* name);
void SetCardboardTransitionView(bool enable);
void NotifyCardboardEnableStatus(bool enabled);
// The Vuforia start-up passes its table and "VuforiaWrapper".
bool LoadVuforiaPlugin(void* functionTable, const char* name);
