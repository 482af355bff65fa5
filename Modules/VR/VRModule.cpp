/*
 * Keeps the list of VR back ends the program may use, loads one of them at a time and drives it
 * from the XR early update. Definitions come from the built-in set, from plug-ins through the
 * registry interface and from discovered XR displays, and VRModule::RegisterDevice takes only
 * those the build settings enable. Global callbacks move the module along: FirstLoad creates a
 * device, EnsureDevice initialises it before the first scene, and FrameUpdate carries out later
 * load requests. The loaded device is reached through GetLoadedVRDevice and GetRegisteredVRDevice,
 * so loading and unloading must keep that registration in step with the object's lifetime.
 */
#include "Modules/VR/VRModule.h"

#include "Modules/VR/VRDevice.h"
#include "Modules/VR/VRInput.h"
#include "Modules/VR/Daydream/VRDaydream.h"
#include "Modules/VR/Vuforia/VRVuforia.h"
#include "Modules/XR/Subsystems/Input/XRInputDeviceDefinition.h"
#include "Modules/XR/VRDeviceShim.h"
#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRScriptingClasses.h"
#include "Modules/XR/XRSubsystem.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Modules/XR/RegisteredVRDevice.h"
#include "Runtime/Core/Services/XRService.h"
#include "Modules/XR/XRModule.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
    // Set by VRModule::Initialize and nulled by VRModule::Cleanup; the hooks test it because they
    // can run while there is no module.
    VRModule* g_VRModule = nullptr;
    std::vector<VRDeviceDefinition>* g_RegisteredDevices = nullptr;

    // The list is made on first use, so a definition can be registered before VRModule::Initialize
    // has run.
    std::vector<VRDeviceDefinition>& RegisteredDevices()
    {
        if (g_RegisteredDevices == nullptr)
            g_RegisteredDevices = new std::vector<VRDeviceDefinition>();
        return *g_RegisteredDevices;
    }

    // The length is bounded by the slot because a back end may fill all of it without a
    // terminator, and RegisterDevice reads the name before it terminates its own copy.
    core::string DefinitionName(const VRDeviceDefinition& definition)
    {
        return core::string(definition.deviceName, strnlen(definition.deviceName, kVRDeviceNameSize));
    }

    bool SameNameIgnoringCase(const core::string& a, const core::string& b)
    {
        return ToLower(a) == ToLower(b);
    }

    // At most one entry can match, since RegisterDevice keeps one per name whatever its case. The
    // pointer leads into the vector's storage, so registering or clearing devices invalidates it.
    const VRDeviceDefinition* FindDefinition(const core::string& name)
    {
        for (const VRDeviceDefinition& definition : RegisteredDevices())
            if (SameNameIgnoringCase(DefinitionName(definition), name))
                return &definition;
        return nullptr;
    }

    // Without build settings no name counts as enabled, and RegisterDevice then takes nothing, not
    // even "None".
    bool EnabledInBuildSettings(const core::string& name)
    {
        const BuildSettings* build = GetBuildSettingsOrNull();
        if (build == nullptr)
            return false;
        for (const core::string& enabled : build->enabledVRDevices)
            if (SameNameIgnoringCase(enabled, name))
                return true;
        return false;
    }

    // Zeroing first and copying at most kVRDeviceNameSize - 1 characters keeps the slot
    // terminated. Longer text is cut, and null gives an empty name.
    void CopyName(char (&slot)[kVRDeviceNameSize], const char* text)
    {
        std::memset(slot, 0, sizeof(slot));
        if (text != nullptr)
            std::strncpy(slot, text, kVRDeviceNameSize - 1);
    }

    // The registry's entries reach the registered device; a plug-in calls the last two only
    // while a device is loaded.
    void RegistryRegisterDevice(VRDeviceDefinition definition)
    {
        VRModule::RegisterDevice(definition);
    }
    void RegistryRequestEyeTextureRebuild()
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->RequestEyeTextureRebuild();
    }
    bool RegistryHasSubsystemKinds(uint32_t mask)
    {
        VRDevice* device = GetLoadedVRDevice();
        return device != nullptr && device->HasSubsystemKinds(mask);
    }
    // Static storage matters here: VRModule::Initialize hands this address to the plug-in
    // interface registry, and Cleanup does not take it back.
    const IVRDeviceRegistry kDeviceRegistry = {&RegistryRegisterDevice, &RegistryRequestEyeTextureRebuild,
                                               &RegistryHasSubsystemKinds};

    bool AlwaysPresent(VRDevice*)
    {
        return true;
    }

    // The head set of a display's device is its three eyes: the display's own input
    // subsystems report the head and hands, which its eyes must not shadow.
    constexpr uint32_t kXRDisplayHeadSetId = 100;
    // Each eye gives two features. "LeftEye" adds "LeftEye - Position" with the usage
    // "LeftEyePosition", then the same pair for its rotation, so the set has six features in all.
    void XRDisplayDescribeHeadSet(uint32_t, void* definition)
    {
        auto* d = static_cast<KolviXRInputDeviceDefinition*>(definition);
        d->SetName("XR Display");
        d->SetRole(kKolviXRInputDeviceRoleGeneric);
        for (const char* eye : {"LeftEye", "RightEye", "CenterEye"})
        {
            const core::string name(eye);
            d->AddFeatureWithUsage((name + " - Position").c_str(), kKolviXRInputFeatureTypeAxis3D,
                                   (name + "Position").c_str());
            d->AddFeatureWithUsage((name + " - Rotation").c_str(), kKolviXRInputFeatureTypeRotation,
                                   (name + "Rotation").c_str());
        }
    }
    // The eyes where the display rendered its last frame (its node poses, through the shim).
    void XRDisplayUpdateTrackingNodes(void* nodes, int count)
    {
        IVRDevice* display = GetRegisteredVRDevice();
        if (display == nullptr)
            return;
        auto* records = static_cast<TrackedNodeState*>(nodes);
        static const char* const kEyeNames[] = {"Left Eye", "Right Eye", "Center Eye"};
        // The caller's array bounds the loop: with a count of 2 only the left and right eyes are
        // written. The index serves as record slot, node type and the node asked of the display,
        // so the order of kEyeNames must follow the node numbering.
        for (int node = 0; node < 3 && node < count; ++node)
        {
            TrackedNodeState& record = records[node];
            record = MakeUnusedTrackedNode();
            std::strncpy(record.name, kEyeNames[node], sizeof(record.name) - 1);
            // The same id goes into hmdDeviceId in XRDisplayDeviceInitialize, so the eye records
            // and the head set carry one identity; change both together.
            record.uniqueId = int32_t(kXRDisplayHeadSetId);
            record.nodeType = node;
            record.availableData = kVRNodePosition | kVRNodeRotation;
            const Vector3f position = display->GetNodePosition(node);
            const Quaternionf rotation = display->GetNodeRotation(node);
            // The position is copied as raw bytes and so relies on Vector3f holding its floats in
            // the record's order. The rotation is written by component as x, y, z, w.
            std::memcpy(record.position, &position, sizeof(record.position));
            record.rotation[0] = rotation.x;
            record.rotation[1] = rotation.y;
            record.rotation[2] = rotation.z;
            record.rotation[3] = rotation.w;
            record.tracked = 1;
        }
    }

    // A display subsystem drives its own frames and eye textures through the device shim; its
    // device carries the device's lifecycle and the display's eyes as tracked nodes, which
    // move the cameras it renders. A display renders whenever it runs.
    bool XRDisplayDeviceInitialize(VRDeviceContext* context)
    {
        std::strncpy(context->model, "XR display", kVRDeviceNameSize - 1);
        context->hmdDeviceId = kXRDisplayHeadSetId;
        context->tracksCameras = 1;
        // The display shows its left eye on the screen unless asked otherwise.
        context->mirrorViewMode = kVRMirrorViewLeftEye;
        context->UpdateTrackingNodes = &XRDisplayUpdateTrackingNodes;
        context->RegisterInputFeatures = &XRDisplayDescribeHeadSet;
        return true;
    }

    // One definition per discovered plug-in offering a display that takes over the VR
    // device: named by the plug-in, so its display descriptor's id contains the name.
    void RegisterXRDisplayDevices()
    {
        // Existing is used so that asking for displays does not depend on a manager being there;
        // without one there are no descriptors to offer.
        XRSubsystemManager* manager = XRSubsystemManager::Existing();
        if (manager == nullptr)
            return;
        for (const XRSubsystemDescriptor* descriptor : manager->GetDescriptors())
        {
            // All three must hold: the descriptor asks to replace the VR device, it offers a
            // display among its kinds, and it has a plug-in to take the name from.
            if (!descriptor->overrideLegacyVR || (descriptor->GetLegacyKindBits() & kXRLegacyKindDisplay) == 0 ||
                descriptor->plugin == nullptr)
                continue;
            VRDeviceDefinition definition =
                MakeVRDeviceDefinition(descriptor->plugin->name.c_str(), descriptor->plugin->name.c_str());
            definition.subsystemMask = kXRLegacyKindDisplay;
            definition.Initialize = &XRDisplayDeviceInitialize;
            definition.GetUserPresent = &AlwaysPresent;
            // The plug-in's name must also be enabled in the build settings to get through. Two
            // matching descriptors of one plug-in leave a single entry, as the later registration
            // replaces the earlier.
            VRModule::RegisterDevice(definition);
        }
    }

    // A scene loaded alone (load mode 0) leaves no transform the tracker drove.
    void HookSceneLoadCompleted(int32_t, int32_t loadMode)
    {
        if (loadMode != 0)
            return;
        if (VRDevice* device = GetLoadedVRDevice())
            device->ResetInput();
    }

    void HookFirstLoad()
    {
        if (VRModule* module = VRModule::Get())
            module->FirstLoad();
    }
    void HookAudioConfigurationChanged()
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->SelectAudioDrivers();
    }

    void HookPlayerCleanupStarted()
    {
        if (VRDevice* device = GetLoadedVRDevice())
            device->StopIfActive();
    }
    void HookBeforeFirstScene()
    {
        if (VRModule* module = VRModule::Get())
            module->EnsureDevice();
    }
    void HookFrameUpdate()
    {
        if (VRModule* module = VRModule::Get())
            module->FrameUpdate();
    }

    // What the engine asks of a VR device, answered by the loaded one (through the shim
    // where a display took operations over); the XR frame points as the XR module sends them.
    class VRModuleService final : public XRService
    {
      public:
        void FrameStarted() override { XREngineCallbacks::Get().OnFrameStarted(); }
        void FrameComplete() override { XREngineCallbacks::Get().OnFrameComplete(); }
        void PostPresent() override { XREngineCallbacks::Get().OnPostPresent(); }
        bool AllowPauseChange(int currentState, int newState) override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            // With no device there is nothing to object, so the change is allowed.
            return device == nullptr || device->AllowPauseStateChange(currentState, newState) != 0;
        }
        void PauseChanged(bool paused) override
        {
            if (VRDevice* device = GetLoadedVRDevice())
                device->OnPauseChanged(paused);
        }
        bool PresentFrame() override
        {
            VRDevice* device = GetLoadedVRDevice();
            return device != nullptr && device->GetPresentsFrames();
        }
        // A device that shows a start-up splash loads the first scene behind it.
        bool StartsFirstScene() override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            if (device == nullptr || !device->ShouldShowSplashScreen())
                return false;
            device->CreateSplashScreen();
            return true;
        }
        bool DeviceWaitsForPresent() override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            return device != nullptr && device->WaitsForPresent();
        }
        bool DevicePresent() override { return GetRegisteredVRDevice() != nullptr; }
        bool DisplayShowing() override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            return device != nullptr && device->GetActive();
        }
        // With no device the answer is 0, the same value a device gives when it knows no rate, so
        // callers have to treat 0 as unknown.
        float RefreshRate() override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            return device != nullptr ? device->GetRefreshRate() : 0.0f;
        }
        bool ActiveForRendering() override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            return device != nullptr && device->GetActive();
        }
        // Null when there is no device, or when the device has no texture for that eye.
        RenderSurfaceBase* GetStereoTarget(int eye) override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            RenderTexture* texture = device != nullptr ? device->GetEyeTexture(eye) : nullptr;
            return texture != nullptr ? texture->GetColorSurface().object : nullptr;
        }
        bool CreateEyeTextureResources(uint32_t nativeName, RenderSurfaceBase* surface, void** nativeTexture) override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            return device != nullptr && device->CreateEyeTextureResources(nativeName, surface, 0, nativeTexture);
        }
        bool DestroyEyeTextureResources(RenderSurfaceBase* surface) override
        {
            IVRDevice* device = GetRegisteredVRDevice();
            return device != nullptr && device->DestroyEyeTextureResources(0, surface);
        }
        IVRDevice* Device() override { return GetRegisteredVRDevice(); }
    };
    // XRService keeps a pointer to this object from Initialize to Cleanup, so it lives outside the
    // module that is deleted in between.
    VRModuleService g_VRModuleService;

    // The guard keeps a hook from running twice per event when a module is created again after an
    // earlier one was destroyed, because the destructor leaves these hooks in place.
    template <class Array, class Function> void RegisterOnce(Array& array, Function function)
    {
        if (!array.IsRegistered(function))
            array.Register(function);
    }
} // namespace

