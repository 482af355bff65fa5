#pragma once
// The table through which native plug-ins ask for engine interfaces by a 128-bit identifier
// and publish their own, and the interfaces the engine publishes (graphics-device events,
// profiler callbacks in two versions).
//
// Every function a plug-in can call answers with plain values (0 success, -1 failure where
// a status is returned) and never throws or logs. The identifier map is created by the
// runtime initialisation step of order -10 and destroyed last at shutdown; it is written
// during start-up and read afterwards without a lock. A second registration of an
// identifier keeps the first pointer; nothing can be unregistered.

#include <cstdint>

struct KolviInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

struct IKolviInterface
{
};

struct IKolviInterfaces
{
    IKolviInterface* (*GetInterface)(KolviInterfaceGUID guid);
    void (*RegisterInterface)(KolviInterfaceGUID guid, IKolviInterface* ptr);
    IKolviInterface* (*GetInterfaceSplit)(uint64_t high, uint64_t low);
    void (*RegisterInterfaceSplit)(uint64_t high, uint64_t low, IKolviInterface* ptr);
};
typedef IKolviInterfaces PluginInterfaceRegistry;

// The process-wide table; its address never changes.
PluginInterfaceRegistry* GetPluginInterfaceRegistry();

// Runtime start-up and shutdown of the registry map, the profiler-callbacks registry with its
// two interfaces, and the graphics-events interface (orders -10, -9 and 0). Call once before
// RunRuntimeInitializers; the steps can also be run directly (tests).
void RegisterPluginInterfaceRuntimeSteps();
void InitializePluginInterfaceRegistry();
void CleanupPluginInterfaceRegistry();

// --- Graphics-device events ------------------------------------------------------------

typedef void (*KolviGraphicsDeviceEventCallback)(int32_t eventType);

struct GraphicsEventsInterface : IKolviInterface
{
    int32_t (*GetDeviceType)();
    // Into the engine's device-event callback array (GlobalCallbacks::graphicsDeviceEvent).
    void (*AddDeviceEventCallback)(KolviGraphicsDeviceEventCallback callback);
    void (*RemoveDeviceEventCallback)(KolviGraphicsDeviceEventCallback callback);
    // Atomically adds count to the next free event identifier; answers the value after it.
    int32_t (*ReserveEventIds)(int32_t count);
};

inline constexpr KolviInterfaceGUID kGraphicsEventsInterfaceGUID = {0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL};
inline constexpr KolviInterfaceGUID kProfilerCallbacksInterfaceGUID = {0x572FDB38CE3C4B1FULL, 0xA6071A9A7C4F52D8ULL};
inline constexpr KolviInterfaceGUID kProfilerCallbacksInterfaceV2GUID = {0x5DEB59E88F2D4571ULL, 0x81E8583069A5E33CULL};

// The device type reported to plug-ins (4 until the device's initialisation event sets it)
// and the next free event identifier (11 at start).
int32_t GetPluginDeviceType();
void SetPluginDeviceType(int32_t type);
int32_t ReservePluginEventIds(int32_t count);
