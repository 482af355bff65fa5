#pragma once
// Writing a light's data into the graphics device's built-in shader parameters and a pass
// context's keywords and properties before a forward pass draws: the per-light shader record,
// the world-to-light matrix, the light-type keywords, the main light and four vertex lights
// of a forward-base pass, an additive light, the eight lights of a vertex-lit pass and the
// scissor rectangle of an additive light.
//
// Threading: the thread that drives the device (the main thread here).

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class SharedLightData;
class Texture;
struct ForwardLightList;
struct ShaderPassContext;

// Built-in keyword bits the light code sets.
enum LightKeywordBit : int
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordVertexLight = 21,
};

// Fills the light's shader record from its block (type, colour in the active colour
// space, range, attenuation, spot values, position or direction). Types above 4 log
// "Unsupported light type" and fill only type, colour and range.
void FillLightShaderRecord(SharedLightData& light);

// Clears the five light-type keywords and sets the one of the light's type.
void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context);

// Maps world space into the light's cookie / attenuation space; leaves `out` unchanged for
// a directional light without a cookie and for area lights.
void ComputeWorldToLightMatrix(const SharedLightData& light, Matrix4x4f& out);

// "_LightColor0" = record colour x multiplier; "_LightTexture0" = the cookie, else the
// default of the type (spot, point; none for directional), else nothing.
void SetLightColorAndCookie(const SharedLightData& light, GfxDevice& device, ShaderPassContext& context,
                            Texture* cookie, Texture* defaultSpot, Texture* defaultPoint, float multiplier);
void SetupAdditiveLight(const SharedLightData& light, GfxDevice& device, ShaderPassContext& context, Texture* cookie,
                        Texture* defaultSpot, Texture* defaultPoint, float multiplier);
// The main light and the vertex lights of one forward light list.
void SetupForwardBaseLights(const ForwardLightList& list, GfxDevice& device, ShaderPassContext& context,
                            Texture* defaultSpot, Texture* defaultPoint);
void SetupVertexLitLights(const ForwardLightList& list, GfxDevice& device, ShaderPassContext& context);
// count lights (at most 8) of the given records (colours already scaled).
struct LightShaderRecord;
void SetVertexLitLightParameters(int count, const LightShaderRecord* lights, GfxDevice& device,
                                 ShaderPassContext& context);

// The scissor of an additive light: the light's screen rectangle (per eye, 0..1) scaled to
// the viewport. With two eyes in one pass side by side (stereo mode 1) each eye's rectangle
// is scaled into that eye's viewport (the device's stereo viewports) and set as that eye's
// scissor (`SetStereoConstants`), an eye the light misses getting an empty one; in the other
// one-pass modes the eyes share one scissor, the union of both eyes' rectangles.
void SetLightScissorRect(const Rectf eyeRects[2], bool stereo, int currentEye, bool useCurrentEye,
                         const RectInt& viewport, bool addViewportOrigin, int stereoMode, GfxDevice& device);
void RestoreScissorRect(bool enable, const RectInt& rect, GfxDevice& device);
