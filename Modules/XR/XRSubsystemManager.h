#pragma once
// The process-wide registry of XR plug-ins: finds the manifests
// ("KolviSubsystemsManifest.json") in the folders under Data/KolviSubsystems, turns every
// manifest entry into a descriptor of its kind, loads a plug-in's library when one of its
// subsystems is first created, creates and destroys the instances (at most one per
// descriptor) and reports them to analytics.
//
// Manifests are outside input: a file over kMaxXRManifestBytes is refused like one that
// cannot be read, and a library name is used only as a plain file name inside the
// plug-in's own folder.
//
// Threading: main thread only. A plug-in's load function runs inside CreateSubsystem and
// calls back into RegisterLifecycleProvider; nothing is locked.

#include "Modules/XR/XRMemory.h"
#include "Modules/XR/XRSubsystem.h"

#include <map>
#include <vector>

inline constexpr size_t kMaxXRManifestBytes = size_t(1) << 20;

struct XRManifestProperty
{
    enum Type : int32_t
    {
        kString = 0,
        kInteger = 1,
        kNumber = 2,
        kBoolean = 3,
    };
    Type type = kString;
    core::string text;
    int32_t integer = 0;
    double number = 0;
    bool boolean = false;
};

struct XRPluginManifest
{
    KOLVI_XR_COUNTED_UNDER_VR

    core::string name;
    core::string version;
    core::string libraryName;
    core::string manifestPath;
    bool supportsManagedProviders = false;
    std::map<core::string, XRManifestProperty> properties;
    XRLibrary library;

    // The folder the manifest is in: where the plug-in's library is looked for.
    core::string Folder() const;
};

// Reads the header keys ("name", "version", "libraryName", "supportsManagedProviders",
// "properties") of a manifest text. A text that does not parse, or whose top level is no
// object, leaves everything empty.
void ReadXRManifestHeader(const char* text, XRPluginManifest& manifest);
// The same from a text already parsed (discovery parses each manifest once for the header
// and every kind).
void ReadXRManifestHeader(JSONRead& reader, XRPluginManifest& manifest);

// Where the XR layer's analytics events go: the analytics module installs its own at start
// (nothing is sent before that), tests a recorder. Fields are string pairs, in order.
class XRAnalyticsSink
{
  public:
    virtual ~XRAnalyticsSink() = default;
    virtual void Send(const char* eventName, const std::vector<std::pair<core::string, core::string>>& fields) = 0;
};
// The sink in use; null puts back the one that drops every event.
void SetXRAnalyticsSink(XRAnalyticsSink* sink);
XRAnalyticsSink& GetXRAnalyticsSink();

// What the managed API mirrors of the registry: the managed descriptor and instance objects
// and the reload notifications. The XR module installs the one that calls into the managed
// runtime (it does nothing while no runtime is up); tests and the default do nothing.
class XRManagedMirror
{
  public:
    virtual ~XRManagedMirror() = default;
    virtual void ReloadStarted() {}
    virtual void ReloadCompleted() {}
    virtual void ClearDescriptors() {}
    virtual void InitializeDescriptor(XRSubsystemDescriptor&) {}
    virtual void ClearInstances() {}
    virtual void InitializeInstance(XRSubsystem&) {}
    virtual void RemoveInstance(XRSubsystem&) {}
};
// Null puts back the one that does nothing.
void SetXRManagedMirror(XRManagedMirror* mirror);
XRManagedMirror& GetXRManagedMirror();

class XRSubsystemManager
{
  public:
    KOLVI_XR_COUNTED_UNDER_VR

    // Lists that hold descriptors and instances other lists own, counted as dynamic arrays.
    template <class T> using BorrowedList = std::vector<T*, stl_allocator<T*, kMemLabel_DynamicArray>>;

    static XRSubsystemManager& Get();
    // The manager when one exists, else null (never makes one).
    static XRSubsystemManager* Existing();
    // Destroys the process-wide manager (at shutdown; the next Get makes a new one).
    static void DestroyInstance();

    XRSubsystemManager() = default;
    virtual ~XRSubsystemManager();
    XRSubsystemManager(const XRSubsystemManager&) = delete;
    XRSubsystemManager& operator=(const XRSubsystemManager&) = delete;

    // Takes ownership; one per kind, at module start-up.
    void RegisterDescriptorPrototype(XRSubsystemDescriptor* prototype);
    // Every prototype publishes its provider table, then DiscoverSubsystems.
    void ReloadSubsystems();
    // Rebuilds the registry from the manifests under `searchPath` (empty: the data folder's
    // "KolviSubsystems").
    void DiscoverSubsystems(const core::string& searchPath = core::string());

    XRSubsystem* CreateSubsystem(XRSubsystemDescriptor* descriptor);
    void DestroySubsystem(XRSubsystem* instance);
    void DestroyAllInstances();
    void ClearRegistry();

    void ReportSingleSubsystemAnalytics(const core::string& id);
    // Rebuilds the managed descriptor objects of every (native-provider) descriptor.
    void ConstructManagedDescriptors();
    bool HasDisplayDescriptor() const { return m_HasDisplayDescriptor; }

    // For the VR device: at most one subsystem per kind bit.
    uint32_t CreateSubsystemsForVRDevice(const core::string& namePattern, uint32_t kindMask);
    bool StartVRDeviceSubsystems();
    void StopVRDeviceSubsystems();
    void DestroyVRDeviceSubsystems();

    // RegisterLifecycleProvider, as every kind's provider table gives it to plug-ins.
    KolviRegisterResult RegisterLifecycleProvider(const char* pluginName, const char* id,
                                                  const KolviLifecycleProvider* provider);

    const std::vector<XRPluginManifest*>& GetPlugins() const { return m_Plugins; }
    const std::vector<XRSubsystemDescriptor*>& GetDescriptorPrototypes() const { return m_DescriptorPrototypes; }
    const std::vector<XRSubsystemDescriptor*>& GetDescriptors() const { return m_Descriptors; }
    const BorrowedList<XRSubsystemDescriptor>& GetManagedSupportDescriptors() const
    {
        return m_ManagedSupportDescriptors;
    }
    const std::vector<XRSubsystem*>& GetInstances() const { return m_Instances; }
    // The first descriptor with that id, or null.
    XRSubsystemDescriptor* FindDescriptor(const core::string& id) const;

  private:
    void ReadManifestFolder(const core::string& entry);
    XRPluginManifest* FindPlugin(const core::string& name, const core::string& version) const;

    std::vector<XRPluginManifest*> m_Plugins;
    std::vector<XRSubsystemDescriptor*> m_DescriptorPrototypes;
    std::vector<XRJsonObject*> m_ManifestReaders;
    std::vector<XRSubsystemDescriptor*> m_Descriptors;
    BorrowedList<XRSubsystemDescriptor> m_ManagedSupportDescriptors;
    std::vector<XRSubsystem*> m_Instances;
    BorrowedList<XRSubsystem> m_VRDeviceInstances;
    bool m_HasDisplayDescriptor = false;
};
