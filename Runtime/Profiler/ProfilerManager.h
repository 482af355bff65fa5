#pragma once
// The profiler manager: the registry of profiler categories and markers and
// the hub of profiler callbacks.
//
// Categories: a table of {name, 32-bit colour}; the built-in ones come first
// (kProfilerCategory*), more can be registered. Adding a category-created
// callback calls it at once for every existing category.
// Markers register themselves at construction; marker-created callbacks hear
// about markers registered afterwards. Marker-event callback records are linked
// at the head of a marker's chain and unlinked under the profiler's lock.
// Frame callbacks are called once per frame by InvokeFrameCallbacks (the player
// loop calls it at the end of each frame).
// Recorders count a marker's samples and their time; they are reference
// counted and unlink themselves when the last reference goes.
//
// Thread safety: every operation may be called from any thread. Callbacks run
// on the thread that triggered them; they must not add or remove callbacks of
// the same kind from inside the call.

#include "Runtime/Profiler/ProfilerMarker.h"

#include <cstdint>

enum ProfilerCategoryId : uint16_t
{
    kProfilerCategoryRender = 0,
    kProfilerCategoryScripts = 1,
    kProfilerCategoryManagers = 2,
    kProfilerCategoryInternal = 3,
    kProfilerCategoryGUI = 4,
    kProfilerCategoryPhysics = 5,
    kProfilerCategoryAnimation = 6,
    kProfilerCategoryAI = 7,
    kProfilerCategoryGraphics = 8,
    kProfilerCategoryAudio = 9,
    kProfilerCategoryVideo = 10,
    kProfilerCategoryParticles = 11,
    kProfilerCategoryLighting = 12,
    kProfilerCategoryNetwork = 13,
    kProfilerCategoryLoading = 14,
    kProfilerCategoryOther = 15,
    kProfilerCategoryUI = 16,
    kProfilerCategoryGC = 17,
    kProfilerCategoryVSync = 18,
    kProfilerCategoryOverhead = 19,
    kProfilerCategoryPlayerLoop = 20,
    kProfilerCategoryDirector = 21,
    kProfilerCategoryVR = 22,
    kProfilerCategoryMemory = 23,
    kProfilerCategoryFileIO = 24,
    kProfilerCategoryInput = 25,
    kProfilerCategoryBuiltinCount
};

struct ProfilerCategoryInfo
{
    const char* name;
    uint32_t color;
};

typedef void (*ProfilerCategoryCreatedCallback)(uint16_t categoryId, const ProfilerCategoryInfo& info, void* userData);
typedef void (*ProfilerMarkerCreatedCallback)(const ProfilerMarker* marker, void* userData);
typedef void (*ProfilerFrameCallback)(void* userData);

class ProfilerRecorder;

class ProfilerManager
{
  public:
    static ProfilerManager* Get();

    // Categories.
    uint16_t GetCategoryCount() const;
    // False when the id is unknown.
    bool GetCategoryInfo(uint16_t categoryId, ProfilerCategoryInfo& out) const;
    // The new category's id; the name must stay valid for the process.
    uint16_t RegisterCategory(const char* name, uint32_t color);
    bool AddCategoryCreatedCallback(ProfilerCategoryCreatedCallback callback, void* userData);
    bool RemoveCategoryCreatedCallback(ProfilerCategoryCreatedCallback callback, void* userData);

    // Markers.
    bool AddMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData);
    bool RemoveMarkerCreatedCallback(ProfilerMarkerCreatedCallback callback, void* userData);
    // The marker with exactly that name, or null.
    const ProfilerMarker* GetMarker(const char* name) const;
    uint32_t GetMarkerCount() const;

    // Links the record at the head of the marker's chain.
    void AddMarkerEventCallback(ProfilerMarker* marker, ProfilerMarkerCallbackRecord* record);
    // Unlinks the record; false when it was not linked to the marker.
    bool RemoveMarkerEventCallback(ProfilerMarker* marker, ProfilerMarkerCallbackRecord* record);

    // Frames.
    bool AddFrameCallback(ProfilerFrameCallback callback, void* userData);
    bool RemoveFrameCallback(ProfilerFrameCallback callback, void* userData);
    void InvokeFrameCallbacks();

    // A recorder of the marker with one reference (the caller's). Null for a null marker.
    ProfilerRecorder* CreateRecorder(ProfilerMarker* marker);

  private:
    friend class ProfilerMarker;
    void RegisterMarker(ProfilerMarker* marker);
    void UnregisterMarker(ProfilerMarker* marker);
    void EmitLocked(const ProfilerMarker* marker, uint16_t eventType, uint16_t dataCount,
                    const ProfilerMarkerData* data);
};

// The process-wide profiler manager (this build always has one).
inline ProfilerManager* GetProfilerManager()
{
    return ProfilerManager::Get();
}

class ProfilerRecorder
{
  public:
    void AddRef();
    // Drops one reference; the last one disables, unlinks and frees the recorder.
    void Release();

    // Starts or stops listening to the marker.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_Enabled; }

    // Samples (begin events) and nanoseconds between matching begin and end
    // events on the same thread, since creation or the last Reset.
    uint64_t GetSampleCount() const;
    uint64_t GetElapsedNanoseconds() const;
    void Reset();

    const ProfilerMarker* GetMarker() const { return m_Marker; }

  private:
    friend class ProfilerManager;
    explicit ProfilerRecorder(ProfilerMarker* marker);
    ~ProfilerRecorder() {}
    static void OnEvent(const ProfilerMarker* marker, uint16_t eventType, uint16_t dataCount,
                        const ProfilerMarkerData* data, void* userData);

    ProfilerMarker* m_Marker;
    ProfilerMarkerCallbackRecord m_Record;
    int32_t m_RefCount;
    bool m_Enabled;
    uint64_t m_SampleCount;
    uint64_t m_ElapsedNanoseconds;
};
