/*
 * Drives the layer through its public calls on a new device and queue per test, then checks the
 * bytes, records and errors left behind. GPU work follows one path: a command buffer hands out an
 * encoder, the encoder takes its commands and is ended, and the buffer is committed and waited for
 * before results are read. Misuse lands in a validation error list that outlives a single test, so
 * a test that provokes errors must take them itself or the fixture fails it. The GPU timeline's
 * pause and the system default device also lie outside the fixture's objects and have to be put
 * back.
 */
#include "platform/metal/Metal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <cstring>
#include <thread>
#include <vector>

namespace mtl
{
    namespace
    {
        class MetalLayerTest : public ::testing::Test
        {
          protected:
            void SetUp() override
            {
                // Taking the errors also empties the list, so entries left from before this test
                // do not count against it.
                TakeValidationErrors();
                m_Device = Make<Device>();
                m_Queue = m_Device->newCommandQueue();
            }
            void TearDown() override
            {
                // Must come before the wait. A test that returns early from a failed assertion
                // while the GPU is paused would leave committed work held, and waiting for idle
                // could then not finish.
                ResumeGpu();
                WaitGpuIdle();
                // Checked only once the timeline is idle, so errors raised while command buffers
                // run are seen as well. A test that expects errors has already taken them by now.
                EXPECT_EQ(TakeValidationErrors(), std::vector<std::string>()) << "unexpected validation errors";
            }

            // The argument depthOrLength is the depth of a 3D texture and the array length of any
            // other type; the field not chosen keeps the descriptor's default. Options of 0 give a
            // texture the CPU can read and write, which the upload tests depend on.
            Ref<Texture> NewTexture(PixelFormat format, NSUInteger w, NSUInteger h, NSUInteger levels = 1,
                                    TextureType type = TextureType2D, NSUInteger depthOrLength = 1,
                                    NSUInteger options = 0, NSUInteger samples = 1)
            {
                Ref<TextureDescriptor> d = Make<TextureDescriptor>();
                d->pixelFormat = format;
                d->width = w;
                d->height = h;
                d->mipmapLevelCount = levels;
                d->textureType = type;
                d->sampleCount = samples;
                if (type == TextureType3D)
                    d->depth = depthOrLength;
                else
                    d->arrayLength = depthOrLength;
                d->resourceOptions = options;
                // The pixel-format-view usage is absent here, and the view test needs it absent:
                // it expects a view in an unrelated format to be refused.
                d->usage = TextureUsageShaderRead | TextureUsageRenderTarget;
                return m_Device->newTextureWithDescriptor(*d);
            }

            // Commits and waits.
            void Run(const Ref<CommandBuffer>& cb)
            {
                cb->commit();
                // The commands run on another thread, so without this wait a check could read
                // memory before the work has reached it.
                cb->waitUntilCompleted();
            }

            // Makes bytes that reveal a shifted or swapped row. Pattern(4, 1) is 1, 8, 15, 22;
            // since 7 and 256 share no factor, a value comes back only after 256 bytes.
            static std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
            {
                std::vector<uint8_t> v(n);
                for (size_t i = 0; i < n; ++i)
                    v[i] = uint8_t(seed + i * 7);
                return v;
            }

            Ref<Device> m_Device;
            Ref<CommandQueue> m_Queue;
        };

        // Covers what callers build on: the address is the same on each call, it is aligned to 256
        // bytes, and the length stays the 300 asked for.
        TEST_F(MetalLayerTest, BufferContentsAreStableAndPrivateBuffersHaveNoAddress)
        {
            const std::vector<uint8_t> bytes = Pattern(300, 1);
            Ref<Buffer> shared = m_Device->newBufferWithBytes(bytes.data(), bytes.size(), 0);
            void* first = shared->contents();
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 256, 0u);
            EXPECT_EQ(std::memcmp(first, bytes.data(), bytes.size()), 0);
            EXPECT_EQ(shared->length(), 300u);
            EXPECT_EQ(shared->contents(), first);
            // A private buffer is created normally and only its address is withheld. Asking for
            // that address is no error, as the count of one below shows.
            Ref<Buffer> priv = m_Device->newBufferWithLength(64, ResourceStorageModePrivate);
            EXPECT_EQ(priv->contents(), nullptr);
            EXPECT_EQ(priv->storageMode(), StorageModePrivate);
            // A zero length yields null and one validation error, which the next line takes so
            // that TearDown finds the list empty.
            EXPECT_FALSE(m_Device->newBufferWithLength(0, 0));
            EXPECT_EQ(TakeValidationErrors().size(), 1u);
        }

        // One upload and read-back. The region is in texels of the chosen level, and slice picks
        // an array layer or a cube face.
        struct RoundTripCase
        {
            const char* name;
            PixelFormat format;
            NSUInteger width, height, levels;
            TextureType type;
            NSUInteger depthOrLength;
            NSUInteger level, slice;
            Region region;
        };

