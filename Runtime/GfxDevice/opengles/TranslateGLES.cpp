/*
 * Turns engine graphics enumerations into GL enumerants, through fixed tables for render state and
 * through per-context tables that a TranslateGLES object holds. Init copies the constant format
 * table into the object, then patches single rows for the context level and the capabilities
 * found, in an order where later patches build on earlier ones. The getters afterwards only index
 * the patched arrays and fall back to a fixed row or value when the index is out of range. Texture
 * dimension lookups combine a constant list of primary targets with extra candidates and a sampler
 * type map kept in the object.
 */
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // Enumerants the ES headers may not carry, by value.
    const uint32_t kGL_SR8 = 0x8FBD, kGL_SRG8 = 0x8FBE, kGL_SRGB_EXT = 0x8C40, kGL_SRGB_ALPHA_EXT = 0x8C42;
    // kGL_BGRA serves both as a pixel format and as an unsized internal format, while kGL_BGRA8 is
    // the sized form that immutable storage needs. Init picks between them for row 59.
    const uint32_t kGL_BGRA = 0x80E1, kGL_BGRA8 = 0x93A1, kGL_RGBA8 = 0x8058;
    // kGL_HALF_FLOAT_OES has a different value from GL_HALF_FLOAT, so the two can't be swapped:
    // OpenGL ES 2 takes the extension's value and later levels take the core one.
    const uint32_t kGL_DEPTH16_NONLINEAR_NV = 0x8E2C, kGL_ETC1_RGB8_OES = 0x8D64, kGL_HALF_FLOAT_OES = 0x8D61;

    // Short aliases that keep each table row on one line. They are used for the format and type
    // columns only.
    const uint32_t UB = GL_UNSIGNED_BYTE, B = GL_BYTE, US = GL_UNSIGNED_SHORT, S = GL_SHORT, UI = GL_UNSIGNED_INT,
                   I = GL_INT, HF = GL_HALF_FLOAT, F = GL_FLOAT;
    // Integer textures need the _INTEGER pixel formats. GL rejects an upload that pairs an integer
    // internal format with plain GL_RED or GL_RGBA, so the table's integer rows use RI to RGBAI.
    const uint32_t R = GL_RED, RG = GL_RG, RGB = GL_RGB, RGBA = GL_RGBA, RI = GL_RED_INTEGER, RGI = GL_RG_INTEGER,
                   RGBI = GL_RGB_INTEGER, RGBAI = GL_RGBA_INTEGER;

    // One constant row, without flags because those depend on the context and are worked out in
    // Init. A row's position in kTable is the engine format number, and Init patches rows by
    // literal index, so inserting or moving a row shifts both meanings. An internalFormat of 0
    // marks an unusable format, and compressed rows fill in internalFormat alone since they have
    // no pixel format or type.
    struct Row
    {
        uint32_t internalFormat, format, type;
    };

    // GLFormatTable as built on an OpenGL ES 3 context with texture swizzle.
    const Row kTable[151] = {
        {0, 0, 0}, // 0
        {kGL_SR8, R, UB},
        {kGL_SRG8, RG, UB},
        {0x8C41, RGB, UB}, // 1-3
        {0x8C43, RGBA, UB},
        {0x8229, R, UB},
        {0x822B, RG, UB}, // 4-6
        {0x8051, RGB, UB},
        {0x8058, RGBA, UB},
        {0x8F94, R, B}, // 7-9
        {0x8F95, RG, B},
        {0x8F96, RGB, B},
        {0x8F97, RGBA, B}, // 10-12
        {0x8232, RI, UB},
        {0x8238, RGI, UB},
        {0x8D7D, RGBI, UB}, // 13-15
        {0x8D7C, RGBAI, UB},
        {0x8231, RI, B},
        {0x8237, RGI, B}, // 16-18
        {0x8D8F, RGBI, B},
        {0x8D8E, RGBAI, B},
        {0x822A, R, US}, // 19-21
        {0x822C, RG, US},
        {0x8054, RGB, US},
        {0x805B, RGBA, US}, // 22-24
        {0x8F98, R, S},
        {0x8F99, RG, S},
        {0x8F9A, RGB, S}, // 25-27
        {0x8F9B, RGBA, S},
        {0x8234, RI, US},
        {0x823A, RGI, US}, // 28-30
        {0x8D77, RGBI, US},
        {0x8D76, RGBAI, US},
        {0x8233, RI, S}, // 31-33
        {0x8239, RGI, S},
        {0x8D89, RGBI, S},
        {0x8D88, RGBAI, S}, // 34-36
        {0x8236, RI, UI},
        {0x823C, RGI, UI},
        {0x8D71, RGBI, UI}, // 37-39
        {0x8D70, RGBAI, UI},
        {0x8235, RI, I},
        {0x823B, RGI, I}, // 40-42
        {0x8D83, RGBI, I},
        {0x8D82, RGBAI, I},
        {0x822D, R, HF}, // 43-45
        {0x822F, RG, HF},
        {0x881B, RGB, HF},
        {0x881A, RGBA, HF}, // 46-48
        {0x822E, R, F},
        {0x8230, RG, F},
        {0x8815, RGB, F},                 // 49-51
        {0x8814, RGBA, F},                // 52
        {GL_LUMINANCE, GL_LUMINANCE, UB}, // 53
        {0x8229, R, UB},
        {0x822A, R, US}, // 54-55
        {0x8C41, RGB, UB},
        {0x8C43, RGBA, UB},
        {0x8051, RGB, UB}, // 56-58
        {0x8058, RGBA, UB},
        {0x8F96, RGB, B},
        {0x8F97, RGBA, B}, // 59-61
        {0x8D7D, RGBI, UB},
        {0x8D7C, RGBAI, UB},
        {0x8D8F, RGBI, B},                              // 62-64
        {0x8D8E, RGBAI, B},                             // 65
        {0x8056, RGBA, GL_UNSIGNED_SHORT_4_4_4_4},      // 66
        {0x8056, RGBA, GL_UNSIGNED_SHORT_4_4_4_4},      // 67
        {0x8D62, RGB, GL_UNSIGNED_SHORT_5_6_5},         // 68
        {0x8D62, RGB, GL_UNSIGNED_SHORT_5_6_5},         // 69
        {0x8057, RGBA, GL_UNSIGNED_SHORT_5_5_5_1},      // 70
        {0x8057, RGBA, GL_UNSIGNED_SHORT_5_5_5_1},      // 71
        {0x8057, kGL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1},  // 72
        {0x8C3D, RGB, GL_UNSIGNED_INT_5_9_9_9_REV},     // 73
        {0x8C3A, RGB, GL_UNSIGNED_INT_10F_11F_11F_REV}, // 74
        {0x8059, RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}, // 75
        {0x906F, RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}, // 76
        {0, 0, 0},                                      // 77
        {0x8059, RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}, // 78
        {0x906F, RGBA, GL_UNSIGNED_INT_2_10_10_10_REV}, // 79
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},
        {0, 0, 0},                                                     // 80-86
        {0x8C41, RGBA, UB},                                            // 87
        {0x8058, RGBA, UB},                                            // 88
        {0, 0, 0},                                                     // 89: never usable
        {0x81A5, GL_DEPTH_COMPONENT, US},                              // 90
        {0x81A6, GL_DEPTH_COMPONENT, UI},                              // 91
        {0x88F0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},              // 92
        {0x8CAC, GL_DEPTH_COMPONENT, F},                               // 93
        {0x8CAD, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV}, // 94
        {0x8D48, GL_STENCIL_INDEX, UB},                                // 95
        {0x8C4D, 0, 0},
        {0x83F1, 0, 0},
        {0x8C4E, 0, 0},
        {0x83F2, 0, 0}, // 96-99
        {0x8C4F, 0, 0},
        {0x83F3, 0, 0}, // 100-101
        {0x8DBB, 0, 0},
        {0x8DBC, 0, 0},
        {0x8DBD, 0, 0},
        {0x8DBE, 0, 0}, // 102-105
        {0x8E8F, 0, 0},
        {0x8E8E, 0, 0},
        {0x8E8D, 0, 0},
        {0x8E8C, 0, 0}, // 106-109
        {0x8A54, 0, 0},
        {0x8C01, 0, 0},
        {0x8A55, 0, 0},
        {0x8C00, 0, 0}, // 110-113
        {0x8A56, 0, 0},
        {0x8C03, 0, 0},
        {0x8A57, 0, 0},
        {0x8C02, 0, 0}, // 114-117
        {0x9274, 0, 0},
        {0x9275, 0, 0},
        {0x9274, 0, 0},
        {0x9277, 0, 0}, // 118-121
        {0x9276, 0, 0},
        {0x9279, 0, 0},
        {0x9278, 0, 0},
        {0x9270, 0, 0}, // 122-125
        {0x9271, 0, 0},
        {0x9272, 0, 0},
        {0x9273, 0, 0}, // 126-128
        {0x93D0, 0, 0},
        {0x93B0, 0, 0},
        {0x93D2, 0, 0},
        {0x93B2, 0, 0}, // 129-132
        {0x93D4, 0, 0},
        {0x93B4, 0, 0},
        {0x93D7, 0, 0},
        {0x93B7, 0, 0}, // 133-136
        {0x93DB, 0, 0},
        {0x93BB, 0, 0},
        {0x93DD, 0, 0},
        {0x93BD, 0, 0},                                   // 137-140
        {0, 0, 0},                                        // 141
        {0x88F0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8}, // 142
        {0x8056, RGBA, GL_UNSIGNED_SHORT_4_4_4_4},        // 143
        {0, 0, 0},                                        // 144
        {0x93B0, 0, 0},
        {0x93B2, 0, 0},
        {0x93B4, 0, 0},
        {0x93B7, 0, 0}, // 145-148
        {0x93BB, 0, 0},
        {0x93BD, 0, 0}, // 149-150
    };

    // Indexed by dimension minus kTexDim2D, so the order must match the engine's dimension values,
    // which have to be consecutive from kTexDim2D to kTexDimBuffer. GetTextureDimension reverses
    // the same mapping by adding the index back.
    const uint32_t kDimensionTargets[6] = {
        GL_TEXTURE_2D,    GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY,
        GL_TEXTURE_BUFFER};
} // namespace