// Everything but the two names is zero, so callbacks a back end does not set are null and its
// library count is 0.
VRDeviceDefinition MakeVRDeviceDefinition(const char* deviceName, const char* productName)
{
    VRDeviceDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    CopyName(definition.deviceName, deviceName);
    CopyName(definition.productName, productName);
    return definition;
}

void VRModule::Initialize()
{
    // A second call changes nothing, so the loaded device and pending requests survive it.
    if (g_VRModule != nullptr)
        return;
    g_VRModule = new VRModule();
    RegisteredDevices();
    XRService::Set(&g_VRModuleService);
    // A second registration of the identifier keeps the first pointer, which is this one.
    GetPluginInterfaceRegistry()->RegisterInterfaceSplit(
        kVRDeviceRegistryGUIDHigh, kVRDeviceRegistryGUIDLow,
        reinterpret_cast<IKolviInterface*>(const_cast<IVRDeviceRegistry*>(&kDeviceRegistry)));
}

void VRModule::Cleanup()
{
    // The XR module's service is put back only if ours is still the installed one; a service set
    // since then stays.
    if (&XRService::Get() == &g_VRModuleService)
        XRService::Set(&XRModule::GetService());
    // The module goes before the list: its destructor shuts the device down, and that device was
    // built from a definition stored in the list.
    delete g_VRModule;
    g_VRModule = nullptr;
    delete g_RegisteredDevices;
    g_RegisteredDevices = nullptr;
}