        TEST_F(MetalLayerTest, UploadThenReadBackGivesTheExactBytes)
        {
            // The second row uses level 1 of an 8x8 texture, which is 4x4: the region starts at
            // (1,2) and ends at (3,4), right on the lower edge. The ETC2 region is aligned to 4x4
            // blocks and covers one block across and two down. The 3D region covers planes 1 and 2
            // of four.
            const RoundTripCase cases[] = {
                {"rgba8 whole", PixelFormatRGBA8Unorm, 8, 4, 1, TextureType2D, 1, 0, 0, Region::Make2D(0, 0, 8, 4)},
                {"rgba8 sub-region of mip 1", PixelFormatRGBA8Unorm, 8, 8, 4, TextureType2D, 1, 1, 0,
                 Region::Make2D(1, 2, 2, 2)},
                {"r16 float", PixelFormatR16Float, 5, 3, 1, TextureType2D, 1, 0, 0, Region::Make2D(0, 0, 5, 3)},
                {"rgba32 float", PixelFormatRGBA32Float, 3, 3, 1, TextureType2D, 1, 0, 0, Region::Make2D(0, 0, 3, 3)},
                {"etc2 blocks", PixelFormatETC2_RGB8, 8, 8, 1, TextureType2D, 1, 0, 0, Region::Make2D(4, 0, 4, 8)},
                {"3d depth planes", PixelFormatRG8Unorm, 4, 4, 1, TextureType3D, 4, 0, 0,
                 Region::Make3D(0, 0, 1, 4, 4, 2)},
                {"cube face 4", PixelFormatBGRA8Unorm, 4, 4, 1, TextureTypeCube, 1, 0, 4, Region::Make2D(0, 0, 4, 4)},
                {"array slice 2", PixelFormatR8Unorm, 4, 4, 1, TextureType2DArray, 3, 0, 2, Region::Make2D(0, 0, 4, 4)},
            };
            for (const RoundTripCase& c : cases)
            {
                SCOPED_TRACE(c.name);
                Ref<Texture> t = NewTexture(c.format, c.width, c.height, c.levels, c.type, c.depthOrLength);
                ASSERT_TRUE(t);
                // The strides are worked out from the region, not from the whole texture, so the
                // source bytes are tightly packed. RowsFor is asked as well because a block format
                // has fewer rows than texels of height.
                const size_t row = BytesPerRowFor(c.format, c.region.size.width);
                const size_t image = row * RowsFor(c.format, c.region.size.height);
                const std::vector<uint8_t> in = Pattern(image * c.region.size.depth, 3);
                t->replaceRegion(c.region, c.level, c.slice, in.data(), row, image);
                // The filler differs from the pattern's first byte, 3, so a read that writes
                // nothing cannot pass.
                std::vector<uint8_t> out(in.size(), 0xCD);
                t->getBytes(out.data(), row, image, c.region, c.level, c.slice);
                EXPECT_EQ(out, in);
                // Other slices and levels are untouched.
                if (t->sliceCount() > 1)
                {
                    // Only the cube and array cases get here, and both upload to a slice other
                    // than 0, so slice 0 is read. It must hold zeros, which also pins down that
                    // new textures start cleared.
                    std::vector<uint8_t> other(in.size(), 0xCD);
                    t->getBytes(other.data(), row, image, c.region, c.level, c.slice == 0 ? 1 : 0);
                    EXPECT_EQ(other, std::vector<uint8_t>(in.size(), 0));
                }
            }
        }

        // Each case creates its texture successfully and is refused only at the access. A refused
        // call must leave the caller's memory alone as well as the texture's.
        TEST_F(MetalLayerTest, CpuAccessToPrivateMemorylessAndOutsideRegionsIsRefused)
        {
            struct Case
            {
                const char* name;
                NSUInteger options;
                Region region;
            };
            // The outside region starts at (2,2) and is 4 wide in a 4x4 texture, so it reaches 6.
            // It overlaps the texture in part, yet the whole call is refused rather than clipped.
            const Case cases[] = {
                {"private", ResourceStorageModePrivate, Region::Make2D(0, 0, 4, 4)},
                {"memoryless", ResourceStorageModeMemoryless, Region::Make2D(0, 0, 4, 4)},
                {"outside", 0, Region::Make2D(2, 2, 4, 4)},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                Ref<Texture> t = NewTexture(PixelFormatRGBA8Unorm, 4, 4, 1, TextureType2D, 1, c.options);
                ASSERT_TRUE(t);
                std::vector<uint8_t> data(64, 0x11);
                t->replaceRegion(c.region, 0, data.data(), 16);
                std::vector<uint8_t> out(64, 0x77);
                t->getBytes(out.data(), 16, c.region, 0);
                // The upload used 0x11 and the output was filled with 0x77, so any byte that got
                // through would show.
                EXPECT_EQ(out, std::vector<uint8_t>(64, 0x77));
                // One error for the upload and one for the read. Taking them inside the loop keeps
                // the count separate for each case.
                EXPECT_EQ(TakeValidationErrors().size(), 2u);
            }
        }

