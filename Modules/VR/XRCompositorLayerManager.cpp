/*
 * Keeps one record per layer the device supports and passes the registered ones on with their
 * current texture and pose. Size makes the records from the device's context and has to come
 * before RegisterLayers, which prepares textures while registration is open and then tells the
 * device. From then on GetLayerTexture turns a layer to its next buffer, UpdateLayer stores its
 * pose, and Submit copies both into the array the device reads. m_RegisteredLayerCount ties these
 * together: it is the bound for every index a caller passes to them, and 0 shuts all three off.
 */
#include "Modules/VR/XRCompositorLayerManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
    constexpr uint32_t kXRLayerHideFlags = 61;
    // Mip generation and vertical flip allowed, as render textures made from code have.
    constexpr uint32_t kXRLayerTextureFlags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;

    // Records hold instance IDs instead of pointers, so a texture destroyed elsewhere is found as
    // null here and not as a dangling pointer. The cast also gives null for an object of another
    // type.
    RenderTexture* LayerTexture(int32_t instanceID)
    {
        return instanceID != 0 ? dynamic_cast<RenderTexture*>(Object::IDToPointer(instanceID)) : nullptr;
    }
} // namespace

// The records hold just IDs, so letting the vector go would not free a single texture.
XRCompositorLayerManager::~XRCompositorLayerManager()
{
    for (XRCompositorLayer& layer : m_Layers)
        DestroyTextures(layer);
}

// Goes through all the slots and not just the first bufferCount, so it also cleans up a layer
// whose creation stopped halfway. Zeroing each ID makes a second call harmless. bufferCount is
// left alone, so a caller that keeps the record has to set it.
void XRCompositorLayerManager::DestroyTextures(XRCompositorLayer& layer)
{
    for (int32_t& id : layer.buffers)
    {
        if (RenderTexture* texture = LayerTexture(id))
            GameObjectUtility::DestroyObjectHighLevel(texture);
        id = 0;
    }
}

// Takes the values from a newly made record, so the initialisers in the header are the one place
// that defines them. Size, format and textures are not touched. With currentBuffer at 0, the first
// texture handed out is buffer 1 when there are several.
void XRCompositorLayerManager::RestoreDefaultPose(XRCompositorLayer& layer)
{
    const XRCompositorLayer defaults;
    std::copy(std::begin(defaults.position), std::end(defaults.position), layer.position);
    std::copy(std::begin(defaults.scale), std::end(defaults.scale), layer.scale);
    std::copy(std::begin(defaults.rotation), std::end(defaults.rotation), layer.rotation);
    layer.layerType = defaults.layerType;
    layer.layerFlag = defaults.layerFlag;
    layer.currentBuffer = 0;
}

void XRCompositorLayerManager::Reset()
{
    // Textures go first, because overwriting the record loses their IDs. The records themselves
    // stay in the vector until the next Size, out of reach while both counts are 0.
    for (XRCompositorLayer& layer : m_Layers)
    {
        DestroyTextures(layer);
        layer = XRCompositorLayer();
    }
    m_RegisteredLayerCount = 0;
    m_MaxLayers = 0;
    m_BuffersPerLayer = 1;
    m_RegistrationOpen = false;
    m_ColorFormats.clear();
}

void XRCompositorLayerManager::Size(const VRDeviceContext& context)
{
    m_MaxLayers = std::max(context.layerCount, 0);
    // Records beyond the new size are about to be dropped along with their IDs, so their textures
    // have to go before the resize. Records that remain keep theirs.
    for (size_t i = size_t(m_MaxLayers); i < m_Layers.size(); ++i)
        DestroyTextures(m_Layers[i]);
    m_Layers.resize(size_t(m_MaxLayers));
    m_Submissions.resize(size_t(m_MaxLayers));
    m_BuffersPerLayer = context.layerBufferCount;
    // Accepts 1 to 3. Anything else, such as 0, 4 or -2, becomes 1, and the warning is written
    // first so that it still shows the refused number.
    if (m_BuffersPerLayer < 1 || m_BuffersPerLayer > kXRCompositorMaxBuffers)
    {
        WarningStringFormat(
            "XRCompositorLayerManager: Requested layer RenderTexture count (%d) is invalid, reset to 1.",
            m_BuffersPerLayer);
        m_BuffersPerLayer = 1;
    }
    // The list has a single entry, so 0 is the one colorFormatIndex a registration can use.
    m_ColorFormats.assign(1, int32_t(kFormatRGBA8_UNorm));
}

