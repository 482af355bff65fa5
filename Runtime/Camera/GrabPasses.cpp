/*
 * Copies the screen rendered so far into pooled textures and publishes them under shader property
 * names, either prepared ahead through a set or on the spot. Both routes resolve the pass's name,
 * then ask GetGrabTexture, which keeps the process-wide ID lists and talks to the pool. Prepare
 * only obtains the texture and stores a record with its surface, region and property sheet; Apply
 * later does the copy and the binding from that record alone. ApplyImmediate has no record, so
 * GetGrabTexture copies there and then. ReleaseAll or ForgetAll empties the lists, after which a
 * name gets a new texture.
 */
#include "Runtime/Camera/GrabPasses.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/StereoRenderingPath.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <utility>
#include <vector>

// State bits of a record that Apply tests together: a copy is skipped only when kGrabDone is set
// and kGrabDefaultName is not.
enum GrabTextureFlags : uint32_t
{
    kGrabDefaultName = 1,
    kGrabDone = 2,
};

struct GrabPassSet::GrabTexture
{
    explicit GrabTexture(MemLabelId label) : sheet(label) {}
    ShaderPropertySheet sheet; // the grab texture under the grab name
    // Not owned. Apply reads through its object pointer, so the texture behind it must still exist
    // whenever the set is applied.
    RenderSurfaceHandle colorSurface;
    // A width or height of zero or less makes Apply skip the copy and only bind the texture.
    RectInt rect;
    uint32_t flags = 0;
};

namespace
{
    // Held by instance ID: the pool may destroy its textures behind this unit's back.
    int32_t s_DefaultGrabTexture = 0;
    // Pairs of name id and instance ID, with at most one pair per name: GetGrabTexture searches
    // before it adds and erases a pair whose texture is gone.
    std::vector<std::pair<int, int32_t>> s_NamedGrabTextures;

    // Null for ID 0, for an object that no longer exists and for one that is not a RenderTexture,
    // so callers can pass a stale ID.
    RenderTexture* GrabTextureOf(int32_t instanceID)
    {
        Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
        return object != nullptr && object->IsDerivedFrom<RenderTexture>() ? static_cast<RenderTexture*>(object)
                                                                           : nullptr;
    }

    void GrabReleaseToPool(int32_t instanceID)
    {
        RenderTexture* texture = GrabTextureOf(instanceID);
        RenderBufferManager* pool = GetRenderBufferManager();
        if (texture != nullptr && pool != nullptr)
            pool->GetTextures().ReleaseTempBuffer(texture);
    }

    // Describes a texture that matches what is being rendered to: the active render texture's
    // size, dimension and colour format, or, when none is active, the camera's pixel rectangle and
    // the default format for its HDR setting. The target's antiAliasing is not carried over.
    RenderTextureDesc MakeGrabTextureDesc(Camera& camera)
    {
        RenderTextureDesc desc;
        if (RenderTexture* active = RenderTexture::GetActive(0))
        {
            const RenderTextureDesc& target = active->GetRenderTextureDesc();
            desc.width = target.width;
            desc.height = target.height;
            desc.volumeDepth = target.volumeDepth;
            desc.dimension = target.dimension;
            desc.colorFormat = target.colorFormat;
            if (active->IsDynamicallyScaled())
                desc.flags |= kRTFlagDynamicallyScalable;
        }
        else
        {
            const RectInt rect = RoundRectToRectInt(camera.GetPixelRect());
            desc.width = rect.width;
            desc.height = rect.height;
            desc.colorFormat =
                int32_t(GetGraphicsCaps().GetDefaultFormat(camera.GetHDR() ? kDefaultFormatHDR : kDefaultFormatLDR));
            // Needs both the camera's permission and the device's support; with an active target
            // above, the target's own state decides instead.
            if (camera.GetAllowDynamicResolution() && GetGraphicsCaps().supportsDynamicResolution)
                desc.flags |= kRTFlagDynamicallyScalable;
        }
        desc.depthFormat = 0;
        return desc;
    }

    // The flag, not the id, separates the two behaviours: a pass that names "_GrabTexture"
    // explicitly gets the same id as -1 does, but is treated as a named grab.
    int GrabNameOrDefault(int passGrabName, bool& isDefaultName)
    {
        isDefaultName = passGrabName == -1;
        return isDefaultName ? GrabPasses::GetGrabTextureName() : passGrabName;
    }

    // A stereo camera drawing both eyes in one pass holds them side by side or in layers of
    // its whole target: the whole target is copied (nothing without one). Otherwise the
    // camera's own rectangle is.
    RectInt PreparedGrabRegion(const Camera& camera)
    {
        const IVRDevice* device = XRService::Get().Device();
        const int bothEyesAtOnce = kStereoRenderingSinglePass | kStereoRenderingInstancing;
        if (camera.GetStereoEnabled() && device != nullptr &&
            (device->GetStereoRenderingPath(&camera) & bothEyesAtOnce) != 0)
        {
            const RenderTexture* target = camera.GetCurrentTargetTexture();
            return target != nullptr ? RectInt(0, 0, target->GetDataWidth(), target->GetDataHeight()) : RectInt();
        }
        return RoundRectToRectInt(camera.GetRenderRectangle());
    }
} // namespace

