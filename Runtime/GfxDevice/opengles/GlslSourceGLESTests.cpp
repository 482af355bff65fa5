/*
 * Pins down the exact text that each GLSL rewrite yields, one test per rule, with short literal
 * shaders as input and no GL context. Capabilities come in through an options struct built by
 * hand, so a test chooses its device instead of querying one. Most checks compare or search the
 * whole resulting string, because callers depend on positions as well as content: offsets recorded
 * earlier must still point at the same text after a length-preserving rewrite.
 */
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"

#include <gtest/gtest.h>

namespace
{
    // Sets only the four switches that most tests vary. The rest keep the struct's defaults, such
    // as vertex textures and dynamic indexing being on and the driver workarounds off, so a test
    // has to switch those explicitly.
    GlslPrepareOptionsGLES Options(int major, int minor, bool ubo, bool explicitLocations)
    {
        GlslPrepareOptionsGLES o;
        o.majorVersion = major;
        o.minorVersion = minor;
        o.hasUniformBuffers = ubo;
        o.hasExplicitLocations = explicitLocations;
        return o;
    }
} // namespace

TEST(GlslSourceGLES, StagesAreSplitWithTheCommonTextAndNestedBlocksKept)
{
    // VERTEXLIT begins with the block name VERTEX, so a split that matched prefixes would take it
    // for a vertex block. The inner #if of the fragment block has its own #endif, which must not
    // close the outer block.
    const std::string combined = "#version 300 es\n"
                                 "uniform vec4 common;\n"
                                 "#ifdef VERTEXLIT\nint notVertex;\n#endif\n"
                                 "#ifdef VERTEX\nvoid vs() {}\n#endif\n"
                                 "#ifdef FRAGMENT\n#if defined(X)\nint x;\n#endif\nvoid fs() {}\n#endif\n"
                                 "#ifdef GEOMETRY\n#endif\n";
    const GlslStagesGLES s = SplitStagesGLES(combined);
    EXPECT_NE(std::string::npos, s.text[kGlslVertex].find("void vs()"));
    EXPECT_EQ(0u, s.text[kGlslVertex].find("#version 300 es")) << "the common text comes first";
    EXPECT_EQ(std::string::npos, s.text[kGlslVertex].find("void fs()"));
    EXPECT_NE(std::string::npos, s.text[kGlslVertex].find("#ifdef VERTEXLIT")) << "VERTEXLIT is common text";
    EXPECT_NE(std::string::npos, s.text[kGlslFragment].find("#if defined(X)\nint x;\n#endif\nvoid fs()"));
    // The geometry body is empty, so the stage stays empty instead of becoming a shader made of
    // common text alone. Callers can therefore read an empty string as "no such stage".
    EXPECT_TRUE(s.text[kGlslGeometry].empty()) << "a block of at most 2 characters gets no common text";
    EXPECT_TRUE(s.text[kGlslHull].empty());
    EXPECT_EQ('}', s.text[kGlslVertex].back()) << "trimmed";
}

TEST(GlslSourceGLES, OnlyTheThirdAndLaterInstancingMacrosAreOverwritten)
{
    // Three occurrences of the macro: the first two are skipped, so a single offset is expected
    // and it belongs to the one after "C".
    std::string text = "A KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE B KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE "
                       "C KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE;";
    const std::vector<size_t> offsets = CollectInstancingOffsetsGLES(text);
    ASSERT_EQ(1u, offsets.size());
    const std::string before = text;
    ApplyInstancingSizeGLES(text, offsets, 2);
    EXPECT_EQ(before.size(), text.size());
    // The macro name is 35 characters long, so size 2 becomes one digit and 34 blanks, and the
    // semicolon behind it does not move.
    EXPECT_EQ("2" + std::string(34, ' ') + ";", text.substr(offsets[0]));
    EXPECT_EQ(0u, text.find("A KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE B KOLVI_RUNTIME_INSTANCING_ARRAY_SIZE C"));
    // A second size goes in at the same offsets without collecting them again. This works only
    // because the first write kept the length, and the padding clears whatever digits were there:
    // "128" plus 32 blanks is again 35 characters.
    ApplyInstancingSizeGLES(text, offsets, 128);
    EXPECT_EQ("128" + std::string(32, ' ') + ";", text.substr(offsets[0]));
}

