/*
 * Keeps render textures whose contents a material redraws, zone by zone. A record joins the
 * manager through Register, and other calls only put it on queues; the drawing happens in Update,
 * at most once per frame unless forced. Update first settles changed materials, then ticks every
 * record (creating buffers, rebuilding zones, noticing material edits), then initialises, and last
 * draws the queued and realtime updates with the textures they read drawn first. The queues hold
 * raw pointers into the records the manager owns, so a record must leave them all before it is
 * destroyed. With double buffering the draws go to a second buffer while the shader samples the
 * main texture.
 */
#include "Runtime/Graphics/CustomRenderTextureManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ImageBlit.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Defined beside the implementation that fills it: the frame above calls it, and this library
// links without the frame.
KOLVI_SERVICE(CustomRenderTextureService, NullCustomRenderTextureService, Subsystem::kTextureServices)

namespace
{
    // Made at run time and never saved (the hide-and-don't-save flags).
    constexpr uint32_t kCustomTextureHideFlags = 61;

    const ProfilerMarker s_CustomTextureUpdateMarker(0, "CustomRenderTextures.Update");

    // The shader property names used here, kept together so that each is looked up once and not on
    // every draw.
    struct CustomTexturePropertyNames
    {
        FastPropertyName centers{"CustomRenderTextureCenters"};
        FastPropertyName sizesAndRotations{"CustomRenderTextureSizesAndRotations"};
        FastPropertyName primitiveIDs{"CustomRenderTexturePrimitiveIDs"};
        FastPropertyName parameters{"CustomRenderTextureParameters"};
        FastPropertyName info{"_CustomRenderTextureInfo"};
        FastPropertyName self2D{"_SelfTexture2D"};
        FastPropertyName self3D{"_SelfTexture3D"};
        FastPropertyName selfCube{"_SelfTextureCube"};
        FastPropertyName color{"_Color"};
        FastPropertyName mainTex{"_MainTex"};
    };
    const CustomTexturePropertyNames& CustomTextureNames()
    {
        // Built on the first call and not at program load, so nothing here depends on the order in
        // which static objects are constructed.
        static const CustomTexturePropertyNames s_Names;
        return s_Names;
    }

    CustomRenderTextureManager* s_CustomTextureManager = nullptr;

    // A zone's pass of -1 means the pass named in the settings, so -1 and that very number count
    // as the same pass.
    bool IsCustomTextureShaderPass(int32_t pass, int32_t shaderPass)
    {
        return pass == -1 || pass == shaderPass;
    }

    // Appends one zone to the parallel arrays and either grows the last draw command or opens a
    // new one. Commands carry only a count, no offset, so the arrays and the commands must keep
    // the same order for DrawElement to find each batch.
    void AddCustomTextureZone(const CustomRenderTextureSettings& settings, const Vector3f& center, const Vector3f& size,
                              float rotation, uint32_t primitiveID, int32_t pass, bool needSwap,
                              CustomTextureZoneData& out)
    {
        out.centers.push_back(Vector4f(center.x, center.y, center.z, 0.0f));
        out.sizesAndRotations.push_back(Vector4f(size.x, size.y, size.z, rotation));
        out.primitiveIDs.push_back(primitiveID);
        if (!out.commands.empty())
        {
            CustomTextureDrawCommand& last = out.commands.back();
            // Two zones share a pass when their numbers match or when both come down to the
            // settings' pass. With shaderPass 2, a zone of pass -1 followed by one of pass 2 makes
            // a single command.
            const bool samePass = last.pass == pass || (IsCustomTextureShaderPass(last.pass, settings.shaderPass) &&
                                                        IsCustomTextureShaderPass(pass, settings.shaderPass));
            // A zone that needs a swap must see what was drawn before it, so it opens a command of
            // its own. Later zones without that need may still join it, until the batch is full.
            if (last.zoneCount < kCustomTextureZonesPerDraw && !needSwap && samePass)
            {
                ++last.zoneCount;
                return;
            }
        }
        out.commands.push_back(CustomTextureDrawCommand{pass, 1, needSwap});
    }

    // Takes the running hash as input, so several pieces of data can be chained into one value.
    // The order of the calls therefore affects the result.
    uint64_t CustomTextureFnv(uint64_t hash, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return hash;
    }

    // What a material draws with: its shader and its property values (textures included).
    uint64_t HashCustomTextureMaterial(Material* material)
    {
        // A missing material hashes to 0, so setting or removing one shows up as a change as well.
        if (material == nullptr)
            return 0;
        uint64_t hash = 14695981039346656037ull;
        const int32_t id = material->GetInstanceID();
        hash = CustomTextureFnv(hash, &id, sizeof(id));
        // The shader goes in by its address, so these hashes can be compared only within one run
        // of the program.
        const Shader* shader = material->GetShader();
        hash = CustomTextureFnv(hash, &shader, sizeof(shader));
        // The property values must be built before they are read, or the hash would be taken from
        // an out-of-date sheet.
        material->BuildProperties();
        if (const SharedMaterialData* data = material->GetSharedMaterialData())
            hash = CustomTextureFnv(hash, data->properties.GetValues().data(), data->properties.GetValues().size());
        return hash;
    }

