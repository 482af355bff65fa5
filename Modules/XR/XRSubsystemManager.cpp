/*
 * Keeps the process-wide registry of XR plug-ins and runs the life of their subsystem instances.
 * Discovery tears down what exists, reads the manifest in each folder and lets the registered
 * prototypes turn it into descriptors, so prototypes have to be registered before discovery.
 * Creation loads the plug-in library first, and during that load the plug-in hands its callbacks
 * to RegisterLifecycleProvider, which stores them in the descriptor the new instance then uses.
 * Instances point at descriptors and descriptors at plug-ins, so teardown runs in the order
 * instances, descriptors, plug-ins. The managed mirror and the analytics sink are replaceable
 * globals that are told of the changes.
 */
#include "Modules/XR/XRSubsystemManager.h"

#include "Modules/JSONSerialize/Public/JSONRead.h"

#include "Runtime/Misc/ApplicationPlatform.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Analytics.

namespace
{
    // Without the analytics module the events go nowhere.
    class DroppingAnalyticsSink final : public XRAnalyticsSink
    {
      public:
        void Send(const char*, const std::vector<std::pair<core::string, core::string>>&) override {}
    };
    DroppingAnalyticsSink g_DroppingAnalyticsSink;
    // Points at the dropping sink from the start and is never set to null, so callers use it
    // without a check.
    XRAnalyticsSink* g_XRAnalyticsSink = &g_DroppingAnalyticsSink;

    XRSubsystemManager* g_XRSubsystemManager = nullptr;

    // The whole file, or false when it is missing, unreadable or over the limit.
    enum class ManifestRead
    {
        // Absent is skipped without a word, while failed is logged, so that an ordinary folder
        // without a manifest makes no noise.
        kAbsent,
        kFailed,
        kRead,
    };
    // One open and one status query: discovery walks hundreds of folders. A path that is no
    // regular file is absent; one over the size limit, or one that cannot be read, failed.
    // The open does not block, so that a FIFO in the manifest's place waits for no writer.
    ManifestRead ReadManifestText(const core::string& path, std::string& text)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // ENOTDIR covers a plain file lying directly in the search folder: appending the manifest
        // name to it gives a path through something that is no folder, which counts as absent.
        // Other errors, such as missing permission, count as failed.
        if (fd < 0)
            return errno == ENOENT || errno == ENOTDIR ? ManifestRead::kAbsent : ManifestRead::kFailed;
        struct stat info;
        ManifestRead result = ManifestRead::kFailed;
        // The query goes through the open descriptor and not the path, so the type and size belong
        // to the very file that is read below, even if the path is replaced meanwhile.
        if (::fstat(fd, &info) != 0)
            result = ManifestRead::kFailed;
        else if (!S_ISREG(info.st_mode))
            result = ManifestRead::kAbsent;
        else if (size_t(info.st_size) <= kMaxXRManifestBytes)
        {
            // The limit is inclusive: 1048576 bytes are read, 1048577 leave the result at failed.
            // An empty file skips the loop with 0 of 0 bytes done and counts as read; the caller
            // then rejects it because no name comes out of it.
            text.assign(size_t(info.st_size), '\0');
            size_t done = 0;
            while (done < text.size())
            {
                // A read may deliver less than asked for, so each call continues at the offset
                // reached. With 5000 bytes expected and 4096 delivered, the next call asks for 904
                // at offset 4096.
                const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                // Zero before the expected size means the file shrank after the status query. The
                // loop ends with done below the size, and the partial text is reported as failed.
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            result = done == text.size() ? ManifestRead::kRead : ManifestRead::kFailed;
        }
        ::close(fd);
        return result;
    }

    // Takes out at most one entry and leaves the list alone when the item is not in it, which is
    // normal for an instance that was not made for the VR device.
    template <class List, class T> void RemoveFirst(List& list, T* item)
    {
        auto found = std::find(list.begin(), list.end(), item);
        if (found != list.end())
            list.erase(found);
    }
} // namespace

