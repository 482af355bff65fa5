#pragma once
// Static profiler markers.
//
// A marker is declared once (usually at namespace scope) with a category, a
// name and flags; its constructor registers it with the profiler manager.
// Begin/End call the marker's event callbacks (event 0 begin, 1 end) on the
// calling thread and do nothing but one load when none is linked.
//
// Thread safety: Begin/End may run on any thread. Event callbacks are called
// under the profiler's read lock: they must not link or unlink callbacks.

#include <cstdint>

class ProfilerMarker;

enum ProfilerMarkerEventType : uint16_t
{
    kProfilerMarkerEventBegin = 0,
    kProfilerMarkerEventEnd = 1,
};

// Flags of a marker (informational for callbacks).
enum ProfilerMarkerFlags : uint16_t
{
    kProfilerMarkerFlagDefault = 0,
    kProfilerMarkerFlagScriptUser = 1 << 1,
    kProfilerMarkerFlagScriptInvoke = 1 << 5,
    kProfilerMarkerFlagScriptEnterLeave = 1 << 6,
    kProfilerMarkerFlagAvailabilityEditor = 1 << 2,
    kProfilerMarkerFlagAvailabilityNonDev = 1 << 3,
    kProfilerMarkerFlagWarning = 1 << 4,
};

// One data item passed with an event (none are passed by Begin/End).
struct ProfilerMarkerData
{
    uint8_t type;
    uint8_t reserved[3];
    uint32_t size;
    const void* ptr;
};

typedef void (*ProfilerMarkerEventCallback)(const ProfilerMarker* marker, uint16_t eventType, uint16_t dataCount,
                                            const ProfilerMarkerData* data, void* userData);

// A link of a marker's callback chain; owned by whoever links it and must stay
// alive until unlinked (ProfilerManager::RemoveMarkerEventCallback).
struct ProfilerMarkerCallbackRecord
{
    ProfilerMarkerEventCallback callback = nullptr;
    void* userData = nullptr;
    ProfilerMarkerCallbackRecord* next = nullptr;
};

class ProfilerMarker
{
  public:
    ProfilerMarker(uint16_t category, const char* name, uint16_t flags = kProfilerMarkerFlagDefault);
    // Unregisters the marker (markers are usually static and never die).
    ~ProfilerMarker();
    ProfilerMarker(const ProfilerMarker&) = delete;
    ProfilerMarker& operator=(const ProfilerMarker&) = delete;

    void Begin() const
    {
        if (__atomic_load_n(&m_Callbacks, __ATOMIC_ACQUIRE) != nullptr)
            Emit(kProfilerMarkerEventBegin, 0, nullptr);
    }
    void End() const
    {
        if (__atomic_load_n(&m_Callbacks, __ATOMIC_ACQUIRE) != nullptr)
            Emit(kProfilerMarkerEventEnd, 0, nullptr);
    }
    // Sends an event with data items to the callbacks.
    void Emit(uint16_t eventType, uint16_t dataCount, const ProfilerMarkerData* data) const;

    const char* GetName() const { return m_Name; }
    uint16_t GetCategory() const { return m_Category; }
    uint16_t GetFlags() const { return m_Flags; }
    uint32_t GetID() const { return m_ID; }
    bool HasCallbacks() const { return __atomic_load_n(&m_Callbacks, __ATOMIC_ACQUIRE) != nullptr; }
    const ProfilerMarker* GetNext() const { return m_Next; }

  private:
    friend class ProfilerManager;

    ProfilerMarkerCallbackRecord* m_Callbacks;
    uint32_t m_ID;
    uint16_t m_Flags;
    uint16_t m_Category;
    const char* m_Name;
    ProfilerMarker* m_Next;
};

// Begin in the constructor, End in the destructor.
class ProfilerMarkerScope
{
  public:
    explicit ProfilerMarkerScope(const ProfilerMarker& marker) : m_Marker(marker) { m_Marker.Begin(); }
    ~ProfilerMarkerScope() { m_Marker.End(); }
    ProfilerMarkerScope(const ProfilerMarkerScope&) = delete;
    ProfilerMarkerScope& operator=(const ProfilerMarkerScope&) = delete;

  private:
    const ProfilerMarker& m_Marker;
};