VRModule* VRModule::Get()
{
    return g_VRModule;
}

const IVRDeviceRegistry& VRModule::GetDeviceRegistry()
{
    return kDeviceRegistry;
}

VRModule::VRModule()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // These four stay registered after the module is destroyed, which is why their hooks look up
    // the module or the device on each call instead of holding a pointer.
    RegisterOnce(callbacks.beforeGraphicsDeviceCreation, &HookFirstLoad);
    RegisterOnce(callbacks.playerCleanupStarted, &HookPlayerCleanupStarted);
    RegisterOnce(callbacks.beforeFirstSceneLoad, &HookBeforeFirstScene);
    RegisterOnce(callbacks.audioConfigurationChanged, &HookAudioConfigurationChanged);
    // This hook and the next are registered without a check because the destructor takes both out
    // again.
    callbacks.sceneLoadCompleted.Register(&HookSceneLoadCompleted);
    XREngineCallbacks::Get().earlyUpdate.Register(&HookFrameUpdate);
}

VRModule::~VRModule()
{
    // Existing avoids bringing the callback object to life during shutdown merely to unregister
    // from it.
    if (XREngineCallbacks* points = XREngineCallbacks::Existing())
        points->earlyUpdate.Unregister(&HookFrameUpdate);
    GlobalCallbacks::Get().sceneLoadCompleted.Unregister(&HookSceneLoadCompleted);
    UnloadDevice();
}