namespace
{
    // The base class already has empty bodies for its notifications, so a plain instance of it
    // serves as the silent default.
    XRManagedMirror g_SilentManagedMirror;
    XRManagedMirror* g_XRManagedMirror = &g_SilentManagedMirror;
} // namespace

// The mirror is borrowed: nothing here deletes it, so its owner has to keep it alive until another
// one, or null, is set.
void SetXRManagedMirror(XRManagedMirror* mirror)
{
    g_XRManagedMirror = mirror != nullptr ? mirror : &g_SilentManagedMirror;
}

XRManagedMirror& GetXRManagedMirror()
{
    return *g_XRManagedMirror;
}

// Borrowed in the same way as the managed mirror; the previous sink is dropped without being
// deleted.
void SetXRAnalyticsSink(XRAnalyticsSink* sink)
{
    g_XRAnalyticsSink = sink != nullptr ? sink : &g_DroppingAnalyticsSink;
}

XRAnalyticsSink& GetXRAnalyticsSink()
{
    return *g_XRAnalyticsSink;
}

// ---------------------------------------------------------------------------------------
// The manager.

XRSubsystemManager& XRSubsystemManager::Get()
{
    if (g_XRSubsystemManager == nullptr)
        g_XRSubsystemManager = new XRSubsystemManager();
    return *g_XRSubsystemManager;
}

XRSubsystemManager* XRSubsystemManager::Existing()
{
    return g_XRSubsystemManager;
}

void XRSubsystemManager::DestroyInstance()
{
    // The pointer is cleared only after the destructor has run, so code called during the shutdown
    // of the instances still gets this manager from Existing and Get does not make a second one.
    delete g_XRSubsystemManager;
    g_XRSubsystemManager = nullptr;
}

XRSubsystemManager::~XRSubsystemManager()
{
    DestroyAllInstances();
    ClearRegistry();
    for (XRSubsystemDescriptor* prototype : m_DescriptorPrototypes)
        delete prototype;
}

void XRSubsystemManager::RegisterDescriptorPrototype(XRSubsystemDescriptor* prototype)
{
    m_DescriptorPrototypes.push_back(prototype);
}

void XRSubsystemManager::ReloadSubsystems()
{
    for (XRSubsystemDescriptor* prototype : m_DescriptorPrototypes)
        prototype->RegisterProviderInterface();
    DiscoverSubsystems();
}