void XRCompositorLayerManager::GetLayerLimits(int32_t out[2]) const
{
    out[0] = m_MaxLayers;
    out[1] = m_ColorFormats.empty() ? int32_t(kFormatRGBA8_UNorm) : m_ColorFormats.front();
}

bool XRCompositorLayerManager::PrepareLayer(int index, const XRLayerRegistration& request, int32_t format,
                                            int32_t bufferCount)
{
    XRCompositorLayer& layer = m_Layers[size_t(index)];
    if (bufferCount > kXRCompositorMaxBuffers)
    {
        WarningString("XRCompositorLayer: Too many RenderTextures requested for layer.");
        bufferCount = kXRCompositorMaxBuffers;
    }
    // Nothing changed, so the textures stay, and so do the pose and the current buffer, as this
    // returns before RestoreDefaultPose. A layer whose creation failed has a bufferCount of 0,
    // while RegisterLayers asks for at least 1, so it does not match here and is tried again.
    if (request.width == layer.width && request.height == layer.height && request.antiAliasing == layer.antiAliasing &&
        format == layer.colorFormat && bufferCount == layer.bufferCount)
        return true;
    DestroyTextures(layer);
    layer.bufferCount = bufferCount;
    layer.width = request.width;
    layer.height = request.height;
    layer.antiAliasing = request.antiAliasing;
    layer.colorFormat = format;

    RenderTextureDesc desc;
    desc.width = request.width;
    desc.height = request.height;
    desc.antiAliasing = request.antiAliasing;
    desc.volumeDepth = 1;
    desc.mipCount = -1;
    desc.colorFormat = format;
    desc.depthFormat = 0;
    desc.dimension = kTexDim2D;
    desc.shadowSamplingMode = 2;
    desc.vrUsage = 0;
    desc.flags = kXRLayerTextureFlags;
    desc.memoryless = 0;
    for (int b = 0; b < bufferCount; ++b)
    {
        RenderTexture* texture = CreateObjectFromCode<RenderTexture>(kMemBaseObject);
        if (texture == nullptr)
        {
            ErrorStringFormat("XRCompositorLayer: Failed to create compositor layer texture (layer %d, RT %d).", index,
                              b);
            DestroyTextures(layer);
            // Marks the layer as having no textures. The size and format stored above remain, so
            // without this the next identical request would match and be taken as done.
            layer.bufferCount = 0;
            return false;
        }
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->SetRenderTextureDesc(desc);
        texture->SetHideFlags(kXRLayerHideFlags);
        char name[64];
        std::snprintf(name, sizeof(name), "XRLayer_idx%d_buf%d", index, b);
        texture->SetName(name);
        // Stored before Create is called, so that DestroyTextures finds this texture too when
        // Create fails.
        layer.buffers[b] = texture->GetInstanceID();
        if (!texture->Create())
        {
            DestroyTextures(layer);
            layer.bufferCount = 0;
            return false;
        }
    }
    RestoreDefaultPose(layer);
    return true;
}

bool XRCompositorLayerManager::RegisterLayers(const XRLayerRegistration* list, int listLength, int count,
                                              const VRDeviceContext& context)
{
    // Returns before the registered count is touched, so a call at the wrong time leaves the
    // layers registered earlier as they were.
    if (!m_RegistrationOpen)
    {
        ErrorString("XRCompositorLayerManager: Not valid time for layer registration.");
        return false;
    }
    // A null list counts as an empty one: the clamp below brings a positive count to 0, and the
    // call goes on to register no layers.
    if (list == nullptr)
        listLength = 0;
    if (listLength < count)
    {
        WarningStringFormat("XRCompositorLayerManager: More layers requested (%d) to be registered than in the "
                            "registration array (%d).",
                            count, listLength);
        count = listLength;
    }
    // Comes after the clamp to the list, so count ends as the smallest of the three numbers: 3
    // asked, 3 listed and 2 supported registers 2. The loop below relies on both clamps to stay
    // inside list and m_Layers.
    if (m_MaxLayers < count)
    {
        WarningStringFormat(
            "XRCompositorLayerManager: More layers requested (%d) to be registered than manager supports (%d).", count,
            m_MaxLayers);
        count = m_MaxLayers;
    }
    for (int i = 0; i < count; ++i)
    {
        const int32_t formatIndex = list[i].colorFormatIndex;
        // Checked entry by entry, so layers before a bad entry have already been prepared when it
        // is found. Setting the count to 0 puts them out of use as well.
        if (formatIndex < 0 || size_t(formatIndex) >= m_ColorFormats.size())
        {
            ErrorStringFormat(
                "XRCompositorLayerManager: Invalid color format index (%d) in registration request index #%d.",
                formatIndex, i);
            m_RegisteredLayerCount = 0;
            return false;
        }
        if (!PrepareLayer(i, list[i], m_ColorFormats[size_t(formatIndex)], m_BuffersPerLayer))
        {
            m_RegisteredLayerCount = 0;
            return false;
        }
    }
    // The device is told last, once the textures exist, and may still refuse. A device without
    // this callback counts as agreeing.
    if (context.RegisterLayers != nullptr && !context.RegisterLayers(count))
    {
        m_RegisteredLayerCount = 0;
        return false;
    }
    m_RegisteredLayerCount = count;
    return true;
}

