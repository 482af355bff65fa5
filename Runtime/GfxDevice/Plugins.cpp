/*
 * Wraps the system's dynamic loader and passes device, render and audio-effect calls on to the
 * hooks of registered plug-ins. The two parts are separate: loading a library registers nothing,
 * and records enter the list only through AddPlugin. Hooks run in the order their records were
 * added, and that order also gives the index InvokeAudioEffectHook takes.
 */
#include "Runtime/GfxDevice/Plugins.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/NativeLibraryFile.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace
{
    std::vector<NativePluginRecord>& PluginList()
    {
        static std::vector<NativePluginRecord> plugins;
        return plugins;
    }
    int g_LastRendererType = -1;
} // namespace

namespace Plugins
{
    void* LoadDynamicLibrary(const char* path, bool reportErrors)
    {
        // dlopen answers a null path with a handle to the main program, so such a path must be
        // stopped before it gets there.
        if (path == nullptr || path[0] == '\0')
        {
            if (reportErrors)
                ErrorStringFormat("Plugins: Couldn't open %s, error: %s", "", "empty path");
            return nullptr;
        }
        // A name without a slash is looked up by the loader in the system's folders; a file
        // of ours is checked first, as the loader maps it before it could say it is cut.
        if (std::strchr(path, '/') != nullptr)
        {
            const NativeLibraryFile::Finding finding = NativeLibraryFile::CheckFile(path);
            if (finding.damage != NativeLibraryFile::Damage::kNone)
            {
                ErrorStringFormat("Plugins: Couldn't open %s, error: %s", path,
                                  NativeLibraryFile::Describe(finding).c_str());
                return nullptr;
            }
        }
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at the first call into
        // the library.
        void* handle = dlopen(path, RTLD_NOW);
        if (handle == nullptr && reportErrors)
        {
            const char* error = dlerror();
            ErrorStringFormat("Plugins: Couldn't open %s, error: %s", path, error != nullptr ? error : "");
        }
        return handle;
    }

    void UnloadDynamicLibrary(void* handle)
    {
        if (handle != nullptr)
            dlclose(handle);
    }

    void* FindSymbol(void* handle, const char* name)
    {
        // On Linux a null handle equals RTLD_DEFAULT, and dlsym would search the whole process
        // instead of failing.
        if (handle == nullptr || name == nullptr)
            return nullptr;
        return dlsym(handle, name);
    }

    void InvokeGraphicsDeviceEvent(void* nativeDevice, int rendererType, int eventType)
    {
        // Recorded before anyone is notified, so a callback or hook that asks for the renderer
        // type during event 0 gets the new one. Other events leave the stored type alone.
        if (eventType == 0)
        {
            g_LastRendererType = rendererType;
            // What the graphics-events interface tells plug-ins that ask for the device type.
            SetPluginDeviceType(rendererType);
        }
        GlobalCallbacks::Get().graphicsDeviceEvent.Invoke(eventType);
        // A hook must not add or clear plug-ins, as that would invalidate this iteration over the
        // vector.
        for (const NativePluginRecord& plugin : PluginList())
        {
            if (plugin.deviceEventHook != nullptr)
                plugin.deviceEventHook(nativeDevice, rendererType, eventType);
        }
    }

    int GetLastRendererType()
    {
        return g_LastRendererType;
    }

    void InvokeRenderEvent(int event)
    {
        GfxDevice* device = GetGfxDeviceUnchecked();
        if (device == nullptr)
            return;
        for (const NativePluginRecord& plugin : PluginList())
        {
            if (plugin.renderEventHook == nullptr)
                continue;
            // Each hook gets its own before and after pair, so the device is told about every
            // plug-in separately, and a record without a render hook costs no pair.
            device->BeforePluginRender();
            plugin.renderEventHook(event);
            device->AfterPluginRender();
        }
    }

    int GetCount()
    {
        return static_cast<int>(PluginList().size());
    }

    int InvokeAudioEffectHook(int index, void* argument)
    {
        if (index < 0 || index >= GetCount())
            return 0;
        const NativePluginRecord& plugin = PluginList()[index];
        return plugin.audioEffectHook != nullptr ? plugin.audioEffectHook(argument) : 0;
    }

    void AddPlugin(const NativePluginRecord& record)
    {
        // Duplicates are kept: a record added twice has its hooks called twice.
        PluginList().push_back(record);
    }

    void ClearPlugins()
    {
        // Drops the records only; no library is unloaded and the last renderer type stays.
        PluginList().clear();
    }
} // namespace Plugins
