/*
 * Keeps one global XRPreInit object and hooks it to the callback that runs before the graphics
 * device is created. That step publishes the registration table, loads the library named in the
 * boot configuration and calls its entry function, which can register a provider through the
 * table. Queries then go to the stored provider, or get fixed answers while its function pointers
 * are null. The object must exist before the callback fires, and the table must be published
 * before the library's entry looks for it.
 */
#include "Modules/XR/XRPreInit.h"

#include "Modules/XR/XRSubsystem.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/GfxDevice/Plugins.h"

#include <cstring>

namespace
{
    XRPreInit* g_XRPreInit = nullptr;

    // The table holds plain function pointers, so this free function stands in for the member
    // call; a registration that arrives while no object exists is dropped.
    void RegisterPreInitProviderEntry(const XRPreInitProvider* provider)
    {
        if (g_XRPreInit != nullptr)
            g_XRPreInit->RegisterPreInitProvider(provider);
    }
    void PreGraphicsStep()
    {
        if (g_XRPreInit != nullptr)
            g_XRPreInit->RunPreGraphicsStep();
    }

    // An empty list still takes one byte, its terminator: capacity 16 with a buffer gives "" and a
    // count of 1, while capacity 0 or a null buffer gives a count of 0.
    int32_t EmptyNameList(uint32_t capacity, uint32_t* count, char* buffer)
    {
        if (capacity != 0 && buffer != nullptr)
        {
            buffer[0] = '\0';
            if (count != nullptr)
                *count = 1;
        }
        else if (count != nullptr)
            *count = 0;
        return 1;
    }

    // "/a/b/Data" gives "/a/b"; a path without a slash gives ".".
    core::string ApplicationFolder()
    {
        core::string data = GetDataFolderPath();
        const size_t slash = data.rfind('/');
        return slash == core::string::npos ? core::string(".") : data.substr(0, slash);
    }
} // namespace

XRPreInit::XRPreInit()
{
    // The first one made is the engine's (a second, in a test, leaves it in place).
    if (g_XRPreInit != nullptr)
        return;
    g_XRPreInit = this;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.beforeGraphicsDeviceCreation.IsRegistered(&PreGraphicsStep))
        callbacks.beforeGraphicsDeviceCreation.Register(&PreGraphicsStep);
}

XRPreInit::~XRPreInit()
{
    // A second object never became the global one, so its end must leave the pointer and the
    // callback alone.
    if (g_XRPreInit != this)
        return;
    g_XRPreInit = nullptr;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (callbacks.beforeGraphicsDeviceCreation.IsRegistered(&PreGraphicsStep))
        callbacks.beforeGraphicsDeviceCreation.Unregister(&PreGraphicsStep);
}

void XRPreInit::RegisterPreInitProvider(const XRPreInitProvider* provider)
{
    if (provider == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // The record is copied, so the caller's may go away, but userData and the functions it points
    // to must stay valid.
    m_Provider = *provider;
}

int32_t XRPreInit::QueryPreInitValue(uint64_t* value)
{
    Mutex::AutoLock lock(m_Mutex);
    // The provider runs with the mutex held, so a registration from another thread waits until it
    // returns.
    if (m_Provider.QueryPreInitValue != nullptr)
        return m_Provider.QueryPreInitValue(m_Provider.userData, value);
    if (value != nullptr)
        *value = 0;
    return 1;
}

int32_t XRPreInit::QueryPreInitValueFor(uint32_t input, uint64_t input64, uint64_t* value)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Provider.QueryPreInitValueFor != nullptr)
        return m_Provider.QueryPreInitValueFor(m_Provider.userData, input, input64, value);
    if (value != nullptr)
        *value = 0;
    // Without a provider this answers 0 where QueryPreInitValue answers 1, though both clear the
    // value.
    return 0;
}

int32_t XRPreInit::QueryPreInitNameListA(uint32_t capacity, uint32_t* count, char* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Provider.QueryPreInitNameListA != nullptr)
        return m_Provider.QueryPreInitNameListA(m_Provider.userData, capacity, count, buffer);
    return EmptyNameList(capacity, count, buffer);
}

int32_t XRPreInit::QueryPreInitNameListB(uint32_t capacity, uint32_t* count, char* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Provider.QueryPreInitNameListB != nullptr)
        return m_Provider.QueryPreInitNameListB(m_Provider.userData, capacity, count, buffer);
    return EmptyNameList(capacity, count, buffer);
}

void XRPreInit::RunPreGraphicsStep()
{
    // Static, so the address handed to the registry stays valid after this step returns.
    static XRPreInitInterface table = []
    {
        XRPreInitInterface t;
        t.RegisterPreInitProvider = &RegisterPreInitProviderEntry;
        return t;
    }();
    GetPluginInterfaceRegistry()->RegisterInterface(kKolviXRPreInitInterfaceGUID, &table);
    const char* name = GetBootConfig().GetValue(kXRPreInitLibraryBootKey);
    if (name == nullptr || *name == '\0')
        return;
    // The name comes from the bundle: it never leaves the application's own folder. A refused
    // name is reported as the loader reports a library it cannot open.
    const core::string plain(name);
    if (!IsPlainXRLibraryName(plain))
    {
        ErrorStringFormat("Plugins: Couldn't open %s, error: %s", name, "not a plain library name");
        return;
    }
    const core::string path = ApplicationFolder() + "/Frameworks/lib" + plain + ".so";
    void* library = Plugins::LoadDynamicLibrary(path.c_str(), true);
    if (library == nullptr)
        return;
    auto entry = reinterpret_cast<XRSDKPreInitFunction>(Plugins::FindSymbol(library, kXRSDKPreInitSymbol));
    if (entry != nullptr)
        entry(GetPluginInterfaceRegistry());
}

XRPreInit* GetXRPreInit()
{
    return g_XRPreInit;
}

void CreateXRPreInit()
{
    // The constructor stores the new object in g_XRPreInit, so the result of new is not kept here.
    if (g_XRPreInit == nullptr)
        new XRPreInit();
}

void DestroyXRPreInit()
{
    // The destructor clears the pointer, so a second call deletes null, which does nothing.
    delete g_XRPreInit;
}
