/*
 * Decodes and compresses ASTC blocks through the astcenc functions of a library opened at run
 * time. Decoding keeps one context for each pair of block size and profile in a static table, made
 * by the first decode that needs it and reused afterwards. Compressing makes a context for the
 * single call and frees it, so it shares none with decoding. Both check the block size and load
 * the library before anything else, because ASTC() may be used only after a successful load.
 */
#include "platform/texcodecs/ASTCCodec.h"

#include "platform/texcodecs/ASTCLibrary.h"

#include <atomic>
#include <mutex>
#include <string>

namespace texcodecs
{
    namespace
    {
        constexpr int kBlockSizes[] = {4, 5, 6, 8, 10, 12};
        constexpr int kBlockSizeCount = int(sizeof(kBlockSizes) / sizeof(kBlockSizes[0]));

        // The position in kBlockSizes is also the row in Contexts::slots: 8 gives 3, while 7 is
        // not listed and gives -1.
        int BlockSizeIndex(int blockSize)
        {
            for (int i = 0; i < kBlockSizeCount; ++i)
                if (kBlockSizes[i] == blockSize)
                    return i;
            return -1;
        }

        astcenc_profile ProfileOf(ASTCProfile profile)
        {
            return profile == ASTCProfile::kHDR ? ASTCENC_PRF_HDR : ASTCENC_PRF_LDR;
        }

        // `use` is held for a whole decode, as the context serves one thread at a time. `failed`
        // is never cleared, so a refused context is not tried again.
        struct DecodeContext
        {
            std::mutex use;
            astcenc_context* context = nullptr;
            bool failed = false;
        };

        struct Contexts
        {
            DecodeContext slots[kBlockSizeCount][2];
            // Runs when statics are destroyed and still needs the function table. The table's
            // holder outlives this object because DecodeASTCBlock loads the library before it
            // first calls GetContexts, and function statics are destroyed in reverse order of
            // construction.
            ~Contexts()
            {
                for (auto& row : slots)
                    for (DecodeContext& slot : row)
                        if (slot.context != nullptr)
                            ASTC().astcenc_context_free(slot.context);
            }
        };

        Contexts& GetContexts()
        {
            static Contexts s_Contexts;
            return s_Contexts;
        }

        std::mutex& CreationLock()
        {
            static std::mutex s_Lock;
            return s_Lock;
        }

        // The slot's context, made on first use; null when the codec refused to make it.
        astcenc_context* ContextFor(DecodeContext& slot, int blockSize, ASTCProfile profile)
        {
            // The caller holds slot.use, which guards these fields against other decodes of the
            // same slot. The creation lock below is shared by all slots, so contexts are made one
            // at a time.
            if (slot.context != nullptr || slot.failed)
                return slot.context;
            std::lock_guard<std::mutex> lock(CreationLock());
            if (slot.context != nullptr || slot.failed)
                return slot.context;
            astcenc_config config;
            astcenc_context* context = nullptr;
            // The allocation runs only when the configuration was filled in. The context is made
            // for one thread, which is why the decode passes thread index 0.
            if (ASTC().astcenc_config_init(ProfileOf(profile), unsigned(blockSize), unsigned(blockSize), 1,
                                           ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY,
                                           &config) != ASTCENC_SUCCESS ||
                ASTC().astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
            {
                slot.failed = true;
                return nullptr;
            }
            slot.context = context;
            return context;
        }
    } // namespace

    bool LoadASTCCodec(std::string& error)
    {
        return LoadASTCLibrary(error);
    }

    ASTCStatus DecodeASTCBlock(int blockSize, ASTCProfile profile, const uint8_t block[16], float* out)
    {
        const int index = BlockSizeIndex(blockSize);
        if (index < 0)
            return ASTCStatus::kUnsupportedBlockSize;
        std::string error;
        if (!LoadASTCLibrary(error))
            return ASTCStatus::kLibraryMissing;
        // Block size 8 with the HDR profile uses slots[3][1], so decodes of different sizes or
        // profiles do not wait for each other's `use` lock.
        DecodeContext& slot = GetContexts().slots[index][profile == ASTCProfile::kHDR ? 1 : 0];
        std::lock_guard<std::mutex> use(slot.use);
        astcenc_context* context = ContextFor(slot, blockSize, profile);
        if (context == nullptr)
            return ASTCStatus::kCodecError;
        void* slices[1] = {out};
        astcenc_image image;
        // The image is exactly one block in size, so the 16 bytes passed below are all the data
        // the codec needs.
        image.dim_x = unsigned(blockSize);
        image.dim_y = unsigned(blockSize);
        image.dim_z = 1;
        image.data_type = ASTCENC_TYPE_F32;
        image.data = slices;
        const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        const astcenc_error result = ASTC().astcenc_decompress_image(context, block, 16, &image, &swizzle, 0);
        // The context is reused for the next block, so it is reset after a failed decode too; the
        // result is kept first and judged afterwards.
        ASTC().astcenc_decompress_reset(context);
        return result == ASTCENC_SUCCESS ? ASTCStatus::kOk : ASTCStatus::kCodecError;
    }

    ASTCStatus CompressASTCImage(int blockSize, ASTCProfile profile, const float* rgba, int width, int height,
                                 uint8_t* out, size_t outSize)
    {
        if (BlockSizeIndex(blockSize) < 0)
            return ASTCStatus::kUnsupportedBlockSize;
        std::string error;
        if (!LoadASTCLibrary(error))
            return ASTCStatus::kLibraryMissing;
        astcenc_config config;
        astcenc_context* context = nullptr;
        // No decompress-only flag here, unlike the decode contexts, since this context has to
        // compress.
        if (ASTC().astcenc_config_init(ProfileOf(profile), unsigned(blockSize), unsigned(blockSize), 1,
                                       ASTCENC_PRE_FASTEST, 0, &config) != ASTCENC_SUCCESS ||
            ASTC().astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
            return ASTCStatus::kCodecError;
        // The image record takes non-const pointers, though the texels are only read when
        // compressing.
        void* slices[1] = {const_cast<float*>(rgba)};
        astcenc_image image;
        image.dim_x = unsigned(width);
        image.dim_y = unsigned(height);
        image.dim_z = 1;
        image.data_type = ASTCENC_TYPE_F32;
        image.data = slices;
        const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        // The codec checks outSize: a 10x6 image in 4x4 blocks makes 3x2 blocks of 16 bytes, so it
        // needs 96, and a smaller buffer ends as kCodecError.
        const astcenc_error result = ASTC().astcenc_compress_image(context, &image, &swizzle, out, outSize, 0);
        ASTC().astcenc_context_free(context);
        return result == ASTCENC_SUCCESS ? ASTCStatus::kOk : ASTCStatus::kCodecError;
    }
} // namespace texcodecs
