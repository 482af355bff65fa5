#pragma once
// A display's Metal rendering surface: the layer's drawables with two stand-by proxy
// textures, off-screen colour targets for a rendering size other than the drawable's or
// for multisampling, the shared depth-stencil texture, and the engine render surfaces
// around them for the Metal device. A frame takes a drawable at most once and only when
// it really draws to the screen (through the surfaces' pending-drawable link), resolves
// the target onto it and presents it through the engine's current command buffer.
//
// Storage: the surface is allocated with new (KolviCreateDisplaySurfaceMTL) and owned by
// its display connection; the engine surfaces are records of the graphics device.
// Threading: the main thread, which also runs the device in the shell.
#include "PlatformDependent/iPhonePlayer/DisplayManager.h"
#include "Runtime/GfxDevice/metal/MetalPlatform.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"

#include "platform/metal/Metal.h"
#include "platform/quartzcore/MetalLayer.h"

#include <cstdint>
#include <string>
#include <vector>

struct RenderSurfaceBase;
struct RenderSurfaceMetal;

struct KolviDisplaySurfaceMTL : KolviDisplaySurfaceBase
{
    mtl::Ref<qc::MetalLayer> layer;
    mtl::Ref<mtl::Device> device;
    mtl::Ref<mtl::CommandQueue> commandQueue;
    mtl::Ref<mtl::CommandQueue> drawableCommandQueue;
    mtl::Ref<mtl::CommandBuffer> presentCommandBuffer;
    mtl::Ref<qc::MetalDrawable> drawable;
    mtl::Ref<mtl::Texture> drawableProxies[2];
    int32_t drawableProxyWords[2] = {};
    mtl::Ref<mtl::Texture> systemColorTexture;
    mtl::Ref<mtl::Texture> targetColorTexture;
    mtl::Ref<mtl::Texture> targetAAColorTexture;
    mtl::Ref<mtl::Texture> depthTexture;
    mtl::Ref<mtl::Texture> stencilTexture;
    uint32_t colorFormat = 0;
    uint32_t unused = 0;
    int32_t framebufferOnly = 0;
    // The engine surfaces (Metal device records; the base's GLES pointers stay null).
    RenderSurfaceBase* renderColorSurface = nullptr;
    RenderSurfaceBase* renderDepthSurface = nullptr;
    RenderSurfaceBase* systemColorSurface = nullptr;
    RenderSurfaceBase* systemDepthSurface = nullptr;
    bool mainDisplay = true;

    KolviDisplaySurfaceMTL();
};

// A zero-initialised surface of API Metal over `layer` and `device`.
KolviDisplaySurfaceMTL* KolviCreateDisplaySurfaceMTL(qc::MetalLayer* layer, mtl::Device* device);
void KolviDestroyDisplaySurfaceMTL(KolviDisplaySurfaceMTL* surface);

// The layer's pixel format for the surface's colour settings (wide colour needs the
// display's support).
uint32_t MetalColorFormat(bool srgb, bool wideColor, bool displaySupportsWideColor);

void InitMetalRendering();
void KolviPatchMetalDescriptorProperties();
void BuildDrawableBuffersMTL(KolviDisplaySurfaceMTL* surface);
void ReleaseDrawableBuffersMTL(KolviDisplaySurfaceMTL* surface);
void BuildTargetBuffersMTL(KolviDisplaySurfaceMTL* surface);
void ReleaseTargetBuffersMTL(KolviDisplaySurfaceMTL* surface);
void BuildDepthBuffersMTL(KolviDisplaySurfaceMTL* surface);
void ReleaseDepthBuffersMTL(KolviDisplaySurfaceMTL* surface);
void BuildEngineSurfacesMTL(KolviDisplaySurfaceMTL* surface);
void ReleaseEngineSurfacesMTL(KolviDisplaySurfaceMTL* surface);
// Sizes and settings as a surface recreation gives them; the drawable, target and depth
// buffers are each rebuilt only when what they depend on changed (the drawables also when
// none exist yet), and the engine surfaces around them when any was. True when any was.
bool RecreateSurfaceMTL(KolviDisplaySurfaceMTL* surface, const RenderingSurfaceParams& params, uint32_t systemWidth,
                        uint32_t systemHeight);
void BeginFrameOnSurfaceMTL(KolviDisplaySurfaceMTL* surface);
// The drawable's texture, taking the drawable if none was taken this frame; nil when the
// layer has none to give.
mtl::Texture* KolviCurrentDrawableTexture(KolviDisplaySurfaceMTL* surface);
void ResolveForPresentMTL(KolviDisplaySurfaceMTL* surface);
void PresentMTL(KolviDisplaySurfaceMTL* surface);
// The rate the main display's presents are paced to: the target frame rate, else an active
// headset's refresh rate, else 30.
double MetalPresentTargetFrameRate();
void QueueDrawablePresentMTL(KolviDisplaySurfaceMTL* surface);
void EndFrameRenderingMTL(KolviDisplaySurfaceMTL* surface);

