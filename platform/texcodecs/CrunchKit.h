#pragma once
// texcodecs: the Crunch decoder kit, which transcodes a crunched texture stream into DXT1,
// DXT3, DXT5, ETC1 or ETC2 RGBA blocks level by level.
//
// Implements: the kit's four operations as the engine calls them (begin unpacking, the
// stream's texture information, one level into one destination per image, end unpacking),
// and the kit in place. Does not implement: a decoder. No Crunch decoder is installable on
// this machine, so the kit in place here reads no stream: unpacking gives no context and the
// texture information fails. A build with a decoder installs its own kit with SetCrunchKit.
//
// Threading: any thread; the kit in place is changed only while nothing decodes (start-up,
// tests).
// Failures: each operation answers false (or no context); nothing is printed here.

#include <cstdint>

namespace texcodecs
{
    // The stream's texture information; the caller sets structSize to its size (40) first.
    struct CrunchTextureInfo
    {
        uint32_t structSize = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t levels = 0;
        uint32_t faces = 0;
        uint32_t bytesPerBlock = 0;
        // Words the encoder stored with the stream: the first is its format version.
        uint32_t userData0 = 0;
        uint32_t userData1 = 0;
        // The kit's block format code: 0 DXT1, 1 DXT3, 2 DXT5, 10 ETC1, 12 ETC2 RGBA, others
        // the kit's own.
        uint32_t format = 0;
        uint32_t reserved = 0;
    };
    static_assert(sizeof(CrunchTextureInfo) == 40, "the kit reads a record of 40 bytes");

    class CrunchKit
    {
      public:
        virtual ~CrunchKit() = default;
        // A context over the stream (which must outlive it), or null.
        virtual void* BeginUnpacking(const void* data, uint32_t size) = 0;
        virtual bool GetTextureInfo(const void* data, uint32_t size, CrunchTextureInfo& info) = 0;
        // Level `level` of every image, image i into destinations[i] (one per face of the
        // stream), rows `rowPitch` bytes apart, at most `destinationSize` bytes each.
        virtual bool UnpackLevel(void* context, void* const* destinations, uint32_t destinationSize, uint32_t rowPitch,
                                 uint32_t level) = 0;
        // False when the context is not valid; the context is gone either way.
        virtual bool EndUnpacking(void* context) = 0;
    };

    // The kit in place (this machine's when none was set).
    CrunchKit& GetCrunchKit();
    // Null puts this machine's kit back.
    void SetCrunchKit(CrunchKit* kit);

    // Sets a kit for a scope and puts back the one in place before.
    class ScopedCrunchKit
    {
      public:
        explicit ScopedCrunchKit(CrunchKit* kit) : m_Saved(&GetCrunchKit()) { SetCrunchKit(kit); }
        ~ScopedCrunchKit() { SetCrunchKit(m_Saved); }
        ScopedCrunchKit(const ScopedCrunchKit&) = delete;
        ScopedCrunchKit& operator=(const ScopedCrunchKit&) = delete;

      private:
        CrunchKit* m_Saved;
    };
} // namespace texcodecs