    // The number of separate targets a full pass visits: six faces, the slices of a volume, or
    // one. A volume of depth 0 gives 0, and Initialize then reports that it drew nothing.
    int CustomTextureElementCount(const RenderTexture& texture)
    {
        const RenderTextureDesc& desc = texture.GetRenderTextureDesc();
        if (desc.dimension == kTexDimCUBE)
            return 6;
        if (desc.dimension == kTexDim3D)
            return desc.volumeDepth;
        return 1;
    }

    // One element index serves both kinds of texture: it goes in as the face for a cube and as the
    // slice for a volume. Other textures get face -1 and slice 0.
    void ActivateCustomTextureElement(RenderTexture* target, int element)
    {
        const int dimension = target->GetRenderTextureDesc().dimension;
        RenderTexture::SetActive(target, 0, dimension == kTexDimCUBE ? element : -1,
                                 dimension == kTexDim3D ? element : 0);
    }

    // Packs the pixel-space switch, the element's position along the depth and the volume switch.
    // Slice 2 of 8 gives 0.25 in the second component; the depth is raised to at least 1 so that
    // the division is defined.
    Vector4f CustomTextureZoneParameters(const CustomRenderTextureSettings& settings, const RenderTextureDesc& desc,
                                         int element)
    {
        const bool volume = desc.dimension == kTexDim3D;
        return Vector4f(settings.zoneSpace == CustomTextureZoneSpace::kPixel ? 1.0f : 0.0f,
                        float(element) / float(std::max(desc.volumeDepth, 1)), volume ? 1.0f : 0.0f, 0.0f);
    }
} // namespace

// Turns the settings' zones into flat arrays and draw commands. The result depends on the
// texture's size in pixel space and is independent of the face or slice, so one result serves
// every element of the texture.
void BuildCustomTextureZones(const CustomRenderTextureSettings& settings, int width, int height, int depth,
                             CustomTextureZoneData& out)
{
    out = CustomTextureZoneData();
    const bool pixel = settings.zoneSpace == CustomTextureZoneSpace::kPixel;
    // Without zones the whole texture is one zone, in whichever space the settings use, drawn with
    // the settings' pass.
    if (settings.zones.empty())
    {
        const Vector3f center =
            pixel ? Vector3f(width * 0.5f, height * 0.5f, depth * 0.5f) : Vector3f(0.5f, 0.5f, 0.5f);
        const Vector3f size = pixel ? Vector3f(float(width), float(height), float(depth)) : Vector3f(1.0f, 1.0f, 1.0f);
        AddCustomTextureZone(settings, center, size, 0.0f, 0, -1, false, out);
        return;
    }
    // The distance a wrapped copy is moved: one whole texture, in the units of the zone's own
    // space.
    const float ex = pixel ? float(width) : 1.0f, ey = pixel ? float(height) : 1.0f;
    for (size_t i = 0; i < settings.zones.size(); ++i)
    {
        const CustomRenderTextureZone& zone = settings.zones[i];
        const uint32_t id = uint32_t(i);
        AddCustomTextureZone(settings, zone.center, zone.size, zone.rotation, id, zone.pass, zone.needSwap, out);
        if (!settings.wrapZones)
            continue;
        // Whether the zone's circle crosses each edge, in the texture's 0..1 space.
        const float cx = pixel && width > 0 ? zone.center.x / width : zone.center.x;
        const float cy = pixel && height > 0 ? zone.center.y / height : zone.center.y;
        const float hx = (pixel && width > 0 ? zone.size.x / width : zone.size.x) * 0.5f;
        const float hy = (pixel && height > 0 ? zone.size.y / height : zone.size.y) * 0.5f;
        // Half the zone's diagonal, so the circle encloses the zone at any rotation. For a centre
        // of (0.9, 0.5) and a size of (0.4, 0.2), the radius is about 0.224: only the right edge
        // is crossed, and one copy goes to x = -0.1. A copy may turn out to lie wholly outside,
        // which costs a draw but changes no pixel.
        const float r = std::sqrt(hx * hx + hy * hy);
        const bool right = cx + r > 1.0f, left = cx - r<0.0f, top = cy + r> 1.0f, bottom = cy - r < 0.0f;
        // Copies keep the zone's own index as their primitive ID, so the shader sees them as the
        // same zone. The offsets are in the zone's space, unlike the edge tests, which were made
        // in 0..1.
        auto copy = [&](float dx, float dy)
        {
            AddCustomTextureZone(settings, Vector3f(zone.center.x + dx, zone.center.y + dy, zone.center.z), zone.size,
                                 zone.rotation, id, zone.pass, zone.needSwap, out);
        };
        if (right)
            copy(-ex, 0.0f);
        if (left)
            copy(ex, 0.0f);
        if (top)
            copy(0.0f, -ey);
        if (bottom)
            copy(0.0f, ey);
        // A zone over a corner also shows in the diagonally opposite corner, which neither of the
        // two straight copies reaches.
        if (right && top)
            copy(-ex, -ey);
        if (right && bottom)
            copy(-ex, ey);
        if (left && top)
            copy(ex, -ey);
        if (left && bottom)
            copy(ex, ey);
    }
}