        TEST_F(MetalLayerTest, ViewsShareTheirParentsMemoryAndNeedTheViewUsageForOtherFormats)
        {
            Ref<Texture> t = NewTexture(PixelFormatRGBA8Unorm, 4, 4, 3, TextureType2DArray, 2);
            const std::vector<uint8_t> level1 = Pattern(16, 9);
            // Writes level 1 of slice 1. That level is 2x2, so a row is 8 bytes and the upload 16.
            t->replaceRegion(Region::Make2D(0, 0, 2, 2), 1, 1, level1.data(), 8, 0);
            // The ranges select one level and one slice, both starting at 1, so level 0 of the
            // view is level 1, slice 1 of the parent. The sRGB variant of the same format is
            // accepted without the view usage.
            Ref<Texture> view =
                t->newTextureViewWithPixelFormat(PixelFormatRGBA8Unorm_sRGB, TextureType2D, Range{1, 1}, Range{1, 1});
            ASSERT_TRUE(view);
            // Half of the parent's width of 4, because the view's own level 0 is the parent's
            // level 1.
            EXPECT_EQ(view->width(), 2u);
            EXPECT_EQ(view->mipmapLevelCount(), 1u);
            std::vector<uint8_t> out(16);
            view->getBytes(out.data(), 8, Region::Make2D(0, 0, 2, 2), 0);
            EXPECT_EQ(out, level1);
            // Writing through the view changes the parent.
            const std::vector<uint8_t> fresh = Pattern(16, 50);
            view->replaceRegion(Region::Make2D(0, 0, 2, 2), 0, fresh.data(), 8);
            // Reads with the parent's numbering, level 1 and slice 1, what was just written as
            // level 0 of the view.
            t->getBytes(out.data(), 8, 0, Region::Make2D(0, 0, 2, 2), 1, 1);
            EXPECT_EQ(out, fresh);

            // R32Float also has four bytes per texel, so the size agrees and the missing usage
            // remains as the obstacle.
            EXPECT_FALSE(t->newTextureViewWithPixelFormat(PixelFormatR32Float));
            // Here the level range asks for four levels of a texture that has three. Each refused
            // view adds one error.
            EXPECT_FALSE(
                t->newTextureViewWithPixelFormat(PixelFormatRG16Float, TextureType2D, Range{0, 4}, Range{0, 1}));
            EXPECT_EQ(TakeValidationErrors().size(), 2u);
        }