TEST(GlslSourceGLES, VersionDigitsFollowTheContext)
{
    // For a 3.2 context "300" becomes "320", while "100" stays, as does a text without a version
    // line. The last row has a comment in front of the directive and a version that already equals
    // the context's.
    struct Case
    {
        const char* text;
        int major, minor;
        const char* result;
    } cases[] = {
        {"#version 300 es\nvoid main(){}", 3, 2, "#version 320 es\nvoid main(){}"},
        {"#version 100\nvoid main(){}", 3, 2, "#version 100\nvoid main(){}"},
        {"void main(){}", 3, 2, "void main(){}"},
        {"// x\n#version 310 es", 3, 1, "// x\n#version 310 es"},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        PatchVersionGLES(text, Options(c.major, c.minor, true, true));
        EXPECT_EQ(c.result, text);
    }
}

TEST(GlslSourceGLES, DefinesGoAfterThePreamble)
{
    // Comments and directives count as preamble, including a block comment that spans lines, so
    // the new line lands just before the first real statement, here the precision line. With an
    // empty text the inserted line is the whole result.
    const std::string text = "// header\n#version 300 es\n/* block\n comment */\nprecision highp float;\n";
    const std::string out = InsertAfterPreambleGLES(text, "#define X\n");
    EXPECT_EQ("// header\n#version 300 es\n/* block\n comment */\n#define X\nprecision highp float;\n", out);
    EXPECT_EQ("#define X\n", InsertAfterPreambleGLES("", "#define X\n"));
    // A block comment inside a directive line belongs to that line.
    EXPECT_EQ("#define A /* x\ny */ 1\n#define X\nint a;",
              InsertAfterPreambleGLES("#define A /* x\ny */ 1\nint a;", "#define X\n"));
}

TEST(GlslSourceGLES, StageRewritesSwitchTheDefinesByCapability)
{
    // The fragment text carries each define in one known state. The rewrites flip only its last
    // character, so a define that already agrees with the capability comes out unchanged.
    const std::string source = "#version 300 es\n"
                               "#define KOLVI_SUPPORTS_UNIFORM_LOCATION 1\n"
                               "#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1\n"
                               "#define KOLVI_DYNAMIC_INDEX_ES2 0\n"
                               "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#endif\n";
    // ES 3.0: no explicit locations, uniform buffers.
    const std::string es3 = PrepareFragmentSourceGLES(source, false, Options(3, 0, true, false));
    EXPECT_NE(std::string::npos, es3.find("#define KOLVI_SUPPORTS_UNIFORM_LOCATION 0"));
    EXPECT_NE(std::string::npos, es3.find("#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1"));
    EXPECT_NE(std::string::npos, es3.find("#define KOLVI_DYNAMIC_INDEX_ES2 1"));
    EXPECT_NE(std::string::npos, es3.find("#version 300 es"));
    // ES 3.2: explicit locations patch the version; forceHighp keeps the length.
    const std::string es32 = PrepareFragmentSourceGLES(source, true, Options(3, 2, false, true));
    EXPECT_NE(std::string::npos, es32.find("#version 320 es"));
    EXPECT_NE(std::string::npos, es32.find("#define KOLVI_SUPPORTS_UNIFORM_LOCATION 1"));
    EXPECT_NE(std::string::npos, es32.find("#define HLSLCC_ENABLE_UNIFORM_BUFFERS 0"));
    // "#ifdef GL_FRAGMENT_PRECISION_HIGH" has 33 characters. Its replacement "#if 1" has 5, so 28
    // blanks make up the difference and the total size checked next stays equal to the source's.
    EXPECT_NE(std::string::npos, es32.find("#if 1" + std::string(28, ' ') + "\nprecision"));
    EXPECT_EQ(source.size(), es32.size());
    // No dynamic indexing: the define stays 0.
    GlslPrepareOptionsGLES noIndexing = Options(2, 0, false, false);
    noIndexing.allowsDynamicIndexing = false;
    EXPECT_NE(std::string::npos,
              PrepareFragmentSourceGLES(source, false, noIndexing).find("#define KOLVI_DYNAMIC_INDEX_ES2 0"));
    // A vertex text that samples textures on a device without vertex textures gives no shader.
    GlslPrepareOptionsGLES noVertexTextures = Options(2, 0, false, false);
    noVertexTextures.hasVertexTextures = false;
    // The same device accepts a vertex text that samples nothing, as the next check shows. It is
    // the sampling call together with the missing capability that empties the result.
    EXPECT_TRUE(PrepareVertexSourceGLES("void main(){ texture2D(t, uv); }", noVertexTextures).empty());
    EXPECT_FALSE(PrepareVertexSourceGLES("void main(){}", noVertexTextures).empty());
    // Storage buffers in vertex programs: the vertex text (only) is told, after its preamble,
    // and its version follows the context.
    GlslPrepareOptionsGLES structured = Options(3, 1, true, true);
    structured.hasVertexStructuredBuffers = true;
    const std::string vertex = PrepareVertexSourceGLES("#version 300 es\n// a note\nvoid main(){}", structured);
    // Two rewrites meet here: the version digits follow the 3.1 context, and the define goes below
    // the note, since a comment directly after the version line is still preamble.
    EXPECT_EQ("#version 310 es\n// a note\n#define KOLVI_VERTEX_STRUCTURED_BUFFERS 1\nvoid main(){}", vertex);
    EXPECT_EQ(std::string::npos, PrepareFragmentSourceGLES(source, false, structured).find("STRUCTURED"));
    EXPECT_EQ(std::string::npos,
              PrepareVertexSourceGLES("void main(){}", Options(3, 1, true, true)).find("STRUCTURED"));
}