// Gives the half-open range [first, last) of volume slices that an update has to draw. It is one
// range spanning all zones, so slices lying between two separate zones are included too.
void CustomTextureSliceRange(const CustomRenderTextureSettings& settings, int depth, int& first, int& last)
{
    if (settings.zones.empty())
    {
        first = 0;
        last = std::max(depth, 0);
        return;
    }
    const bool pixel = settings.zoneSpace == CustomTextureZoneSpace::kPixel;
    const float scale = pixel ? 1.0f : float(depth);
    // Starts from an inverted range, so that the first zone sets both ends through min and max.
    first = depth;
    last = 0;
    for (const CustomRenderTextureZone& zone : settings.zones)
    {
        // With depth 8, a normalised zone with centre z 0.5 and size z 0.5 starts at 0.25 * 8 = 2
        // and ends at 2 + 4 = 6, so slices 2 to 5 are drawn.
        const int start = int(std::trunc((zone.center.z - zone.size.z * 0.5f) * scale));
        const int end = start + int(std::trunc(zone.size.z * scale));
        first = std::min(first, start);
        last = std::max(last, end);
    }
    first = std::max(first, 0);
    last = std::min(last, depth);
    // Zones lying wholly outside the volume leave the ends crossed after clamping; they become the
    // empty range 0, 0, so callers can loop without a check of their own.
    if (first >= last)
        first = last = 0;
}

// ---------------------------------------------------------------- records

void CustomRenderTexture::SetSettings(const CustomRenderTextureSettings& settings)
{
    // The settings are stored at once, but what follows from them waits for the next Update: the
    // zones are rebuilt in Tick, and the material arrays and dependencies are refreshed from the
    // changed list. Without a manager only the record itself changes.
    m_Settings = settings;
    m_ZonesDirty = true;
    if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
        manager->MaterialChanged(*this);
}

// Can be called repeatedly: the pointer is cleared after the object is destroyed, and
// GetSecondBuffer then falls back to the main texture.
void CustomRenderTexture::ReleaseSecondBuffer()
{
    if (m_SecondBuffer == nullptr)
        return;
    m_SecondBuffer->Release();
    Object::DestroyAndFree(m_SecondBuffer);
    m_SecondBuffer = nullptr;
}

CustomRenderTexture::~CustomRenderTexture()
{
    ReleaseSecondBuffer();
}

// ---------------------------------------------------------------- manager

namespace
{
    // A plain function, as the callback list takes a function pointer; it passes the event on to
    // the manager if there is one.
    void CustomTexturesDeviceInitialized()
    {
        if (s_CustomTextureManager != nullptr)
            s_CustomTextureManager->OnGfxDeviceInitialized();
    }
} // namespace

void CustomRenderTextureManager::Create()
{
    // A second call keeps the existing manager, so its records survive and the callback is
    // registered once.
    if (s_CustomTextureManager != nullptr)
        return;
    s_CustomTextureManager = new CustomRenderTextureManager();
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Register(&CustomTexturesDeviceInitialized);
}

void CustomRenderTextureManager::Destroy()
{
    if (s_CustomTextureManager == nullptr)
        return;
    // The callback is removed before the manager goes, so a device event cannot reach a deleted
    // object.
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Unregister(&CustomTexturesDeviceInitialized);
    delete s_CustomTextureManager;
    s_CustomTextureManager = nullptr;
}

CustomRenderTextureManager* CustomRenderTextureManager::Get()
{
    return s_CustomTextureManager;
}

CustomRenderTextureManager::CustomRenderTextureManager() = default;

CustomRenderTextureManager::~CustomRenderTextureManager()
{
    // The records go first, and each releases its second buffer as it is destroyed. The render
    // textures themselves are held by reference in the records and are not destroyed here.
    m_Textures.clear();
    if (m_BlitMaterial != nullptr)
        Object::DestroyAndFree(m_BlitMaterial);
}

// Compares by address over all records, and returns null both for a null texture and for one that
// was not registered. RefreshDependencies relies on this to tell custom textures from ordinary
// ones.
CustomRenderTexture* CustomRenderTextureManager::Find(const Texture* texture) const
{
    if (texture == nullptr)
        return nullptr;
    for (const std::unique_ptr<CustomRenderTexture>& record : m_Textures)
        if (&record->GetTexture() == texture)
            return record.get();
    return nullptr;
}

