#pragma once
// Preparation of a GLSL program's combined source for the context the OpenGL ES device
// runs on: splitting the "#ifdef VERTEX" / "#ifdef FRAGMENT" / ... blocks into stage
// sources, the run-time instancing array size, the clip-distance mask, and the rewrites
// of each stage's text (the #version digits, the on/off defines the text tests, driver
// workarounds). Rewrites keep lengths where they can, so recorded offsets stay valid.
//
// Pure text functions; the capability flags come from GraphicsCapsGLES / GraphicsCaps.
#include <cstdint>
#include <string>
#include <vector>

enum GlslStageGLES : int
{
    kGlslVertex = 0,
    kGlslFragment = 1,
    kGlslGeometry = 2,
    kGlslHull = 3,
    kGlslDomain = 4,
    kGlslStageCount = 5,
};

// The stage block names, in stage order.
const char* GetGlslStageNameGLES(int stage);

// The capability switches the rewrites read (from the device's capabilities by default).
struct GlslPrepareOptionsGLES
{
    int majorVersion = 3;
    int minorVersion = 0;
    bool hasUniformBuffers = true;
    bool hasExplicitLocations = false;
    bool hasVertexTextures = true;
    bool allowsDynamicIndexing = true;
    bool hasClipDistance = false;
    bool isNvidia = false;
    bool adrenoES3 = false;      // the Adreno ES 3 driver define
    bool stripTranspose = false; // the driver needs transposes stripped
    int instancingArraySize = 2;
    // Vertex programs may declare storage buffers (GraphicsCaps::hasVertexStructuredBuffers):
    // their text is given KOLVI_VERTEX_STRUCTURED_BUFFERS to test.
    bool hasVertexStructuredBuffers = false;

    static GlslPrepareOptionsGLES FromCaps();
};

struct GlslStagesGLES
{
    std::string text[kGlslStageCount];
};

// Splits a combined source: per stage the bodies of its blocks, the common remainder
// prepended to every stage text longer than 2 characters, trimmed of " \n\t".
GlslStagesGLES SplitStagesGLES(const std::string& combined);

// Offsets of "KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE" per stage, the first two of each stage
// skipped.
std::vector<size_t> CollectInstancingOffsetsGLES(const std::string& text);
// Overwrites the 35 characters at each offset with `size` padded with blanks.
void ApplyInstancingSizeGLES(std::string& text, const std::vector<size_t>& offsets, int size);

// OR of the integers following each "HLSLcc_ClipDistances_" (only with clip distances).
uint32_t ReadClipDistanceMaskGLES(const std::string& vertexText, const GlslPrepareOptionsGLES& options);

// The shared rewrite steps.
std::string InsertAfterPreambleGLES(const std::string& text, const char* line);
// Sets the last character of the first occurrence of `line`; nothing when absent.
void SwitchDefineGLES(std::string& text, const char* line, char lastCharacter);
// Rewrites the first "#version " digits to the context's major and minor (not "100").
void PatchVersionGLES(std::string& text, const GlslPrepareOptionsGLES& options);

// The stage texts handed to glShaderSource. An empty result means no shader of the stage
// (PrepareVertexSource logs "GLES20: vprog textures are used, but not supported.\n" when
// the device has no vertex textures and the text samples textures).
std::string PrepareVertexSourceGLES(const std::string& text, const GlslPrepareOptionsGLES& options);
std::string PrepareFragmentSourceGLES(const std::string& text, bool forceHighp, const GlslPrepareOptionsGLES& options);
std::string PrepareOtherStageSourceGLES(const std::string& text, const GlslPrepareOptionsGLES& options);