TEST(GlslSourceGLES, ClipDistanceMaskReadsTheDigitsAfterEachName)
{
    GlslPrepareOptionsGLES o;
    o.hasClipDistance = true;
    // The numbers are mask values to be combined, not bit positions: 1 | 4 gives 5. Reading stops
    // at the first non-digit, so the "y" after the 4 does no harm.
    EXPECT_EQ(0x5u, ReadClipDistanceMaskGLES("HLSLcc_ClipDistances_1 x HLSLcc_ClipDistances_4y", o));
    o.hasClipDistance = false;
    EXPECT_EQ(0u, ReadClipDistanceMaskGLES("HLSLcc_ClipDistances_1", o));
}

// The driver workarounds: the two defines after the preamble (the first inserted is preamble
// to the second), and on NVIDIA devices without
// vertex texture units the external-image extension line taken out of the vertex text (its
// line end kept); a missing literal leaves the text as it was.
TEST(GlslSourceGLES, DriverWorkaroundsRewriteOnlyWhatTheirFlagsAsk)
{
    // Both workaround flags are on at once to fix their order. The second define goes in after the
    // first because the first is by then a directive of the preamble. The other stages get neither
    // define.
    GlslPrepareOptionsGLES flags = Options(3, 0, true, false);
    flags.adrenoES3 = true;
    flags.stripTranspose = true;
    const std::string header = "#version 300 es\n// note\n";
    EXPECT_EQ(header + "#define KOLVI_ADRENO_ES3 1\n#define KOLVI_GLSL_STRIP_TRANSPOSE\nvoid main(){}",
              PrepareVertexSourceGLES(header + "void main(){}", flags));
    EXPECT_EQ(header + "#define KOLVI_ADRENO_ES3 1\n#define KOLVI_GLSL_STRIP_TRANSPOSE\nvoid main(){}",
              PrepareFragmentSourceGLES(header + "void main(){}", false, flags));
    EXPECT_EQ(header + "void main(){}", PrepareOtherStageSourceGLES(header + "void main(){}", flags));

    GlslPrepareOptionsGLES nvidia = Options(2, 0, true, false);
    nvidia.isNvidia = true;
    nvidia.hasVertexTextures = false;
    const std::string external = "#extension GL_OES_standard_derivatives : enable\n"
                                 "#extension GL_OES_EGL_image_external : require\nvoid main(){}";
    // Only the directive's own characters go, so an empty line remains and later lines keep their
    // numbers. In the next case the directive ends the text without a line end, and the result
    // stops after the previous line's newline.
    EXPECT_EQ("#extension GL_OES_standard_derivatives : enable\n\nvoid main(){}",
              PrepareVertexSourceGLES(external, nvidia));
    EXPECT_EQ("#extension GL_OES_standard_derivatives : enable\n",
              PrepareVertexSourceGLES("#extension GL_OES_standard_derivatives : enable\n"
                                      "#extension GL_OES_EGL_image_external : require",
                                      nvidia));
    // With vertex textures available the same NVIDIA text passes through untouched, so the removal
    // needs both conditions.
    nvidia.hasVertexTextures = true;
    EXPECT_EQ(external, PrepareVertexSourceGLES(external, nvidia));

    // Two identical defines show that only the first occurrence is switched; the second keeps its
    // 1.
    std::string twice = "#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1\n#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1\n";
    SwitchDefineGLES(twice, "#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1", '0');
    EXPECT_EQ("#define HLSLCC_ENABLE_UNIFORM_BUFFERS 0\n#define HLSLCC_ENABLE_UNIFORM_BUFFERS 1\n", twice);
    std::string none = "void main(){}";
    SwitchDefineGLES(none, "#define KOLVI_DYNAMIC_INDEX_ES2 0", '1');
    EXPECT_EQ("void main(){}", none);
}