CustomRenderTexture& CustomRenderTextureManager::Register(RenderTexture& texture,
                                                          const CustomRenderTextureSettings& settings)
{
    // A texture has at most one record. Registering it again returns the existing record and
    // leaves the settings passed in unused; SetSettings is the way to change them.
    if (CustomRenderTexture* existing = Find(&texture))
        return *existing;
    m_Textures.emplace_back(new CustomRenderTexture(texture, settings));
    CustomRenderTexture& record = *m_Textures.back();
    SizeMaterialArrays(record);
    RefreshDependencies(record);
    // A new texture is initialised and drawn once at the next Update, unless its modes opt out:
    // on-demand initialisation and periodic updating are both turned away by the queue functions.
    QueueInitialize(record);
    QueueUpdate(record, 1);
    return record;
}

void CustomRenderTextureManager::Unregister(RenderTexture& texture)
{
    CustomRenderTexture* record = Find(&texture);
    if (record == nullptr)
        return;
    // Each list holds raw pointers, and the update queue may hold the same one several times, so
    // every occurrence is removed. This has to come before the record is erased below, or the next
    // Update would follow a dangling pointer.
    for (std::vector<CustomRenderTexture*>* list : {&m_InitializeQueue, &m_RealtimeInitialize, &m_RealtimeUpdate,
                                                    &m_UpdateQueue, &m_ChangedMaterials[0], &m_ChangedMaterials[1]})
        list->erase(std::remove(list->begin(), list->end(), record), list->end());
    const int32_t id = texture.GetInstanceID();
    // The other records refer to this texture by instance ID, on both sides of the relation, so
    // both sets are cleared of it.
    for (const std::unique_ptr<CustomRenderTexture>& other : m_Textures)
    {
        other->m_Dependencies.erase(id);
        other->m_Dependents.erase(id);
    }
    m_Textures.erase(std::find_if(m_Textures.begin(), m_Textures.end(),
                                  [record](const std::unique_ptr<CustomRenderTexture>& r)
                                  { return r.get() == record; }));
}

// Initialising twice in a frame would give the same picture, so a texture is queued once, unlike
// in QueueUpdate.
void CustomRenderTextureManager::QueueInitialize(CustomRenderTexture& texture)
{
    if (texture.m_Settings.initMode == CustomTextureInitMode::kOnDemand)
        return;
    if (std::find(m_InitializeQueue.begin(), m_InitializeQueue.end(), &texture) == m_InitializeQueue.end())
        m_InitializeQueue.push_back(&texture);
}

// Repeated entries are intended: a count of 3 draws the texture three times in the next Update,
// which matters when each draw builds on the previous result. Periodic textures are turned away,
// as their draws are timed in UpdateTexture through the realtime list.
void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture& texture, int count)
{
    if (texture.m_Settings.updateMode == CustomTextureUpdateMode::kPeriodic)
        return;
    for (int i = 0; i < count; ++i)
        m_UpdateQueue.push_back(&texture);
}

// Makes membership of the two realtime lists match the flags, without duplicates. These lists last
// from frame to frame, whereas the ordinary queues are emptied by each Update. A new member lands
// at the end, so the update list is marked for sorting.
void CustomRenderTextureManager::SetRealtime(CustomRenderTexture& texture, bool initialize, bool update)
{
    auto set = [&texture](std::vector<CustomRenderTexture*>& list, bool on)
    {
        auto it = std::find(list.begin(), list.end(), &texture);
        if (on && it == list.end())
            list.push_back(&texture);
        else if (!on && it != list.end())
            list.erase(it);
    };
    set(m_RealtimeInitialize, initialize);
    set(m_RealtimeUpdate, update);
    m_SortRealtime = true;
}

void CustomRenderTextureManager::MaterialChanged(CustomRenderTexture& texture)
{
    // Reports go to the currently selected one of two lists; Update switches the selection while
    // it works through the other.
    std::vector<CustomRenderTexture*>& list = m_ChangedMaterials[m_ChangedSelector];
    if (std::find(list.begin(), list.end(), &texture) == list.end())
        list.push_back(&texture);
}

// Returns the texture to draw into. This is the main texture itself when double buffering is off
// or the second buffer does not exist, so callers that need to know compare the result with the
// main texture.
RenderTexture* CustomRenderTextureManager::GetSecondBuffer(CustomRenderTexture& texture) const
{
    if (texture.m_Settings.doubleBuffered && texture.m_SecondBuffer != nullptr)
        return texture.m_SecondBuffer;
    return &texture.GetTexture();
}

void CustomRenderTextureManager::EnsureDeviceObjects()
{
    // Can be called on each Update: it does its work once per device and simply tries again later
    // if there is no device yet.
    if (m_Initialized || !HasGfxDevice())
        return;
    // If the shader is not found the material stays null, and InitializeElement then clears to the
    // initial colour instead of copying the initial texture.
    if (m_BlitMaterial == nullptr)
        if (Shader* shader = ImageFilters::FindBuiltinShader("Hidden/BlitCopy"))
            m_BlitMaterial = Material::CreateMaterialFromShader(shader, kCustomTextureHideFlags);
    // Zones are flat draws that must all land in the order given, so depth is neither tested nor
    // written.
    GfxDepthState state;
    state.depthWrite = 0;
    state.depthFunc = kFuncAlways;
    m_DepthState = GetGfxDevice().CreateDepthState(state);
    m_Initialized = true;
}

