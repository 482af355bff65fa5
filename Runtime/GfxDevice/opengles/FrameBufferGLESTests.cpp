// The framebuffer cache's key of a render-target setup, and the comparison of two setups'
// keys read straight from the setups.
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"

#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // RenderSurfaceBaseInit runs before the names are assigned, so the arguments have the last
    // word. The record is returned by value, so two calls with the same arguments give separate
    // records that name the same storage.
    RenderSurfaceGLES MakeSurface(uint32_t texture, uint32_t renderbuffer, uint32_t stencil = 0, uint32_t flags = 0)
    {
        RenderSurfaceGLES surface{};
        RenderSurfaceBaseInit(surface, true);
        surface.textureID.m_ID = texture;
        surface.renderBuffer = renderbuffer;
        surface.stencilBuffer = stencil;
        surface.flags = flags;
        return surface;
    }
} // namespace

// Two setups are the same target exactly when their keys are equal: other records of the same
// storage are the same target, placeholders name nothing, and what the key leaves out (a
// placeholder's storage, the colour entries past the count, load actions) does not count.
TEST(RenderTargetKeyGLESTest, SetupsAreTheSameTargetExactlyWhenTheirKeysAreEqual)
{
    RenderSurfaceGLES color = MakeSurface(0, 5);
    RenderSurfaceGLES colorAgain = MakeSurface(0, 5);
    RenderSurfaceGLES otherColor = MakeSurface(0, 6);
    RenderSurfaceGLES texture = MakeSurface(7, 0);
    RenderSurfaceGLES depth = MakeSurface(0, 9, 11);
    RenderSurfaceGLES depthAgain = MakeSurface(0, 9, 11);
    // Differs from depth in the stencil buffer alone, and depthTexture below in the texture alone,
    // so a failing case points to one part of the key.
    RenderSurfaceGLES depthOtherStencil = MakeSurface(0, 9, 12);
    RenderSurfaceGLES depthTexture = MakeSurface(13, 9, 11);
    // Shares render buffer 5 with color, so the flag is what sets the two apart. The other
    // placeholder differs from this one in texture, render buffer and stencil buffer.
    RenderSurfaceGLES placeholder = MakeSurface(0, 5, 0, kSurfaceFlagNoStorage);
    RenderSurfaceGLES otherPlaceholder = MakeSurface(3, 4, 2, kSurfaceFlagNoStorage);

    // The setup keeps pointers to the surfaces, so they have to outlive it; here they are locals
    // of the test.
    auto setupOf = [](std::initializer_list<RenderSurfaceGLES*> colors, RenderSurfaceGLES* depthSurface)
    {
        RenderTargetSetup setup;
        for (RenderSurfaceGLES* c : colors)
            setup.color[setup.colorCount++].object = c;
        setup.depth.object = depthSurface;
        return setup;
    };
    // A case starts from two identical setups, one colour and one depth; change edits either or
    // both, and same is the expected answer.
    struct Case
    {
        const char* what;
        std::function<void(RenderTargetSetup&, RenderTargetSetup&)> change;
        bool same;
    } const cases[] = {
        {"the same records", [](RenderTargetSetup&, RenderTargetSetup&) {}, true},
        {"other records of the same storage",
         [&](RenderTargetSetup&, RenderTargetSetup& b)
         {
             b.color[0].object = &colorAgain;
             b.depth.object = &depthAgain;
         },
         true},
        {"another colour storage", [&](RenderTargetSetup&, RenderTargetSetup& b) { b.color[0].object = &otherColor; },
         false},
        {"a texture against a render buffer",
         [&](RenderTargetSetup&, RenderTargetSetup& b) { b.color[0].object = &texture; }, false},
        {"another stencil buffer",
         [&](RenderTargetSetup&, RenderTargetSetup& b) { b.depth.object = &depthOtherStencil; }, false},
        {"a depth texture", [&](RenderTargetSetup&, RenderTargetSetup& b) { b.depth.object = &depthTexture; }, false},
        {"no depth against a depth", [&](RenderTargetSetup&, RenderTargetSetup& b) { b.depth.object = nullptr; },
         false},
        {"a placeholder depth is no depth",
         [&](RenderTargetSetup& a, RenderTargetSetup& b)
         {
             a.depth.object = nullptr;
             b.depth.object = &otherPlaceholder;
         },
         true},
        {"one placeholder colour is none",
         [&](RenderTargetSetup& a, RenderTargetSetup& b)
         {
             a.color[0].object = &placeholder;
             // color[0] still points at a real surface here; a count of 0 is enough to leave it
             // out.
             b.colorCount = 0;
         },
         true},
        {"two placeholders of other storage",
         [&](RenderTargetSetup& a, RenderTargetSetup& b)
         {
             a.color[0].object = &placeholder;
             b.color[0].object = &otherPlaceholder;
         },
         true},
        {"a placeholder among two colours is a target",
         [&](RenderTargetSetup& a, RenderTargetSetup& b)
         {
             // With two colours the entry does count: slot 1 holds texture 0 and render buffer 5
             // on one side, 3 and 4 on the other, and the setups differ. The same pair as sole
             // colour compares equal in the case above.
             a.color[a.colorCount++].object = &placeholder;
             b.color[b.colorCount++].object = &otherPlaceholder;
         },
         false},
        {"a second colour",
         [&](RenderTargetSetup&, RenderTargetSetup& b) { b.color[b.colorCount++].object = &texture; }, false},
        {"entries past the count", [&](RenderTargetSetup&, RenderTargetSetup& b) { b.color[1].object = &texture; },
         true},
        {"a count past the limit on both",
         [&](RenderTargetSetup& a, RenderTargetSetup& b)
         {
             // The slots within the limit are filled alike, which leaves the counts as the one
             // difference. Limit + 1 and limit + 3 must both be treated as the limit for the
             // setups to match.
             for (int i = 1; i < kMaxSupportedRenderTargets; ++i)
                 a.color[i].object = b.color[i].object = &texture;
             a.colorCount = kMaxSupportedRenderTargets + 1;
             b.colorCount = kMaxSupportedRenderTargets + 3;
         },
         true},
        {"another mip level", [](RenderTargetSetup&, RenderTargetSetup& b) { b.mipLevel = 1; }, false},
        {"another slice", [](RenderTargetSetup&, RenderTargetSetup& b) { b.depthSlice = 2; }, false},
        {"another cube face", [](RenderTargetSetup&, RenderTargetSetup& b) { b.cubemapFace = 3; }, false},
        {"other load actions and flags",
         [](RenderTargetSetup&, RenderTargetSetup& b)
         {
             b.colorLoadAction[0] = kLoadActionClear;
             b.depthLoadAction = kLoadActionDontCare;
             b.flags = 0x10;
         },
         true},
    };
    for (const Case& c : cases)
    {
        // Both setups are rebuilt for each case, so one case's edits cannot reach the next.
        RenderTargetSetup a = setupOf({&color}, &depth);
        RenderTargetSetup b = setupOf({&color}, &depth);
        c.change(a, b);
        // The built keys and the direct comparison must agree with the same expectation; the
        // swapped call checks that SameKey does not depend on argument order.
        EXPECT_EQ(c.same, RenderTargetKeyGLES(a) == RenderTargetKeyGLES(b)) << c.what << ": the keys";
        EXPECT_EQ(c.same, RenderTargetKeyGLES::SameKey(a, b)) << c.what;
        EXPECT_EQ(c.same, RenderTargetKeyGLES::SameKey(b, a)) << c.what << ", the other way";
    }
}
