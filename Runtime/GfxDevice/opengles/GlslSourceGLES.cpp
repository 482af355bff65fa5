/*
 * Turns the combined GLSL text of a shader pass into per-stage sources that suit the current
 * context. The text is first split into stages, with the shared remainder put in front of the
 * stages that have code. A prepare function then works on a copy of one stage, guided by an
 * options record filled from the device caps: it flips define lines, patches the version number
 * and inserts extra defines after the preamble. Separate helpers find and overwrite the instancing
 * array size and read the clip distance mask. Edits are plain text searches, so they depend on the
 * exact spelling of the strings below.
 */
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include "Runtime/GfxDevice/GlslUtilities.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdlib>
#include <cstring>

namespace
{
    const char* const kStageNames[kGlslStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
    const char kInstancingMacro[] = "KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE";
    const size_t kInstancingMacroLength = sizeof(kInstancingMacro) - 1; // 35
    // The define strings must match the shader text character for character, including the last
    // digit, because that digit is the one that gets switched.
    const char kUniformLocationDefine[] = "#define KOLVI_SUPPORTS_UNIFORM_LOCATION 1";
    const char kUniformBuffersDefine[] = "#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1";
    const char kDynamicIndexDefine[] = "#define KOLVI_DYNAMIC_INDEX_ES2 0";
    const char kHighPrecisionTest[] = "#ifdef GL_FRAGMENT_PRECISION_HIGH";
    const char kHighPrecisionAlways[] = "#if 1                            ";
    const char kAdrenoDefine[] = "#define KOLVI_ADRENO_ES3 1\n";
    const char kStripTransposeDefine[] = "#define KOLVI_GLSL_STRIP_TRANSPOSE\n";
    const char kVertexStructuredBuffersDefine[] = "#define KOLVI_VERTEX_STRUCTURED_BUFFERS 1\n";

    std::string Trim(const std::string& s)
    {
        const char* blanks = " \n\t";
        const size_t first = s.find_first_not_of(blanks);
        if (first == std::string::npos)
            return std::string();
        const size_t last = s.find_last_not_of(blanks);
        return s.substr(first, last - first + 1);
    }

    bool IsLineEnd(char c)
    {
        return c == '\0' || c == '\n' || c == '\r';
    }

    void ApplyCommonDefines(std::string& text, const GlslPrepareOptionsGLES& options)
    {
        // The sources carry these defines as 1, so only a missing feature needs an edit.
        if (!options.hasUniformBuffers)
            SwitchDefineGLES(text, kUniformBuffersDefine, '0');
        // The version is raised only together with explicit locations; otherwise it stays as
        // written and the define is turned off.
        if (!options.hasExplicitLocations)
            SwitchDefineGLES(text, kUniformLocationDefine, '0');
        else
            PatchVersionGLES(text, options);
    }
} // namespace

const char* GetGlslStageNameGLES(int stage)
{
    return stage >= 0 && stage < kGlslStageCount ? kStageNames[stage] : "";
}

GlslPrepareOptionsGLES GlslPrepareOptionsGLES::FromCaps()
{
    const GraphicsCapsGLES& g = GetGraphicsCapsGLES();
    GlslPrepareOptionsGLES o;
    o.majorVersion = g.majorVersion;
    o.minorVersion = g.minorVersion;
    o.hasUniformBuffers = g.hasUniformBuffers;
    o.hasExplicitLocations = g.hasExplicitLocations;
    o.hasVertexTextures = g.hasVertexTextures != 0;
    o.allowsDynamicIndexing = GetGraphicsCaps().allowsDynamicIndexing;
    o.hasClipDistance = g.hasClipDistance;
    o.isNvidia = g.isNvidia;
    o.adrenoES3 = false; // the detection never sets the Adreno ES 3 or strip-transpose flags
    o.stripTranspose = false;
    // A reported size of zero or less falls back to 2.
    o.instancingArraySize = g.instancingArraySize > 0 ? g.instancingArraySize : 2;
    o.hasVertexStructuredBuffers = GetGraphicsCaps().hasVertexStructuredBuffers;
    return o;
}

GlslStagesGLES SplitStagesGLES(const std::string& combined)
{
    GlslStagesGLES stages;
    core::string remainder(combined.c_str(), combined.size());
    for (int stage = 0; stage < kGlslStageCount; ++stage)
    {
        core::string rest;
        const core::string body = ExtractShaderSection(kStageNames[stage], remainder, &rest);
        stages.text[stage].assign(body.c_str(), body.size());
        // Each search runs on what the previous one left, so after the last stage only text
        // outside the stage sections remains.
        remainder = rest;
    }
    const std::string common(remainder.c_str(), remainder.size());
    for (std::string& text : stages.text)
    {
        // A body of at most two characters, such as a lone line break, counts as absent. It gets
        // no common text, which would otherwise make an unused stage look as if it had code.
        if (text.size() > 2)
            text = common + text;
        text = Trim(text);
    }
    return stages;
}

std::vector<size_t> CollectInstancingOffsetsGLES(const std::string& text)
{
    std::vector<size_t> offsets;
    int seen = 0;
    for (size_t at = text.find(kInstancingMacro); at != std::string::npos;
         at = text.find(kInstancingMacro, at + kInstancingMacroLength))
    {
        // The first two occurrences are skipped and keep the macro name; only the third and later
        // ones are recorded for overwriting.
        if (++seen > 2)
            offsets.push_back(at);
    }
    return offsets;
}

void ApplyInstancingSizeGLES(std::string& text, const std::vector<size_t>& offsets, int size)
{
    // The size is left-aligned and padded with spaces to the 35 characters of the macro name: 16
    // becomes "16" and 33 spaces. As the text length never changes, the same offsets can be used
    // again for another size. They hold only for the text they were collected from, or one with
    // identical positions.
    char field[kInstancingMacroLength + 1];
    std::snprintf(field, sizeof(field), "%-35d", size);
    for (size_t at : offsets)
        if (at + kInstancingMacroLength <= text.size())
            text.replace(at, kInstancingMacroLength, field, kInstancingMacroLength);
}

uint32_t ReadClipDistanceMaskGLES(const std::string& vertexText, const GlslPrepareOptionsGLES& options)
{
    if (!options.hasClipDistance)
        return 0;
    static const char kPrefix[] = "HLSLcc_ClipDistances_";
    uint32_t mask = 0;
    for (size_t at = vertexText.find(kPrefix); at != std::string::npos; at = vertexText.find(kPrefix, at + 1))
        mask |= uint32_t(std::atoi(vertexText.c_str() + at + sizeof(kPrefix) - 1));
    return mask;
}

std::string InsertAfterPreambleGLES(const std::string& text, const char* line)
{
    // Skips white space, comments and preprocessor lines, and stops at the first other token. This
    // keeps the new line behind #version and #extension, which GLSL wants ahead of ordinary code.
    // The caller's line must end in a line break, since the token follows it directly.
    const char* s = text.c_str();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
        {
            ++i;
            continue;
        }
        if (c == '#' || (c == '/' && i + 1 < n && s[i + 1] == '/'))
        {
            const bool directive = c == '#';
            while (i < n && !IsLineEnd(s[i]))
            {
                // A block comment opened on a directive line may span several lines, so it is
                // skipped whole and the scan of the directive resumes behind it. An unclosed
                // comment moves the insertion point to the end of the text.
                if (directive && s[i] == '/' && i + 1 < n && s[i + 1] == '*')
                {
                    const size_t close = text.find("*/", i + 2);
                    i = close == std::string::npos ? n : close + 2;
                    continue;
                }
                ++i;
            }
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*')
        {
            const size_t close = text.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
            continue;
        }
        break;
    }
    return text.substr(0, i) + line + text.substr(i);
}

void SwitchDefineGLES(std::string& text, const char* line, char lastCharacter)
{
    // Changes the first match only. If the line is missing or was already switched, the text stays
    // as it is.
    const size_t at = text.find(line);
    if (at != std::string::npos)
        text[at + std::strlen(line) - 1] = lastCharacter;
}

void PatchVersionGLES(std::string& text, const GlslPrepareOptionsGLES& options)
{
    const size_t at = text.find("#version ");
    if (at == std::string::npos)
        return;
    const size_t digits = at + 9;
    // GLSL ES 1.00 sources keep their version, because their syntax differs from that of the 3.x
    // versions.
    if (text.compare(digits, 3, "100") == 0)
        return;
    if (digits + 2 > text.size())
        return;
    // Only the first two digits are overwritten: on a 3.2 context "300 es" becomes "320 es".
    text[digits] = char('0' + options.majorVersion % 10);
    text[digits + 1] = char('0' + options.minorVersion % 10);
}

std::string PrepareVertexSourceGLES(const std::string& source, const GlslPrepareOptionsGLES& options)
{
    std::string text = source;
    // The check is a text search, so a mention in a comment counts too. An empty result tells the
    // caller that the stage cannot be used.
    if (!options.hasVertexTextures &&
        (text.find("texture2D") != std::string::npos || text.find("tex2D") != std::string::npos))
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return std::string();
    }
    if (options.adrenoES3)
        text = InsertAfterPreambleGLES(text, kAdrenoDefine);
    ApplyCommonDefines(text, options);
    if (options.stripTranspose)
        text = InsertAfterPreambleGLES(text, kStripTransposeDefine);
    if (options.hasVertexStructuredBuffers)
        text = InsertAfterPreambleGLES(text, kVertexStructuredBuffersDefine);
    if (options.isNvidia && !options.hasVertexTextures)
    {
        const size_t external = text.find("GL_OES_EGL_image_external");
        if (external != std::string::npos)
        {
            const size_t extension = text.rfind("#extension", external);
            if (extension != std::string::npos)
            {
                const size_t end = text.find('\n', extension);
                // The line break stays, so later lines keep their numbers in compile messages.
                text.erase(extension, end == std::string::npos ? std::string::npos : end - extension);
            }
        }
    }
    return text;
}

