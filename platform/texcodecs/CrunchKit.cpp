/*
 * Holds the process-wide pointer to the Crunch kit in use, which starts at a built-in kit that
 * refuses every stream.
 */
#include "platform/texcodecs/CrunchKit.h"

#include <atomic>

namespace texcodecs
{
    namespace
    {
        // Without a decoder no stream has information, so no caller goes past it.
        class NoDecoderCrunchKit : public CrunchKit
        {
          public:
            void* BeginUnpacking(const void*, uint32_t) override { return nullptr; }
            bool GetTextureInfo(const void*, uint32_t, CrunchTextureInfo&) override { return false; }
            bool UnpackLevel(void*, void* const*, uint32_t, uint32_t, uint32_t) override { return false; }
            bool EndUnpacking(void* context) override { return context != nullptr; }
        };

        NoDecoderCrunchKit s_NoDecoder;
        // Never null, so GetCrunchKit can dereference it unchecked.
        std::atomic<CrunchKit*> s_Kit{&s_NoDecoder};
    } // namespace

    CrunchKit& GetCrunchKit()
    {
        return *s_Kit.load(std::memory_order_acquire);
    }

    void SetCrunchKit(CrunchKit* kit)
    {
        // The release store pairs with the acquire load, so a thread that gets the new pointer
        // also sees the kit fully built. Only the pointer is kept; the caller still owns the kit.
        s_Kit.store(kit != nullptr ? kit : &s_NoDecoder, std::memory_order_release);
    }
} // namespace texcodecs