// The newest definition of a name wins and moves to the end: registering "Cardboard" after
// "cardboard" leaves only "Cardboard". List order does not decide which device loads; the order of
// the requested names does.
void VRModule::RegisterDevice(const VRDeviceDefinition& definition)
{
    const core::string name = DefinitionName(definition);
    if (!EnabledInBuildSettings(name))
        return;
    std::vector<VRDeviceDefinition>& devices = RegisteredDevices();
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&](const VRDeviceDefinition& d)
                                 { return SameNameIgnoringCase(DefinitionName(d), name); }),
                  devices.end());
    VRDeviceDefinition copy = definition;
    // Names are terminated whatever the back end wrote.
    copy.deviceName[kVRDeviceNameSize - 1] = '\0';
    copy.productName[kVRDeviceNameSize - 1] = '\0';
    devices.push_back(copy);
}

const std::vector<VRDeviceDefinition>& VRModule::GetRegisteredDevices()
{
    return RegisteredDevices();
}

void VRModule::ClearRegisteredDevices()
{
    RegisteredDevices().clear();
}

void VRModule::RegisterBuiltinVRDevices()
{
    VRDeviceDefinition cardboard = MakeVRDeviceDefinition("cardboard", "Cardboard");
    CopyName(cardboard.libraryNames[0], "gvr");
    CopyName(cardboard.libraryNames[1], "libprotobuf-java-nano");
    CopyName(cardboard.libraryNames[2], "kolvigvr");
    cardboard.libraryNameCount = 3;
    cardboard.flag785 = 1;
    cardboard.Initialize = &VRDaydreamInitialize;
    cardboard.GetUserPresent = &AlwaysPresent;
    // Goes through the same table that plug-ins use, so the build settings check applies to the
    // built-in device too.
    kDeviceRegistry.RegisterDevice(cardboard);
    RegisterVRVuforia(GetPluginInterfaceRegistry());
    // "None" needs an entry of its own, because LoadFirstDevice skips names without a definition
    // and would otherwise walk past it to the names behind it.
    RegisterDevice(MakeVRDeviceDefinition("None", "None"));
    RegisterXRDisplayDevices();
}