void XRSubsystemManager::DiscoverSubsystems(const core::string& searchPath)
{
    GetXRManagedMirror().ReloadStarted();
    // The instances first: shutting one down calls through its descriptor, which the registry
    // owns.
    DestroyAllInstances();
    // Must come before the folders are read, since reading appends to the same lists and the old
    // descriptors would otherwise stay beside the new ones.
    ClearRegistry();
    const core::string path = searchPath.empty() ? GetDataFolderPath() + "/KolviSubsystems" : searchPath;
    std::vector<std::string> entries;
    std::error_code ec;
    // The error code overload keeps a missing or unreadable folder from throwing. The loop then
    // ends at once or early, and discovery goes on with the entries collected so far, possibly
    // none.
    for (fs::directory_iterator it(path.c_str(), ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path().string());
    // Directory order is unspecified. Sorting fixes the order of the descriptors, and with it
    // which one wins when two share an id or when several could serve the same VR device kind.
    std::sort(entries.begin(), entries.end());
    XRLog("[XR] Discovering subsystems at path %s\n", path.c_str());
    for (const std::string& entry : entries)
        ReadManifestFolder(core::string(entry.c_str()));

    // Only descriptors in the main list are reported; those of managed-provider support plug-ins
    // are in the other list and send no event.
    for (XRSubsystemDescriptor* d : m_Descriptors)
        GetXRAnalyticsSink().Send("xrSubsystemInfo", {{"id", d->id},
                                                      {"plugin_name", d->plugin->name},
                                                      {"version", d->plugin->version},
                                                      {"library_name", d->plugin->libraryName}});
    GetXRManagedMirror().ReloadCompleted();
}

void XRSubsystemManager::ReadManifestFolder(const core::string& entry)
{
    const core::string manifestPath = entry + "/KolviSubsystemsManifest.json";
    std::string text;
    const ManifestRead read = ReadManifestText(manifestPath, text);
    if (read == ManifestRead::kAbsent)
        return;
    if (read == ManifestRead::kFailed)
    {
        XRLog("[XR] Failed reading JSON file %s\n", manifestPath.c_str());
        return;
    }
    // Owned by this function until it is pushed to m_Plugins, so the early return for a missing
    // name has to delete it.
    auto* plugin = new XRPluginManifest();
    // One parse serves the header and every kind's array.
    JSONRead reader(text.c_str(), 0, kMemSerialization);
    ReadXRManifestHeader(reader, *plugin);
    if (plugin->name.empty())
    {
        XRLog("[XR] Failed to parse json header for %s (did you forget to include name field?)\n",
              manifestPath.c_str());
        delete plugin;
        return;
    }
    plugin->manifestPath = manifestPath;
    if (plugin->libraryName.empty())
        XRLog("[XR] No library name supplied for plugin '%s' - we're assuming this plugin is meant only for managed "
              "providers. Native providers can't work without the \"libraryName\" field!\n",
              plugin->name.c_str());
    // From here the registry owns the plug-in, and it stays listed even if none of its descriptors
    // is accepted below.
    m_Plugins.push_back(plugin);

    if (m_DescriptorPrototypes.empty())
    {
        XRLog("[XR] No descriptors registered (did the subsystems get stripped?)\n");
        return;
    }
    for (XRSubsystemDescriptor* prototype : m_DescriptorPrototypes)
    {
        // The returned object belongs to this loop: it is either kept in m_ManifestReaders or
        // deleted before the next prototype.
        XRJsonObject* object = prototype->ReadManifestFrom(reader);
        const uint32_t n = object->GetCount();
        const char* key = prototype->GetManifestArrayKey();
        if (n == 0)
        {
            XRLog("[XR] No descriptors matched for  %s in %s.\n", key, manifestPath.c_str());
            delete object;
            continue;
        }
        XRLog("[XR] %d '%s' descriptors matched in %s\n", int(n), key, manifestPath.c_str());
        bool accepted = false;
        for (uint32_t i = 0; i < n; ++i)
        {
            XRSubsystemDescriptor* d = object->GetDescriptor(i);
            // Without a library there is nothing native to load, so only a descriptor with managed
            // info can ever be provided. The others are skipped one by one and the rest of the
            // array is still considered.
            if (plugin->libraryName.empty() && !d->HasManagedInfo())
            {
                XRLog("[XR] Subsystem descriptor for '%s' in plugin '%s' doesn't have valid \"managedInfo\" data and "
                      "the plugin lists no \"libraryName\", so this provider won't be available!\n",
                      d->id.c_str(), plugin->name.c_str());
                continue;
            }
            // Set only past the check above, so a skipped display entry does not count.
            // ClearRegistry resets it.
            if (std::strcmp(key, "displays") == 0)
                m_HasDisplayDescriptor = true;
            d->OnAdded();
            d->plugin = plugin;
            // Support descriptors are kept apart so that lookup by id, VR device creation and the
            // managed descriptor objects do not see them. RegisterLifecycleProvider searches them
            // as its second choice.
            if (plugin->supportsManagedProviders)
                m_ManagedSupportDescriptors.push_back(d);
            else
                m_Descriptors.push_back(d);
            accepted = true;
        }
        // The object holds the descriptors that the lists only point at, so one accepted
        // descriptor keeps the whole object. If 1 of 3 is accepted, the object stays with all
        // three, and only the accepted one is in a list.
        if (accepted)
            m_ManifestReaders.push_back(object);
        else
            delete object;
    }
}

void XRSubsystemManager::ClearRegistry()
{
    m_HasDisplayDescriptor = false;
    // Every accepted descriptor was told it was added, those of managed providers too.
    for (XRSubsystemDescriptor* d : m_Descriptors)
        d->OnRemoved();
    for (XRSubsystemDescriptor* d : m_ManagedSupportDescriptors)
        d->OnRemoved();
    // Plug-ins go only after the OnRemoved calls, during which each descriptor's plug-in pointer
    // must still be valid.
    for (XRPluginManifest* plugin : m_Plugins)
        delete plugin;
    m_Plugins.clear();
    // Deleting these frees the descriptors, so the two descriptor lists dangle until they are
    // cleared just below. Nothing may walk them in between.
    for (XRJsonObject* object : m_ManifestReaders)
        delete object;
    m_ManifestReaders.clear();
    m_Descriptors.clear();
    m_ManagedSupportDescriptors.clear();
    GetXRManagedMirror().ClearDescriptors();
}

// Both strings must match exactly: a support version "1.0" does not find a plug-in of version
// "1.0.0".
XRPluginManifest* XRSubsystemManager::FindPlugin(const core::string& name, const core::string& version) const
{
    for (XRPluginManifest* plugin : m_Plugins)
        if (plugin->name == name && plugin->version == version)
            return plugin;
    return nullptr;
}

XRSubsystemDescriptor* XRSubsystemManager::FindDescriptor(const core::string& id) const
{
    for (XRSubsystemDescriptor* d : m_Descriptors)
        if (d->id == id)
            return d;
    return nullptr;
}

XRSubsystem* XRSubsystemManager::CreateSubsystem(XRSubsystemDescriptor* d)
{
    if (d == nullptr)
        return nullptr;
    // Keeps to one instance per descriptor. The caller gets the existing one, already initialized,
    // and shares it with whoever created it.
    for (XRSubsystem* instance : m_Instances)
        if (instance->descriptor == d)
        {
            XRLog("[XR] Subsystem %s already instantiated, returning reference\n", d->id.c_str());
            return instance;
        }
    XRPluginManifest* owner = d->plugin;
    // The plug-in whose library gets loaded. It is the descriptor's own unless a support version
    // is given, in which case the native code lives in the support plug-in.
    XRPluginManifest* from = owner;
    const char* failure = "[XR] Unable to load plugin %s for subsystem %s\n";
    if (!d->supportVersion.empty())
    {
        from = FindPlugin(d->supportName, d->supportVersion);
        if (from == nullptr)
        {
            XRLog("[XR] Failed to find managed-provider support library '%s' for subsystem provider '%s' in plugin "
                  "'%s' - can't create provider! Did you forget to include the package that supports managed "
                  "providers at this version?\n",
                  d->supportName.c_str(), d->id.c_str(), owner != nullptr ? owner->name.c_str() : "");
            return nullptr;
        }
        XRLog("[XR] Loading managed-provider support plugin '%s' for subsystem '%s'...\n", from->libraryName.c_str(),
              d->id.c_str());
        failure = "[XR] Unable to load managed-provider support library '%s' for subsystem '%s'\n";
    }
    else
    {
        XRLog("[XR] Loading plugin %s for subsystem %s...\n", owner != nullptr ? owner->libraryName.c_str() : "",
              d->id.c_str());
    }
    // Has to precede CreateInstance and Initialize: the load is when the plug-in registers the
    // callbacks for this descriptor.
    if (from == nullptr || !from->library.Load(from->libraryName, from->Folder()))
    {
        XRLog(failure, from != nullptr ? from->libraryName.c_str() : "", d->id.c_str());
        return nullptr;
    }
    XRSubsystem* instance = d->CreateInstance();
    if (instance == nullptr)
    {
        XRLog("[XR] Could not create instance for subsystem %s\n", d->id.c_str());
        return nullptr;
    }
    // Set before Initialize, because the lifecycle callbacks are reached through the descriptor.
    instance->descriptor = d;
    const KolviSubsystemErrorCode result = instance->Initialize();
    if (result != 0)
    {
        XRLog("[XR] Failed to initialize subsystem %s [error: %d]\n", d->id.c_str(), int(result));
        delete instance;
        return nullptr;
    }
    // Listed only after a successful start-up, so a failed instance is deleted above without
    // leaving a trace in the list, and a later call can try the same descriptor again.
    m_Instances.push_back(instance);
    GetXRManagedMirror().InitializeInstance(*instance);
    return instance;
}

void XRSubsystemManager::DestroySubsystem(XRSubsystem* instance)
{
    if (instance == nullptr)
        return;
    // Runs while the library is still loaded, since the provider's callbacks are code inside it.
    instance->Shutdown();
    XRPluginManifest* plugin = instance->descriptor != nullptr ? instance->descriptor->plugin : nullptr;
    if (plugin != nullptr)
    {
        // The library stays while another live instance uses it. With a display and an input
        // instance from one plug-in, destroying the first unloads nothing and destroying the
        // second unloads the library.
        bool shared = false;
        for (XRSubsystem* other : m_Instances)
            if (other != instance && other->descriptor != nullptr && other->descriptor->plugin != nullptr &&
                other->descriptor->plugin->library == plugin->library)
                shared = true;
        if (!shared)
            plugin->library.Unload();
    }
    auto found = std::find(m_Instances.begin(), m_Instances.end(), instance);
    if (found == m_Instances.end())
        return;
    // The mirror is told before the delete, as it is handed a reference to the instance.
    GetXRManagedMirror().RemoveInstance(*instance);
    m_Instances.erase(found);
    // Without this a later start or stop of the VR device subsystems would call into a deleted
    // instance.
    RemoveFirst(m_VRDeviceInstances, instance);
    delete instance;
}

void XRSubsystemManager::DestroyAllInstances()
{
    GetXRManagedMirror().ClearInstances();
    // All shutdowns finish before the first unload in the next loop. In a single loop, unloading
    // for one instance could remove code that another instance from the same plug-in still needs
    // for its shutdown.
    for (XRSubsystem* instance : m_Instances)
        instance->Shutdown();
    for (XRSubsystem* instance : m_Instances)
    {
        if (instance->descriptor != nullptr && instance->descriptor->plugin != nullptr)
            instance->descriptor->plugin->library.Unload();
        delete instance;
    }
    m_Instances.clear();
    m_VRDeviceInstances.clear();
}

void XRSubsystemManager::ReportSingleSubsystemAnalytics(const core::string& id)
{
    GetXRAnalyticsSink().Send("xrSubsystemInfo", {{"id", id}});
}

void XRSubsystemManager::ConstructManagedDescriptors()
{
    XRManagedMirror& mirror = GetXRManagedMirror();
    mirror.ClearDescriptors();
    // Descriptors of managed-provider support plug-ins get no managed object.
    for (XRSubsystemDescriptor* d : m_Descriptors)
        mirror.InitializeDescriptor(*d);
}

// Returns the kind bits that were obtained, so a caller compares them with the mask to see what is
// missing. The pattern may occur anywhere in the id.
uint32_t XRSubsystemManager::CreateSubsystemsForVRDevice(const core::string& namePattern, uint32_t kindMask)
{
    if (kindMask == 0 || m_Descriptors.empty())
        return 0;
    uint32_t created = 0;
    for (XRSubsystemDescriptor* d : m_Descriptors)
    {
        const uint32_t bits = d->GetLegacyKindBits();
        if (!d->overrideLegacyVR || (bits & kindMask) == 0)
            continue;
        // The first descriptor that works takes its kind. With mask 3 and descriptors of bits 1, 1
        // and 2, the first sets created to 1, the second is skipped and the third makes it 3. If
        // the first fails, created stays 0 and the second gets its turn.
        if (d->id.find(namePattern) == core::string::npos || (bits & created) != 0)
            continue;
        if (XRSubsystem* instance = CreateSubsystem(d))
        {
            m_VRDeviceInstances.push_back(instance);
            created |= bits;
        }
        else
        {
            XRLog("VR Support: couldn't initialize %s\n", d->plugin != nullptr ? d->plugin->libraryName.c_str() : "");
        }
    }
    return created;
}

bool XRSubsystemManager::StartVRDeviceSubsystems()
{
    // Stops at the first failure. Subsystems started before it keep running, and undoing that is
    // left to the caller.
    for (XRSubsystem* instance : m_VRDeviceInstances)
        if (instance->Start() != 0)
            return false;
    return true;
}

void XRSubsystemManager::StopVRDeviceSubsystems()
{
    for (XRSubsystem* instance : m_VRDeviceInstances)
        instance->Stop();
}

void XRSubsystemManager::DestroyVRDeviceSubsystems()
{
    // A copy, because DestroySubsystem erases from m_VRDeviceInstances and would invalidate the
    // iteration over it.
    const BorrowedList<XRSubsystem> instances = m_VRDeviceInstances;
    for (XRSubsystem* instance : instances)
        DestroySubsystem(instance);
    m_VRDeviceInstances.clear();
}

KolviRegisterResult XRSubsystemManager::RegisterLifecycleProvider(const char* pluginName, const char* id,
                                                                  const KolviLifecycleProvider* provider)
{
    // The longest accepted string has kKolviXRStringSize - 1 characters, which leaves room for the
    // terminator. strnlen stops at the limit, so an unterminated string is not read beyond it.
    if (pluginName == nullptr || id == nullptr ||
        strnlen(pluginName, kKolviXRStringSize) >= size_t(kKolviXRStringSize) ||
        strnlen(id, kKolviXRStringSize) >= size_t(kKolviXRStringSize))
    {
        XRLog("[XR] pluginName or id longer than kKolviXRStringSize.\n");
        return kKolviRegisterResultInvalidArguments;
    }
    // One missing callback rejects the whole table before a descriptor is changed.
    if (provider == nullptr || provider->Initialize == nullptr || provider->Start == nullptr ||
        provider->Stop == nullptr || provider->Shutdown == nullptr)
    {
        XRLog("[XR] Invalid KolviLifecycleProvider.\n");
        return kKolviRegisterResultInvalidArguments;
    }
    auto matches = [&](const XRSubsystemDescriptor* d)
    { return d->plugin != nullptr && d->plugin->name == pluginName && d->id == id; };
    // First choice: a descriptor the plug-in provides itself. A match here ends the call, so the
    // support descriptors are not consulted.
    for (XRSubsystemDescriptor* d : m_Descriptors)
        if (matches(d))
        {
            XRLog("[XR] %s successfully registered Provider for %s\n", pluginName, id);
            d->lifecycle.provider = *provider;
            return kKolviRegisterResultOk;
        }
    XRSubsystemDescriptor* support = nullptr;
    for (XRSubsystemDescriptor* d : m_ManagedSupportDescriptors)
        if (matches(d))
        {
            support = d;
            break;
        }
    if (support == nullptr)
    {
        XRLog("[XR] %s failed to register Provider for %s (json name or id doesn't match?)\n", pluginName, id);
        return kKolviRegisterResultNoMatchingDescriptor;
    }
    int count = 0;
    // A support plug-in registers under its own id, but the callbacks are needed by the
    // descriptors that name it. Each one whose support name and version equal the plug-in's gets
    // them: if two descriptors name "Support" at "2.0", both are filled and count is 2.
    for (XRSubsystemDescriptor* d : m_Descriptors)
        if (d->supportName == support->plugin->name && d->supportVersion == support->plugin->version)
        {
            d->lifecycle.provider = *provider;
            ++count;
        }
    // The support descriptor exists but no descriptor refers to its plug-in, so the provider was
    // stored nowhere and the plug-in is told so.
    if (count == 0)
    {
        XRLog("[XR] '%s' failed to find any matching lifecycle providers - this should only be called from the plugin "
              "when a matching subsystem is being created, so this failure case should never happen!",
              pluginName);
        return kKolviRegisterResultNoMatchingDescriptor;
    }
    XRLog("[XR] '%s' successfully registered lifecycle provider for '%i' matching managed providers\n", pluginName,
          count);
    return kKolviRegisterResultOk;
}
