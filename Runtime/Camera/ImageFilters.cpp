/*
 * Keeps a camera's image effects in order and runs a list of them as a chain. Adding an effect
 * first removes its earlier entry, then inserts it by stage and component position; adding and
 * removing both adjust the counter of counted entries. Rendering relies on that order and does not
 * sort: each callback writes into a temporary that the next one reads, and the last writes into
 * the destination. Temporaries come from the render buffer pool and go back as soon as their
 * reader has run. An empty list becomes a plain copy.
 */
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/CameraObjectLookup.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"

#include <algorithm>
#include <vector>

namespace
{
    ProfilerMarker g_ImageEffectsMarker(kProfilerCategoryRender, "Camera.ImageEffects",
                                        kProfilerMarkerFlagAvailabilityNonDev);

    // The device's GPU event of a marker for the life of a scope.
    class ScopedGpuProfileEvent
    {
      public:
        // Remembered so that an end is sent exactly when a begin was, whatever HasGfxDevice would
        // answer by the end of the scope.
        explicit ScopedGpuProfileEvent(const ProfilerMarker& marker) : m_Active(HasGfxDevice())
        {
            if (m_Active)
                GetGfxDevice().BeginProfileEvent(&marker);
        }
        ~ScopedGpuProfileEvent()
        {
            if (m_Active)
                GetGfxDevice().EndProfileEvent();
        }
        ScopedGpuProfileEvent(const ScopedGpuProfileEvent&) = delete;
        ScopedGpuProfileEvent& operator=(const ScopedGpuProfileEvent&) = delete;

      private:
        bool m_Active;
    };

    // The position is the sort key within a stage. A null object, one that is not a component and
    // one without a game object give -1, which sorts ahead of real positions.
    int ImageEffectComponentIndex(Object* component)
    {
        if (component == nullptr || !component->IsDerivedFrom<Kolvi::Component>())
            return -1;
        GameObject* owner = static_cast<Kolvi::Component*>(component)->GetGameObjectPtr();
        if (owner == nullptr)
            return -1;
        for (int i = 0; i < owner->GetComponentCount(); ++i)
            if (owner->GetComponentPtrAtIndex(i) == component)
                return i;
        return -1;
    }

    // The stage is left out, so adding the same effect with another stage moves it instead of
    // doubling it.
    bool IsSameImageEffect(const ImageFilterEntry& a, const ImageFilterEntry& b)
    {
        return a.component == b.component && a.callback == b.callback;
    }

    void RemoveImageEffectFrom(std::vector<ImageFilterEntry>* list, const ImageFilterEntry& entry, int* counted)
    {
        if (list == nullptr)
            return;
        for (auto it = list->begin(); it != list->end();)
        {
            if (IsSameImageEffect(*it, entry))
            {
                // The stored entry's flag decides, not the argument's, so an effect added as
                // counted is uncounted even if the caller now passes 0.
                if (it->counted != 0 && counted != nullptr)
                    --*counted;
                it = list->erase(it);
            }
            else
                ++it;
        }
    }

    bool IsTextureArrayTarget(const Texture* texture)
    {
        return texture != nullptr && texture->GetDimension() == kTexDim2DArray;
    }

    // Like `like` (a screen-size one without), in the default format by `hdr`; sRGB in a linear
    // project. An output that a stage-2 effect reads next is not dynamically scaled.
    RenderTexture* GetImageEffectTemporary(RenderTexture* like, bool hdr, bool sRGB, bool fixedSize = false)
    {
        RenderBufferManager* manager = GetRenderBufferManager();
        if (manager == nullptr)
            return nullptr;
        RenderTextureDesc desc;
        if (like != nullptr)
            desc = like->GetRenderTextureDesc();
        else
        {
            // Without a texture to copy from, the size is the current camera's pixel rectangle, at
            // least 1 by 1: a width of 0.5 truncates to 0 and becomes 1.
            Camera* camera = GetRenderManager().GetCurrentCamera();
            Rectf rect = camera != nullptr ? camera->GetPixelRect() : Rectf(0, 0, 1, 1);
            desc.width = std::max(1, int(rect.width));
            desc.height = std::max(1, int(rect.height));
        }
        // Replaces the format copied from like, so a temporary keeps its size but not its format.
        desc.colorFormat = GetGraphicsCaps().GetDefaultFormat(hdr ? kDefaultFormatHDR : kDefaultFormatLDR);
        desc.SetFlag(kRTFlagSRGB, sRGB);
        if (fixedSize)
            desc.SetFlag(kRTFlagDynamicallyScalable, false);
        RenderTexture* texture = manager->GetTextures().GetTempBuffer(desc);
        if (texture != nullptr)
            texture->SetName("ImageEffects Temp");
        return texture;
    }
} // namespace