// The result holds at least one name, which EnsureDevice relies on when it reads the front.
std::vector<core::string> VRModule::GetRequestedDeviceList() const
{
    std::vector<core::string> names;
    if (const BuildSettings* build = GetBuildSettingsOrNull())
        names = build->enabledVRDevices;
    // With nothing enabled the command line is not consulted, so the vrmode option cannot bring VR
    // into such a build.
    if (names.empty())
        return {core::string("None")};
    const core::string option = CommandLineGetOptionValue("vrmode");
    if (!option.empty())
    {
        std::vector<core::string> first;
        size_t start = 0;
        // Splits at commas and keeps empty pieces. For "a,b" the first pass takes "a" and sets
        // start to 2; the second finds no comma, takes "b" and ends.
        for (;;)
        {
            const size_t comma = option.find(',', start);
            first.push_back(option.substr(start, comma == core::string::npos ? core::string::npos : comma - start));
            if (comma == core::string::npos)
                break;
            start = comma + 1;
        }
        // Names from the option go first but do not replace the build's list: "a,b" with cardboard
        // and None enabled gives a, b, cardboard, None, so the enabled devices remain as
        // fallbacks.
        names.insert(names.begin(), first.begin(), first.end());
    }
    return names;
}

// Only records the request; FrameUpdate carries it out, so the device is not replaced in the
// middle of the caller's work. A second request before then overwrites the first.
void VRModule::RequestDeviceLoad(const std::vector<core::string>& names, bool enable, bool warnIfLoaded)
{
    VRModule* module = Get();
    if (module == nullptr)
        return;
    if (VRDevice* device = GetLoadedVRDevice(); device != nullptr && device->GetCannotUnload())
    {
        WarningStringFormat(
            "VRDevice %s cannot be unloaded on this platform. Requested VRDevice %s will not be loaded.",
            device->GetDeviceName().c_str(), names.empty() ? "" : names.front().c_str());
        return;
    }
    module->m_LoadRequested = true;
    module->m_RequestedDevices = names;
    module->m_EnableRequested = enable;
    module->m_WarnOnReload = warnIfLoaded;
}

