/*
 * Turns flare sources into fading, textured quads drawn over a camera's picture. Lights reach the
 * manager through the service at the end, which fills entry slots, while an enabled layer
 * registers its camera. RenderFlares drives the rest: it updates visibility, gathers the entries
 * still bright enough to see, and batches their geometry by texture into one dynamic buffer. The
 * entries and the brightness list of a registered camera share one index, so a change in the
 * number of entries must reach those lists too.
 */
#include "Runtime/Camera/Flare.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS(Flare, "Flare", 121)
IMPLEMENT_OBJECT_SERIALIZE(Flare)
IMPLEMENT_REGISTER_CLASS(FlareLayer, "FlareLayer", 124)
IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

template <class TransferFunction> void FlareElement::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the layout of unnamed binary data, and the strings are the keys
    // of named data. Changing either breaks assets already saved.
    transfer.Transfer(imageIndex, "m_ImageIndex");
    transfer.Transfer(position, "m_Position");
    transfer.Transfer(size, "m_Size");
    MathTransfer::Color proxy{color};
    transfer.Transfer(proxy, "m_Color");
    // The stored key differs from the member's name, so the member can be renamed freely but the
    // string cannot.
    transfer.Transfer(useFlareColor, "m_UseLightColor");
    transfer.Transfer(rotate, "m_Rotate");
    transfer.Transfer(zoom, "m_Zoom");
    transfer.Transfer(fade, "m_Fade");
    transfer.Align();
}

Flare::Flare(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Elements(label) {}

template <class TransferFunction> void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Transfer(m_UseFog, "m_UseFog");
    // A lone bool comes last, so the stream is padded here before whatever follows it.
    transfer.Align();
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture;
}

void Flare::SetTexture(Texture* texture)
{
    m_FlareTexture = texture;
}

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction> void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// Without a Camera on the same game object the layer does nothing. Enabling it again starts the
// camera from zero brightness, so its flares fade in anew.
void FlareLayer::AddToManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().RemoveCamera(*camera);
}

namespace
{
    BuiltinPassMaterial s_FlareMaterial;

    // Encodes a linear brightness for use as a colour factor: 0.5 gives about 0.735. Values above
    // 1 are kept rather than clipped, on a plain 2.2 curve, so 2 gives about 1.37 and can still
    // lift a dark element colour. Negative input must stop at 0, since pow of a negative base with
    // a fractional exponent is NaN.
    float EncodeSRGB(float b)
    {
        if (b <= 0.0f)
            return 0.0f;
        if (b <= 0.0031308f)
            return 12.92f * b;
        if (b < 1.0f)
            return 1.055f * std::pow(b, 1.0f / 2.4f) - 0.055f;
        if (b == 1.0f)
            return 1.0f;
        return std::pow(b, 1.0f / 2.2f);
    }

    uint8_t ChannelToByte(float v)
    {
        // Clamps, then rounds to nearest: 0.5 becomes 128. With the arguments in this order,
        // std::max turns a NaN into 0 before the cast.
        return uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
    }

