#pragma once
// The VR module: which VR device the player uses. It keeps the definitions back ends
// register (through the device registry of the plug-in interface registry, or built in),
// works out the requested devices (the build settings' enabled VR devices, preceded by the
// "-vrmode" names), creates and initialises the first that loads, unloads and reloads on
// request, keeps each device's render scales across a reload and tells managed code when a
// device was loaded.
//
// Contract:
// - A definition is kept only when the build settings enable its device; a later one of the
//   same name (ASCII case ignored) replaces the earlier at the end of the list.
// - The requested list is "None" alone when the build settings enable no device; the
//   command line is only consulted otherwise.
// - LoadFirstDevice stops at "None" (no device) or at the first device that initialises;
//   a device that fails is shut down and destroyed before the next name is tried.
// - Unloading restores the target frame rate saved when a device was loaded with
//   initialisation; a device that was only created leaves the frame rate as it is.
// Threading: main thread only.

#include "Modules/VR/VRDeviceRecords.h"
#include "Runtime/Core/Containers/String.h"

#include <map>
#include <vector>

class VRDevice;

class VRModule
{
  public:
    // The module's initialise and cleanup hooks.
    static void Initialize();
    static void Cleanup();
    // The process's module, null outside its initialise-to-cleanup span.
    static VRModule* Get();

    VRModule();
    ~VRModule();
    VRModule(const VRModule&) = delete;
    VRModule& operator=(const VRModule&) = delete;

    // No effect without a module.
    static void RequestDeviceLoad(const std::vector<core::string>& names, bool enable, bool warnIfLoaded);

    std::vector<core::string> GetRequestedDeviceList() const;
    void LoadFirstDevice(const std::vector<core::string>& names, bool initialise);
    void UnloadDevice();
    void EnsureDevice();
    void FrameUpdate();
    // The first engine graphics step: built-in definitions, then the requested device made
    // (not initialised).
    void FirstLoad();

    const core::string& GetLoadedDeviceName() const { return m_LoadedDeviceName; }
    bool IsDeviceInitialised() const { return m_DeviceInitialised; }
    bool IsLoadRequested() const { return m_LoadRequested; }
    // The render scales kept for a device name, if any.
    bool GetSavedDeviceSettings(const core::string& name, float& renderScale, float& viewportScale) const;

    // The registered definitions, in registration order.
    static void RegisterDevice(const VRDeviceDefinition& definition);
    static const std::vector<VRDeviceDefinition>& GetRegisteredDevices();
    static void ClearRegisteredDevices();
    static void RegisterBuiltinVRDevices();
    // The device registry plug-ins find under its identifier.
    static const IVRDeviceRegistry& GetDeviceRegistry();

  private:
    struct SavedSettings
    {
        float renderScale = 1.0f;
        float renderViewportScale = 1.0f;
    };
    // Bytewise, shorter first on a common prefix.
    struct NameLess
    {
        bool operator()(const core::string& a, const core::string& b) const { return a.compare(b) < 0; }
    };

    void NotifyDeviceLoaded();

    bool m_LoadRequested = false;
    bool m_EnableRequested = false;
    std::vector<core::string> m_RequestedDevices;
    core::string m_LoadedDeviceName = "None";
    bool m_DeviceInitialised = false;
    bool m_DeviceLoadedNotifyPending = false;
    std::map<core::string, SavedSettings, NameLess> m_SavedDeviceSettings;
    bool m_WarnOnReload = false;
    float m_SavedTargetFrameRate = 0.0f;
    bool m_HasSavedTargetFrameRate = false;
    bool m_FirstLoadDone = false;
};

// A definition with its names copied in (cut to 63 bytes, always terminated).
VRDeviceDefinition MakeVRDeviceDefinition(const char* deviceName, const char* productName);