// Clearing the flag makes the depth state be created again for the new device, while an existing
// blit material is kept. Every texture is then queued as if it had just been registered, because
// its contents have to be drawn anew.
void CustomRenderTextureManager::OnGfxDeviceInitialized()
{
    m_Initialized = false;
    EnsureDeviceObjects();
    for (const std::unique_ptr<CustomRenderTexture>& record : m_Textures)
    {
        SizeMaterialArrays(*record);
        QueueInitialize(*record);
        QueueUpdate(*record, 1);
    }
}

void CustomRenderTextureManager::SizeMaterialArrays(CustomRenderTexture& texture)
{
    Material* material = texture.m_Settings.material;
    if (material == nullptr)
        return;
    // Room for a full batch, so that later batches fit the arrays the shader was given.
    static const Vector4f kZeros[kCustomTextureZonesPerDraw] = {};
    static const float kIDs[kCustomTextureZonesPerDraw] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    material->SetVectorArray(CustomTextureNames().centers, kZeros, kCustomTextureZonesPerDraw);
    material->SetVectorArray(CustomTextureNames().sizesAndRotations, kZeros, kCustomTextureZonesPerDraw);
    material->SetFloatArray(CustomTextureNames().primitiveIDs, kIDs, kCustomTextureZonesPerDraw);
}

void CustomRenderTextureManager::RefreshDependencies(CustomRenderTexture& texture)
{
    const CustomRenderTextureSettings& settings = texture.m_Settings;
    // The hashes are taken together with the dependencies, so Tick can compare against the state
    // that these dependencies were read from.
    texture.m_MaterialHash = HashCustomTextureMaterial(settings.material);
    texture.m_InitMaterialHash = settings.initSource == CustomTextureInitSource::kMaterial
                                     ? HashCustomTextureMaterial(settings.initMaterial)
                                     : 0;
    const int32_t self = texture.GetTexture().GetInstanceID();
    // Takes this texture out of its old sources' dependents before its own set is cleared, since
    // that set is the only record of which sources those were.
    for (int32_t id : texture.m_Dependencies)
        for (const std::unique_ptr<CustomRenderTexture>& other : m_Textures)
            if (other->GetTexture().GetInstanceID() == id)
                other->m_Dependents.erase(self);
    texture.m_Dependencies.clear();
    // Only other registered custom textures count. A texture that reads itself, as double
    // buffering allows, is not a dependency, because it cannot be drawn before itself.
    auto depend = [&](const Texture* used)
    {
        CustomRenderTexture* other = Find(used);
        if (other == nullptr || other == &texture)
            return;
        texture.m_Dependencies.insert(other->GetTexture().GetInstanceID());
        other->m_Dependents.insert(self);
    };
    depend(settings.initTexture);
    auto dependOnMaterial = [&](Material* material)
    {
        if (material == nullptr)
            return;
        material->BuildProperties();
        const SharedMaterialData* data = material->GetSharedMaterialData();
        if (data == nullptr)
            return;
        const ShaderPropertySheet& sheet = data->properties;
        // Walks every texture property in the material's sheet, so a custom texture is found
        // whatever the property it is bound to is called.
        for (int i = sheet.GetTypeStart(kShaderPropTexture); i < sheet.GetTypeEnd(kShaderPropTexture); ++i)
            depend(dynamic_kolvi_object_cast<Texture>(
                DereferenceObjectByInstanceID(material->GetTexture(sheet.GetName(i)))));
    };
    dependOnMaterial(settings.material);
    if (settings.initSource == CustomTextureInitSource::kMaterial)
        dependOnMaterial(settings.initMaterial);
}

// Makes the second buffer match the setting and the main texture's description. It has to run
// before any drawing, because GetSecondBuffer only looks at what exists and creates nothing.
void CustomRenderTextureManager::CheckSecondBuffer(CustomRenderTexture& texture)
{
    if (!texture.m_Settings.doubleBuffered)
    {
        texture.ReleaseSecondBuffer();
        return;
    }
    const RenderTextureDesc& want = texture.GetTexture().GetRenderTextureDesc();
    if (texture.m_SecondBuffer != nullptr)
    {
        const RenderTextureDesc& have = texture.m_SecondBuffer->GetRenderTextureDesc();
        // A buffer that still matches is kept, and its contents with it; a difference in any of
        // these fields means releasing it and building another.
        if (have.width == want.width && have.height == want.height && have.volumeDepth == want.volumeDepth &&
            have.colorFormat == want.colorFormat && have.dimension == want.dimension && have.flags == want.flags &&
            have.mipCount == want.mipCount && have.depthFormat == want.depthFormat)
            return;
        texture.ReleaseSecondBuffer();
    }
    RenderTexture* buffer = Object::Produce<RenderTexture>();
    // Without a buffer the pointer stays null, and drawing goes straight to the main texture.
    if (buffer == nullptr)
        return;
    buffer->Reset();
    buffer->SetHideFlags(kCustomTextureHideFlags);
    buffer->SetName((core::string(texture.GetTexture().GetName()) + "_2").c_str());
    buffer->SetRenderTextureDesc(want);
    buffer->Create();
    texture.m_SecondBuffer = buffer;
}