    // Must match FlareVertex byte for byte: 12 bytes of position, 4 of colour and 8 of texture
    // coordinates, interleaved in one 24-byte stream.
    VertexChannelsInfo FlareChannels()
    {
        VertexChannelsInfo channels;
        channels.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat32, 3};
        channels.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatUNorm8, 4};
        channels.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat32, 2};
        return channels;
    }

    // Where an entry is seen from the camera: its position, or for a directional source a
    // point along its direction.
    // A 3D collider, or failing one a 2D collider, between the camera and the source (any layer
    // but the entry's ignored ones); directional sources are looked for 10000 units back along
    // their direction.
    bool Occluded(Camera& camera, const FlareEntry& entry)
    {
        Transform* eye =
            camera.GetGameObjectPtr() != nullptr ? camera.GetGameObject().QueryComponent<Transform>() : nullptr;
        // With no transform to cast from, nothing counts as blocking the view.
        if (eye == nullptr)
            return false;
        const Vector3f origin = eye->GetPosition();
        // A directional entry's position is the way the light shines, so its negative points back
        // to the source.
        Vector3f direction = entry.directional ? -entry.position : entry.position - origin;
        const float length = Magnitude(direction);
        // A camera sitting on the source has no ray direction. The negated test also catches a NaN
        // length, which a plain less-than would let through.
        if (!(length > 1e-5f))
            return false;
        direction = direction / length;
        const float distance = entry.directional ? 10000.0f : length;
        const Ray ray(origin, direction);
        // The mask lists what the ray may hit, so the ignored bits are inverted: 4 leaves out bit
        // 2 only, and 0 tests every layer.
        const uint32_t layers = ~uint32_t(entry.ignoreLayers);
        return PhysicsService::Get().RayBlocked3D(&camera, ray, distance, layers) ||
               Physics2DService::Get().RayBlocked2D(&camera, ray, distance, layers);
    }

    Vector3f ScreenPosition(Camera& camera, const FlareEntry& entry)
    {
        const Vector3f world = entry.directional ? camera.GetPosition() + entry.position : entry.position;
        return camera.WorldToViewportPoint(world);
    }
} // namespace

// Images are counted from the top of the texture while v grows upwards, so vA is the upper edge
// and is larger than vB. The half-texel insets keep filtering from picking up the neighbouring
// image.
FlareUVRect GetFlareImageRect(int32_t layout, int32_t i, float hx, float hy)
{
    i = std::max(0, i);
    if (layout == 0)
    {
        if (i == 0)
            return {hx, 1.0f - hy, 1.0f - hx, 0.5f + hy};
        // Image 0 is the whole upper half; 1 to 4 fill the lower half in two columns and two rows.
        // Image 4 gives column 1, row 1: u from 0.5 to 1 and v from 0.25 to 0, before the insets.
        const float c = float((i - 1) % 2), r = float((i - 1) / 2);
        return {0.5f * c + hx, 1.0f - (0.5f + 0.25f * r + hy), 0.5f * (c + 1.0f) - hx,
                1.0f - (0.5f + 0.25f * (r + 1.0f) - hy)};
    }
    if (layout == 1)
    {
        if (i == 0)
            return {0.0f, 1.0f, 1.0f - hx, 0.5f + hy};
        if (i == 1)
            return {0.0f, 0.5f, 0.5f - hx, 0.25f + hy};
        if (i == 2)
            return {0.0f, 0.25f, 0.5f - hx, hy};
        // Images 1 and 2 are stacked in the lower left quarter; from 3 on, small ones fill the
        // lower right in two columns. Image 10 gives column 1, row 3, the last that fits: u from
        // 0.75 to 1 and v from 0.125 to 0.
        const float c = float((i - 3) % 2), r = float((i - 3) / 2);
        return {0.5f + 0.25f * c + hx, 1.0f - (0.5f + 0.125f * r + hy), 0.5f + 0.25f * (c + 1.0f) - hx,
                1.0f - (0.5f + 0.125f * (r + 1.0f) - hy)};
    }
    // Other layouts are square grids of layout - 1 cells a side: layout 3 is 2 by 2, where image 2
    // is column 0, row 1. The minimum of 1 keeps the modulo and the divisions below from a zero
    // divisor.
    const int32_t cells = std::max(1, layout - 1);
    const float n = float(cells), col = float(i % cells), row = float(i / cells);
    return {col / n + hx, 1.0f - (row / n + hy), (col + 1.0f) / n - hx, 1.0f - ((row + 1.0f) / n - hy)};
}

float FlareFadeSeconds()
{
    const TimeManager* time = GetTimeManagerPtr();
    // With the default fade speed of 3 a value of 1 makes a step of 3, and even the halved
    // downward step of 1.5 covers the full range at once.
    return IsPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;
}