// The set's friend, through which the free functions below reach its private map and label without
// the header exposing them.
struct GrabPassSetAccess
{
    static std::map<int, GrabPassSet::GrabTexture*>& Textures(GrabPassSet& set) { return set.m_Textures; }
    static MemLabelId Label(const GrabPassSet& set) { return set.m_Label; }
};

GrabPassSet::GrabPassSet(MemLabelId label) : m_Label(label) {}

GrabPassSet::~GrabPassSet()
{
    // The label must be the one Prepare allocated the records with, which is why Prepare fetches
    // it from the set.
    for (auto& entry : m_Textures)
        KOLVI_DELETE(entry.second, m_Label);
    m_Textures.clear();
}

GrabPassSet::GrabTexture* GrabPassSet::Find(int nameId) const
{
    auto it = m_Textures.find(nameId);
    return it != m_Textures.end() ? it->second : nullptr;
}

RectInt GrabPassSet::GetRect(int nameId) const
{
    const GrabTexture* record = Find(nameId);
    return record != nullptr ? record->rect : RectInt();
}

namespace GrabPasses
{
    int GetGrabTextureName()
    {
        static const int name = FastPropertyName("_GrabTexture").index;
        return name;
    }

    // For example, x = -10 with width 100 becomes x = 0 with width 90, which a texture 64 wide
    // then limits to 64. A rectangle lying wholly below zero ends with a negative size, which
    // Apply does not copy.
    RectInt ClipGrabRect(RectInt rect, int width, int height)
    {
        if (rect.x < 0)
        {
            rect.width += rect.x;
            rect.x = 0;
        }
        if (rect.y < 0)
        {
            rect.height += rect.y;
            rect.y = 0;
        }
        rect.width = std::min(rect.width, width);
        rect.height = std::min(rect.height, height);
        return rect;
    }

    RenderTexture* GetGrabTexture(Camera& camera, int nameId, bool isDefaultName, bool grabNow, bool& reused)
    {
        reused = false;
        RenderBufferManager* pool = GetRenderBufferManager();
        if (pool == nullptr)
            return nullptr;
        const RenderTextureDesc desc = MakeGrabTextureDesc(camera);
        RectInt region(0, 0, desc.width, desc.height);
        // Without an active target the texture is only as large as the camera's rectangle, but the
        // copy must start at that rectangle's corner: a camera at (100, 50) sized 640 x 360 reads
        // from (100, 50) into a 640 x 360 texture.
        if (RenderTexture::GetActive(0) == nullptr)
            region = RoundRectToRectInt(camera.GetPixelRect());

        RenderTexture* texture = nullptr;
        if (isDefaultName)
        {
            // Given back before the next request, so this unit holds no more than one default
            // texture. The ID is cleared at once because the request may fail.
            GrabReleaseToPool(s_DefaultGrabTexture);
            s_DefaultGrabTexture = 0;
            texture = pool->GetTextures().GetTempBuffer(desc);
            if (texture != nullptr)
            {
                texture->SetName("GrabPass Temp");
                s_DefaultGrabTexture = texture->GetInstanceID();
            }
        }
        else
        {
            auto found = std::find_if(s_NamedGrabTextures.begin(), s_NamedGrabTextures.end(),
                                      [nameId](const std::pair<int, int32_t>& e) { return e.first == nameId; });
            // The lookup also checks that the texture still exists. A kept texture is returned as
            // it is, without a new copy even when grabNow is set, so repeated immediate grabs of
            // one name share the first copy.
            if (found != s_NamedGrabTextures.end() && (texture = GrabTextureOf(found->second)) != nullptr)
            {
                reused = true;
                return texture;
            }
            if (found != s_NamedGrabTextures.end())
                s_NamedGrabTextures.erase(found); // its texture went with the pool
            texture = pool->GetTextures().GetTempBuffer(desc);
            if (texture != nullptr)
            {
                texture->SetName("GrabPass Temp");
                s_NamedGrabTextures.emplace_back(nameId, texture->GetInstanceID());
            }
        }
        if (texture == nullptr)
            return nullptr;
        texture->Create();
        texture->SetTexelSignForFlip(true);
        if (grabNow)
            texture->GrabPixels(region.x, region.y, region.width, region.height);
        texture->SetFilterMode(1);
        return texture;
    }

