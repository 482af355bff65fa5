/*
 * Draws a texture with one three-vertex triangle that overfills the viewport, using a shader pair
 * assembled as text for the context level. Create builds the program, buffers and fixed render
 * states, and has to succeed first: without a program Blit returns before it touches GL. BlitWhole
 * and BlitRect choose the offset and scale that map the triangle's coordinates onto the source
 * area, then draw through Blit. Destroy drops the objects and clears the stored texts, after which
 * Create can build again.
 */
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

#include <cstdio>

namespace
{
    // The stage texts are written once against these macros. ES 2.0 has no user-declared fragment
    // output, so DECLARE_FRAG_COLOR stays undefined here and the #ifdef in the fragment text drops
    // the declaration.
    const char kDefinesES2[] = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT "
                               "varying\n#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
    const char kDefines[] = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define "
                            "DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n#define "
                            "SAMPLE_TEXTURE_2D texture\n";
    // step() yields 0 or 1 per channel, so mix() selects a branch and never blends: 0.002 takes
    // the linear one and gives about 0.026, 0.5 takes the power one and gives about 0.735.
    const char kLinearToSRGB[] = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * "
                                 "1.055 - vec3(0.055), step(vec3(0.003130), c));\n}\n";

    // The result has to stay at the very start of the text, since GLSL allows only white space and
    // comments before #version. An empty line leaves the compiler at its default, GLSL ES 1.00 on
    // an ES context.
    const char* VersionLine(int level)
    {
        if (level == kLevelES20)
            return "";
        return IsDesktopLevelGLES(level) ? "#version 150" : "#version 300 es";
    }

    // Replaces each %s with the next argument, in order. Other characters are copied as they are,
    // and so is a %s left over once the arguments run out.
    std::string Format(const char* format, std::initializer_list<const char*> args)
    {
        std::string out;
        auto it = args.begin();
        for (const char* p = format; *p; ++p)
        {
            if (p[0] == '%' && p[1] == 's' && it != args.end())
            {
                out += *it++;
                ++p;
            }
            else
                out += *p;
        }
        return out;
    }

    // Each vertex is a clip-space x, y followed by u, v. The corners at 3 lie outside the view,
    // and u and v grow by 1 over 2 clip units, so the visible square from -1 to 1 covers exactly 0
    // to 1. A single triangle leaves no diagonal seam.
    const float kTriangle[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    const uint16_t kIndices[3] = {0, 1, 2};
} // namespace

std::string BlitProgramGLES::VertexText(int level)
{
    return Format("%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                  "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                  "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                  {VersionLine(level), level == kLevelES20 ? kDefinesES2 : kDefines});
}

// The four %s are filled in order: version, macros, conversion function, output expression. The
// function must precede main because the output may call it. Alpha is never converted, only kept
// or replaced by 1.
std::string BlitProgramGLES::FragmentText(int level, int alphaMode, bool sRGBInShader)
{
    const char* output = alphaMode == 0 ? "vec4(c.rgb, 1.0)" : "c";
    if (sRGBInShader)
        output = alphaMode == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)";
    return Format(
        "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
        "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
        "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
        {VersionLine(level), level == kLevelES20 ? kDefinesES2 : kDefines, sRGBInShader ? kLinearToSRGB : "", output});
}

bool BlitProgramGLES::Create(GfxDeviceGLES& device, int alphaMode, bool convertToSRGB)
{
    // The text is stored before compiling and survives a failed link, so a failure is remembered
    // and not retried on each call. Later calls ignore their alphaMode and convertToSRGB until
    // Destroy.
    if (m_Program != 0 || !m_VertexText.empty())
        return m_Program != 0;
    ApiGLES& api = device.GetApi();
    const GLFunctionsGLES& gl = api.gl;
    const int level = device.GetContextLevel();
    bool sRGBInShader = false;
    if (convertToSRGB)
    {
        // Either the sampler passes the stored sRGB values through undecoded and the shader stays
        // plain, or the shader encodes the linear colour it sampled. Doing both would encode
        // twice.
        if (GetGraphicsCapsGLES().hasSRGBDecode)
            m_Sampler = api.CreateSampler(GL_TEXTURE_2D, 1, 1, 1, 1, 0, false);
        else
            sRGBInShader = true;
    }
    m_VertexText = VertexText(level);
    m_FragmentText = FragmentText(level, alphaMode, sRGBInShader);
    const char* vs = m_VertexText.c_str();
    const char* fs = m_FragmentText.c_str();
    GLuint vertex = gl.glCreateShader(GL_VERTEX_SHADER);
    gl.glShaderSource(vertex, 1, &vs, nullptr);
    gl.glCompileShader(vertex);
    GLuint fragment = gl.glCreateShader(GL_FRAGMENT_SHADER);
    gl.glShaderSource(fragment, 1, &fs, nullptr);
    gl.glCompileShader(fragment);
    m_Program = gl.glCreateProgram();
    gl.glAttachShader(m_Program, vertex);
    gl.glAttachShader(m_Program, fragment);
    // An attribute binding takes effect only at the next link, so this must come before
    // glLinkProgram. Blit feeds its vertices to location 0.
    gl.glBindAttribLocation(m_Program, 0, "vertex");
    gl.glLinkProgram(m_Program);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint linked = 0;
    gl.glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        // A program that did not link would draw nothing useful; it is not kept.
        api.DeleteProgram(m_Program);
        m_Program = 0;
        return false;
    }
    m_TexLocation = gl.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    m_VertexBuffer = api.CreateBuffer(kBufferTargetArray, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
    // A GL buffer object is not tied to the target it was created through, so Blit can bind this
    // one for indices.
    m_IndexBuffer = api.CreateBuffer(kBufferTargetArray, sizeof(kIndices), kIndices, GL_STATIC_DRAW);

    // Depth testing and writing are off so the blit neither depends on nor changes the depth
    // buffer, and culling is off so the triangle's winding does not matter.
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    m_DepthState = device.CreateDepthState(depth);
    GfxStencilState stencil;
    m_StencilState = device.CreateStencilState(stencil);
    m_BlendState = device.CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    m_RasterState = device.CreateRasterState(raster);
    return true;
}

// Leaves its blend, depth, stencil and raster states, texture unit 0 and vertex attribute 0 set;
// the caller's next draw has to set its own.
void BlitProgramGLES::Blit(GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4])
{
    if (m_Program == 0)
        return;
    const TextureGLES* record = TextureIdMapGLES::Query(texture.m_ID);
    if (record == nullptr || record->name == 0)
        return;
    ApiGLES& api = device.GetApi();
    const GLFunctionsGLES& gl = api.gl;
    api.UseProgram(m_Program, false);
    // The blit's vertex shader writes no clip distances: planes the last program turned on
    // would clip it by undefined values.
    api.SetClipDistances(0);
    device.GetState().builtinMatricesDirty = true;
    api.SetVertexAttrib(0, m_VertexBuffer, 0, 4, 16, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    DeviceStateGLES& state = device.GetState();
    state.BindTexture(record->name, record->target, 0, state.textureUnits[0].samplerKey);
    // A bound sampler object overrides the texture's own sampling parameters. It is unbound after
    // the draw, or it would go on affecting whatever texture sits in unit 0.
    if (m_Sampler != 0)
        api.BindSampler(0, m_Sampler);
    // glUniform calls write to the program in use, so they must follow UseProgram above.
    gl.glUniform1i(m_TexLocation, 0);
    gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_BlendState);
    device.SetDepthState(m_DepthState);
    device.SetStencilState(m_StencilState, 0);
    device.SetRasterState(m_RasterState);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1, 2);
    api.BindElementArrayBuffer(0);
    if (m_Sampler != 0)
        api.BindSampler(0, 0);
    // The next program bind must be issued again (the device's current program is not this one).
    if (GlslGpuProgramGLES* current = device.GetCurrentProgram())
        current->RequestRebind();
}