// Replaces the current device with the first name in the list that works. Unknown names are
// skipped, a device that fails to initialise is dropped for the next one, and "None" ends the
// search. If nothing is kept, the module is left in the state UnloadDevice set.
void VRModule::LoadFirstDevice(const std::vector<core::string>& names, bool initialise)
{
    // Taken before UnloadDevice resets the name to "None"; the reload warning below compares
    // against it.
    const core::string previous = m_LoadedDeviceName;
    UnloadDevice();
    VRDevice* kept = nullptr;
    core::string keptName;
    for (const core::string& name : names)
    {
        const VRDeviceDefinition* definition = FindDefinition(name);
        if (definition == nullptr)
            continue;
        // An explicit "None" is a choice and not a failure, so names after it are not tried.
        if (std::strncmp(definition->deviceName, "None", kVRDeviceNameSize) == 0)
        {
            m_LoadedDeviceName = "None";
            m_DeviceInitialised = false;
            break;
        }
        if (m_WarnOnReload && !name.empty() && SameNameIgnoringCase(name, previous))
            WarningStringFormat("Invalid request to load VR Device %s that is already loaded. This might cause the "
                                "device to unload on some device configurations.",
                                name.c_str());
        std::unique_ptr<VRDevice> device(new VRDevice(definition));
        // The cardboard back end shows its own splash.
        if (definition->Initialize == &VRDaydreamInitialize)
            device->SetSplashFactory(&MakeCardboardSplashScreen);
        // Registered before Initialize, so code that asks for the registered device during
        // initialisation finds this one.
        SetRegisteredVRDevice(device.get());
        if (!initialise)
        {
            // Without initialisation there is no success to test, so the first name with a
            // definition is kept; EnsureDevice finishes the work later.
            kept = device.release();
            keptName = name;
            break;
        }
        // A start-up load passes true, as no request is pending. A load from RequestDeviceLoad
        // passes the caller's enable flag, so a request with enable false passes false.
        if (device->Initialize(!m_LoadRequested || m_EnableRequested))
        {
            kept = device.release();
            keptName = name;
            break;
        }
        device->Shutdown();
        // Must come before the end of this pass, where the unique_ptr deletes the device;
        // otherwise the registration would point at freed memory.
        SetRegisteredVRDevice(nullptr);
    }
    if (kept != nullptr)
    {
        m_LoadedDeviceName = kept->GetDeviceName().c_str();
        m_DeviceInitialised = initialise;
        m_DeviceLoadedNotifyPending = true;
        // UnloadDevice stored these scales when a device of this name was last unloaded, so
        // switching away and back keeps them.
        auto saved = m_SavedDeviceSettings.find(keptName);
        if (saved != m_SavedDeviceSettings.end())
        {
            kept->SetRenderScale(saved->second.renderScale);
            // Setting the scale it already has would only report that cameras are rendering.
            if (saved->second.renderViewportScale != kept->GetRenderViewportScale())
                kept->SetRenderViewportScale(saved->second.renderViewportScale);
        }
        if (initialise)
        {
            // A device that knows no refresh rate (0) leaves the frame rate alone: a target
            // of 0 would be a rate nobody asked for.
            const int32_t rate =
                int32_t(GetRegisteredVRDevice() != nullptr ? GetRegisteredVRDevice()->GetRefreshRate() : 0.0f);
            if (rate > 0)
            {
                // The rate saved is the program's own and not an earlier device's, because the
                // UnloadDevice call at the top has already put any replaced rate back. With a
                // target of 30 and a device at 72, the target becomes 72 and returns to 30 on
                // unloading.
                m_SavedTargetFrameRate = float(GetTargetFrameRate());
                m_HasSavedTargetFrameRate = true;
                SetTargetFrameRate(rate);
            }
            LogPrintf("[VRDevice] Successfully created device %s.\n", m_LoadedDeviceName.c_str());
        }
    }
    m_WarnOnReload = false;
}

// May be called with no device loaded; it then only resets the state.
void VRModule::UnloadDevice()
{
    m_LoadedDeviceName = "None";
    m_DeviceInitialised = false;
    // Drops a notification not yet sent, so scripts are not told of a device that has gone.
    m_DeviceLoadedNotifyPending = false;
    VRDevice* device = GetLoadedVRDevice();
    if (device == nullptr)
        return;
    // The scales are read before Shutdown, while the device still holds them. A later unload of
    // the same device overwrites the entry.
    SavedSettings& saved = m_SavedDeviceSettings[core::string(device->GetDeviceName().c_str())];
    saved.renderScale = device->GetRenderScale();
    saved.renderViewportScale = device->GetRenderViewportScale();
    device->Shutdown();
    SetRegisteredVRDevice(nullptr);
    // Only a rate the loading replaced is put back: a device that was only created never
    // replaced it, and putting back a rate nobody saved would set it to 0.
    if (m_HasSavedTargetFrameRate)
    {
        SetTargetFrameRate(int32_t(m_SavedTargetFrameRate));
        m_HasSavedTargetFrameRate = false;
    }
    // Last, once nothing is registered that points to the device.
    delete device;
}