void XRCompositorLayerManager::UpdateLayer(int index, const XRLayerUpdate& request)
{
    if (index < 0 || index >= m_RegisteredLayerCount)
    {
        WarningStringFormat("XRCompositorLayerManager: Invalid layer index (%d) in update layer request.", index);
        return;
    }
    XRCompositorLayer& layer = m_Layers[size_t(index)];
    std::copy(std::begin(request.position), std::end(request.position), layer.position);
    std::copy(std::begin(request.scale), std::end(request.scale), layer.scale);
    std::copy(std::begin(request.rotation), std::end(request.rotation), layer.rotation);
    layer.layerType = request.layerType;
    layer.layerFlag = request.layerFlag;
    // The pose above is already stored, so a wrong texture costs a warning and nothing else. The
    // expected one is the texture GetLayerTexture handed out last, which means asking for the
    // texture before updating the layer.
    if (request.texture != LayerTexture(layer.buffers[layer.currentBuffer]))
        WarningStringFormat("XRCompositorLayer: Incorrect target texture for layer index (%d) in update layer request.",
                            index);
}

RenderTexture* XRCompositorLayerManager::GetLayerTexture(int index)
{
    if (index < 0 || index >= m_RegisteredLayerCount)
    {
        ErrorStringFormat("XRCompositorLayerManager: Invalid layer index (%d) for texture request.", index);
        return nullptr;
    }
    XRCompositorLayer& layer = m_Layers[size_t(index)];
    // Also keeps the remainder below from dividing by zero.
    if (layer.bufferCount == 0)
    {
        ErrorString("XRCompositorLayer: No RenderTextures allocated yet for layer.");
        return nullptr;
    }
    // Moves on before handing out: with three buffers the requests give 1, 2, 0, 1, and with one
    // buffer (0 + 1) % 1 stays at 0. Submit reads the same index, so it sends the buffer handed
    // out last.
    layer.currentBuffer = (layer.currentBuffer + 1) % layer.bufferCount;
    RenderTexture* texture = LayerTexture(layer.buffers[layer.currentBuffer]);
    if (texture == nullptr)
        ErrorString("XRCompositorLayer: Layer has null RenderTexture in list.");
    return texture;
}

void XRCompositorLayerManager::Submit(const VRDeviceContext& context)
{
    if (m_RegisteredLayerCount < 1 || context.SubmitLayers == nullptr)
        return;
    GfxDevice* device = GetGfxDeviceUnchecked();
    for (int k = 0; k < m_RegisteredLayerCount; ++k)
    {
        const XRCompositorLayer& layer = m_Layers[size_t(k)];
        XRLayerSubmission& out = m_Submissions[size_t(k)];
        // Leaves nativeTexture null when the layer's texture or the graphics device is missing.
        // The record is still sent, so positions in the array keep matching layer indices.
        std::memset(&out, 0, sizeof(out));
        const RenderTexture* texture = LayerTexture(layer.buffers[layer.currentBuffer]);
        const RenderSurfaceHandle color = texture != nullptr ? texture->GetColorSurface() : RenderSurfaceHandle();
        if (device != nullptr && color.object != nullptr)
            out.nativeTexture = reinterpret_cast<void*>(device->GetNativeTexturePointer(color.object->textureID));
        std::copy(std::begin(layer.position), std::end(layer.position), out.position);
        std::copy(std::begin(layer.scale), std::end(layer.scale), out.scale);
        std::copy(std::begin(layer.rotation), std::end(layer.rotation), out.rotation);
        out.layerType = layer.layerType;
        out.layerFlag = layer.layerFlag;
    }
    // The array is the manager's own and is overwritten by the next Submit. Size gave it room for
    // m_MaxLayers records, so nothing is allocated here.
    context.SubmitLayers(m_Submissions.data(), m_RegisteredLayerCount);
}