// Brings one record up to date for this frame without drawing. An update queued here is still
// drawn in the same frame, because Update ticks all records before it reads the queue.
void CustomRenderTextureManager::Tick(CustomRenderTexture& texture, float deltaTime)
{
    texture.m_AccumulatedTime += deltaTime;
    RenderTexture& rt = texture.GetTexture();
    if (!rt.IsCreated())
        rt.Create();
    if (texture.m_ZonesDirty)
    {
        const RenderTextureDesc& desc = rt.GetRenderTextureDesc();
        BuildCustomTextureZones(texture.m_Settings, desc.width, desc.height, desc.volumeDepth, texture.m_Zones);
        texture.m_ZonesDirty = false;
    }
    CheckSecondBuffer(texture);
    const CustomRenderTextureSettings& settings = texture.m_Settings;
    // Property values can be edited on a material directly, with no call to MaterialChanged, so a
    // fresh hash is compared with the stored one every frame.
    const bool materialChanged = HashCustomTextureMaterial(settings.material) != texture.m_MaterialHash;
    const bool initChanged = settings.initSource == CustomTextureInitSource::kMaterial &&
                             HashCustomTextureMaterial(settings.initMaterial) != texture.m_InitMaterialHash;
    if (materialChanged || initChanged)
    {
        RefreshDependencies(texture);
        QueueUpdate(texture, 1);
    }
}

// Fills one face or slice of whatever target is active, so the caller must activate that element
// first. An initial material comes first, then an initial texture tinted by the initial colour,
// and otherwise a clear to that colour. A missing initial material falls through to the later
// choices.
void CustomRenderTextureManager::InitializeElement(CustomRenderTexture& texture, int element)
{
    const CustomRenderTextureSettings& settings = texture.m_Settings;
    RenderTexture* target = RenderTexture::GetActive(0);
    const RenderTextureDesc& desc = texture.GetTexture().GetRenderTextureDesc();
    const int dimension = desc.dimension;
    const int face = dimension == kTexDimCUBE ? element : -1;
    const int slice = dimension == kTexDim3D ? element : 0;
    if (settings.initSource == CustomTextureInitSource::kMaterial && settings.initMaterial != nullptr)
    {
        Material& material = *settings.initMaterial;
        material.SetVector(CustomTextureNames().parameters, CustomTextureZoneParameters(settings, desc, element));
        material.SetVector(CustomTextureNames().info,
                           Vector4f(float(desc.width), float(desc.height), float(desc.volumeDepth), float(element)));
        ImageFilters::BlitWithMaterial(GetDefaultPassContext(), nullptr, target, slice, &material, -1, 0, face,
                                       Vector2f(1, 1), Vector2f(0, 0));
    }
    else if (settings.initTexture == nullptr || m_BlitMaterial == nullptr)
        GraphicsHelper::Clear(kGfxClearColor, settings.initColor, 1.0f, 0);
    else
    {
        m_BlitMaterial->SetColor(CustomTextureNames().color, settings.initColor);
        m_BlitMaterial->SetTexture(CustomTextureNames().mainTex, settings.initTexture->GetInstanceID());
        ImageFilters::BlitWithMaterial(GetDefaultPassContext(), settings.initTexture, target, slice, m_BlitMaterial, -1,
                                       0, face, Vector2f(1, 1), Vector2f(0, 0));
    }
}

bool CustomRenderTextureManager::Initialize(CustomRenderTexture& texture)
{
    const int elements = CustomTextureElementCount(texture.GetTexture());
    for (int i = 0; i < elements; ++i)
    {
        ActivateCustomTextureElement(GetSecondBuffer(texture), i);
        InitializeElement(texture, i);
        // With double buffering both buffers get the initial contents, so the first update samples
        // an initialised picture. The second test skips the repeat when GetSecondBuffer fell back
        // to the main texture.
        if (texture.m_Settings.doubleBuffered && GetSecondBuffer(texture) != &texture.GetTexture())
        {
            ActivateCustomTextureElement(&texture.GetTexture(), i);
            InitializeElement(texture, i);
        }
    }
    return elements > 0;
}