void ImageFilters::AddImageEffect(const ImageFilterLists& lists, const ImageFilterEntry& entry)
{
    RemoveImageEffect(lists, entry);
    if (entry.counted != 0 && lists.countedEntries != nullptr)
        ++*lists.countedEntries;
    std::vector<ImageFilterEntry>* list = entry.stage == 0 ? lists.afterOpaque : lists.final;
    if (list == nullptr)
        return;
    const int index = ImageEffectComponentIndex(entry.component);
    auto greater = [&](const ImageFilterEntry& other)
    {
        if (other.stage != entry.stage)
            return other.stage > entry.stage;
        return ImageEffectComponentIndex(other.component) > index;
    };
    // After the last entry that is not greater than the new one.
    auto position = list->end();
    // Walking back from the end puts equals after those already there: with components 0 and 2 in
    // a stage, component 1 lands between them.
    while (position != list->begin() && greater(*(position - 1)))
        --position;
    list->insert(position, entry);
}

void ImageFilters::RemoveImageEffect(const ImageFilterLists& lists, const ImageFilterEntry& entry)
{
    RemoveImageEffectFrom(lists.afterOpaque, entry, lists.countedEntries);
    RemoveImageEffectFrom(lists.final, entry, lists.countedEntries);
}

void ImageFilters::RenderImageEffects(ShaderPassContext& passContext, RenderTexture* source, RenderTexture* destination,
                                      const std::vector<ImageFilterEntry>& list)
{
    // Opened before the empty check, so a list without effects also shows its marker.
    ProfilerMarkerScope marker(g_ImageEffectsMarker);
    ScopedGpuProfileEvent gpuEvent(g_ImageEffectsMarker);
    if (list.empty())
    {
        if (source == destination || !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        // The copy binds its own target and may set another viewport, so the caller's viewport is
        // kept and put back afterwards.
        RectInt viewport = device.GetViewport();
        uint32_t flags = kBlitSetRenderTarget;
        CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
        Camera* camera = GetRenderManager().GetCurrentCamera();
        if (destination != nullptr && stack != nullptr && stack->IsLastCamera() && camera != nullptr)
        {
            device.SetViewport(camera->GetScreenViewportRect());
            flags |= kBlitActivationFlag;
        }
        Blit(passContext, source, destination, -1, IsTextureArrayTarget(destination) ? -1 : 0, Vector2f(1, 1),
             Vector2f(0, 0), flags);
        device.SetViewport(viewport);
        return;
    }
    bool hdr = source != nullptr && IsFloatFormat(source->GetGraphicsFormat());
    const bool sRGB = GetActiveColorSpace() == 1;
    RenderTexture* input = source;
    RenderTexture* ownedInput = nullptr;
    // A stage-2 effect in front reads a copy of the source. A single effect from a target into
    // itself is left out, since it already renders through a temporary below.
    if (list.front().stage == 2 && !(source == destination && list.size() == 1))
    {
        ownedInput = GetImageEffectTemporary(source, hdr, sRGB);
        Blit(passContext, source, ownedInput, -1, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        input = ownedInput;
    }
    // The last effect is left for after the loop. With A, B and C: A takes source to T1, B takes
    // T1 to T2, and C later takes T2 to destination.
    for (size_t i = 0; i + 1 < list.size(); ++i)
    {
        const ImageFilterEntry& entry = list[i];
        // Stays false for the rest of the chain: after an effect that turns to LDR, no later
        // temporary is HDR.
        if (entry.transformsToLDR != 0)
            hdr = false;
        RenderTexture* output = GetImageEffectTemporary(input, hdr, sRGB, list[i + 1].stage == 2);
        if (entry.callback != nullptr)
            entry.callback(entry.component, input, output);
        // Released once its reader is done. While input is still the caller's source this is null,
        // so the source never goes back to the pool.
        ReleaseTemporaryTexture(ownedInput);
        ownedInput = output;
        input = output;
    }
    const ImageFilterEntry& last = list.back();
    RenderTexture* output = destination;
    RenderTexture* temporary = nullptr;
    // The copy back into the destination must lose nothing: the temporary is made exactly like
    // it (the screen has no description: a screen-size one then).
    if (destination == input && destination == nullptr)
        output = temporary = GetImageEffectTemporary(nullptr, hdr, sRGB);
    else if (destination == input)
    {
        // Input is still the destination, so rendering directly would read and write one texture
        // at once.
        RenderBufferManager* manager = GetRenderBufferManager();
        temporary =
            manager != nullptr ? manager->GetTextures().GetTempBuffer(destination->GetRenderTextureDesc()) : nullptr;
        if (temporary != nullptr)
            temporary->SetName("ImageEffects Temp");
        output = temporary;
    }
    if (last.callback != nullptr)
        last.callback(last.component, input, output);
    ReleaseTemporaryTexture(ownedInput);
    if (temporary != nullptr)
    {
        Blit(passContext, temporary, destination, -1, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
        ReleaseTemporaryTexture(temporary);
    }
}