// The Metal device's platform as the shell answers it. The main display's surfaces, queues
// and frames come from the surface InstallMetalDisplayHooks was given (neutral answers
// without one). Until InstallMetalDeviceHooks ran, the device is the main surface's and the
// framework bundle, the running system's facts and the screen readback answer as without
// a shell; from then on the device is the application controller's (KolviGetMetalDevice),
// which also makes the main screen's surface at device start-up. Tests derive from it to
// see what reaches the shell.
class ShellMetalPlatform : public NullMetalPlatformService
{
  public:
    mtl::Bundle* MetalBundle() override;
    mtl::Device* MetalDevice() override;
    void InitMainScreenRendering() override;
    void PatchDescriptorProperties() override;
    void StartFrameRendering() override;
    void EndFrameRendering() override;
    RenderSurfaceBase* MainDisplayColorSurface() override;
    RenderSurfaceBase* MainDisplayDepthSurface() override;
    mtl::CommandQueue* MainDisplayCommandQueue() override;
    mtl::CommandQueue* MainDisplayVRCommandQueue() override;
    void Present(const MetalFrameStats& stats) override;
    mtl::Texture* CurrentDrawableTexture(void* drawableSource) override;
    void MainDisplayReadbackHelper() override;
    float EstimateGraphicsMemoryMB() override;
    int OSVersionNumber() override;
    int ActiveColorGamut() override;
    int ScreenMaximumFramesPerSecond() override;

    // From now on the device is the one the application controller made, and the main
    // screen's surface is made at device start-up.
    void AnswerForTheLaunchedDevice() { m_DeviceHooksInstalled = true; }

  private:
    bool m_DeviceHooksInstalled = false;
};
// The instance the shell installs.
ShellMetalPlatform& GetShellMetalPlatform();

// Makes `main` (the main display's surface) the surface the shell's Metal platform answers
// from, installs that platform and registers the device's factories.
void InstallMetalDisplayHooks(KolviDisplaySurfaceMTL* main);
void RemoveMetalDisplayHooks();
// At launch: the shell's Metal platform answers for the device the application controller
// makes (none unless Metal is chosen), and the device's factories are registered.
void InstallMetalDeviceHooks();
// A system version text ("12.1.3") as major * 10000 + minor * 100 + patch; each part at
// most 99, missing parts 0.
int MetalOSVersionFromString(const std::string& version);

// The main display's layer (null until a Metal display surface exists).
qc::MetalLayer* KolviMainDisplayMetalLayer();
// The main display's last presented picture as the screen shows it, in the layer's pixel
// format, at the drawable's size; false before a present. This host's Metal layer
// rasterises nothing, so a frame rendered off screen (multisampled, or at another size)
// reaches the drawable only through a blit that leaves it untouched: its picture is the
// resolved target, fitted into the drawable as the blit fits it (black around it).
bool KolviCopyMainDisplayImage(std::vector<uint8_t>& pixels, uint64_t& width, uint64_t& height);

// The Metal interface of native plug-ins: the framework bundle, the engine's device, its
// current command buffer and encoder, a copy of the current render-pass descriptor, and
// the textures of an engine render surface. Published under two identifiers with the
// same entries; every entry answers null when there is no Metal device.
struct KolviMetalPluginInterface : IKolviInterface
{
    mtl::Bundle* (*MetalBundle)();
    mtl::Device* (*MetalDevice)();
    // Made when the frame has none yet.
    mtl::CommandBuffer* (*CurrentCommandBuffer)();
    mtl::CommandEncoder* (*CurrentCommandEncoder)();
    void (*EndCurrentCommandEncoder)();
    // An autoreleased copy.
    mtl::RenderPassDescriptor* (*CurrentRenderPassDescriptor)();
    RenderSurfaceMetal* (*RenderBufferFromHandle)(RenderSurfaceBase* handle);
    // Colour surfaces of the screen take their display's drawable first.
    mtl::Texture* (*TextureFromRenderBuffer)(RenderSurfaceMetal* surface);
    mtl::Texture* (*AATextureFromRenderBuffer)(RenderSurfaceMetal* surface);
    mtl::Texture* (*StencilTextureFromRenderBuffer)(RenderSurfaceMetal* surface);
};
inline constexpr KolviInterfaceGUID kMetalPluginInterfaceGUID = {0x992C8EAEA95811E5ULL, 0x9A62C4B5B9876117ULL};
inline constexpr KolviInterfaceGUID kMetalPluginInterfaceV2GUID = {0x29F8F3D03833465EULL, 0x92138551C15D823DULL};
// Links the runtime start-up step that publishes both tables (call before the runtime starts).
void RegisterMetalPluginInterfaces();
// The step itself: registers both tables with the plug-in interface registry.
void PublishMetalPluginInterfaces();
const KolviMetalPluginInterface& GetMetalPluginInterface();