// Draws all zone batches into the active face or slice. The zones must have been built by Tick,
// and UpdateTexture must have activated the element.
void CustomRenderTextureManager::DrawElement(CustomRenderTexture& texture, int element)
{
    Material* material = texture.m_Settings.material;
    if (material == nullptr)
        return;
    const CustomRenderTextureSettings& settings = texture.m_Settings;
    RenderTexture& rt = texture.GetTexture();
    const RenderTextureDesc& desc = rt.GetRenderTextureDesc();
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectInt(0, 0, desc.width, desc.height));
    material->SetVector(CustomTextureNames().info,
                        Vector4f(float(desc.width), float(desc.height), float(desc.volumeDepth), float(element)));
    material->SetVector(CustomTextureNames().parameters, CustomTextureZoneParameters(settings, desc, element));
    // A shader may sample the texture's earlier contents only when the draws go to another buffer.
    // With a single buffer the texture would be source and target at once, so 0 is set in its
    // place.
    const int32_t self = settings.doubleBuffered ? rt.GetInstanceID() : 0;
    // The three properties are written every time, so just the one matching the dimension carries
    // the ID and the others are reset.
    material->SetTexture(CustomTextureNames().self2D, desc.dimension == kTexDim2D ? self : 0);
    material->SetTexture(CustomTextureNames().self3D, desc.dimension == kTexDim3D ? self : 0);
    material->SetTexture(CustomTextureNames().selfCube, desc.dimension == kTexDimCUBE ? self : 0);
    if (m_DepthState != nullptr)
        device.SetDepthState(m_DepthState);
    const CustomTextureZoneData& zones = texture.m_Zones;
    size_t offset = 0;
    for (size_t c = 0; c < zones.commands.size(); ++c)
    {
        const CustomTextureDrawCommand& command = zones.commands[c];
        const int count = command.zoneCount;
        // Lets this batch read what the earlier ones drew. The first command is left out because
        // UpdateTexture has already made the copy before drawing starts, and the target is
        // activated again after the copy.
        if (c > 0 && command.needSwap && settings.doubleBuffered && texture.m_SecondBuffer != nullptr)
        {
            CopyTexture(texture.m_SecondBuffer, &rt);
            ActivateCustomTextureElement(GetSecondBuffer(texture), element);
        }
        const int pass = command.pass == -1 ? settings.shaderPass : command.pass;
        material->SetVectorArray(CustomTextureNames().centers, zones.centers.data() + offset, count);
        material->SetVectorArray(CustomTextureNames().sizesAndRotations, zones.sizesAndRotations.data() + offset,
                                 count);
        // The shader reads the IDs' bits: they go through the float setter unchanged.
        float ids[kCustomTextureZonesPerDraw];
        std::memcpy(ids, zones.primitiveIDs.data() + offset, sizeof(float) * size_t(count));
        material->SetFloatArray(CustomTextureNames().primitiveIDs, ids, count);
        // A negative result means that the pass cannot be used, and the batch is skipped. There is
        // no vertex buffer: the count provides two triangles per zone, so 3 zones ask for 18
        // vertices, and the shader takes their positions from the arrays set above.
        if (material->SetPass(pass, GetDefaultPassContext()) >= 0)
            device.DrawNullGeometry(kPrimitiveTriangles, 6 * count, 1);
        // Moves on even when the batch was skipped, to stay in step with the arrays: commands of 3
        // and 2 zones start at offsets 0 and 3.
        offset += size_t(count);
    }
}

// Returns whether an element was activated, which tells Update that the previous render target has
// to be restored.
bool CustomRenderTextureManager::UpdateTexture(CustomRenderTexture& texture)
{
    const CustomRenderTextureSettings& settings = texture.m_Settings;
    if (settings.updateMode == CustomTextureUpdateMode::kPeriodic)
    {
        if (settings.updatePeriod > texture.m_AccumulatedTime)
            return false;
        // The time starts again from zero and any excess is dropped: with a period of 0.5 and 0.6
        // accumulated, the next draw is due a full 0.5 later.
        texture.m_AccumulatedTime = 0.0f;
    }
    RenderTexture& rt = texture.GetTexture();
    if (settings.doubleBuffered && texture.m_SecondBuffer != nullptr)
        CopyTexture(texture.m_SecondBuffer, &rt);
    const RenderTextureDesc& desc = rt.GetRenderTextureDesc();
    std::vector<int> elements;
    if (desc.dimension == kTexDimCUBE)
    {
        for (int face = 0; face < 6; ++face)
            if (settings.cubemapFaceMask & (1u << face))
                elements.push_back(face);
    }
    else if (desc.dimension == kTexDim3D)
    {
        int first = 0, last = 0;
        CustomTextureSliceRange(settings, desc.volumeDepth, first, last);
        for (int slice = first; slice < last; ++slice)
            elements.push_back(slice);
    }
    else
        elements.push_back(0);
    for (int element : elements)
    {
        ActivateCustomTextureElement(GetSecondBuffer(texture), element);
        DrawElement(texture, element);
    }
    ++texture.m_UpdateCount;
    return !elements.empty();
}

