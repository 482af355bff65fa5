#pragma once
// XRCompositorLayerManager: extra quads (compositor layers) content hands a VR device's
// compositor besides the eye images. Each registered layer owns one to three render
// textures the application renders into in turn; every frame the current texture of each
// registered layer goes to the device with the layer's pose.
//
// Contract:
// - Layers register only while registration is open: between the device's input update and
//   its frame start of one frame. A failed registration leaves no layer registered (the
//   layers' textures stay until replaced or reset).
// - A registration repeating a layer's size, samples, format and buffer count keeps its
//   textures.
// - Warnings clamp or ignore and go on; errors end the request with null or false.
// Ownership: the manager owns the layers' render textures (destroyed at Reset, when a
// registration replaces them, and with the manager). Threading: main thread.

#include "Modules/VR/VRDeviceRecords.h"

#include <cstdint>
#include <vector>

class RenderTexture;

inline constexpr int kXRCompositorMaxBuffers = 3;

struct XRLayerRegistration
{
    int32_t width;
    int32_t height;
    int32_t antiAliasing;
    int32_t colorFormatIndex;
};
static_assert(sizeof(XRLayerRegistration) == 16);

struct XRLayerUpdate
{
    RenderTexture* texture;
    float position[3];
    float scale[3];
    float rotation[4];
    int32_t layerType;
    uint8_t layerFlag;
    uint8_t padding[3];
};
static_assert(sizeof(XRLayerUpdate) == 56);

// What the device's SubmitLayers receives, one per registered layer.
struct XRLayerSubmission
{
    void* nativeTexture;
    float position[3];
    float scale[3];
    float rotation[4];
    int32_t layerType;
    uint8_t layerFlag;
    uint8_t padding[3];
};
static_assert(sizeof(XRLayerSubmission) == 56, "the device reads 56-byte layer records");

struct XRCompositorLayer
{
    int32_t bufferCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t antiAliasing = 0;
    int32_t colorFormat = 0;
    // Instance IDs of the layer's render textures (0: none).
    int32_t buffers[kXRCompositorMaxBuffers] = {0, 0, 0};
    int32_t currentBuffer = 0;
    int32_t layerType = 1;
    float position[3] = {0.0f, 0.0f, -1.5f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8_t layerFlag = 0;
};

class XRCompositorLayerManager
{
  public:
    XRCompositorLayerManager() = default;
    ~XRCompositorLayerManager();
    XRCompositorLayerManager(const XRCompositorLayerManager&) = delete;
    XRCompositorLayerManager& operator=(const XRCompositorLayerManager&) = delete;

    void Reset();
    // One layer record per layer the context's device supports.
    void Size(const VRDeviceContext& context);
    // listLength: the entries the caller's list holds; count: how many it asks to register.
    bool RegisterLayers(const XRLayerRegistration* list, int listLength, int count, const VRDeviceContext& context);
    void UpdateLayer(int index, const XRLayerUpdate& request);
    // The layer's next buffer, or null.
    RenderTexture* GetLayerTexture(int index);
    void Submit(const VRDeviceContext& context);

    // (maxLayers, the first colour format).
    void GetLayerLimits(int32_t out[2]) const;
    bool GetLayerRegistrationOpen() const { return m_RegistrationOpen; }
    void SetRegistrationOpen(bool open) { m_RegistrationOpen = open; }
    int32_t GetRegisteredLayerCount() const { return m_RegisteredLayerCount; }
    int32_t GetBuffersPerLayer() const { return m_BuffersPerLayer; }
    const std::vector<XRCompositorLayer>& GetLayers() const { return m_Layers; }

  private:
    bool PrepareLayer(int index, const XRLayerRegistration& request, int32_t format, int32_t bufferCount);
    static void DestroyTextures(XRCompositorLayer& layer);
    static void RestoreDefaultPose(XRCompositorLayer& layer);

    std::vector<XRCompositorLayer> m_Layers;
    std::vector<XRLayerSubmission> m_Submissions;
    int32_t m_MaxLayers = 0;
    int32_t m_BuffersPerLayer = 1;
    int32_t m_RegisteredLayerCount = 0;
    std::vector<int32_t> m_ColorFormats;
    bool m_RegistrationOpen = false;
};