    bool Prepare(GrabPassSet& grabSet, const ShaderPass& pass, Camera& camera)
    {
        bool isDefaultName = false;
        const int nameId = GrabNameOrDefault(pass.grabTextureName, isDefaultName);
        // A second pass with the same name shares the first one's record, so a set asks for one
        // texture per name, the default name included.
        if (grabSet.Find(nameId) != nullptr)
            return true;
        bool reused = false;
        RenderTexture* texture = GetGrabTexture(camera, nameId, isDefaultName, false, reused);
        if (texture == nullptr)
            return false;
        // A multisampled texture is represented by its resolved surface, the one that later
        // receives the copy.
        const RenderSurfaceHandle surface = texture->GetRenderTextureDesc().antiAliasing > 1
                                                ? texture->GetResolvedSurface()
                                                : texture->GetColorSurface();
        // The texture stays in the lists although no record is made, so ReleaseAll still returns
        // it.
        if (!surface.IsValid())
            return false;
        const MemLabelId label = GrabPassSetAccess::Label(grabSet);
        GrabPassSet::GrabTexture* record = KOLVI_NEW(GrabPassSet::GrabTexture, label)(label);
        record->colorSurface = surface;
        record->rect = ClipGrabRect(PreparedGrabRegion(camera), texture->GetDataWidth(), texture->GetDataHeight());
        // Fills the sheet that both the binding below and each later Apply copy from, so it has to
        // come before them.
        texture->SetAsTextureProperty(nameId, record->sheet);
        // A texture kept from an earlier grab counts as already copied, so Apply only binds it.
        record->flags = (isDefaultName ? uint32_t(kGrabDefaultName) : 0u) | (reused ? uint32_t(kGrabDone) : 0u);
        GrabPassSetAccess::Textures(grabSet)[nameId] = record;
        GetDefaultPassContext().properties.CopyTextureFrom(TexturePropertyNames(FastPropertyName::FromIndex(nameId)),
                                                           record->sheet);
        return true;
    }

    void Apply(int passGrabName, ShaderPassContext& context, GrabPassSet& grabSet)
    {
        bool isDefaultName = false;
        const int nameId = GrabNameOrDefault(passGrabName, isDefaultName);
        GrabPassSet::GrabTexture* record = grabSet.Find(nameId);
        // Without a prepared record nothing is copied and the current binding of the name stays.
        if (record == nullptr)
            return;
        // A named grab copies the screen once per set; a default-name grab every time.
        const bool shared = (record->flags & kGrabDone) != 0 && (record->flags & kGrabDefaultName) == 0;
        if (!shared && record->rect.width > 0 && record->rect.height > 0)
        {
            if (record->colorSurface.object != nullptr &&
                (record->colorSurface.object->flags & kSurfaceCreateMemoryless) != 0)
                ErrorString("Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag "
                            "from Texture.");
            else
                GetGfxDevice().GrabIntoRenderTexture(record->colorSurface, RenderSurfaceHandle(), record->rect.x,
                                                     record->rect.y, record->rect.width, record->rect.height);
            // Set after the error as well, so a named grab of a memoryless surface reports it once
            // per set, a default-name grab each time.
            record->flags |= kGrabDone;
        }
        // Bound even when the copy was skipped, since another grab may have changed the property
        // in between.
        context.properties.CopyTextureFrom(TexturePropertyNames(FastPropertyName::FromIndex(nameId)), record->sheet);
    }

    void ApplyImmediate(int passGrabName, ShaderPassContext& context)
    {
        Camera* camera = GetRenderManager().GetCurrentCamera();
        if (camera == nullptr)
            return;
        bool isDefaultName = false;
        const int nameId = GrabNameOrDefault(passGrabName, isDefaultName);
        bool reused = false;
        if (RenderTexture* texture = GetGrabTexture(*camera, nameId, isDefaultName, true, reused))
            texture->SetAsTextureProperty(nameId, context.properties);
    }

    // IDs whose textures have been destroyed are passed over, and calling it again with empty
    // lists does nothing.
    void ReleaseAll()
    {
        GrabReleaseToPool(s_DefaultGrabTexture);
        s_DefaultGrabTexture = 0;
        for (const auto& entry : s_NamedGrabTextures)
            GrabReleaseToPool(entry.second);
        s_NamedGrabTextures.clear();
    }

    void ForgetAll()
    {
        s_DefaultGrabTexture = 0;
        s_NamedGrabTextures.clear();
    }

    RenderTexture* GetDefaultGrabTexture()
    {
        return GrabTextureOf(s_DefaultGrabTexture);
    }

    // Counts entries, including any whose texture has been destroyed, since those are erased only
    // when their name is next grabbed.
    size_t GetNamedGrabTextureCount()
    {
        return s_NamedGrabTextures.size();
    }

    GrabPassService& GetService()
    {
        class CameraGrabPasses : public GrabPassService
        {
          public:
            void ApplyGrab(int passGrabName, ShaderPassContext& context, GrabPassSet* grabSet) override
            {
                if (grabSet != nullptr)
                    Apply(passGrabName, context, *grabSet);
                else
                    ApplyImmediate(passGrabName, context);
            }
            // Drops the IDs without calling the pool, unlike ReleaseAll.
            void ForgetGrabTextures() override { ForgetAll(); }
        };
        static CameraGrabPasses s_Service;
        return s_Service;
    }
} // namespace GrabPasses