std::vector<CustomRenderTexture*>
CustomRenderTextureManager::OrderByDependencies(const std::vector<CustomRenderTexture*>& queue) const
{
    // A depth-first walk: each entry after the queued textures it reads (directly or through
    // others); a cycle is cut where the walk meets a texture it is still inside.
    std::vector<CustomRenderTexture*> ordered;
    std::vector<CustomRenderTexture*> inside;
    std::vector<size_t> emitted(queue.size(), 0);
    // The lambda receives itself as an argument because it cannot name itself in its own body. If
    // A reads B, the queue A, B, A comes out as B, A, A. If B reads A as well, the queue A, B
    // gives B, A, since the walk from A reaches B and stops on meeting A again.
    auto place = [&](auto&& self, size_t index) -> void
    {
        CustomRenderTexture* texture = queue[index];
        if (emitted[index] != 0 || std::find(inside.begin(), inside.end(), texture) != inside.end())
            return;
        inside.push_back(texture);
        for (size_t j = 0; j < queue.size(); ++j)
            if (texture->m_Dependencies.count(queue[j]->GetTexture().GetInstanceID()) != 0)
                self(self, j);
        // Leaves the path before being emitted: the path holds only the textures being walked,
        // while the emitted marks prevent a second placement.
        inside.pop_back();
        // Every queued copy of this texture goes here, in queue order.
        for (size_t j = 0; j < queue.size(); ++j)
            if (queue[j] == texture && emitted[j] == 0)
            {
                emitted[j] = 1;
                ordered.push_back(texture);
            }
    };
    for (size_t i = 0; i < queue.size(); ++i)
        place(place, i);
    return ordered;
}

void CustomRenderTextureManager::Update(bool force)
{
    TimeManager* time = GetTimeManagerPtr();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    // Several callers in one frame cause one update; force gets round this. The frame is noted
    // before the device check, so a frame without a device counts as handled too.
    if (!force && frame == m_LastUpdatedFrame)
        return;
    m_LastUpdatedFrame = frame;
    if (!HasGfxDevice())
        return;
    s_CustomTextureUpdateMarker.Begin();
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&s_CustomTextureUpdateMarker);
    EnsureDeviceObjects();

    // The list is swapped out and the selector flipped before the work, so a report made meanwhile
    // goes to the other list and does not disturb the loop over this one. The rounds go on until
    // both lists are empty.
    while (!m_ChangedMaterials[m_ChangedSelector].empty() || !m_ChangedMaterials[m_ChangedSelector ^ 1].empty())
    {
        std::vector<CustomRenderTexture*> changed;
        changed.swap(m_ChangedMaterials[m_ChangedSelector]);
        m_ChangedSelector ^= 1;
        for (CustomRenderTexture* texture : changed)
        {
            SizeMaterialArrays(*texture);
            RefreshDependencies(*texture);
        }
    }

    // Every record is ticked before the first draw, because ticking can change dependencies, add
    // updates and replace second buffers, all of which the steps below use.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (const std::unique_ptr<CustomRenderTexture>& record : m_Textures)
        Tick(*record, deltaTime);

    // Drawing here changes the active render target, so the caller's target is remembered and put
    // back after each of the two phases that drew something.
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool drew = false;
    for (CustomRenderTexture* texture : m_InitializeQueue)
        drew = Initialize(*texture) || drew;
    for (CustomRenderTexture* texture : m_RealtimeInitialize)
        drew = Initialize(*texture) || drew;
    if (drew)
        RenderTexture::SetActive(previous);

    drew = false;
    // The ordered result is a separate list, so the queue itself stays as it was until it is
    // cleared at the end. Initialisation has already finished, so updates build on initialised
    // contents.
    for (CustomRenderTexture* texture : OrderByDependencies(m_UpdateQueue))
        drew = UpdateTexture(*texture) || drew;
    // The realtime list persists, so it is sorted only after a change of membership and the order
    // is kept for later frames.
    if (m_SortRealtime)
        m_RealtimeUpdate = OrderByDependencies(m_RealtimeUpdate);
    for (CustomRenderTexture* texture : m_RealtimeUpdate)
        drew = UpdateTexture(*texture) || drew;
    if (drew)
        RenderTexture::SetActive(previous);
    m_UpdateQueue.clear();
    m_InitializeQueue.clear();
    m_SortRealtime = false;
    device.EndProfileEvent();
    s_CustomTextureUpdateMarker.End();
}

namespace
{
    // Connects the frame loop to the manager through the service interface; with no manager
    // created, the call does nothing.
    class CustomRenderTexturesOfTheFrame : public CustomRenderTextureService
    {
      public:
        void UpdateCustomRenderTextures() override
        {
            if (CustomRenderTextureManager* manager = CustomRenderTextureManager::Get())
                manager->Update(false);
        }
    };
    CustomRenderTexturesOfTheFrame s_CustomRenderTexturesOfTheFrame;
} // namespace

// Must be called for the frame to reach this code, as defining the service object above does not
// install it.
void RegisterCustomRenderTextures()
{
    CustomRenderTextureService::Set(&s_CustomRenderTexturesOfTheFrame);
}