// Entries 0 and 8 both give GL_ALWAYS, and so does a value outside 0..8, so an unknown function
// lets the test pass instead of handing GL an invalid enumerant.
uint32_t TranslateCompareFunctionGLES(int function)
{
    static const uint32_t kTable[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return function >= 0 && function < 9 ? kTable[function] : GL_ALWAYS;
}

// A value outside 0..7 gives GL_KEEP, which leaves the stencil contents as they are.
uint32_t TranslateStencilOpGLES(int op)
{
    static const uint32_t kTable[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                       GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 0 && op < 8 ? kTable[op] : GL_KEEP;
}

// The table order is the engine's, not GL's: factor 5 gives GL_SRC_ALPHA and factor 10 gives
// GL_ONE_MINUS_SRC_ALPHA. A value outside 0..10 gives GL_ONE.
uint32_t TranslateBlendFactorGLES(int factor)
{
    static const uint32_t kTable[11] = {GL_ZERO,
                                        GL_ONE,
                                        GL_DST_COLOR,
                                        GL_SRC_COLOR,
                                        GL_ONE_MINUS_DST_COLOR,
                                        GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_COLOR,
                                        GL_DST_ALPHA,
                                        GL_ONE_MINUS_DST_ALPHA,
                                        GL_SRC_ALPHA_SATURATE,
                                        GL_ONE_MINUS_SRC_ALPHA};
    return factor >= 0 && factor < 11 ? kTable[factor] : GL_ONE;
}

// One index range covers three kinds of result: 0..4 are ordinary blend equations, 5..20 logic
// operations and 21..35 advanced equations. For example, op 6 gives 0x150F, a logic operation.
// Logic opcodes are not valid for glBlendEquation, so a caller has to know from the op which kind
// it received. Values outside the table give GL_FUNC_ADD.
uint32_t TranslateBlendOpGLES(int op)
{
    static const uint32_t kTable[36] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
                                        // logic operations
                                        0x1500, 0x150F, 0x1503, 0x150C, 0x1505, 0x150A, 0x1501, 0x150E, 0x1507, 0x1508,
                                        0x1506, 0x1509, 0x1502, 0x1504, 0x150B, 0x150D,
                                        // advanced equations
                                        0x9294, 0x9295, 0x9296, 0x9297, 0x9298, 0x9299, 0x929A, 0x929B, 0x929C, 0x929E,
                                        0x92A0, 0x92AD, 0x92AE, 0x92AF, 0x92B0};
    return op >= 0 && op < 36 ? kTable[op] : GL_FUNC_ADD;
}

// The index is unsigned, so one comparison covers the whole range check. An index of 18 or more
// gives 0, which is not a capability that glEnable accepts.
uint32_t TranslateCapabilityGLES(uint32_t index)
{
    static const uint32_t kTable[18] = {0x0BE2, 0x0B44, 0x92E0, 0x8242, 0x0B71, 0x0BD0, 0x8DB9, 0x0B20, 0x809D,
                                        0x8037, 0x2A02, 0x8C89, 0x809E, 0x0C11, 0x0B90, 0x884F, 0x8642, 0x864F};
    return index < 18 ? kTable[index] : 0;
}

// Entry 2 is the quad topology, which has no OpenGL ES primitive and gives 0. GL_POINTS is itself
// 0, so topology 5, quads and out-of-range values share one result; tell them apart by the
// topology passed in, not by the value returned.
uint32_t TranslateTopologyGLES(int topology)
{
    static const uint32_t kTable[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    return topology >= 0 && topology < 6 ? kTable[topology] : 0;
}

// The range check comes before the subtraction, so a dimension below kTexDim2D never becomes a
// negative index.
uint32_t GetTextureTargetForDimensionGLES(int dimension)
{
    return dimension >= kTexDim2D && dimension <= kTexDimBuffer ? kDimensionTargets[dimension - kTexDim2D] : 0;
}

TranslateGLES::TranslateGLES() = default;

// Rebuilds the format, vertex, object, sampler and framebuffer tables from the constants, so a
// second call doesn't inherit patches from the first. m_ExtraTargets is left alone, and candidates
// added earlier survive. The format patches must keep their order, because some rows are copied
// from rows patched just before.
void TranslateGLES::Init(const GraphicsCapsGLES& gles, const GraphicsCaps& caps, int level)
{
    const bool es = IsESLevelGLES(level), desktop = IsDesktopLevelGLES(level), es2 = level == kLevelES20;
    const bool storage = gles.hasTextureStorage, swizzle = gles.hasTextureSwizzle;

    // Without separate targets both roles give GL_FRAMEBUFFER, so binding a framebuffer for
    // reading also replaces the one bound for drawing.
    m_FramebufferTarget[0] = gles.hasSeparateReadDrawFramebuffers ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTarget[1] = gles.hasSeparateReadDrawFramebuffers ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;

    for (uint32_t i = 0; i < 151; ++i)
    {
        const Row& r = kTable[i];
        m_Formats[i] = GLFormatDescGLES{r.internalFormat, r.format, r.type, 0};
        // Unusable rows stop here with flags 0, so a set storage flag implies a row with an
        // internal format.
        if (r.internalFormat == 0)
            continue;
        // Immutable storage is the default for each usable row when the context has it; the two
        // checks below take it away from particular rows.
        bool flag = storage;
        // Without swizzle, row 54 is replaced further down by unsized GL_ALPHA, which glTexStorage
        // does not take as an internal format, so the flag has to depend on swizzle as well.
        if (i == 53 || i == 54)
            flag = storage && swizzle;
        // On Vivante the compressed rows 96 to 101 never ask for immutable storage, even where the
        // context offers it. Their enumerants stay unchanged.
        if (gles.isVivante && i >= 96 && i <= 101)
            flag = false;
        m_Formats[i].flags = flag ? kGLFormatFlagImmutableStorage : 0;
    }

    // sRGB rows on OpenGL ES 2 without immutable storage take the unsized sRGB formats.
    if (es2 && !storage)
    {
        // Row 87 shares the RGB internal format of rows 3 and 56 but keeps RGBA as its pixel
        // format, so it is absent from the format loop below.
        for (uint32_t i : {3u, 56u, 87u})
            m_Formats[i].internalFormat = kGL_SRGB_EXT;
        for (uint32_t i : {4u, 57u})
            m_Formats[i].internalFormat = kGL_SRGB_ALPHA_EXT;
        // OpenGL ES 2 requires glTexImage2D's format to equal its internal format. Row 3 therefore
        // becomes kGL_SRGB_EXT in both columns and row 4 kGL_SRGB_ALPHA_EXT in both. This must
        // follow the two loops above, since it copies the values they set.
        if (caps.hasSRGBTextures)
        {
            for (uint32_t i : {3u, 4u, 56u})
                m_Formats[i].format = m_Formats[i].internalFormat;
        }
    }
    // OpenGL ES 2 has no single-channel red format without the RG extension. Luminance repeats its
    // value in red, green and blue, so a shader that reads red still gets it.
    if (es2 && !gles.hasTextureRG)
        m_Formats[5] = GLFormatDescGLES{GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, m_Formats[5].flags};
    // Row 54 starts as a red-only format, which needs a swizzle to appear in the alpha channel.
    // GL_ALPHA samples as alpha by itself. The flags carried over are 0 here, because the loop
    // above cleared them without swizzle.
    if (!swizzle)
        m_Formats[54] = GLFormatDescGLES{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, m_Formats[54].flags};
    // Rows 45 to 48 are the half-float formats from one to four channels; only their type differs
    // on OpenGL ES 2.
    if (es2)
        for (uint32_t i = 45; i <= 48; ++i)
            m_Formats[i].type = kGL_HALF_FLOAT_OES;
    // With no swizzle to reorder channels at sampling time, rows 57 and 59 declare their pixel
    // data as BGRA instead.
    if (!swizzle)
    {
        m_Formats[57].format = kGL_BGRA;
        m_Formats[59].format = kGL_BGRA;
        // Desktop GL stores BGRA data in an RGBA8 texture. On OpenGL ES the internal format has to
        // be a BGRA one too: the sized kGL_BGRA8 for immutable storage, or the unsized kGL_BGRA,
        // equal to the pixel format, for glTexImage2D.
        m_Formats[59].internalFormat = desktop ? kGL_RGBA8 : (storage ? kGL_BGRA8 : kGL_BGRA);
    }
    // The depth fallbacks run from the smallest format upwards, and each copies the result of the
    // one before. With nonlinear depth but neither 24-bit depth nor packed depth-stencil, row 90
    // changes first, row 91 copies it, and rows 92 and 142 copy row 91, so all four end as
    // kGL_DEPTH16_NONLINEAR_NV with GL_UNSIGNED_SHORT. In another order the later rows would pick
    // up stale values.
    if (gles.hasNonlinearDepth)
        m_Formats[90].internalFormat = kGL_DEPTH16_NONLINEAR_NV;
    if (!gles.hasDepth24)
        m_Formats[91] = m_Formats[90];
    // The fallback rows carry GL_DEPTH_COMPONENT, so a texture made from row 92 or 142 then has no
    // stencil part.
    if (!gles.hasPackedDepthStencil)
    {
        m_Formats[92] = m_Formats[91];
        m_Formats[142] = m_Formats[91];
    }
    // ETC2 arrives with OpenGL ES 3, so row 118 takes the ETC1 enumerant on level 2. Row 120
    // starts with the same value as row 118 and keeps it.
    if (es2)
        m_Formats[118].internalFormat = kGL_ETC1_RGB8_OES;
    (void)es;

    // Vertex formats.
    const uint32_t halfType = es2 ? kGL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    // Integer attributes need OpenGL ES 3. On level 2 the integer formats, entries 6 to 11, are
    // passed as kind 0, and the shader receives them converted to float without normalising: a
    // byte of 200 arrives as 200.0.
    const uint32_t intKind = es2 ? 0 : 1;
    // The position is the engine's vertex format number. Entries 2 to 5 are kind 2, where an
    // unsigned byte of 255 arrives as 1.0.
    const GLVertexFormatDescGLES vertex[12] = {{GL_FLOAT, 0},
                                               {halfType, 0},
                                               {GL_UNSIGNED_BYTE, 2},
                                               {GL_BYTE, 2},
                                               {GL_UNSIGNED_SHORT, 2},
                                               {GL_SHORT, 2},
                                               {GL_UNSIGNED_BYTE, intKind},
                                               {GL_BYTE, intKind},
                                               {GL_UNSIGNED_SHORT, intKind},
                                               {GL_SHORT, intKind},
                                               {GL_UNSIGNED_INT, intKind},
                                               {GL_INT, intKind}};
    for (int i = 0; i < 12; ++i)
        m_VertexFormats[i] = vertex[i];

    // Object kinds for labels: the EXT_debug_label enumerants (the KHR debug path is never
    // selected by the capability detection).
    const uint32_t objects[10] = {0x9151, 0x8B48, 0x8B40, 0x9154, 0x9153, 0x8E22, 0x82E6, 0x1702, 0x8D41, 0x8D40};
    for (int i = 0; i < 10; ++i)
        m_ObjectTypes[i] = objects[i];

    // Init can run again on the same object, and emplace would keep old entries, so the map is
    // emptied first.
    m_SamplerTypes.clear();
    // Shadow, multisample and integer samplers fold into the plain dimension, so
    // GL_INT_SAMPLER_2D_MULTISAMPLE gives kTexDim2D. A sampler type missing here makes
    // GetTextureDimension return -1.
    const struct
    {
        int dimension;
        std::initializer_list<uint32_t> types;
    } samplers[] = {
        {kTexDim2D,
         {GL_SAMPLER_2D, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D,
          GL_INT_SAMPLER_2D_MULTISAMPLE, GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE}},
        {kTexDim3D, {GL_SAMPLER_3D, GL_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_3D}},
        {kTexDimCUBE, {GL_SAMPLER_CUBE, GL_SAMPLER_CUBE_SHADOW, GL_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_CUBE}},
        {kTexDim2DArray, {GL_SAMPLER_2D_ARRAY}},
        {kTexDimCubeArray, {GL_SAMPLER_CUBE_MAP_ARRAY}},
        {kTexDimBuffer, {GL_SAMPLER_BUFFER, GL_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_BUFFER}},
    };
    for (const auto& s : samplers)
        for (uint32_t t : s.types)
            m_SamplerTypes.emplace(t, s.dimension);
}

// An unknown format gives row 0, whose fields are all zero, so callers can test internalFormat for
// 0. The reference points into this object, and a later Init changes the row behind it.
const GLFormatDescGLES& TranslateGLES::GetFormatDesc(uint32_t graphicsFormat) const
{
    return m_Formats[graphicsFormat < 151 ? graphicsFormat : 0];
}

// Unlike the format lookup, an unknown value gives a usable entry after Init: entry 0, plain
// GL_FLOAT.
const GLVertexFormatDescGLES& TranslateGLES::GetVertexFormatDesc(uint32_t vertexFormat) const
{
    return m_VertexFormats[vertexFormat < 12 ? vertexFormat : 0];
}

uint32_t TranslateGLES::GetObjectTypeEnum(int objectKind) const
{
    return objectKind >= 0 && objectKind < 10 ? m_ObjectTypes[objectKind] : 0;
}

// Counts the primary target plus the added candidates, so a valid dimension gives at least 1.
int TranslateGLES::GetTargetCount(int dimension) const
{
    if (dimension < kTexDim2D || dimension > kTexDimBuffer)
        return 0;
    return 1 + int(m_ExtraTargets[dimension - kTexDim2D].size());
}

// Index 0 is the primary target and the candidates follow in the order they were added, so index 2
// reads extra[1]. An index past the end gives 0, as does a bad dimension.
uint32_t TranslateGLES::GetTarget(int dimension, int index) const
{
    if (dimension < kTexDim2D || dimension > kTexDimBuffer || index < 0)
        return 0;
    if (index == 0)
        return kDimensionTargets[dimension - kTexDim2D];
    const std::vector<uint32_t>& extra = m_ExtraTargets[dimension - kTexDim2D];
    return size_t(index - 1) < extra.size() ? extra[index - 1] : 0;
}

// Candidates are appended without a duplicate check, and one with an invalid dimension is dropped
// silently. GetTextureDimension does not search them.
void TranslateGLES::AddTargetCandidate(int dimension, uint32_t target)
{
    if (dimension >= kTexDim2D && dimension <= kTexDimBuffer)
        m_ExtraTargets[dimension - kTexDim2D].push_back(target);
}

// The multisample targets are tested first because they are not in kDimensionTargets. Primary
// targets come next and sampler types last. Targets resolve even before Init, but sampler types
// need the map it fills.
int TranslateGLES::GetTextureDimension(uint32_t glEnum) const
{
    if (glEnum == GL_TEXTURE_2D_MULTISAMPLE)
        return kTexDim2D;
    if (glEnum == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return kTexDim2DArray;
    for (int i = 0; i < 6; ++i)
        if (kDimensionTargets[i] == glEnum)
            return kTexDim2D + i;
    auto it = m_SamplerTypes.find(glEnum);
    return it != m_SamplerTypes.end() ? it->second : -1;
}
