#pragma once
// The rendering-API choice made once at launch: the engine's preferred device types
// (the build settings' m_GraphicsAPIs) turned into shell API values, and the first
// candidate whose API can be created.
// Thread: main thread. No failure of its own: when nothing can be created the answer is 0.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The shell's rendering APIs (the values the display surfaces record).
enum KolviRenderingAPI : int
{
    apiNone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4,
};

// The engine's graphics device types as the build settings list them (m_GraphicsAPIs).
enum EngineGraphicsDeviceType : int32_t
{
    kEngineDeviceOpenGLES2 = 8,
    kEngineDeviceOpenGLES3 = 11,
    kEngineDeviceMetal = 16,
};

// Only the first three entries count; each device type becomes its API, others are
// skipped, order kept. {apiOpenGLES2} when none remains.
std::vector<int> KolviPreferredRenderingAPIs(const int32_t* engineDeviceTypes, size_t count);

struct RenderingAPIProbes
{
    // Makes (and keeps) a context of apiOpenGLES2 or apiOpenGLES3; false when it cannot be made.
    std::function<bool(int api)> createGLES;
    // Loads the Metal layer and asks it for its system default device; false when there
    // is none (the layer is then let go).
    std::function<bool()> createMetal;
};

// The first candidate its probe accepts, or apiNone.
int KolviSelectRenderingAPIFrom(const std::vector<int>& candidates, const RenderingAPIProbes& probes);

// The Metal layer's system default device. On this host the layer reports no device;
// a test may install a factory that does (null restores the default).
using KolviMetalDeviceFactory = bool (*)();
void KolviSetMetalDeviceFactory(KolviMetalDeviceFactory factory);
bool KolviCreateMetalSystemDefaultDevice();

// Display-link timing for a target frame rate (≤ 0: the display's target frame rate):
// the link's preferred rate is min(rate, maxFps); the extra input pass runs when the
// rate reaches maxFps on a device with more than one processor.
struct KolviDisplayLinkTiming
{
    int preferredFramesPerSecond = 0;
    bool processTouchEvents = false;
};
KolviDisplayLinkTiming KolviDisplayLinkTimingFor(int rate, int maxFps, int cpuCount);