        // Encodes four commands in one encoder and checks each by its exact bytes. Their order
        // matters, since the buffer copy reads what the texture copy wrote into the staging
        // buffer.
        TEST_F(MetalLayerTest, BlitsCopyExactBytes)
        {
            Ref<Texture> src = NewTexture(PixelFormatRGBA8Unorm, 4, 4);
            Ref<Texture> dst = NewTexture(PixelFormatRGBA8Unorm, 8, 8);
            const std::vector<uint8_t> pixels = Pattern(64, 5);
            src->replaceRegion(Region::Make2D(0, 0, 4, 4), 0, pixels.data(), 16);
            Ref<Buffer> staging = m_Device->newBufferWithLength(256, 0);
            Ref<Buffer> copy = m_Device->newBufferWithLength(256, 0);

            Ref<CommandBuffer> cb = m_Queue->commandBuffer();
            Ref<BlitCommandEncoder> blit = cb->blitCommandEncoder();
            // Takes the 2x2 block at (1,1) of the source and puts it at (5,6), so it fills rows 6
            // and 7 of the 8x8 target.
            blit->copyFromTexture(src.get(), 0, 0, Origin{1, 1, 0}, Size{2, 2, 1}, dst.get(), 0, 0, Origin{5, 6, 0});
            // 16 bytes per row and 64 per image lay the 4x4 texture out tightly at the start of
            // the staging buffer.
            blit->copyFromTexture(src.get(), 0, 0, Origin{0, 0, 0}, Size{4, 4, 1}, staging.get(), 0, 16, 64);
            blit->copyFromBuffer(staging.get(), 0, copy.get(), 100, 64);
            // Fills bytes 200 to 207, beyond the 64 bytes in use by the copies, so the commands do
            // not overlap.
            blit->fillBuffer(staging.get(), Range{200, 8}, 0xAB);
            blit->endEncoding();
            // Nothing happens before the command buffer runs.
            std::vector<uint8_t> out(8);
            dst->getBytes(out.data(), 8, Region::Make2D(5, 6, 2, 1), 0);
            EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
            Run(cb);

            // Source texel (1,1) lies at byte (1 * 4 + 1) * 4 = 20, and two texels are 8 bytes,
            // hence 20 to 28. The next row starts 16 bytes later, at 36.
            dst->getBytes(out.data(), 8, Region::Make2D(5, 6, 2, 1), 0);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()),
                      std::vector<uint8_t>(pixels.begin() + 20, pixels.begin() + 28));
            dst->getBytes(out.data(), 8, Region::Make2D(5, 7, 2, 1), 0);
            EXPECT_EQ(out, std::vector<uint8_t>(pixels.begin() + 36, pixels.begin() + 44));
            EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(copy->contents()) + 100, pixels.data(), 64), 0);
            // Byte 203 lies inside the filled range of 200 to 207.
            EXPECT_EQ(static_cast<uint8_t*>(staging->contents())[203], 0xAB);
        }

        // Works the expected averages out by hand for three levels: 4x4, 2x2 and 1x1. The channels
        // differ on purpose of coverage: varying sums, halves, a constant, and a hard edge between
        // the left and right columns.
        TEST_F(MetalLayerTest, MipGenerationBoxFiltersEveryLevel)
        {
            // 4x4 RGBA8: each 2x2 quadrant averages to a known value; rounding of halves goes up.
            Ref<Texture> t = NewTexture(PixelFormatRGBA8Unorm, 4, 4, 3);
            std::vector<uint8_t> level0(64);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    uint8_t* p = &level0[size_t(y * 4 + x) * 4];
                    p[0] = uint8_t(x * 10 + y);  // quadrant sums vary
                    p[1] = uint8_t((x + y) & 1); // 0/1 checker: averages 2/4 -> rounds to 1
                    p[2] = 200;
                    p[3] = uint8_t(x < 2 ? 0 : 255);
                }
            t->replaceRegion(Region::Make2D(0, 0, 4, 4), 0, level0.data(), 16);
            Ref<CommandBuffer> cb = m_Queue->commandBuffer();
            Ref<BlitCommandEncoder> blit = cb->blitCommandEncoder();
            blit->generateMipmapsForTexture(t.get());
            blit->endEncoding();
            Run(cb);

            std::vector<uint8_t> level1(16);
            t->getBytes(level1.data(), 8, Region::Make2D(0, 0, 2, 2), 1);
            // Quadrant (0,0): x in 0..1, y in 0..1: r = {0,10,1,11} sum 22 -> 6 (5.5 rounds up).
            const std::vector<uint8_t> expected1 = {6, 1, 200, 0, 26, 1, 200, 255, 8, 1, 200, 0, 28, 1, 200, 255};
            EXPECT_EQ(level1, expected1);
            std::vector<uint8_t> level2(4);
            t->getBytes(level2.data(), 4, Region::Make2D(0, 0, 1, 1), 2);
            // Averages level 1: red is (6 + 26 + 8 + 28) / 4 = 17, and alpha is 510 / 4 = 127.5,
            // rounded up to 128.
            EXPECT_EQ(level2, (std::vector<uint8_t>{17, 1, 200, 128}));
        }

        // Follows one pass from descriptor to memory. The draw is only recorded and leaves no
        // pixels, so the attachments hold exactly their clear values and can be compared byte by
        // byte.
        TEST_F(MetalLayerTest, RenderPassesClearAndResolveAndRecordDraws)
        {
            Ref<Texture> msaa = NewTexture(PixelFormatRGBA8Unorm, 4, 4, 1, TextureType2DMultisample, 1, 0, 4);
            Ref<Texture> resolved = NewTexture(PixelFormatRGBA8Unorm, 4, 4);
            Ref<Texture> depth = NewTexture(PixelFormatDepth32Float_Stencil8, 4, 4);
            ASSERT_TRUE(msaa && resolved && depth);
            Ref<RenderPassDescriptor> pass = RenderPassDescriptor::renderPassDescriptor();
            RenderPassColorAttachmentDescriptor* color = pass->colorAttachments[0];
            color->texture = msaa;
            color->resolveTexture = resolved;
            color->loadAction = LoadActionClear;
            // Left open here and settled by setColorStoreAction before endEncoding. Ending the
            // encoder with the action still unknown is an error, as the misuse test shows.
            color->storeAction = StoreActionUnknown;
            color->clearColor = ClearColor{1.0, 0.5, 0.0, 1.0};
            pass->depthAttachment->texture = depth;
            pass->depthAttachment->loadAction = LoadActionClear;
            pass->depthAttachment->clearDepth = 0.75;
            pass->depthAttachment->storeAction = StoreActionStore;
            // Depth and stencil share one combined texture, so each clear must keep the other's
            // part of the texel.
            pass->stencilAttachment->texture = depth;
            pass->stencilAttachment->loadAction = LoadActionClear;
            pass->stencilAttachment->clearStencil = 7;

            Ref<Library> library = m_Device->newLibraryWithSource(
                "vertex float4 v(uint id [[vertex_id]]) { return 0; }\nfragment half4 f() { return 1; }", nullptr,
                nullptr);
            ASSERT_TRUE(library);
            Ref<RenderPipelineDescriptor> pd = Make<RenderPipelineDescriptor>();
            pd->vertexFunction = library->newFunctionWithName("v");
            pd->fragmentFunction = library->newFunctionWithName("f");
            // Equals the sample count of the multisampled colour attachment.
            pd->sampleCount = 4;
            Ref<Error> error;
            Ref<RenderPipelineState> pipeline = m_Device->newRenderPipelineStateWithDescriptor(*pd, &error);
            // The streamed text is evaluated only when the assertion fails, so error may be null
            // on success.
            ASSERT_TRUE(pipeline) << error->localizedFailureReason();
            Ref<Buffer> vb = m_Device->newBufferWithLength(64, 0);
            Ref<Buffer> ib = m_Device->newBufferWithLength(12, 0);

            Ref<CommandBuffer> cb = m_Queue->commandBuffer();
            Ref<RenderCommandEncoder> enc = cb->renderCommandEncoderWithDescriptor(*pass);
            ASSERT_TRUE(enc);
            enc->setRenderPipelineState(pipeline.get());
            // Offset 16 at index 2. The record below must list this one binding with its index,
            // not a row of empty slots before it.
            enc->setVertexBuffer(vb.get(), 16, 2);
            enc->setFragmentTexture(resolved.get(), 3);
            enc->drawIndexedPrimitives(PrimitiveTypeTriangle, 3, IndexTypeUInt16, ib.get(), 0, 2);
            enc->setColorStoreAction(StoreActionMultisampleResolve, 0);
            enc->endEncoding();
            Run(cb);

            // The encoder's records stay readable after it has ended and the command buffer has
            // run.
            ASSERT_EQ(enc->draws().size(), 1u);
            const DrawRecord& draw = enc->draws()[0];
            EXPECT_EQ(draw.pipeline, pipeline);
            EXPECT_EQ(draw.indexCount, 3u);
            EXPECT_EQ(draw.instanceCount, 2u);
            ASSERT_EQ(draw.vertexBuffers.size(), 1u);
            EXPECT_EQ(draw.vertexBuffers[0].index, 2u);
            EXPECT_EQ(draw.vertexBuffers[0].offset, 16u);
            ASSERT_EQ(draw.fragmentTextures.size(), 1u);
            EXPECT_EQ(draw.fragmentTextures[0].index, 3u);

            std::vector<uint8_t> out(64);
            resolved->getBytes(out.data(), 16, Region::Make2D(0, 0, 4, 4), 0);
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(std::vector<uint8_t>(out.begin() + i * 4, out.begin() + i * 4 + 4),
                          (std::vector<uint8_t>{255, 128, 0, 255}));
            std::vector<uint8_t> ds(8);
            // Reads the last texel. A row is 32 bytes, 4 texels of 8 bytes, with the depth float
            // in bytes 0 to 3 and the stencil value in byte 4.
            depth->getBytes(ds.data(), 32, Region::Make2D(3, 3, 1, 1), 0);
            float d;
            std::memcpy(&d, ds.data(), 4);
            // Exact comparison works because 0.75 has an exact float representation.
            EXPECT_EQ(d, 0.75f);
            EXPECT_EQ(ds[4], 7);
        }

        // The CPU cannot read a memoryless texture, so the resolve target is the only place where
        // its clear can be seen. The pass has no draw and no pipeline; opening and ending the
        // encoder is enough.
        TEST_F(MetalLayerTest, AMemorylessAttachmentResolvesItsClear)
        {
            Ref<Texture> tile = NewTexture(PixelFormatBGRA8Unorm, 2, 2, 1, TextureType2DMultisample, 1,
                                           ResourceStorageModeMemoryless, 4);
            Ref<Texture> resolved = NewTexture(PixelFormatBGRA8Unorm, 2, 2);
            Ref<RenderPassDescriptor> pass = RenderPassDescriptor::renderPassDescriptor();
            pass->colorAttachments[0]->texture = tile;
            pass->colorAttachments[0]->resolveTexture = resolved;
            pass->colorAttachments[0]->loadAction = LoadActionClear;
            pass->colorAttachments[0]->storeAction = StoreActionMultisampleResolve;
            pass->colorAttachments[0]->clearColor = ClearColor{0, 0, 1, 1};
            Ref<CommandBuffer> cb = m_Queue->commandBuffer();
            cb->renderCommandEncoderWithDescriptor(*pass)->endEncoding();
            Run(cb);
            std::vector<uint8_t> out(4);
            resolved->getBytes(out.data(), 8, Region::Make2D(1, 1, 1, 1), 0);
            EXPECT_EQ(out, (std::vector<uint8_t>{255, 0, 0, 255})); // blue in BGRA order
        }

        // Makes five mistakes in a row, each of which must add one error and leave the objects
        // usable for the next step.
        TEST_F(MetalLayerTest, EncoderMisuseIsReported)
        {
            Ref<RenderPassDescriptor> pass = RenderPassDescriptor::renderPassDescriptor();
            pass->colorAttachments[0]->texture = NewTexture(PixelFormatRGBA8Unorm, 2, 2);
            pass->colorAttachments[0]->storeAction = StoreActionUnknown;
            Ref<CommandBuffer> cb = m_Queue->commandBuffer();
            // Stays open while the next line asks for a blit encoder, and that request returns
            // null.
            Ref<RenderCommandEncoder> enc = cb->renderCommandEncoderWithDescriptor(*pass);
            EXPECT_FALSE(cb->blitCommandEncoder());                       // one encoder at a time
            enc->drawPrimitives(PrimitiveTypeTriangle, NSUInteger(0), 3); // no pipeline
            enc->endEncoding();                                           // store action left unknown
            enc->setCullMode(CullModeBack);                               // after the end
            Run(cb);
            cb->commit(); // twice
            // The second encoder, the draw without a pipeline, the unknown store action, the call
            // after the end and the second commit give five.
            EXPECT_EQ(TakeValidationErrors().size(), 5u);
        }

        // Shows that a place in the queue is set by enqueue, not by commit, and that a paused
        // timeline holds committed work. The buffers are committed in reverse order to tell the
        // two apart.
        TEST_F(MetalLayerTest, CompletionRunsOnTheTimelineInEnqueueOrderAndPausingHoldsIt)
        {
            // The handlers write these from the timeline thread, hence the lock and the atomic.
            // All are captured by reference, so the test has to wait for completion before it
            // returns.
            std::vector<int> order;
            std::mutex orderLock;
            std::atomic<bool> otherThread{false};
            const std::thread::id self = std::this_thread::get_id();
            Ref<CommandBuffer> first = m_Queue->commandBuffer();
            Ref<CommandBuffer> second = m_Queue->commandBuffer();
            // Reserves the first place in the queue without committing anything.
            first->enqueue();
            for (int i = 0; i < 2; ++i)
            {
                Ref<CommandBuffer> cb = i == 0 ? first : second;
                cb->addCompletedHandler(
                    [&, i](CommandBuffer*)
                    {
                        std::lock_guard<std::mutex> lock(orderLock);
                        order.push_back(i);
                        otherThread = std::this_thread::get_id() != self;
                    });
            }
            EXPECT_EQ(first->status(), CommandBufferStatusEnqueued);
            second->commit(); // enqueued after `first`, which is not committed yet: it waits
            // Gives the timeline time to run the second buffer wrongly; without the pause the
            // status check below would prove little.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(second->status(), CommandBufferStatusCommitted);
            // Has to come before the commit, or the first buffer could complete before the hold
            // takes effect.
            PauseGpu();
            first->commit();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(first->status(), CommandBufferStatusCommitted); // paused
            ResumeGpu();
            // Waiting for the second buffer is enough, because the first must have run before it.
            second->waitUntilCompleted();
            EXPECT_EQ(first->status(), CommandBufferStatusCompleted);
            EXPECT_EQ(second->status(), CommandBufferStatusCompleted);
            // Read without the lock, which relies on both handlers having finished once
            // waitUntilCompleted returns.
            EXPECT_EQ(order, (std::vector<int>{0, 1}));
            EXPECT_TRUE(otherThread);
            EXPECT_GE(second->GPUEndTime(), second->GPUStartTime());
            EXPECT_GT(second->GPUStartTime(), 0.0);
        }

        // One source and what the scanner makes of it. The reason is compared only for refused
        // sources, the function names only for accepted ones.
        struct SourceCase
        {
            const char* name;
            const char* source;
            bool compiles;
            const char* reason;
            std::vector<std::string> functions;
        };

        TEST_F(MetalLayerTest, TheSourceScannerFindsEntryPointsAndRefusesBadSources)
        {
            // The comment-only source becomes blanks and a newline and so counts as empty. In the
            // #error case the valid vertex function does not help, since directives are checked
            // first. In the last case a plain text search would find vertex inside my_vertex_data
            // and report a function called _data.
            const SourceCase cases[] = {
                {"empty", "  \n\t", false, "empty source", {}},
                {"only comments", "// vertex float4 v() {}\n/* fragment */", false, "empty source", {}},
                {"error directive",
                 "#include <metal_stdlib>\n#  error bad variant\nvertex float4 v() {}",
                 false,
                 "bad variant",
                 {}},
                {"three kinds",
                 "#include <metal_stdlib>\nusing namespace metal;\nstruct V { float4 p [[position]]; };\n"
                 "vertex V vprog(uint id [[vertex_id]]) { V v; return v; }\n"
                 "fragment half4 fshader(V in [[stage_in]]) { return half4(1); }\n"
                 "kernel void computeMain(uint3 t [[thread_position_in_grid]]) {}",
                 true,
                 "",
                 {"vprog", "fshader", "computeMain"}},
                {"qualifier inside an identifier",
                 "float4 my_vertex_data(); fragment half4 f() { return 0; }",
                 true,
                 "",
                 {"f"}},
            };
            for (const SourceCase& c : cases)
            {
                SCOPED_TRACE(c.name);
                Ref<Error> error;
                Ref<Library> library = m_Device->newLibraryWithSource(c.source, nullptr, &error);
                EXPECT_EQ(bool(library), c.compiles);
                if (!c.compiles)
                {
                    // A refusal must supply an error object; asserting it here guards the call on
                    // the next line.
                    ASSERT_TRUE(error);
                    EXPECT_EQ(error->localizedFailureReason(), c.reason);
                    continue;
                }
                std::vector<std::string> names = library->functionNames();
                // Both lists are sorted, so the test does not depend on the library's own order,
                // which groups functions by qualifier.
                std::sort(names.begin(), names.end());
                std::vector<std::string> expected = c.functions;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(names, expected);
            }
        }

        // Combines two structs, a patch function, an ordinary vertex function and a kernel, so
        // that attributes and patch data could end up on the wrong one.
        TEST_F(MetalLayerTest, PatchFunctionsAndAttributesAreReported)
        {
            // The attributes come out in text order: position, uv, factor. The patch block stands
            // directly before post; the closing brace of post keeps it from applying to plain as
            // well.
            const char* source =
                "struct ControlPoint { float4 position [[attribute(0)]]; half2 uv [[attribute(3)]]; };\n"
                "struct PatchIn { float factor [[attribute(5)]]; };\n"
                "[[patch(quad, 4)]]\n"
                "vertex float4 post(patch_control_point<ControlPoint> cp [[stage_in]]) { return 0; }\n"
                "vertex float4 plain(ControlPoint v [[stage_in]]) { return 0; }\n"
                "kernel void patchKernel() {}\n";
            Ref<Library> library = m_Device->newLibraryWithSource(source, nullptr, nullptr);
            ASSERT_TRUE(library);
            Ref<Function> post = library->newFunctionWithName("post");
            Ref<Function> plain = library->newFunctionWithName("plain");
            ASSERT_TRUE(post && plain);
            EXPECT_EQ(post->patchType(), PatchTypeQuad);
            // The 4 comes from the second argument of the patch block.
            EXPECT_EQ(post->patchControlPointCount(), 4);
            EXPECT_EQ(plain->patchType(), PatchTypeNone);
            // A patch function receives all three attributes. Entry 0 comes from ControlPoint and
            // is control-point data; entry 2 is factor, whose struct name starts with Patch.
            ASSERT_EQ(post->stageInputAttributes().size(), 3u);
            EXPECT_TRUE(post->stageInputAttributes()[0].isPatchControlPointData);
            EXPECT_TRUE(post->stageInputAttributes()[2].isPatchData);
            // The ordinary function gets only position and uv, because per-patch data is left out.
            ASSERT_EQ(plain->vertexAttributes().size(), 2u);
            EXPECT_EQ(plain->vertexAttributes()[1].attributeIndex, 3u);
            EXPECT_EQ(plain->vertexAttributes()[1].attributeType, DataTypeHalf2);
            // The word patch in a kernel's name has no effect on its kind.
            EXPECT_EQ(library->newFunctionWithName("patchKernel")->functionType(), FunctionTypeKernel);
            EXPECT_FALSE(library->newFunctionWithName("missing"));
        }

        // Completes one descriptor step by step, so each refusal has a single cause. The refusals
        // are reported through the error argument and not the validation list, which TearDown
        // expects to be empty.
        TEST_F(MetalLayerTest, PipelinesRefuseMissingFunctionsAndUndescribedAttributes)
        {
            Ref<Library> library = m_Device->newLibraryWithSource(
                "struct In { float4 p [[attribute(0)]]; };\nvertex float4 v(In i [[stage_in]]) { return 0; }\n"
                "fragment half4 f() { return 0; }\nkernel void k() {}",
                nullptr, nullptr);
            ASSERT_TRUE(library);
            Ref<RenderPipelineDescriptor> d = Make<RenderPipelineDescriptor>();
            Ref<Error> error;
            EXPECT_FALSE(m_Device->newRenderPipelineStateWithDescriptor(*d, &error));
            EXPECT_EQ(error->localizedFailureReason(), "no vertex function");
            d->vertexFunction = library->newFunctionWithName("v");
            // The function v reads attribute 0, but no vertex descriptor says how it is laid out.
            EXPECT_FALSE(m_Device->newRenderPipelineStateWithDescriptor(*d, &error));
            d->vertexDescriptor = VertexDescriptor::vertexDescriptor();
            d->vertexDescriptor->attributes[0]->format = VertexFormatFloat4;
            // The attribute is described by now, so what remains wrong is a kernel in the fragment
            // slot.
            d->fragmentFunction = library->newFunctionWithName("k");
            EXPECT_FALSE(m_Device->newRenderPipelineStateWithDescriptor(*d, &error));
            d->fragmentFunction = library->newFunctionWithName("f");
            EXPECT_TRUE(m_Device->newRenderPipelineStateWithDescriptor(*d, &error));
            // Three refused attempts and one success: only the finished pipeline is counted.
            EXPECT_EQ(m_Device->counters().renderPipelines.load(), 1u);

            EXPECT_FALSE(
                m_Device->newComputePipelineStateWithFunction(library->newFunctionWithName("f").get(), &error));
            Ref<ComputePipelineState> compute =
                m_Device->newComputePipelineStateWithFunction(library->newFunctionWithName("k").get(), &error);
            ASSERT_TRUE(compute);
            EXPECT_EQ(compute->maxTotalThreadsPerThreadgroup(), 1024u);
        }

        // Follows the heap's books through allocation, aliasing and release. Sizes are rounded up
        // to 256 bytes, so the sums below use the rounded values.
        TEST_F(MetalLayerTest, HeapsKeepSizeAndAlignmentBooks)
        {
            Ref<HeapDescriptor> hd = Make<HeapDescriptor>();
            hd->size = 4096;
            hd->storageMode = StorageModeShared;
            Ref<Heap> heap = m_Device->newHeapWithDescriptor(*hd);
            ASSERT_TRUE(heap);
            EXPECT_EQ(heap->maxAvailableSizeWithAlignment(256), 4096u);
            Ref<Buffer> a = heap->newBufferWithLength(1000, 0); // 1024 bytes
            Ref<Buffer> b = heap->newBufferWithLength(2000, 0); // 2048 bytes
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->heap(), heap.get());
            // 1024 + 2048 = 3072, which leaves 1024 of the 4096 bytes.
            EXPECT_EQ(heap->usedSize(), 3072u);
            EXPECT_EQ(heap->maxAvailableSizeWithAlignment(256), 1024u);
            // Needs 2048 bytes while 1024 are left. Running out of space gives null without a
            // validation error.
            EXPECT_FALSE(heap->newBufferWithLength(2000, 0));
            // Gives the range of a back to the heap although the buffer object is still alive.
            a->makeAliasable();
            EXPECT_EQ(heap->usedSize(), 2048u);
            // 2048 bytes are free in total, but they lie at both ends with b between them, so no
            // single range is large enough.
            EXPECT_TRUE(heap->newBufferWithLength(2000, 0) == nullptr); // 1024 + 1024 apart
            // Drops the last reference to b. With a already aliasable, the heap is empty again.
            b = nullptr;
            EXPECT_EQ(heap->usedSize(), 0u);
            // 4000 rounds up to 4096 and takes the whole heap. The buffer is temporary and gone
            // after this line.
            EXPECT_TRUE(heap->newBufferWithLength(4000, 0));
            // The heap is shared, so a private buffer is misuse rather than lack of space. It
            // accounts for the single error taken next.
            EXPECT_FALSE(heap->newBufferWithLength(16, ResourceStorageModePrivate));
            EXPECT_EQ(TakeValidationErrors().size(), 1u);
            hd->storageMode = StorageModeMemoryless;
            // A memoryless heap is refused with null alone; an error here would fail in TearDown.
            EXPECT_FALSE(m_Device->newHeapWithDescriptor(*hd));
        }

        TEST_F(MetalLayerTest, AutoreleasedObjectsLiveUntilTheirPoolDrains)
        {
            // The flag lives outside the probe, so it can still be read after the probe has been
            // destroyed.
            bool* destroyed = new bool(false);
            struct Probe : Object
            {
                explicit Probe(bool* flag) : flag(flag) {}
                ~Probe() override { *flag = true; }
                const char* className() const override { return "Probe"; }
                bool* flag;
            };
            {
                AutoreleasePool pool;
                {
                    Ref<Probe> probe = Make<Probe>(destroyed);
                    // The Ref lets go at the brace below, so from there on only the pool keeps the
                    // probe alive.
                    probe->autorelease();
                }
                EXPECT_FALSE(*destroyed);
                EXPECT_EQ(AutoreleasedObjectCount(), 1u);
            }
            // The pool's destructor has drained it at the closing brace above, and that released
            // the last hold.
            EXPECT_TRUE(*destroyed);
            delete destroyed;
        }

        // Looks classes up by name, as code does that cannot count on a class being present. An
        // unknown or removed name must give null, not an error.
        TEST_F(MetalLayerTest, TheBundleAnswersClassNamesAndTestsMayRemoveOne)
        {
            Ref<Bundle> bundle = Bundle::Framework();
            Class* cls = bundle->classNamed("MTLTextureDescriptor");
            ASSERT_NE(cls, nullptr);
            EXPECT_TRUE(NewObject<TextureDescriptor>(cls));
            // The class makes texture descriptors, so asking it for another type yields null
            // instead of a wrongly typed object.
            EXPECT_FALSE(NewObject<SamplerDescriptor>(cls));
            EXPECT_EQ(bundle->classNamed("MTLNoSuchThing"), nullptr);
            bundle->removeClassForTesting("MTLHeapDescriptor");
            EXPECT_EQ(bundle->classNamed("MTLHeapDescriptor"), nullptr);
            // Removing one class must leave the others in place.
            EXPECT_NE(bundle->classNamed("MTLBufferLayoutDescriptor"), nullptr);
            // Has to run before the lookups below, which need the removed class again.
            bundle->restoreClassesForTesting();
            Class* heap = bundle->classNamed("MTLHeapDescriptor");
            ASSERT_NE(heap, nullptr);
            EXPECT_TRUE(heap->hasProperty("storageMode"));
            // The class already has the storageMode property, and adding its setter is refused.
            EXPECT_FALSE(heap->addMethod("setStorageMode:", "v24@0:8Q16"));
            EXPECT_TRUE(ProtocolDeclaresMethod("MTLFunction", "setLabel:"));
            EXPECT_FALSE(ProtocolDeclaresMethod("MTLFunction", "setWidth:"));
        }

        // Works on a setting outside the fixture, so the test sets it to a known state first and
        // switches it off at the end. The fixture's own device is made directly and does not
        // depend on it.
        TEST_F(MetalLayerTest, TheSystemDefaultDeviceExistsOnlyWhenSwitchedOn)
        {
            SetSystemDefaultDevice(nullptr);
            EXPECT_FALSE(CreateSystemDefaultDevice());
            DeviceConfig config;
            config.name = "Test GPU";
            SetSystemDefaultDevice(&config);
            Ref<Device> device = CreateSystemDefaultDevice();
            ASSERT_TRUE(device);
            EXPECT_EQ(device->name(), "Test GPU");
            // TearDown does not reset this, and config is about to go out of scope.
            SetSystemDefaultDevice(nullptr);
        }
    } // namespace
} // namespace mtl