// Ends with an initialised device if one of the requested names can provide it. It can be called
// again: an initialised device that matches the front name is left alone.
void VRModule::EnsureDevice()
{
    const std::vector<core::string> requested = GetRequestedDeviceList();
    // Only the front name counts. If the list is a, cardboard and a has no definition, FirstLoad
    // kept cardboard; it is unloaded here and the list is walked again, this time with
    // initialisation.
    if (VRDevice* device = GetLoadedVRDevice();
        device != nullptr && device->GetDeviceName() != requested.front().c_str())
        UnloadDevice();
    // UnloadDevice clears this flag, so a mismatch above falls through to a fresh load.
    if (m_DeviceInitialised)
        return;
    // The device FirstLoad created is initialised in place. If that fails it is unloaded and the
    // whole list is tried from the front.
    if (VRDevice* device = GetLoadedVRDevice())
    {
        m_DeviceInitialised = device->Initialize(!m_LoadRequested || m_EnableRequested);
        if (m_DeviceInitialised)
            return;
        UnloadDevice();
    }
    LoadFirstDevice(requested, true);
}

void VRModule::FirstLoad()
{
    // Set for the life of the module, so a second graphics device creation does not register the
    // built-ins again or discard the loaded device.
    if (m_FirstLoadDone)
        return;
    m_FirstLoadDone = true;
    RegisterBuiltinVRDevices();
    // Runs before the graphics device exists, so the VR device is only created here; EnsureDevice
    // initialises it.
    LoadFirstDevice(GetRequestedDeviceList(), false);
}

// The order matters: the current device is updated first, then a queued load may replace it, and
// the splash and the notification go to whichever device is left.
void VRModule::FrameUpdate()
{
    if (VRDevice* device = GetLoadedVRDevice())
    {
        if (device->IsQuitRequested())
        {
            InputManager& input = GetInputManager();
            input.SetQuitRequests(true, true);
            input.QuitApplication(0);
        }
        else
        {
            device->UpdatePauseState();
        }
        device->UpdateDeviceState();
    }
    if (m_LoadRequested)
    {
        GfxDevice* gfx = GetGfxDeviceUnchecked();
        // Loading waits on a real graphics device. A request that meets none, or the null
        // renderer, is not kept for a later frame, as the flag is cleared below.
        if (gfx != nullptr && gfx->GetRenderer() != kGfxRendererNull)
            LoadFirstDevice(m_RequestedDevices, true);
    }
    // Cleared only after LoadFirstDevice, which reads it to tell a queued load from a start-up
    // one.
    m_LoadRequested = false;
    // The flag stays set until the device reports itself active, so a device that cannot start yet
    // is asked again on the next frame.
    if (m_EnableRequested)
        if (VRDevice* device = GetLoadedVRDevice())
        {
            if (!device->GetActive())
                device->StartRendering();
            if (device->GetActive())
                m_EnableRequested = false;
        }
    // Looked up again because the load above may have deleted the device used at the top.
    IVRDevice* current = GetRegisteredVRDevice();
    if (current == nullptr)
        return;
    current->UpdateSplashScreen();
    // Sent from the frame update and not from LoadFirstDevice, which can also run before the first
    // scene is loaded. The flag makes it one call per load.
    if (m_DeviceLoadedNotifyPending)
    {
        InvokeXRDeviceDeviceLoaded(m_LoadedDeviceName.c_str());
        m_DeviceLoadedNotifyPending = false;
    }
}

// Entries are written when a device is unloaded, so changes made to a loaded device do not show
// here yet. With no entry the result is false and both outputs keep their values.
bool VRModule::GetSavedDeviceSettings(const core::string& name, float& renderScale, float& viewportScale) const
{
    auto found = m_SavedDeviceSettings.find(name);
    if (found == m_SavedDeviceSettings.end())
        return false;
    renderScale = found->second.renderScale;
    viewportScale = found->second.renderViewportScale;
    return true;
}
