#pragma once
// Native plug-ins: dynamic libraries, and the registry of native plug-ins whose
// hooks receive graphics-device events, render events and audio-effect
// enumeration.
//
// The registry starts empty; this program has no operation that adds to it
// except AddPlugin, used by tests and by a future plug-in loader.
//
// Thread safety: LoadDynamicLibrary and FindSymbol from any thread. The registry
// and the event entries belong to the thread that drives the graphics device
// (InvokeRenderEvent runs where the device runs plug-in events).

#include <cstdint>

// One registered plug-in's hooks; null hooks are skipped.
struct NativePluginRecord
{
    // (argument) -> result; 0 when absent.
    int (*audioEffectHook)(void* argument) = nullptr;
    void (*deviceEventHook)(void* nativeDevice, int rendererType, int eventType) = nullptr;
    void (*renderEventHook)(int event) = nullptr;
};

namespace Plugins
{
    // Opens the library with immediate symbol binding; null on failure, logging
    // "Plugins: Couldn't open %s, error: %s" when reportErrors is set. A path with a slash
    // is checked before the loader maps it (NativeLibraryFile): a damaged file, or no
    // regular file, is refused with that line whatever reportErrors says, since no caller
    // expects one the way it expects a library to be missing.
    void* LoadDynamicLibrary(const char* path, bool reportErrors = true);
    void UnloadDynamicLibrary(void* handle);
    // Null when the handle or the symbol is missing.
    void* FindSymbol(void* handle, const char* name);

    // Remembers the renderer type for event 0 (initialise), invokes
    // GlobalCallbacks::graphicsDeviceEvent, then every plug-in's device hook.
    void InvokeGraphicsDeviceEvent(void* nativeDevice, int rendererType, int eventType);
    // Renderer type of the last initialise event; -1 before any.
    int GetLastRendererType();
    // Only with a graphics device: every plug-in's render hook, between the
    // device's BeforePluginRender and AfterPluginRender.
    void InvokeRenderEvent(int event);

    int GetCount();
    // The plug-in's audio-effect hook result; 0 without a hook or out of range.
    int InvokeAudioEffectHook(int index, void* argument);

    void AddPlugin(const NativePluginRecord& record);
    void ClearPlugins();
} // namespace Plugins