// Clamps to 0 and 1, not to the target, so it fits only those two targets. From 0.5 with a step of
// 0.06 it goes up to 0.56 or down to 0.47.
float FadeFlareBrightness(float brightness, float target, float step)
{
    if (brightness < target)
        return std::min(1.0f, brightness + step);
    if (brightness > target)
        return std::max(0.0f, brightness - step * 0.5f);
    return brightness;
}

void BuildFlareGeometry(const FlareDrawData& flare, FlareVertex* vertices, uint16_t* indices)
{
    Vector3f point;
    if (flare.directional)
    {
        // A directional source has no place of its own, so it is put at twice the near distance,
        // towards where the light comes from. It is transformed as a vector, which leaves out the
        // camera's translation.
        const Vector3f towards = -flare.position * flare.twiceNear;
        point = flare.worldToCamera.MultiplyVector3(towards);
    }
    else
        point = flare.worldToCamera.MultiplyPoint3(flare.position);
    const float x = point.x, y = point.y, z = point.z;
    const float length = std::sqrt(x * x + y * y);
    // A source on the view axis has no direction across the screen; the x axis stands in and
    // avoids a division by zero.
    const float dirX = length > 0.00001f ? x / length : 1.0f, dirY = length > 0.00001f ? y / length : 0.0f;
    float b = flare.brightness;
    if (flare.useFog)
        b *= std::exp(-(flare.fogDensity * z) * (flare.fogDensity * z));
    // Colours are scaled by the encoded value g, while zoom below uses the unencoded b.
    const float g = EncodeSRGB(b);
    for (size_t k = 0; k < flare.elementCount; ++k)
    {
        const FlareElement& element = flare.elements[k];
        uint16_t* index = indices + k * 6;
        const uint16_t first = uint16_t(k * 4);
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            index[i] = uint16_t(first + order[i]);

        const FlareUVRect uv =
            GetFlareImageRect(flare.textureLayout, element.imageIndex, flare.halfTexelX, flare.halfTexelY);
        // Scaling by depth keeps the size on screen the same at any distance: size 10 gives a half
        // side of 2 units at depth 20 and 4 at depth 40. The result takes the sign of z, which the
        // corner order below relies on.
        float s = z * element.size * 0.01f;
        if (element.zoom)
            s *= b;
        // A rotated quad has its corners along and across the line to the screen centre. The
        // factor 1.4, near the square root of 2, makes its half diagonal about that of an
        // unrotated quad.
        const float ox = element.rotate ? dirX * s * 1.4f : s, oy = element.rotate ? dirY * s * 1.4f : s;
        ColorRGBAf c = element.color;
        if (element.useFlareColor)
        {
            c = ColorRGBAf(c.r * flare.color.r, c.g * flare.color.g, c.b * flare.color.b, c.a * flare.color.a);
            if (element.fade)
                c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
        }
        else
            c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
        ColorRGBA32 bytes(ChannelToByte(c.r), ChannelToByte(c.g), ChannelToByte(c.b), ChannelToByte(c.a));
        // The clamped bytes are decoded, so a 128 ends up near 55. Alpha is not a colour and stays
        // as it is.
        if (flare.linear)
            bytes = ColorRGBA32(ChannelToByte(GammaToLinearSpace(bytes.r / 255.0f)),
                                ChannelToByte(GammaToLinearSpace(bytes.g / 255.0f)),
                                ChannelToByte(GammaToLinearSpace(bytes.b / 255.0f)), bytes.a);
        // Slides from the source towards the screen centre and, past 1, out the other side: x of 4
        // with position 1.5 gives -2. Depth is unchanged, so a flare's elements share one plane.
        const Vector3f centre(x * (1.0f - element.position), y * (1.0f - element.position), z);
        // The quad's axes: the camera's own, or for a stereo camera those of a rotation that
        // looks from the element's world point at the camera.
        Vector3f origin = centre, right(1, 0, 0), up(0, 1, 0);
        if (flare.stereo)
        {
            origin = flare.cameraToWorld.MultiplyPoint3(centre);
            Vector3f forward = flare.cameraPosition - origin;
            const float length = Magnitude(forward);
            forward = length > 0.00001f ? forward / length : Vector3f(0, 0, 1);
            Vector3f hint = element.rotate ? Vector3f(0, 1, 0) : flare.cameraUp;
            // A hint parallel to forward has a zero cross product and would give no right axis, so
            // world x replaces it.
            if (Magnitude(Cross(hint, forward)) < 0.00001f)
                hint = Vector3f(1, 0, 0);
            right = Normalize(Cross(hint, forward));
            // Forward and right are perpendicular unit vectors here, so their cross product needs
            // no normalizing.
            up = Cross(forward, right);
        }
        auto corner = [&](float a, float b) { return origin + right * a + up * b; };
        FlareVertex* v = vertices + k * 4;
        // With negative z, ox and oy of an unrotated element are negative too, so this first
        // corner is the upper right one. That is why it takes uB and vA, the right and top edges
        // of the image.
        v[0] = FlareVertex{corner(-ox, -oy), bytes, uv.uB, uv.vA};
        v[1] = FlareVertex{corner(oy, -ox), bytes, uv.uA, uv.vA};
        v[2] = FlareVertex{corner(ox, oy), bytes, uv.uA, uv.vB};
        v[3] = FlareVertex{corner(-oy, ox), bytes, uv.uB, uv.vB};
    }
}