void BlitProgramGLES::BlitWhole(GfxDeviceGLES& device, TextureID texture)
{
    const float whole[4] = {0, 0, 1, 1};
    Blit(device, texture, whole);
}

// The destination becomes the viewport, which the triangle fills. The texture size must not be
// zero, as it is the divisor.
void BlitProgramGLES::BlitRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, TextureID texture, int x,
                               int y, int width, int height, const RectInt& destination)
{
    // Offset, then scale: for a 256 by 128 texture, x 64, y 32, width 128 and height 64 give 0.25,
    // 0.25, 0.5, 0.5, so u runs from 0.25 to 0.75.
    const float uv[4] = {float(x) / float(textureWidth), float(y) / float(textureHeight),
                         float(width) / float(textureWidth), float(height) / float(textureHeight)};
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(destination);
    device.DisableScissor();
    // The destructor puts the saved state back when the function ends, after Blit, including
    // Blit's early returns. The braces below initialise the members in declaration order, so the
    // two must stay in step.
    struct Restore
    {
        GfxDeviceGLES& device;
        RectInt viewport, scissorRect;
        bool scissor;
        ~Restore()
        {
            device.SetViewport(viewport);
            if (scissor)
                device.SetScissorRect(scissorRect);
        }
    } restore{device, viewport, scissorRect, scissor};
    Blit(device, texture, uv);
}

void BlitProgramGLES::Destroy(GfxDeviceGLES& device)
{
    ApiGLES& api = device.GetApi();
    api.DeleteProgram(m_Program);
    api.DeleteBuffer(m_VertexBuffer);
    api.DeleteBuffer(m_IndexBuffer);
    api.DeleteSampler(m_Sampler);
    m_Program = m_VertexBuffer = m_IndexBuffer = m_Sampler = 0;
    m_TexLocation = m_UVLocation = -1;
    m_DepthState = nullptr;
    m_StencilState = nullptr;
    m_BlendState = nullptr;
    m_RasterState = nullptr;
    // Create treats a non-empty vertex text as already built, so without this clearing it would
    // refuse to build again.
    m_VertexText.clear();
    m_FragmentText.clear();
}
