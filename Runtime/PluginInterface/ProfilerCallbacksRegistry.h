#pragma once
// Profiler callbacks for native plug-ins: four category-created slots, up to four
// marker-created entries, marker-event callbacks linked into the markers' chains, frame
// and thread-created callbacks. Published as ProfilerCallbacksInterface and its version 2.
//
// Every function answers 0 on success and -1 when the profiler (or the thread registry) is
// absent or a limit is reached. Any thread may call them: the category slots and the
// marker-created entries have their own spin locks (never held while the profiler is
// called), the marker-event entries a reader/writer lock. A removed marker-event record is
// freed at the second frame callback after its removal, when no profiler thread can still
// be running it.

#include <cstdint>

class ProfilerMarker;
class Thread;
struct ProfilerMarkerData;

struct KolviProfilerCategoryDesc
{
    uint16_t id;
    uint16_t reserved; // 0
    uint32_t rgbaColor;
    const char* name;
};

typedef void (*KolviProfilerCreateCategoryCallback)(const KolviProfilerCategoryDesc* desc, void* userData);
typedef void (*KolviProfilerCreateMarkerCallback)(const ProfilerMarker* marker, void* userData);
typedef void (*KolviProfilerMarkerEventCallback)(const ProfilerMarker* marker, uint16_t eventType, uint16_t dataCount,
                                                 const ProfilerMarkerData* data, void* userData);
typedef void (*KolviProfilerFrameCallback)(void* userData);
typedef void (*KolviProfilerThreadCallback)(Thread* thread, void* userData);

struct ProfilerCallbacksInterface
{
    int (*AddCategoryCreatedCallback)(KolviProfilerCreateCategoryCallback callback, void* userData);
    int (*RemoveCategoryCreatedCallback)(KolviProfilerCreateCategoryCallback callback, void* userData);
    int (*AddMarkerCreatedCallback)(KolviProfilerCreateMarkerCallback callback, void* userData);
    int (*RemoveMarkerCreatedCallback)(KolviProfilerCreateMarkerCallback callback, void* userData);
    int (*AddMarkerEventCallback)(const ProfilerMarker* marker, KolviProfilerMarkerEventCallback callback,
                                  void* userData);
    // With a marker: the first entry of that marker with this callback (and userData unless
    // it is 0). Without: every entry with this callback (and userData unless 0).
    int (*RemoveMarkerEventCallback)(const ProfilerMarker* marker, KolviProfilerMarkerEventCallback callback,
                                     void* userData);
    int (*AddFrameCallback)(KolviProfilerFrameCallback callback, void* userData);
    int (*RemoveFrameCallback)(KolviProfilerFrameCallback callback, void* userData);
    int (*AddThreadCreatedCallback)(KolviProfilerThreadCallback callback, void* userData);
    int (*RemoveThreadCreatedCallback)(KolviProfilerThreadCallback callback, void* userData);
};

struct ProfilerCallbacksInterfaceV2 : ProfilerCallbacksInterface
{
    int (*ReservedCallbackA)();
    int (*ReservedCallbackB)();
};

// The interface tables (static; valid for the whole process).
const ProfilerCallbacksInterface* GetProfilerCallbacksInterface();
const ProfilerCallbacksInterfaceV2* GetProfilerCallbacksInterfaceV2();

// Created by the runtime step of order -9 (and registered with its two interfaces);
// destroyed at shutdown after withdrawing every callback it gave to the profiler.
void CreateProfilerCallbacksRegistry();
void DestroyProfilerCallbacksRegistry();
bool ProfilerCallbacksRegistryExists();