// Returns the handle the other calls take, using the first free slot before growing the list.
int32_t FlareManager::AddFlare(int32_t hierarchySystem)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].used)
        {
            m_Entries[i].used = true;
            // Clears what the slot's previous flare left behind, so the new one fades in from
            // nothing for each camera.
            for (auto& camera : m_Cameras)
                camera.second[i] = 0.0f;
            return int32_t(i);
        }
    FlareEntry entry;
    entry.used = true;
    entry.hierarchySystem = hierarchySystem;
    m_Entries.push_back(entry);
    // Keeps every camera's list as long as the entries; the reuse path above indexes these lists
    // without a check.
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return int32_t(m_Entries.size() - 1);
}

void FlareManager::SetFlare(int32_t index, const Flare* flare, Transform* transform, bool directional,
                            const ColorRGBAf& color, int32_t layerBit, int32_t ignoreLayers, float brightness,
                            float fadeSpeed)
{
    // Handles out of range, such as -1, are ignored. One in range is marked as used again below,
    // so a caller must drop its handle after DeleteFlare.
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(index)];
    entry.used = true;
    entry.transform = transform;
    // Keeps the ID rather than a pointer. RenderFlares looks the flare up on each draw and skips
    // the entry if none is found.
    entry.flareID = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.directional = directional;
    entry.color = color;
    entry.layerBit = layerBit;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

void FlareManager::DeleteFlare(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    m_Entries[size_t(index)].transform = nullptr;
    // The slot stays in place because removing it would shift the handles other lights hold.
    m_Entries[size_t(index)].used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Adding a camera that is already there resets its brightness values to 0.
    m_Cameras[&camera].assign(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Cameras.erase(&camera);
}

const std::vector<float>* FlareManager::GetBrightness(const Camera& camera) const
{
    auto it = m_Cameras.find(&camera);
    // Points into the manager's own map, so it must not be used after the camera is removed.
    return it != m_Cameras.end() ? &it->second : nullptr;
}

void FlareManager::UpdateVisibility(Camera& camera, float stepSeconds)
{
    auto found = m_Cameras.find(&camera);
    if (found == m_Cameras.end())
        return;
    std::vector<float>& brightness = found->second;
    brightness.resize(m_Entries.size(), 0.0f);
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        FlareEntry& entry = m_Entries[i];
        if (!entry.used)
            continue;
        // Refreshes the position from the transform on each update; an entry without one keeps its
        // last position.
        if (Transform* transform = entry.transform)
            entry.position =
                entry.directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
        const Vector3f screen = ScreenPosition(camera, entry);
        // A source behind the camera projects into the view mirrored: it is hidden too.
        const bool inView = screen.x > 0.0f && screen.x < 1.0f && screen.y > 0.0f && screen.y < 1.0f &&
                            screen.z > 0.0f && (entry.directional || screen.z < camera.GetFar());
        // The ray casts run only for a source that passed the view test, since && stops early.
        // Turning hidden only changes the fade's target, so the flare dims over several updates.
        brightness[i] = FadeFlareBrightness(brightness[i], inView && !Occluded(camera, entry) ? 1.0f : 0.0f,
                                            entry.fadeSpeed * stepSeconds);
    }
}

