#pragma once
// Broadcasts from the engine to every loaded native plug-in (extension events and extension
// queries), and the shader-compiler extension records that the shader code consults.
//
// The loaded-plug-in list exists from runtime initialisation to shutdown. Nothing in this
// system loads plug-ins: a plug-in loader adds records with AddLoadedPluginRecord. The list
// is guarded by a mutex; callbacks are called outside it, in list order, on the calling
// thread (or, for the render-thread form, wherever the device runs its custom markers).

#include <cstdint>

typedef void (*KolviRenderingEvent)(int32_t eventId, void* data);
typedef bool (*KolviExtensionQuery)(int32_t queryId, int32_t mode);

struct LoadedPluginRecord
{
    void (*reserved)() = nullptr;
    KolviRenderingEvent eventCallback = nullptr;
    KolviExtensionQuery queryCallback = nullptr;
};

void CreateLoadedPluginList();
void DestroyLoadedPluginList();
void AddLoadedPluginRecord(const LoadedPluginRecord& record);

// The extension events a stereo camera sends around each eye it draws a pass for, their data
// the eye's number (PluginStereoEventData): the eye about to begin, then, once the VR device
// has begun it, the eye whose target is now bound.
enum PluginStereoEvent : int32_t
{
    kPluginEventStereoTarget = 0,
    kPluginEventStereoEye = 1,
};

namespace PluginInterface
{
    void InvokeExtensionEvent(int32_t eventId, void* data);
    void InvokeExtensionEventOnRenderThread(int32_t eventId, void* data);
    // Mode 2: every query is called, false. Mode 1: true when any answers true. Mode 0: true
    // when none answers true (also with no plug-ins). Other modes: false, nothing called.
    bool QueryExtensions(int32_t queryId, int32_t mode);
    // A pointer to the eye's number (an int32_t, 0 left, 1 right) that stays valid for the run,
    // as the render thread reads it after the call that sent it has returned.
    void* StereoEventData(int eye);
} // namespace PluginInterface