std::string PrepareFragmentSourceGLES(const std::string& source, bool forceHighp, const GlslPrepareOptionsGLES& options)
{
    std::string text = source;
    if (options.adrenoES3)
        text = InsertAfterPreambleGLES(text, kAdrenoDefine);
    ApplyCommonDefines(text, options);
    if (forceHighp)
    {
        // With the test replaced by a constant true condition, the high-precision branch is taken
        // even where the macro is undefined.
        const size_t at = text.find(kHighPrecisionTest);
        if (at != std::string::npos)
            text.replace(at, sizeof(kHighPrecisionTest) - 1, kHighPrecisionAlways);
    }
    if (options.allowsDynamicIndexing)
        SwitchDefineGLES(text, kDynamicIndexDefine, '1');
    if (options.stripTranspose)
        text = InsertAfterPreambleGLES(text, kStripTransposeDefine);
    return text;
}

std::string PrepareOtherStageSourceGLES(const std::string& source, const GlslPrepareOptionsGLES& options)
{
    // These edits overwrite characters in place, so positions in the text stay valid.
    std::string text = source;
    if (options.hasExplicitLocations)
        PatchVersionGLES(text, options);
    else
        SwitchDefineGLES(text, kUniformLocationDefine, '0');
    if (!options.hasUniformBuffers)
        SwitchDefineGLES(text, kUniformBuffersDefine, '0');
    return text;
}
