#pragma once
// Filtering of cube render textures on the GPU: the mip levels of a captured cube filled with
// progressively blurred copies (rough surfaces sample a blurrier level), and two cubes blended
// into a third. Every face of every level is one full-target quad whose texture coordinates
// are the face's corner directions, drawn with "Hidden/CubeCopy", "Hidden/CubeBlur" or
// "Hidden/CubeBlend" (materials made on first use and kept for the run).
//
// The order of passes is planned by a pure function (PlanCubemapConvolution) that the tests
// read; ConvolveCubemapMips runs a plan on the device.
//
// Threading: main thread (the device).

#include "Runtime/Math/Vector3.h"

#include <vector>

class GfxDevice;
class Material;
class RenderTexture;
class ShaderPropertySheet;

// The four corner directions of each cube face (+X, -X, +Y, -Y, +Z, -Z), in the order the
// face quad takes them.
extern const Vector3f kCubemapFaceCorners[6][4];

// The material and pass a face is drawn with and the properties of the draw.
struct CubemapPassState
{
    Material* material = nullptr;
    int pass = 0;
    ShaderPropertySheet* properties = nullptr;
};

// Draws one face of one mip level of the target as a quad at the given depth of the
// full-screen orthographic space the caller loaded. The sheet is handed to the device and
// emptied.
void DrawCubemapFace(GfxDevice& device, CubemapPassState& state, RenderTexture& target, int mipLevel, int face,
                     float depth);

// Every level of the target becomes A and B mixed by the weight (clamped to 0..1). A flat target
// (a card probe's) gets A and B's first levels mixed into its own, its other levels made from
// it. False when the blend shader is missing or a texture is null.
bool BlendCubemaps(RenderTexture* a, RenderTexture* b, RenderTexture* target, float weight);

struct CubemapConvolutionArgs
{
    bool skipInitialCopy = false;
    int faceMask = 63;
    int firstLevel = 1;
    int lastLevel = -1; // below 0: every level
    bool finish = false;
};

enum CubemapFilterPass
{
    kCubemapFilterBlur,
    kCubemapFilterCopy,
};

// One pass over the masked faces of one level: the source (the cube being filtered or the
// scratch) sampled at sourceLevel into targetLevel of the other one (or of itself).
struct CubemapFilterDraw
{
    CubemapFilterPass pass;
    bool sourceIsScratch;
    bool targetIsScratch;
    int targetLevel;
    float sourceLevel;
    float texel; // blur: the source level's texel in direction units
    bool operator==(const CubemapFilterDraw&) const = default;
};

struct CubemapConvolutionPlan
{
    std::vector<CubemapFilterDraw> draws;
    // Draws from this index on sample the scratch trilinearly (-1: none do).
    int scratchTrilinearFrom = -1;
    // 1 when the filtered cube is complete and its last face was drawn, else 0.
    int result = 0;
};

// The level of the blurred chain that level k of a cube of the given side samples when the
// chain is finished. Never outside 0..8, also for sides below 16.
float CubemapFinishSourceLevel(int side, int level);
// The passes that filter a cube of the given side (scratch the same texture or not).
void PlanCubemapConvolution(int side, bool sameTexture, const CubemapConvolutionArgs& args,
                            CubemapConvolutionPlan& plan);

// Fills the mip levels of the cube from the scratch cube of the same size. -1 when a cube is
// null or a shader is missing, else the plan's result.
int ConvolveCubemapMips(RenderTexture* cubemap, RenderTexture* scratch, const CubemapConvolutionArgs& args);
