#pragma once
// Turning decoded 4:2:0 pictures into RGBA: on the CPU (ConvertYUV420ToRGBA, for media that
// hand out RGBA images) and on the GPU through the seven passes of "Hidden/VideoDecode";
// and the textured quad of "Hidden/VideoComposite" that puts a player's picture over a
// camera or into a target.
//
// Storage: the decode table and the composite material are made on first use and kept
// until ReleaseVideoMaterials (module cleanup). Thread: main thread (GPU work is recorded
// through the graphics device).
//
// Failure: a missing shader or pass is logged once when the table is built; afterwards the
// conversions it affects answer false and leave the destination unchanged.
#include <cstddef>
#include <cstdint>

class Material;
class RenderTexture;
class Texture;

// The decode passes, in table order.
enum class VideoDecodePass : int32_t
{
    kYCbCrToRGB1 = 0,
    kYCbCrAToRGBAFull = 1,
    kYCbCrAToRGBA = 2,
    kFlipRGBAToRGBA = 3,
    kFlipRGBASplitToRGBA = 4,
    kFlipSemiPlanarYCbCrToRGB1 = 5,
    kFlipSemiPlanarYCbCrAToRGBA = 6,
};

struct VideoDecodeEntry
{
    int32_t pass = -1;
    Material* material = nullptr;
};

// Planes of one picture: each a pointer and a row stride in bytes.
struct YUV420Planes
{
    const uint8_t* y = nullptr;
    size_t yStride = 0;
    const uint8_t* cb = nullptr;
    size_t cbStride = 0;
    const uint8_t* cr = nullptr;
    size_t crStride = 0;
    const uint8_t* alpha = nullptr; // with separateAlpha
    size_t alphaStride = 0;
    bool hasAlpha = false;
    bool separateAlpha = false; // else the alpha picture lies right of the luma picture
    int width = 0, height = 0;
};

// BT.601 limited range in 1/64 steps; 4 bytes per destination pixel (R, G, B, A).
void ConvertYUV420ToRGBA(const YUV420Planes& planes, uint8_t* destination, size_t destinationStride);

// Table entry `index` (0..14; entries past the seven passes hold no material).
VideoDecodeEntry GetVideoDecodeMaterial(int index);
bool IsVideoDecodeAvailable();
bool BlitVideoDecodePass(int index, Texture* source, RenderTexture* destination, bool adjustToLinearSpace);
bool ConvertPlanesToTexture(int index, Texture* y, Texture* cbOrCbCr, RenderTexture* destination,
                            bool adjustToLinearSpace);
bool ConvertPlanesToTextureWithCr(int index, Texture* y, Texture* cb, Texture* cr, RenderTexture* destination,
                                  bool adjustToLinearSpace);
// The "Default" pass of "Hidden/VideoComposite" (null material when the shader is missing).
VideoDecodeEntry GetVideoCompositeMaterial();
// An immediate-mode quad of the texture through the composite pass: (x0, y0) at (s0, t0),
// (x0, y1) at (s0, t1), (x1, y1) at (s1, t1), (x1, y0) at (s1, t0).
void DrawVideoQuad(Texture* texture, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1,
                   float t1);
void PrewarmVideoMaterials();
void ReleaseVideoMaterials();
