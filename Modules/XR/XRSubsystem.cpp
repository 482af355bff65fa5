/*
 * Implements the common machinery under the XR subsystem kinds: getting plug-in code running,
 * turning manifest arrays into descriptors, and driving instances through the provider callbacks.
 * Loading a library runs its entry point with the interface registry, where the plug-in finds the
 * tables through which it registers lifecycle providers with the subsystem manager. Each instance
 * later reaches its callbacks through descriptor->lifecycle.provider, so a descriptor has to
 * outlive the instances made from it. The base lifecycle methods share the running flag and funnel
 * through CallProvider. The projection helpers at the end stand apart and keep no state.
 */
#include "Modules/XR/XRSubsystem.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/XR/XRSubsystemKinds.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Plugins.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>

void XRLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintfV(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------
// Libraries.

namespace
{
    // The map is built on first use, so plug-ins can register from static initialisers of other
    // translation units, whatever order those run in.
    std::map<std::string, KolviXRPluginLoadFunction>& StaticXRPlugins()
    {
        static std::map<std::string, KolviXRPluginLoadFunction> plugins;
        return plugins;
    }
} // namespace

// Registering a name again replaces its load function.
void RegisterStaticXRPlugin(const char* libraryName, KolviXRPluginLoadFunction load)
{
    StaticXRPlugins()[libraryName != nullptr ? libraryName : ""] = load;
}

// Removes the load function only; whatever the plug-in has already registered with the engine
// stays.
void UnregisterStaticXRPlugin(const char* libraryName)
{
    StaticXRPlugins().erase(libraryName != nullptr ? libraryName : "");
}

// A name registered with a null load function counts as absent, so XRLibrary::Load goes on to look
// for a library file.
bool LoadStaticPlugin(const char* libraryName)
{
    auto found = StaticXRPlugins().find(libraryName != nullptr ? libraryName : "");
    if (found == StaticXRPlugins().end() || found->second == nullptr)
        return false;
    found->second(GetPluginInterfaceRegistry());
    return true;
}

bool IsPlainXRLibraryName(const core::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    if (name.find('/') != core::string::npos || name.find('\\') != core::string::npos)
        return false;
    // Two dots are refused anywhere in the name, not just as a path step: "a.b" passes, "a..b"
    // does not.
    return name.find("..") == core::string::npos;
}

XRLibrary::~XRLibrary()
{
    Unload();
}

// Repeated calls after a success return true without running the entry point again, whatever name
// they pass. For name "foo" and folder "/p" the file is "/p/libfoo.so". A statically linked
// plug-in leaves handle null, so loaded, not handle, tells whether the plug-in is in use.
bool XRLibrary::Load(const core::string& name, const core::string& folder)
{
    if (loaded)
        return true;
    // The name comes from a file: it never leaves the plug-in's folder.
    if (!IsPlainXRLibraryName(name))
        return false;
    if (LoadStaticPlugin(name.c_str()))
    {
        loaded = true;
        return true;
    }
    const core::string path = folder + "/lib" + name + ".so";
    void* library = Plugins::LoadDynamicLibrary(path.c_str(), false);
    if (library == nullptr)
        return false;
    auto load = reinterpret_cast<KolviXRPluginLoadFunction>(Plugins::FindSymbol(library, kKolviXRPluginLoadSymbol));
    if (load == nullptr)
        return false;
    load(GetPluginInterfaceRegistry());
    handle = library;
    loaded = true;
    return true;
}

void XRLibrary::Unload()
{
    // Provider pointers outlive a reload, so the library stays mapped.
    if (!loaded)
        return;
    loaded = false;
    handle = nullptr;
}

// ---------------------------------------------------------------------------------------
// Descriptors and their arrays.

void XRSubsystemDescriptor::ReadBaseKeys(JSONRead& reader)
{
    reader.Transfer(id, "id");
    reader.Transfer(overrideLegacyVR, "overrideLegacyVR");
    // EndField pairs only with a field that opened. Without managedInfo, supportName stays empty,
    // and CallProvider then hands callbacks the plug-in's own userData.
    if (reader.BeginField("managedInfo", "XRManagedProviderDescriptor", 0, true))
    {
        reader.Transfer(supportName, "supportName");
        reader.Transfer(supportVersion, "supportVersion");
        reader.EndField();
    }
}

void ReadXRDescriptorArray(const char* text, const char* arrayKey, const char* elementTypeName,
                           XRDescriptorArrayTarget& target)
{
    JSONRead reader(text, 0, kMemSerialization);
    ReadXRDescriptorArray(reader, arrayKey, elementTypeName, target);
}

void ReadXRDescriptorArray(JSONRead& reader, const char* arrayKey, const char* elementTypeName,
                           XRDescriptorArrayTarget& target)
{
    if (reader.HasParseError())
        return;
    int count = 0;
    if (!reader.BeginArrayField(arrayKey, 0, false, count))
        return;
    if (count > 0)
    {
        // Sizing comes before the loop because each descriptor's address is stored in its
        // lifecycle binding; growing the array later would leave those pointers dangling.
        target.Resize(uint32_t(count));
        for (int i = 0; i < count; ++i)
        {
            XRSubsystemDescriptor& descriptor = target.At(uint32_t(i));
            descriptor.lifecycle.descriptor = &descriptor;
            reader.EnterElement(i, elementTypeName);
            descriptor.ReadBaseKeys(reader);
            descriptor.ReadOwnKeys(reader);
            reader.LeaveElement();
        }
    }
    // An empty array was opened too, so it must be closed here to put the reader back where the
    // caller had it.
    reader.EndArrayField();
}

// Runs while the reader still stands in the array element, after the base keys. Kinds without an
// override read the base keys alone.
void XRCameraSubsystemDescriptor::ReadOwnKeys(JSONRead& reader)
{
    reader.Transfer(providesAverageBrightness, "providesAverageBrightness");
    reader.Transfer(providesAverageColorTemperature, "providesAverageColorTemperature");
    reader.Transfer(providesProjectionMatrix, "providesProjectionMatrix");
    reader.Transfer(providesDisplayMatrix, "providesDisplayMatrix");
    reader.Transfer(providesTimestamp, "providesTimestamp");
}

void XRDepthSubsystemDescriptor::ReadOwnKeys(JSONRead& reader)
{
    reader.Transfer(supportsFeaturePoints, "supportsFeaturePoints");
}

void XRDisplaySubsystemDescriptor::ReadOwnKeys(JSONRead& reader)
{
    reader.Transfer(splashScreenIsWorldLocked, "splashScreenIsWorldLocked");
    reader.Transfer(disablesLegacyVr, "disablesLegacyVr");
}

void XRExampleSubsystemDescriptor::ReadOwnKeys(JSONRead& reader)
{
    reader.Transfer(supportsEditorMode, "supportsEditorMode");
    reader.Transfer(disableBackbufferMSAA, "disableBackbufferMSAA");
    reader.Transfer(stereoscopicBackbuffer, "stereoscopicBackbuffer");
    reader.Transfer(usePBufferEGL, "usePBufferEGL");
}

void XRGestureSubsystemDescriptor::ReadOwnKeys(JSONRead& reader)
{
    reader.Transfer(linkedInputSubsystemId, "linkedInputSubsystemId");
}

void XRInputSubsystemDescriptor::ReadOwnKeys(JSONRead& reader)
{
    reader.Transfer(disablesLegacyInput, "disablesLegacyInput");
}

// ---------------------------------------------------------------------------------------
// Provider tables.

int32_t RegisterXRLifecycleProviderEntry(const char* pluginName, const char* id, const KolviLifecycleProvider* provider)
{
    return XRSubsystemManager::Get().RegisterLifecycleProvider(pluginName, id, provider);
}

// The table is filled on the first call; later calls register the same address under another
// kind's identifier.
void RegisterXRLifecycleOnlyInterface(const KolviInterfaceGUID& guid)
{
    // The registry keeps pointers: one table for the process, shared by the kinds.
    static IKolviXRSubsystemInterface table = []
    {
        IKolviXRSubsystemInterface t;
        t.RegisterLifecycleProvider = &RegisterXRLifecycleProviderEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(guid, &table);
}

// ---------------------------------------------------------------------------------------
// Instances.

void* XRSubsystem::operator new(size_t size)
{
    return KOLVI_MALLOC(kMemVR, size);
}

// Must name the same label as operator new, so that the block is returned to the account it was
// taken from.
void XRSubsystem::operator delete(void* block) noexcept
{
    MemFreeNoThrow(block, kMemVR);
}

XRSubsystem::~XRSubsystem()
{
    for (void* block : ownedBlocks)
        MemFreeNoThrow(block, kMemVR);
    SetManagedHandle(ScriptingGCHandle::kInvalid);
}

void XRSubsystem::SetManagedHandle(uint64_t handle)
{
    // Adopting the old handle frees it when the owner goes.
    if (m_ManagedHandle != ScriptingGCHandle::kInvalid)
        ScriptingGCHandle::Adopt(m_ManagedHandle, ScriptingGCHandle::kWeak);
    m_ManagedHandle = handle;
}

// The block takes the larger of the two sizes. A 32-byte KolviXRMeshProviderV1 copied into a
// 48-byte block leaves the last 16 bytes zero, so function pointers the shorter record lacks read
// as null.
void* XRSubsystem::AddOwnedBlock(const void* record, size_t recordSize, size_t blockSize)
{
    const size_t size = blockSize > recordSize ? blockSize : recordSize;
    void* block = KOLVI_MALLOC_ALIGNED(kMemVR, size, 16);
    std::memset(block, 0, size);
    std::memcpy(block, record, recordSize);
    ownedBlocks.push_back(block);
    return block;
}

// With no descriptor or no callback, initialise and start fail with 1, while stop and shutdown
// answer 0, since there is nothing to undo.
KolviSubsystemErrorCode XRSubsystem::CallProvider(LifecycleCall call)
{
    if (descriptor == nullptr)
        return call == LifecycleCall::kInitialize || call == LifecycleCall::kStart ? 1 : 0;
    const KolviLifecycleProvider& provider = descriptor->lifecycle.provider;
    KolviSubsystemErrorCode (*callback)(KolviSubsystemHandle, void*) = nullptr;
    switch (call)
    {
    case LifecycleCall::kInitialize:
        callback = provider.Initialize;
        break;
    case LifecycleCall::kStart:
        callback = provider.Start;
        break;
    case LifecycleCall::kStop:
        callback = provider.Stop;
        break;
    case LifecycleCall::kShutdown:
        callback = provider.Shutdown;
        break;
    }
    if (callback == nullptr)
        return call == LifecycleCall::kInitialize || call == LifecycleCall::kStart ? 1 : 0;
    if (descriptor->supportName.empty())
        return callback(this, provider.userData);
    // This record replaces userData as the callback's second argument and carries the original
    // inside it. It lives on the stack, so the provider may use it only during the call.
    XRManagedProviderInfo info;
    std::memset(&info, 0, sizeof(info));
    info.userData = provider.userData;
    // Copying at most size minus one into zeroed memory keeps both strings terminated; longer ones
    // are cut.
    if (descriptor->plugin != nullptr)
        std::strncpy(info.manifestPath, descriptor->plugin->manifestPath.c_str(), sizeof(info.manifestPath) - 1);
    std::strncpy(info.id, descriptor->id.c_str(), sizeof(info.id) - 1);
    return callback(this, &info);
}

KolviSubsystemErrorCode XRSubsystem::InitializeBase()
{
    return CallProvider(LifecycleCall::kInitialize);
}

KolviSubsystemErrorCode XRSubsystem::StartBase()
{
    if (running)
        return 0;
    const KolviSubsystemErrorCode result = CallProvider(LifecycleCall::kStart);
    // Set after the callback, so IsRunning is still false while the provider starts. A failed
    // start leaves it false: Start can be tried again, and StopBase does nothing.
    running = result == 0;
    GetXRAnalyticsSink().Send("xrSubsystemStart", {{"subsystem", descriptor != nullptr ? descriptor->id : ""}});
    return result;
}

void XRSubsystem::StopBase()
{
    if (!running)
        return;
    // The provider's answer is ignored: the subsystem counts as stopped either way. IsRunning
    // stays true until the callback returns.
    CallProvider(LifecycleCall::kStop);
    running = false;
    GetXRAnalyticsSink().Send("xrSubsystemStop", {{"subsystem", descriptor != nullptr ? descriptor->id : ""}});
}

void XRSubsystem::ShutdownBase()
{
    // Goes through the virtual Stop, so a kind's own stop work runs before the provider shuts
    // down. The destructor does not call Shutdown; the owner does that first.
    if (running)
        Stop();
    CallProvider(LifecycleCall::kShutdown);
}

// ---------------------------------------------------------------------------------------
// Projections.

Matrix4x4f ProjectionToMatrix(const XRProjection& projection, float nearPlane, float farPlane)
{
    Matrix4x4f m;
    m.SetIdentity();
    if (projection.type == XRProjection::kMatrix)
        return projection.matrix;
    if (projection.type != XRProjection::kHalfAngles)
        return m;
    const float* h = projection.halfAngles;
    // Half angles that are all within 1e-4 of zero span no view and would divide by nearly zero,
    // so they give identity.
    bool allZero = true;
    for (int i = 0; i < 4; ++i)
        allZero = allZero && std::fabs(h[i]) <= 1e-4f;
    if (allZero)
        return m;
    const float n = nearPlane, f = farPlane;
    // Tangents times the near distance give the window's edges on the near plane. With near 1, far
    // 3 and tangents -1, 1, 1, -1, both scales are 1, both offsets 0, and the depth terms -2 and
    // -3: z = -1 gives -1/1 = -1, z = -3 gives 3/3 = 1.
    const float l = h[0] * n, r = h[1] * n, t = h[2] * n, b = h[3] * n;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = 0.0f;
    m.Get(0, 0) = 2.0f * n / (r - l);
    m.Get(1, 1) = 2.0f * n / (t - b);
    m.Get(0, 2) = (r + l) / (r - l);
    m.Get(1, 2) = (t + b) / (t - b);
    m.Get(2, 2) = -(f + n) / (f - n);
    m.Get(2, 3) = -2.0f * f * n / (f - n);
    m.Get(3, 2) = -1.0f;
    return m;
}

bool ApproximatelyEqual4(const float a[4], const float b[4], float tolerance)
{
    // Written as a negated "<=" so that a NaN in either array counts as different; a difference
    // equal to the tolerance still passes.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}
