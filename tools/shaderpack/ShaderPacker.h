#pragma once
// The shader packer: turns a shader folder (shader.json naming properties, sub-shaders,
// passes with render state and tags, and per keyword variant the hand-written GLSL ES 3,
// GLSL ES 1 and Metal stand-in sources) into the stored bytes of a Shader object: the
// parsed form plus the per-platform program container (GLES 2, GLES 3, Metal), each
// platform's program entries LZ4-compressed. No shader is compiled here: GLSL is text the
// device links at run time.
//
// shader.json:
//   { "name": "Unlit/Color", "localID": 20003, "fallback": "",
//     "properties": [ {"name": "_Color", "type": "color", "default": [1,1,1,1]},
//                     {"name": "_MainTex", "type": "texture", "default": "white"} ],
//     "subShaders": [ { "tags": {"Queue": "Geometry"}, "lod": 100,
//       "passes": [ { "name": "UNLIT", "tags": {"LightMode": "Always"},
//                     "state": {"blend": ["SrcAlpha", "OneMinusSrcAlpha"], "zWrite": 0,
//                               "zTest": 8, "cull": 0},
//                     "variants": [ {"keywords": [], "gles3": "color.glsl",
//                                    "gles2": "color_es2.glsl", "metal": "color.metal"} ] } ] } ] }
//
// Render state values are numbers or the names of float properties a material sets
// ("zWrite", "zTest", "cull", "colorMask", and the stencil test of both faces:
// "stencilRef", "stencilReadMask", "stencilWriteMask", "stencilComp", "stencilPass",
// "stencilFail", "stencilZFail"); what a pass leaves out tests depth less-or-equal, writes
// depth and tests no stencil.
// A variant's "metalBuffers" lists the constant buffers of its Metal stand-in (the GLSL
// programs are reflected when linked; the stand-ins are not compiled for real):
//   "metalBuffers": [ {"name": "KolviInstancing_PerDraw0", "size": 16384, "bind": 1,
//     "structs": [ {"name": "kolvi_PerDraw0Array", "index": 0, "arraySize": 128,
//       "structSize": 128, "members": [ {"name": "kolvi_ObjectToWorldArray", "index": 0,
//                                        "rows": 4, "columns": 4} ] } ] } ]
// (a member of more than one row is a matrix).
//
// Every shader has a fixed local ID in the resource file, so that bundles baked apart from
// the resource file can refer to it: "resource" names an entry of the engine's resource
// table (whose ID it takes), otherwise "localID" gives it.
//
// Threading: one thread; the shader registries must exist (InitializeShaderRegistries).

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kShaderClassID = 48;
constexpr int32_t kComputeShaderClassID = 72;

struct PackedShader
{
    std::string name;                 // the shader's name ("Hidden/BlitCopy")
    int64_t localID = 0;              // where the shader goes in the resource file
    int32_t classID = kShaderClassID; // a Shader or a ComputeShader
    std::vector<uint8_t> bytes;       // the object's stored form (plain writer layout)
};

// A built-in shader as other files refer to it: its name and local ID.
struct BuiltinShaderID
{
    std::string name;
    int64_t localID = 0;
};
// Reads the name and local ID of a shader folder (see above). False with `error` set when
// shader.json cannot be read, has no name, or gives no valid local ID.
bool ReadBuiltinShaderID(const std::string& folder, BuiltinShaderID& out, std::string& error);

// False with `error` set when the folder or a source cannot be read or is malformed.
bool PackShaderFolder(const std::string& folder, PackedShader& out, std::string& error);

// A compute shader's folder holds compute.json instead of shader.json:
//   { "name": "Internal-Skinning.compute", "resource": "Internal-Skinning.compute",
//     "kernels": [ {"name": "SkinOneBone", "source": "skinning.comp",
//                   "defines": {"BONES": 1, "NORMALS": 0}} ] }
// ("resource" or "localID" as for shaders). Each kernel is stored as GLSL ES 3.10: the
// "#version 310 es" line, one #define per entry of "defines", then the source; kernels keep
// the order of the list (their indices). The group size is the one the source declares; the
// OpenGL ES device reflects the bindings when it links the kernel.
//
// An optional "metal" object gives every kernel a Metal form too (a second variant, for the
// Metal renderer, whose bindings are stored as given):
//   "metal": { "source": "skinning.metal",
//              "constantBuffer": {"name": "KolviComputeGlobals", "bind": 4, "size": 16,
//                                 "params": [{"name": "g_VertCount", "type": "int", "offset": 0}]},
//              "inBuffers": [{"name": "inMatrices", "bind": 0}, ...],
//              "outBuffers": [{"name": "outVertices", "bind": 3}] }
// A kernel's Metal code is its #defines, the source (whose entry point is "computeMain") and
// the three 32-bit group sizes of its GLSL form. Parameter types: "float", "int", "uint".
bool IsComputeShaderFolder(const std::string& folder);
// False with `error` set when compute.json or a source cannot be read or is malformed (no
// kernels, a kernel without name or source, two kernels of one name, a define that is not
// an integer).
bool PackComputeShaderFolder(const std::string& folder, PackedShader& out, std::string& error);
// The one or the other by what the folder holds.
bool PackAnyShaderFolder(const std::string& folder, PackedShader& out, std::string& error);

// The Shader object's stored form from its parts (a parsed form and one program entry
// list per platform); used by PackShaderFolder and by tests that build damaged inputs.
struct SerializedShader;
struct ShaderEntryMember
{
    std::string name;
    uint32_t index = 0;
    uint32_t rows = 1;
    uint32_t columns = 1;
};
struct ShaderEntryStruct
{
    std::string name;
    uint32_t index = 0;
    uint32_t arraySize = 0;
    uint32_t structSize = 0;
    std::vector<ShaderEntryMember> members;
};
struct ShaderEntryBuffer
{
    std::string name;
    uint32_t size = 0;
    uint32_t bind = 0;
    std::vector<ShaderEntryStruct> structs;
};
struct ShaderProgramEntrySource
{
    uint32_t programType = 0;
    std::vector<std::string> globalKeywords;
    std::vector<std::string> localKeywords;
    std::string code;
    // Constant buffers after the loose parameters' buffer, with their bindings.
    std::vector<ShaderEntryBuffer> buffers;
};
struct ShaderPlatformPrograms
{
    uint32_t platform = 0;
    std::vector<ShaderProgramEntrySource> entries;
};
std::vector<uint8_t> EncodeProgramEntry(const ShaderProgramEntrySource& entry);
std::vector<uint8_t> EncodeProgramData(const std::vector<ShaderProgramEntrySource>& entries);
// `baked`: the shader looks up fallbacks and use passes only among its dependencies.
std::vector<uint8_t> WriteShaderObjectBytes(const std::string& objectName, SerializedShader& parsed,
                                            const std::vector<ShaderPlatformPrograms>& platforms, bool baked = true);
// The same with a container given as it is (tests of damaged containers).
struct ShaderProgramContainer;
std::vector<uint8_t> WriteShaderObjectBytes(const std::string& objectName, SerializedShader& parsed,
                                            const ShaderProgramContainer& container, bool baked = true);

// Writes packed shaders as one serialized file, each at its local ID, and, given a font
// family, the built-in font holding that installed family (BuiltinFont.h). False when two
// shaders share a local ID, the family cannot be had or the file cannot be written.
bool WriteShaderFile(const std::vector<PackedShader>& shaders, const std::string& path, std::string& error,
                     const std::string& builtinFontFamily = std::string());
