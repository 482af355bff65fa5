// Sub-shaders: which passes survive on a device that cannot run some of them (a lighting path
// loses all of its passes when it loses one), the lighting paths and queue read from the
// passes and tags, clones, and passes found by name.
#include "Runtime/Shaders/ShaderImpl/SubShader.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTestFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // The stages a pass needs to run: vertex and fragment.
    constexpr int kVertexStage = 1;
    // Both stage numbers serve twice: as the slot in the pass's program array and as the stage
    // given to the ShaderProgram placed there.
    constexpr int kFragmentStage = 2;

    // Tells MakePass whether to fill in the stage programs. CheckSupport then sees a pass that can
    // run or one that cannot, without any real device limit being involved.
    enum PassSupport
    {
        kRuns,
        kCannotRun,
    };

    // Fixture that builds sub-shaders by hand, without a Shader around them. MakePass makes one
    // pass, Make gathers passes into a sub-shader that owns them, and LightModes turns what is
    // left afterwards into a list a test can compare.
    class SubShaderTest : public shadertest::ShaderTest
    {
      protected:
        // A normal pass with this LIGHTMODE value (none for nullptr); one that runs has both
        // stage programs. Light modes read back upper-cased, as the tag table keeps them.
        ShaderPass* MakePass(const char* lightMode, PassSupport support, const char* name = "P")
        {
            // The new pass comes back with a reference that belongs to the caller. Every test
            // hands it on through AddPass, so the sub-shader releases it.
            ShaderPass* pass = new ShaderPass();
            pass->name = name;
            // With nullptr the tag is left out altogether, so LightModes reports such a pass as an
            // empty string.
            if (lightMode != nullptr)
                pass->tags[shadertag::kLightMode] = GetShaderTagID(lightMode);
            // For kCannotRun both program slots stay as the constructor left them, and that alone
            // makes the pass unsupported in these tests.
            if (support == kRuns)
            {
                pass->state.programs[kVertexStage] = new ShaderProgram(kMemShader, 0, kVertexStage);
                pass->state.programs[kFragmentStage] = new ShaderProgram(kMemShader, 0, kFragmentStage);
            }
            // Comes after the tag and the programs are set, so that what is computed reflects the
            // finished pass.
            pass->ComputeLightModeAndFlags();
            return pass;
        }
        std::unique_ptr<SubShader> Make(const std::vector<ShaderPass*>& passes)
        {
            auto sub = std::make_unique<SubShader>();
            for (ShaderPass* pass : passes)
                sub->AddPass(pass);
            // The table maps light modes to pass positions, so it is built only after the last
            // pass has been added.
            sub->BuildLightModePassTable();
            return sub;
        }
        static std::vector<std::string> LightModes(const SubShader& sub)
        {
            std::vector<std::string> modes;
            for (ShaderPass* pass : sub.passes)
            {
                auto it = pass->tags.find(shadertag::kLightMode);
                // A pass without the tag still adds an entry, which keeps the result in step with
                // the pass order.
                std::string mode = it != pass->tags.end() ? GetShaderTagName(it->second) : "";
                for (char& ch : mode)
                    if (ch >= 'a' && ch <= 'z')
                        ch = char(ch - 32);
                modes.push_back(mode);
            }
            return modes;
        }
    };

    // A runtime shader's sub-shaders, its own and the fallback copies, are counted under the
    // shader label and give their memory back when deleted.
    TEST_F(SubShaderTest, SubShadersLiveUnderTheShaderLabel)
    {
        // The tests compare against this starting value because other shader memory may already be
        // counted under the label.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemShader);
        SubShader* own = new SubShader();
        own->AddPass(MakePass("FORWARDBASE", kRuns));
        SubShader* copy = SubShader::Clone(*own);
        // A lower bound only: the programs, for example, are allocated under the same label as the
        // two sub-shaders.
        EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemShader) - before, int64_t(2 * sizeof(SubShader)));
        // The copy goes first and drops just its own reference to the shared pass; deleting the
        // original drops the last one. The exact comparison below would fail if Clone left a
        // reference behind.
        delete copy;
        delete own;
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemShader), before);
    }

    // Each case runs CheckSupport on fresh passes and then looks at what it left behind. Two kinds
    // of failure are told apart: stripping that empties the sub-shader leaves no passes and prints
    // the messages, while an immediate rejection leaves the pass list whole and prints nothing.
    TEST_F(SubShaderTest, CheckSupportStripsWhatALightingPathOrLightModeLost)
    {
        struct Pass
        {
            const char* lightMode;
            PassSupport support;
        };
        const struct
        {
            const char* what;
            std::vector<Pass> passes;
            bool usable;
            // The light modes still present after the call, in pass order and upper case.
            std::vector<std::string> left;
            // Stays -1 even where a shadow caster survives at index 1, because PostLoad is not
            // called here and CheckSupport looks for the caster again only when it has removed
            // passes.
            int shadowCasterPass;
            // How often each of the two messages is printed: 1 only when stripping took the last
            // pass.
            int allRemovedPrints;
        } kCases[] = {
            {"forward add lost takes forward base with it",
             {{"ForwardBase", kRuns}, {"ForwardAdd", kCannotRun}},
             false,
             {},
             -1,
             1},
            {"a lost shadow caster goes alone",
             {{"ForwardBase", kRuns}, {"ShadowCaster", kCannotRun}},
             true,
             {"FORWARDBASE"},
             -1,
             0},
            {"a lost light mode takes its other passes, other paths stay",
             {{"ShadowCaster", kCannotRun}, {"Always", kRuns}, {"ShadowCaster", kRuns}},
             true,
             {"ALWAYS"},
             -1,
             0},
            {"everything runs: nothing is removed",
             {{"ForwardBase", kRuns}, {"ShadowCaster", kRuns}},
             true,
             {"FORWARDBASE", "SHADOWCASTER"},
             -1,
             0},
            {"an unsupported pass without a light mode rejects at once",
             {{"ForwardBase", kRuns}, {nullptr, kCannotRun}},
             false,
             {"FORWARDBASE", ""},
             -1,
             0},
            {"an unsupported vertex-lit pass rejects at once",
             {{"VertexLM", kCannotRun}, {"ForwardBase", kRuns}},
             false,
             {"VERTEXLM", "FORWARDBASE"},
             -1,
             0},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.what);
            std::vector<ShaderPass*> passes;
            for (const Pass& p : c.passes)
                passes.push_back(MakePass(p.lightMode, p.support));
            std::unique_ptr<SubShader> sub = Make(passes);
            // Opened just before the call, so that output from building the passes is not counted.
            GfxLogCapture log;
            // CheckSupport changes the sub-shader, so it has to run before the checks below read
            // the passes and the caster index.
            EXPECT_EQ(c.usable, sub->CheckSupport("Test/Shader"));
            EXPECT_EQ(c.left, LightModes(*sub));
            EXPECT_EQ(c.shadowCasterPass, sub->shadowCasterPass);
            // In the first case this text counts once as a print, while the Count check below
            // expects 0, so the two counters must not be swapped.
            EXPECT_EQ(c.allRemovedPrints, log.CountPrints("Unsupported: 'Test/Shader' - All passes removed\n"));
            EXPECT_EQ(c.allRemovedPrints,
                      log.CountPrints("Did you use #pragma only_renderers and omit this platform?"));
            // A sub-shader that says no for want of a light mode adds nothing of its own.
            EXPECT_EQ(0, log.Count("All passes removed"));
        }
    }

    // CheckSupport finds the shadow caster again from the rebuilt table when passes went.
    TEST_F(SubShaderTest, CheckSupportFindsTheShadowCasterAfterARemoval)
    {
        // ForwardAdd is the only forward pass and goes alone, which moves the shadow caster from
        // index 2 to index 1.
        std::unique_ptr<SubShader> sub =
            Make({MakePass("ForwardAdd", kCannotRun), MakePass("Always", kRuns), MakePass("ShadowCaster", kRuns)});
        // No pass has index 7, so the value can become 1 only if CheckSupport writes it.
        sub->shadowCasterPass = 7;
        EXPECT_TRUE(sub->CheckSupport("Test/Shader"));
        EXPECT_EQ(1, sub->shadowCasterPass);
    }

    // Once ForwardAdd is stripped, only the grab pass remains. It does not count as something to
    // draw, so it is removed as well and the sub-shader is refused.
    TEST_F(SubShaderTest, OnlyAGrabPassLeftIsUnsupported)
    {
        ShaderPass* grab = MakePass(nullptr, kCannotRun);
        // MakePass gives a normal pass, and a normal one without a light mode or programs would be
        // rejected at once with both passes still in place. The type therefore has to change
        // before CheckSupport runs.
        grab->type = kShaderPassGrab;
        std::unique_ptr<SubShader> sub = Make({MakePass("ForwardAdd", kCannotRun), grab});
        GfxLogCapture log;
        EXPECT_FALSE(sub->CheckSupport("Test/Shader"));
        EXPECT_EQ(0, sub->GetPassCount());
        EXPECT_EQ(1, log.CountPrints("All passes removed"));
    }

    TEST_F(SubShaderTest, PostLoadReadsPathsFlagsAndQueue)
    {
        const struct
        {
            const char* what;
            std::vector<const char*> lightModes;
            // One bit per lighting path: bit 0 vertex-lit, bit 2 forward, bit 4 deferred. A lone
            // always pass gives 1 + 4 = 5, but beside a vertex pass it adds nothing and the mask
            // stays 1.
            int pathMask;
            bool usesLightingPasses;
            bool hasForwardAdd;
        } kCases[] = {
            {"only an always pass serves vertex-lit and forward", {"Always"}, 5, false, false},
            {"forward base and add", {"ForwardBase", "ForwardAdd"}, 1 << 2, true, true},
            {"deferred alone is no lighting pass", {"Deferred"}, 1 << 4, false, false},
            {"vertex-lit", {"Vertex", "Always"}, 1 << 0, true, false},
            {"shadow caster serves no path", {"ShadowCaster"}, 0, false, false},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.what);
            std::vector<ShaderPass*> passes;
            for (const char* mode : c.lightModes)
                passes.push_back(MakePass(mode, kRuns));
            std::unique_ptr<SubShader> sub = Make(passes);
            // PostLoad accepts a null shader; the queue test below shows that the name is then
            // logged as "Unknown".
            sub->PostLoad(nullptr);
            EXPECT_EQ(c.pathMask, sub->pathMask);
            EXPECT_EQ(c.usesLightingPasses, sub->usesLightingPasses);
            EXPECT_EQ(c.hasForwardAdd, sub->hasForwardAddPass);
        }
    }

    // The log callback is a plain function without a context argument, so what it collects has to
    // live at namespace scope. It outlasts a test and is cleared before use.
    std::vector<std::string> g_SubShaderLogSources;
    void CollectSubShaderLogSource(const LogEntry& entry, LogType, bool)
    {
        g_SubShaderLogSources.push_back(entry.file);
    }

    // An unknown queue name is refused even with a well-formed offset: "Sideways+3" leaves
    // renderQueue at -1 and logs one message.
    TEST_F(SubShaderTest, AnUndefinedQueueIsLoggedAndLeavesNoQueue)
    {
        std::unique_ptr<SubShader> sub = Make({MakePass("ForwardBase", kRuns)});
        sub->tags[shadertag::kQueue] = GetShaderTagID("Sideways+3");
        GfxLogCapture log;
        g_SubShaderLogSources.clear();
        {
            // The inner scope ends the collecting before the second PostLoad, so the list holds
            // only what the bad queue logged.
            ScopedLogCallback collect(&CollectSubShaderLogSource);
            sub->PostLoad(nullptr);
        }
        EXPECT_EQ(-1, sub->renderQueue);
        EXPECT_EQ(1, log.Count("Shader Unknown uses undefined Queue: 'Sideways+3'"));
        EXPECT_EQ(g_SubShaderLogSources, std::vector<std::string>{"Runtime/Shaders/ShaderImpl/SubShader"});
        // PostLoad can run again on the same sub-shader and reads the changed tag: 3000 for
        // "Transparent" plus 1 gives 3001.
        sub->tags[shadertag::kQueue] = GetShaderTagID("Transparent+1");
        sub->PostLoad(nullptr);
        EXPECT_EQ(3001, sub->renderQueue);
    }

    TEST_F(SubShaderTest, AForcedNoShadowTagStopsCastingAndACloneReadsTheQueueAgain)
    {
        std::unique_ptr<SubShader> sub = Make({MakePass("ForwardBase", kRuns), MakePass("ShadowCaster", kRuns)});
        sub->tags[shadertag::kQueue] = GetShaderTagID("Transparent");
        sub->tags[shadertag::kForceNoShadowCasting] = shadertag::kTrue;
        sub->lod = 300;
        sub->PostLoad(nullptr);
        EXPECT_EQ(3000, sub->renderQueue);
        // The tag turns casting off but does not hide the pass: shadowCasterPass still gives its
        // index.
        EXPECT_FALSE(sub->castsShadows);
        EXPECT_EQ(1, sub->shadowCasterPass);

        std::unique_ptr<SubShader> copy(SubShader::Clone(*sub));
        // Clone leaves the queue and the path mask at their defaults, so a copy needs its own
        // PostLoad before use. The LOD, the casting flag and the caster index are carried over.
        EXPECT_EQ(-1, copy->renderQueue);
        EXPECT_EQ(0, copy->pathMask);
        EXPECT_EQ(300, copy->lod);
        EXPECT_FALSE(copy->castsShadows);
        EXPECT_EQ(1, copy->shadowCasterPass);
        ASSERT_EQ(2, copy->GetPassCount());
        EXPECT_EQ(sub->GetPass(0), copy->GetPass(0)); // shared, not copied
        copy->PostLoad(nullptr);
        EXPECT_EQ(3000, copy->renderQueue);
        // The original's passes outlive the copy's references.
        copy.reset();
        EXPECT_EQ("SHADOWCASTER", LightModes(*sub)[1]);
    }

    TEST_F(SubShaderTest, PassesAreFoundByNameWithoutRegardToCase)
    {
        std::unique_ptr<SubShader> sub =
            Make({MakePass("ForwardBase", kRuns, "Base"), MakePass("Always", kRuns, "Other"),
                  MakePass("ForwardAdd", kRuns, "BASE")});
        std::vector<ShaderPass*> found;
        // Matches are appended in pass order, and each comes with a reference that the caller must
        // release.
        sub->CollectPassesByName("base", found);
        // An assertion that ends the test, because the lines below index into the list.
        ASSERT_EQ(2u, found.size());
        EXPECT_EQ(sub->GetPass(0), found[0]);
        EXPECT_EQ(sub->GetPass(2), found[1]);
        sub.reset(); // the collected references keep the passes
        EXPECT_EQ("BASE", found[1]->name);
        for (ShaderPass* pass : found)
            pass->Release();
    }
} // namespace
