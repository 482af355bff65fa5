#pragma once
// Per-frame numbers that XR plug-ins publish under names and the engine reads back by
// subsystem and name. Plug-ins may set values from any thread (their render or compositor
// threads too), so a value is not written directly: it goes through a lock-free ring tagged
// with the writer's frame number, and the main thread applies one frame's values at the end
// of the next frame. Indices are process-wide and restart at 0 after the store is torn down
// (when its last subsystem unregisters, or at player shutdown).
//
// Threading: SetStatFloat and IncrementStatsFrame from any thread (ring and counter are
// lock-free); everything else on the main thread. The render thread only advances its own
// frame number, through device callbacks the store queues.

#include "Modules/XR/XRPluginInterface.h"

#include <cstdint>

inline constexpr uint32_t kXRStatInvalidIndex = 0xFFFFFFFFu;

enum XRStatFlags : uint32_t
{
    kXRStatFlagNone = 0,
    kXRStatFlagResetEachFrame = 1,
};

enum XRStatsResult : int32_t
{
    kXRStatsOk = 0,
    kXRStatsQueueFull = 1,
    kXRStatsInvalid = 2,
};

struct XRStatsInterface : IKolviInterface
{
    int32_t (*RegisterStatsSubsystem)(KolviSubsystemHandle handle);
    uint32_t (*RegisterStatDefinition)(KolviSubsystemHandle handle, const char* name, uint32_t flags);
    int32_t (*SetStatFloat)(uint32_t statIndex, float value);
    int32_t (*IncrementStatsFrame)(uint32_t ignored);
    int32_t (*UnregisterStatsSubsystem)(KolviSubsystemHandle handle);
};
inline constexpr KolviInterfaceGUID kKolviXRStatsInterfaceGUID = {0xab695a1c94114266ULL, 0x0bdb5a1b3f7a54b8ULL};

namespace XRStats
{
    // The plug-in entries (each makes the store when it does not exist).
    int32_t RegisterStatsSubsystem(KolviSubsystemHandle handle);
    uint32_t RegisterStatDefinition(KolviSubsystemHandle handle, const char* name, uint32_t flags);
    int32_t SetStatFloat(uint32_t statIndex, float value);
    int32_t IncrementStatsFrame(uint32_t ignored);
    int32_t UnregisterStatsSubsystem(KolviSubsystemHandle handle);

    // The value applied for the last completed frame.
    bool GetStatValue(KolviSubsystemHandle handle, const char* name, float& out);

    // The frame-complete update (the XR engine callbacks run it; tests call it directly).
    void ApplyFrame();
    // Destroys the store (its callbacks too); the next entry call makes a fresh one.
    void TearDown();
    bool Exists();

    // Publishes the plug-in table (once, at module start).
    void PublishInterface();
} // namespace XRStats