void FlareManager::RenderFlares(Camera& camera)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || !HasGfxDevice() || m_Cameras.count(&camera) == 0)
        return;
    Material* material = s_FlareMaterial.Get(settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare), 1);
    if (material == nullptr || material->GetShader() == nullptr)
        return;
    // Comes after the early returns, so fades stand still while nothing can be drawn. It takes one
    // step per call: drawing a camera twice in a frame fades its flares twice as fast.
    UpdateVisibility(camera, FlareFadeSeconds());

    const RenderSettings* render = GetRenderSettingsPtr();
    // With fog off the density is 0, which makes the fog factor exactly 1.
    const float fog = render != nullptr && render->GetUseFog() ? render->GetFogDensity() : 0.0f;
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    const bool stereo = camera.GetStereoEnabled();
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f cameraUp = cameraToWorld.MultiplyVector3(Vector3f(0, 1, 0));
    // The camera was found above and the update has just sized its list to the entries, so index i
    // below is in range.
    const std::vector<float>& brightness = m_Cameras[&camera];
    struct Pending
    {
        FlareDrawData data;
        Texture* texture;
    };
    std::vector<Pending> flares;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.used || brightness[i] <= 0.0f)
            continue;
        const Flare* flare = dynamic_kolvi_object_cast<Flare>(Object::IDToPointer(entry.flareID));
        Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr || flare->GetElements().empty())
            continue;
        Pending pending;
        pending.texture = texture;
        FlareDrawData& data = pending.data;
        data.worldToCamera = worldToCamera;
        data.brightness = entry.brightness * brightness[i];
        data.color = entry.color;
        data.textureLayout = flare->GetTextureLayout();
        data.fogDensity = fog;
        data.twiceNear = camera.GetNear() * 2.0f;
        data.directional = entry.directional;
        data.useFog = flare->GetUseFog();
        data.position = entry.position;
        data.halfTexelX = texture->GetTexelSize().x * 0.5f;
        data.halfTexelY = texture->GetTexelSize().y * 0.5f;
        // Borrows the flare's own array, which must not change until the geometry is built below.
        data.elements = flare->GetElements().data();
        data.elementCount = flare->GetElements().size();
        data.linear = GetActiveColorSpace() == 1;
        data.stereo = stereo;
        data.cameraToWorld = cameraToWorld;
        data.cameraPosition = camera.GetPosition();
        data.cameraUp = cameraUp;
        flares.push_back(pending);
    }
    if (flares.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    // Saved so that the end of the method can put them back. From here on, leaving early would
    // leave the device with the flare matrices.
    const Matrix4x4f view = device.GetViewMatrix(), world = device.GetWorldMatrix();
    // A mono camera's vertices are in camera space; a stereo camera's in world space, seen
    // through each eye's view.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    static const FastPropertyName kFlareTexture("_FlareTexture");
    // Consecutive flares of one texture are one draw.
    for (size_t first = 0; first < flares.size();)
    {
        // Only neighbours in entry order merge: textures A, A, B, A make three draws. A batch also
        // ends before its vertices pass 0xFFFF, the reach of 16-bit indices, which allows 16383
        // elements.
        size_t last = first + 1, count = flares[first].data.elementCount;
        while (last < flares.size() && flares[last].texture == flares[first].texture &&
               (count + flares[last].data.elementCount) * 4 <= 0xFFFF)
            count += flares[last++].data.elementCount;
        void* vertices = nullptr;
        void* indices = nullptr;
        // A flare too large for one batch, or a failed allocation, breaks out of the loop instead
        // of returning, so the matrices are still restored.
        if (count * 4 > 0xFFFF || !vbo->GetChunkIndex16(sizeof(FlareVertex), uint32_t(count * 4), uint32_t(count * 6),
                                                        kPrimitiveTriangles, &vertices, &indices))
            break;
        size_t at = 0;
        for (size_t f = first; f < last; ++f)
        {
            // Here at counts the elements already written. After two of them a flare starts at
            // vertex 8 and index 12, and its index 0 becomes 8.
            uint16_t* flareIndices = static_cast<uint16_t*>(indices) + at * 6;
            BuildFlareGeometry(flares[f].data, static_cast<FlareVertex*>(vertices) + at * 4, flareIndices);
            // Indices count from the flare's own first vertex: move them to its place.
            for (size_t k = 0; k < flares[f].data.elementCount * 6; ++k)
                flareIndices[k] = uint16_t(flareIndices[k] + at * 4);
            at += flares[f].data.elementCount;
        }
        vbo->ReleaseChunk(uint32_t(count * 4), uint32_t(count * 6));
        // The texture has to be set before SetPass, which applies the material's values to the
        // device.
        material->SetTexture(kFlareTexture, flares[first].texture->GetInstanceID());
        const int channels = material->SetPass(0, GetDefaultPassContext());
        // A negative result means there is no pass to draw with, so this batch is skipped and the
        // loop goes on.
        if (channels >= 0)
        {
            VertexFormat format(FlareChannels());
            vbo->DrawChunk(format.GetVertexDeclaration(device, uint32_t(channels)));
        }
        first = last;
    }
    // The view was replaced only for a mono camera, so only then is it put back.
    if (!stereo)
        device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

FlareManager& GetFlareManager()
{
    static FlareManager s_Manager;
    return s_Manager;
}

// Adapts the manager to the interface lights use, turning instance IDs into flares. An ID that
// finds no flare reaches SetFlare as null, and the entry then draws nothing.
LightFlareService& GetLightFlareService()
{
    class ManagerFlares : public LightFlareService
    {
      public:
        bool IsFlare(int32_t flareInstanceID) override { return FlareOf(flareInstanceID) != nullptr; }
        int32_t AddFlare() override { return GetFlareManager().AddFlare(1); }
        void SetFlare(int32_t handle, int32_t flareInstanceID, Transform* transform, bool directional,
                      const ColorRGBAf& color, int32_t layerBit, int32_t ignoreLayers, float brightness,
                      float fadeSpeed) override
        {
            GetFlareManager().SetFlare(handle, FlareOf(flareInstanceID), transform, directional, color, layerBit,
                                       ignoreLayers, brightness, fadeSpeed);
        }
        void DeleteFlare(int32_t handle) override { GetFlareManager().DeleteFlare(handle); }

      private:
        static const Flare* FlareOf(int32_t instanceID)
        {
            PPtr<Flare> reference(instanceID);
            // ID 0 means no flare and skips the lookup.
            return instanceID != 0 ? static_cast<Flare*>(reference) : nullptr;
        }
    };
    static ManagerFlares s_Service;
    return s_Service;
}

void RegisterFlareClasses()
{
    // The checks make repeated calls harmless: a class that is already registered is left alone.
    if (!TypeOf<Flare>()->IsRegistered())
        RegisterClass_Flare();
    if (!TypeOf<FlareLayer>()->IsRegistered())
        RegisterClass_FlareLayer();
}
