/*
 * Supplies the streams, allocator, error logging, binary loaders and encoders, material buffers
 * and HDR packing that the lighting code rests on. Loaders read through IGeoInputStream, allocate
 * with GEO_ALLOC and hand back an object owning its data blocks, or null; the matching Release
 * function gives it back. The Encode functions write the same layouts in native byte order.
 * Material buffers live in memory the caller provides: ask the Calc function for the size, run the
 * Create function on that memory, mark materials dynamic, set their colours, then fill the
 * emissive buffer. The allocator and log handler are process-wide pointers with no locking.
 */
#include "platform/gi/EnlightenKit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Geo
{
    namespace
    {
        AnsiAllocator g_DefaultAllocator;
        // Never null: SetMemoryAllocator puts the default back when given null, so
        // GetMemoryAllocator can dereference it unchecked.
        IGeoAllocator* g_Allocator = &g_DefaultAllocator;
        // Null means that errors go to stderr.
        LogHandler g_LogHandler = nullptr;
    } // namespace

    // Appends to out without clearing it, and returns only the bytes added by this call. A stream
    // with 2500 bytes left is read as pieces of 1024, 1024 and 452.
    size_t IGeoInputStream::ReadAll(std::vector<uint8_t>& out)
    {
        size_t total = 0;
        uint8_t piece[1024];
        while (!IsEof())
        {
            // A piece that runs past the end reads nothing: the last one is what remains.
            const int64_t remaining = GetRemaining();
            // A negative remaining count is handled as an unknown length, so a full piece is asked
            // for. Otherwise the request is cut to what is left, because a short read on a
            // MemoryStream marks the whole stream as failed.
            const size_t want = remaining >= 0 ? std::min(sizeof(piece), size_t(remaining)) : sizeof(piece);
            const size_t got = want > 0 ? Read(piece, 1, want) : 0;
            // Ends the loop when nothing is left or the stream stops delivering while IsEof()
            // still says there is more; without it the loop would spin for ever.
            if (got == 0)
                break;
            out.insert(out.end(), piece, piece + got);
            total += got;
        }
        return total;
    }

    // Hands out whole items only. With 10 bytes left, a request for 3 items of 4 bytes copies 2
    // items, moves the position by 8, leaves the last 2 bytes unread and clears m_Ok. The loaders
    // look at that flag through IsOk() once their blocks are read.
    size_t MemoryStream::Read(void* destination, size_t size, size_t count)
    {
        // Leaves before the division by size below; an empty request doesn't count as a failure.
        if (size == 0 || count == 0)
            return 0;
        // The position may lie past the end, since SetPosition sets no upper limit. The test keeps
        // the unsigned subtraction from wrapping to a huge count.
        const size_t available = m_Position < m_Bytes.size() ? m_Bytes.size() - m_Position : 0;
        size_t items = std::min(count, available / size);
        if (items < count)
            m_Ok = false;
        std::memcpy(destination, m_Bytes.data() + m_Position, items * size);
        m_Position += items * size;
        return items;
    }

    // Only negative offsets are refused. From a position past the end, Read yields no items, while
    // Write grows the buffer and the gap is filled with zeros.
    bool MemoryStream::SetPosition(int64_t offset)
    {
        if (offset < 0)
            return false;
        m_Position = size_t(offset);
        return true;
    }

    // Overwrites in place from the current position and grows the buffer only by what sticks out:
    // 8 bytes written at position 6 of a 10-byte buffer make it 14 bytes long.
    size_t MemoryStream::Write(const void* source, size_t size, size_t count)
    {
        const size_t n = size * count;
        if (m_Position + n > m_Bytes.size())
            m_Bytes.resize(m_Position + n);
        std::memcpy(m_Bytes.data() + m_Position, source, n);
        m_Position += n;
        return count;
    }

    // The description, file and line arguments are ignored here. Returns null on failure instead
    // of throwing, so callers have to check.
    void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, const char*, int)
    {
        // posix_memalign demands a power of two that is a multiple of the pointer size. Raising
        // small values covers requests such as alignof(T) == 4; the power of two is up to the
        // caller.
        if (alignment < sizeof(void*))
            alignment = sizeof(void*);
        void* pointer = nullptr;
        // A zero size becomes 1 because posix_memalign may answer a zero request with null, which
        // callers would take for a failed allocation.
        if (posix_memalign(&pointer, alignment, size == 0 ? 1 : size) != 0)
            return nullptr;
        return pointer;
    }

    void AnsiAllocator::Free(void* pointer, const char*, const char*, int)
    {
        // Memory from posix_memalign is released with plain free, which also accepts null.
        std::free(pointer);
    }

    void SetMemoryAllocator(IGeoAllocator* allocator)
    {
        g_Allocator = allocator != nullptr ? allocator : &g_DefaultAllocator;
    }

    IGeoAllocator& GetMemoryAllocator()
    {
        return *g_Allocator;
    }

    void SetLogHandler(LogHandler handler)
    {
        g_LogHandler = handler;
    }

    void LogError(const char* message)
    {
        if (g_LogHandler != nullptr)
            g_LogHandler(1, message);
        else
            std::fprintf(stderr, "%s\n", message);
    }

    // Reads two 32-bit sizes and then four bytes per texel, with no magic or version. width and
    // height are set only once the texels are in, so a failed load leaves an empty texture.
    bool GeoRGBXTexture::Load(IGeoInputStream& stream, int)
    {
        // Drops the texels of an earlier load first; otherwise a second Load would overwrite the
        // pointer and leak them.
        Release();
        int32_t size[2];
        // The product is taken in 64 bits so that two large sizes can't wrap around to a small
        // one. 4096 x 4096 is exactly the limit and passes, 4097 x 4096 does not.
        if (stream.Read(size, 4, 2) != 2 || size[0] < 0 || size[1] < 0 || int64_t(size[0]) * size[1] > (1 << 24))
            return false;
        const size_t bytes = size_t(size[0]) * size_t(size[1]) * 4;
        const int64_t remaining = stream.GetRemaining();
        // Compares the claimed size with the stream before allocating, so a damaged header doesn't
        // cause a large allocation. A negative remaining count skips the check, and the read below
        // then decides.
        if (remaining >= 0 && int64_t(bytes) > remaining)
            return false;
        // A texture with a zero side loads successfully and keeps texels null.
        if (bytes > 0)
        {
            texels = static_cast<uint8_t*>(GEO_ALLOC(bytes, 16, "GeoRGBXTexture texels"));
            if (texels == nullptr || stream.Read(texels, 1, bytes) != bytes)
            {
                Release();
                return false;
            }
        }
        width = size[0];
        height = size[1];
        return true;
    }

    // Resets the fields as well as freeing, so it can be called repeatedly or on a texture that
    // never loaded.
    void GeoRGBXTexture::Release()
    {
        if (texels != nullptr)
            GEO_FREE(texels, "GeoRGBXTexture texels");
        texels = nullptr;
        width = height = 0;
    }
} // namespace Geo

namespace Enlighten
{
    namespace
    {
        // Caps the texel count so that later byte sizes stay in range: 24 bytes for each of 2^24
        // texels is 402,653,184, which still fits the int32_t length of a block.
        const int32_t kMaxTexels = 1 << 24;
        const int32_t kMaxProbes = 1 << 20;

        // Resetting the whole block clears the pointer and the length together, so freeing it
        // again does nothing.
        void FreeBlock(DataBlock& block)
        {
            if (block.data != nullptr)
                GEO_FREE(block.data, "block->m_DataStart");
            block = DataBlock();
        }

        // One block: header, length, data; skipped (position moved past the data) when load is
        // false. A length past what the stream holds fails before anything is allocated.
        bool ReadBlock(Geo::IGeoInputStream& stream, DataBlock& block, bool load)
        {
            // The header takes two 16-bit values and the length one signed 32-bit value, 8 bytes
            // before the data. A negative length is refused here because it would turn huge when
            // cast to size_t below.
            if (stream.Read(block.header, 2, 2) != 2 || stream.Read(&block.length, 4, 1) != 1 || block.length < 0)
                return false;
            const int64_t remaining = stream.GetRemaining();
            if (remaining >= 0 && int64_t(block.length) > remaining)
                return false;
            if (!load)
            {
                // The target position has to be worked out before the length is cleared. Length 0
                // with null data then marks the block as not loaded, while its header values are
                // kept.
                const int64_t next = stream.GetPosition() + block.length;
                block.length = 0;
                return stream.SetPosition(next);
            }
            if (block.length < 1)
                return true;
            block.data = static_cast<uint8_t*>(GEO_ALLOC(size_t(block.length), 16, "block->m_DataStart"));
            if (block.data == nullptr)
                return false;
            // On a short read the block keeps its allocation. The caller must still pass the
            // object to DeleteObject, which frees it.
            return stream.Read(block.data, 1, size_t(block.length)) == size_t(block.length);
        }

        // Magic and version; a bad magic is reported, a wrong version is not.
        bool ReadHeader(Geo::IGeoInputStream& stream, uint32_t version, const char* reader)
        {
            uint32_t header[2];
            if (stream.Read(header, 4, 2) != 2)
                return false;
            if (header[0] != kDataMagic)
            {
                char message[128];
                std::snprintf(message, sizeof(message), "%s failed : invalid data format", reader);
                Geo::LogError(message);
                return false;
            }
            // A version mismatch makes the loaders return null without a log line, just as a
            // header that is cut short does.
            return header[1] == version;
        }

        void ReportCorrupt(const char* reader)
        {
            char message[128];
            std::snprintf(message, sizeof(message), "%s failed : corrupt data", reader);
            Geo::LogError(message);
        }

        // Takes the size from a block of exactly 8 bytes, width first. The outputs are written
        // before the range check, so they mean nothing when this returns false.
        bool ReadSize(const DataBlock& block, int32_t& width, int32_t& height)
        {
            if (block.length != 8 || block.data == nullptr)
                return false;
            std::memcpy(&width, block.data, 4);
            std::memcpy(&height, block.data + 4, 4);
            return width >= 0 && height >= 0 && int64_t(width) * height <= kMaxTexels;
        }

        // Builds the object in allocator memory, so it must go back through DeleteObject and not
        // through delete. T() also gives the fields their initial values, which DeleteObject
        // relies on when a load stops before all blocks were read.
        template <class T> T* NewObject(const char* description)
        {
            void* memory = GEO_ALLOC(sizeof(T), alignof(T), description);
            return memory != nullptr ? new (memory) T() : nullptr;
        }

        // Works for any type with a blocks array. The blocks are freed while the object is still
        // alive, then the destructor runs, then the memory goes back. Null is accepted, and so the
        // Release functions accept it too.
        template <class T> void DeleteObject(T* object, const char* description)
        {
            if (object == nullptr)
                return;
            for (DataBlock& block : object->blocks)
                FreeBlock(block);
            object->~T();
            GEO_FREE(object, description);
        }

        // The writing side of ReadBlock: 4 zero header bytes, the length, then the data. data may
        // be null when length is 0.
        void PutBlock(std::vector<uint8_t>& out, const void* data, int32_t length)
        {
            const uint16_t header[2] = {0, 0};
            const uint8_t* h = reinterpret_cast<const uint8_t*>(header);
            out.insert(out.end(), h, h + 4);
            const uint8_t* l = reinterpret_cast<const uint8_t*>(&length);
            out.insert(out.end(), l, l + 4);
            const uint8_t* d = static_cast<const uint8_t*>(data);
            if (length > 0)
                out.insert(out.end(), d, d + length);
        }

        std::vector<uint8_t> Header(uint32_t version)
        {
            std::vector<uint8_t> out(8);
            std::memcpy(out.data(), &kDataMagic, 4);
            std::memcpy(out.data() + 4, &version, 4);
            return out;
        }

        void PutSize(std::vector<uint8_t>& out, int32_t width, int32_t height)
        {
            const int32_t size[2] = {width, height};
            PutBlock(out, size, 8);
        }
    } // namespace

    // Returns null on failure. Blocks left out by blockMask are still walked over, because the
    // position of each block depends on the lengths of those before it.
    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t blockMask)
    {
        const char* kReader = "ReadInputWorkspace";
        if (!ReadHeader(stream, kInputWorkspaceVersion, kReader))
            return nullptr;
        InputWorkspace* workspace = NewObject<InputWorkspace>("InputWorkspace inputWorkspace");
        if (workspace == nullptr)
            return nullptr;
        // Mask bits in stream order for blocks 1 to 3. A mask of 10 (2 + 8) loads blocks 1 and 2
        // and skips block 3; block 0 holds the size and is loaded whatever the mask says.
        const uint32_t bits[3] = {2, 8, 16};
        bool ok = ReadBlock(stream, workspace->blocks[0], true) &&
                  ReadSize(workspace->blocks[0], workspace->width, workspace->height);
        for (int b = 0; ok && b < 3; ++b)
            ok = ReadBlock(stream, workspace->blocks[b + 1], (blockMask & bits[b]) != 0);
        const int64_t texels = int64_t(workspace->width) * workspace->height;
        // Block 1 holds 24 bytes per texel, so a 4 x 2 workspace needs 192. A skipped or empty
        // block has null data and passes.
        ok = ok && (workspace->blocks[1].data == nullptr || workspace->blocks[1].length == texels * 24);
        if (!ok || !stream.IsOk())
        {
            ReportCorrupt(kReader);
            DeleteObject(workspace, "InputWorkspace inputWorkspace");
            return nullptr;
        }
        return workspace;
    }

    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t blockMask)
    {
        const char* kReader = "ReadRadSystemCore";
        if (!ReadHeader(stream, kRadSystemCoreVersion, kReader))
            return nullptr;
        RadSystemCore* core = NewObject<RadSystemCore>("RadSystemCore system");
        if (core == nullptr)
            return nullptr;
        // The bits don't follow the stream order: 8 selects block 1, 4 selects block 2 and 1
        // selects block 3. Reordering this table would load different blocks for the same mask.
        const uint32_t bits[3] = {8, 4, 1};
        bool ok = ReadBlock(stream, core->blocks[0], true) && ReadSize(core->blocks[0], core->width, core->height);
        for (int b = 0; ok && b < 3; ++b)
            ok = ReadBlock(stream, core->blocks[b + 1], (blockMask & bits[b]) != 0);
        if (!ok || !stream.IsOk())
        {
            ReportCorrupt(kReader);
            DeleteObject(core, "RadSystemCore system");
            return nullptr;
        }
        return core;
    }

    namespace
    {
        // The material block: empty, or a count, the keys and an index per texel, every index
        // a material or 0xFFFF.
        bool ReadMaterials(ClusterAlbedoWorkspaceMaterialData& data)
        {
            const DataBlock& block = data.blocks[1];
            data.materialCount = 0;
            if (block.length < 1)
                return true;
            int32_t count = 0;
            if (block.length < 4)
                return false;
            std::memcpy(&count, block.data, 4);
            const int64_t texels = int64_t(data.width) * int64_t(data.height);
            // The length must match exactly. Two materials on 4 x 4 texels need 4 + 2 * 32 + 16 *
            // 2 = 100 bytes. A count of at most 0xFFFF keeps the highest index at 0xFFFE, so no
            // real index collides with the value for "no material".
            if (count < 0 || count > 0xFFFF || data.width < 0 || data.height < 0 ||
                int64_t(block.length) != 4 + int64_t(count) * 32 + texels * 2)
                return false;
            data.materialCount = count;
            const uint16_t* indices = data.TexelMaterials();
            // Checking each index once here lets InitialiseEmissiveBufferFromTexture use it on the
            // materials array without a bounds test of its own.
            for (int64_t t = 0; t < texels; ++t)
            {
                uint16_t index;
                std::memcpy(&index, indices + t, 2);
                if (index != 0xFFFF && index >= count)
                    return false;
            }
            return true;
        }
    } // namespace

    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream)
    {
        if (!ReadHeader(stream, kMaterialDataVersion, "ReadClusterAlbedoWorkspaceMaterialData"))
            return nullptr;
        ClusterAlbedoWorkspaceMaterialData* data =
            NewObject<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData materialData");
        if (data == nullptr)
            return nullptr;
        // This reader makes no final stream check; its blocks must read whole.
        if (!ReadBlock(stream, data->blocks[0], true) || !ReadSize(data->blocks[0], data->width, data->height) ||
            !ReadBlock(stream, data->blocks[1], true) || !ReadMaterials(*data))
        {
            DeleteObject(data, "ClusterAlbedoWorkspaceMaterialData materialData");
            return nullptr;
        }
        return data;
    }

    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t blockMask)
    {
        const char* kReader = "ReadRadProbeSetCore";
        if (!ReadHeader(stream, kRadProbeSetCoreVersion, kReader))
            return nullptr;
        RadProbeSetCore* core = NewObject<RadProbeSetCore>("RadProbeSetCore probeSet");
        if (core == nullptr)
            return nullptr;
        // Bits for blocks 1 to 5 in stream order, so a mask of 2 loads block 3 and a mask of 8
        // loads block 2.
        const uint32_t bits[5] = {1, 8, 2, 4, 16};
        bool ok = ReadBlock(stream, core->blocks[0], true) && core->blocks[0].length == 4;
        if (ok)
        {
            // The pointer can't be null here: the block was read with load set and its length was
            // found to be 4.
            std::memcpy(&core->probeCount, core->blocks[0].data, 4);
            ok = core->probeCount >= 0 && core->probeCount <= kMaxProbes;
        }
        for (int b = 0; ok && b < 5; ++b)
            ok = ReadBlock(stream, core->blocks[b + 1], (blockMask & bits[b]) != 0);
        if (!ok || !stream.IsOk())
        {
            ReportCorrupt(kReader);
            DeleteObject(core, "RadProbeSetCore probeSet");
            return nullptr;
        }
        return core;
    }

    // Returns one allocation owned by the caller: the length in the first 4 bytes and the data
    // from byte 16. The gap keeps the data on a 16-byte boundary; bytes 4 to 15 are not set. A
    // length of 0 still gives a non-null block, so null means failure only.
    void* ReadVisibilityData(Geo::IGeoInputStream& stream)
    {
        int32_t length = 0;
        if (stream.Read(&length, 4, 1) != 1 || length < 0)
            return nullptr;
        const int64_t remaining = stream.GetRemaining();
        if (remaining >= 0 && int64_t(length) > remaining)
            return nullptr;
        uint8_t* block = static_cast<uint8_t*>(GEO_ALLOC(size_t(length) + 16, 16, "visibilityData"));
        if (block == nullptr)
            return nullptr;
        std::memcpy(block, &length, 4);
        if ((length > 0 && stream.Read(block + 16, 1, size_t(length)) != size_t(length)) || !stream.IsOk())
        {
            GEO_FREE(block, "visibilityData");
            return nullptr;
        }
        return block;
    }

    void ReleaseInputWorkspace(InputWorkspace* workspace)
    {
        DeleteObject(workspace, "InputWorkspace inputWorkspace");
    }

    void ReleaseRadSystemCore(RadSystemCore* core)
    {
        DeleteObject(core, "RadSystemCore system");
    }

    void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data)
    {
        DeleteObject(data, "ClusterAlbedoWorkspaceMaterialData materialData");
    }

    void ReleaseRadProbeSetCore(RadProbeSetCore* core)
    {
        DeleteObject(core, "RadProbeSetCore probeSet");
    }

    // The int argument is ignored. With a null core the outputs are left untouched.
    bool GetTextureSize(const RadSystemCore* core, int, int32_t& width, int32_t& height)
    {
        if (core == nullptr)
            return false;
        width = core->width;
        height = core->height;
        return true;
    }

    // samples must hold width * height * 24 bytes, which is six floats per texel. The two empty
    // blocks are needed because ReadInputWorkspace expects four block headers for any mask.
    std::vector<uint8_t> EncodeInputWorkspace(int32_t width, int32_t height, const float* samples)
    {
        std::vector<uint8_t> out = Header(kInputWorkspaceVersion);
        PutSize(out, width, height);
        PutBlock(out, samples, width * height * 24);
        PutBlock(out, nullptr, 0);
        PutBlock(out, nullptr, 0);
        return out;
    }

    std::vector<uint8_t> EncodeRadSystemCore(int32_t width, int32_t height)
    {
        std::vector<uint8_t> out = Header(kRadSystemCoreVersion);
        PutSize(out, width, height);
        // One byte of value 1 per texel. It goes out as block 2, so ReadRadSystemCore loads it
        // only when the mask contains 4.
        std::vector<uint8_t> validity(size_t(width) * size_t(height), 1);
        PutBlock(out, nullptr, 0);
        PutBlock(out, validity.data(), int32_t(validity.size()));
        PutBlock(out, nullptr, 0);
        return out;
    }

    // With materials present, texelMaterials needs one entry per texel, row by row, each a
    // position in keys or 0xFFFF; otherwise ReadMaterials turns the data down.
    std::vector<uint8_t> EncodeClusterAlbedoWorkspaceMaterialData(int32_t width, int32_t height,
                                                                  const std::vector<MaterialKey>& keys,
                                                                  const std::vector<uint16_t>& texelMaterials)
    {
        std::vector<uint8_t> out = Header(kMaterialDataVersion);
        PutSize(out, width, height);
        // An empty block stands for "no materials", and ReadMaterials accepts it for any texture
        // size.
        if (keys.empty() && texelMaterials.empty())
        {
            PutBlock(out, nullptr, 0);
            return out;
        }
        std::vector<uint8_t> block(4 + keys.size() * 32 + texelMaterials.size() * 2);
        const int32_t count = int32_t(keys.size());
        std::memcpy(block.data(), &count, 4);
        if (!keys.empty())
            std::memcpy(block.data() + 4, keys.data(), keys.size() * 32);
        if (!texelMaterials.empty())
            std::memcpy(block.data() + 4 + keys.size() * 32, texelMaterials.data(), texelMaterials.size() * 2);
        PutBlock(out, block.data(), int32_t(block.size()));
        return out;
    }

    std::vector<uint8_t> EncodeRadProbeSetCore(int32_t probeCount)
    {
        std::vector<uint8_t> out = Header(kRadProbeSetCoreVersion);
        PutBlock(out, &probeCount, 4);
        for (int b = 0; b < 5; ++b)
            PutBlock(out, nullptr, 0);
        return out;
    }

    // Writes what GeoRGBXTexture::Load reads: the two sizes and zeroed texels, without magic,
    // version or block headers.
    std::vector<uint8_t> EncodeRGBXTexture(int32_t width, int32_t height)
    {
        std::vector<uint8_t> out(8 + size_t(width) * size_t(height) * 4, 0);
        std::memcpy(out.data(), &width, 4);
        std::memcpy(out.data() + 4, &height, 4);
        return out;
    }

    // Only the length and the bytes are stored. The 16-byte prefix exists in memory alone, where
    // ReadVisibilityData adds it.
    std::vector<uint8_t> EncodeVisibilityData(const std::vector<uint8_t>& bytes)
    {
        const int32_t length = int32_t(bytes.size());
        std::vector<uint8_t> out(4);
        std::memcpy(out.data(), &length, 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    // --- Material buffers ---

    namespace
    {
        // Rounds the struct size up to a multiple of 16, so the materials behind it begin on a
        // 16-byte boundary when the memory itself does. A struct of 40 bytes, for instance, would
        // give 48.
        constexpr size_t kWorkspaceHeader = (sizeof(DynamicMaterialWorkspace) + 15) & ~size_t(15);
    }

    size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
    {
        const size_t materials = data != nullptr ? size_t(data->materialCount) : 0;
        return kWorkspaceHeader + materials * sizeof(DynamicMaterialWorkspace::Material);
    }

    // Places the struct and its material array in the caller's memory, which must be at least as
    // large as CalcDynamicMaterialWorkspaceSize says for the same data and must outlive the
    // workspace. Materials start black and not dynamic.
    DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data,
                                                             void* memory)
    {
        if (data == nullptr || memory == nullptr)
            return nullptr;
        DynamicMaterialWorkspace* workspace = new (memory) DynamicMaterialWorkspace();
        workspace->width = data->width;
        workspace->height = data->height;
        workspace->materialCount = data->materialCount;
        workspace->materials =
            reinterpret_cast<DynamicMaterialWorkspace::Material*>(static_cast<uint8_t*>(memory) + kWorkspaceHeader);
        for (int32_t m = 0; m < data->materialCount; ++m)
            workspace->materials[m] = DynamicMaterialWorkspace::Material{{0, 0, 0, 0}, 0};
        return workspace;
    }

    // The extra 16 bytes pay for the alignment gap in CreateAlbedoBuffer. Each texel takes three
    // floats, 12 bytes.
    size_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
    {
        return workspace == nullptr ? 0 : sizeof(AlbedoBuffer) + size_t(workspace->width) * workspace->height * 12 + 16;
    }

    AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
    {
        if (workspace == nullptr || memory == nullptr)
            return nullptr;
        AlbedoBuffer* buffer = new (memory) AlbedoBuffer();
        buffer->width = workspace->width;
        buffer->height = workspace->height;
        // Rounds the struct size down to 16 and adds 16, which lands past the struct and at most
        // 16 bytes after its end, so the texels fit the calculated size. A struct of 24 bytes
        // would put them at offset 32, within the 40 bytes set aside before them.
        buffer->texels =
            reinterpret_cast<float*>(static_cast<uint8_t*>(memory) + 16 + (sizeof(AlbedoBuffer) & ~size_t(15)));
        std::memset(buffer->texels, 0, size_t(workspace->width) * workspace->height * 12);
        return buffer;
    }

    size_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
    {
        return CalcAlbedoBufferSize(workspace);
    }

    // Emissive and albedo buffers share one layout, so size and creation are handed on. Changing
    // the albedo layout changes this one as well.
    EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
    {
        return CreateAlbedoBuffer(workspace, memory);
    }

    namespace
    {
        // Expands a 16-bit half float. 0x3C00 has exponent 15 and mantissa 0, giving 1024 * 2^-10
        // = 1.0.
        float HalfToFloat(uint16_t h)
        {
            const uint32_t sign = uint32_t(h >> 15) << 31;
            const int exponent = (h >> 10) & 0x1F;
            const uint32_t mantissa = h & 0x3FF;
            float value;
            // Subnormals have no implied leading bit: 0x0001 becomes 2^-24, and zero comes out of
            // the same branch.
            if (exponent == 0)
                value = std::ldexp(float(mantissa), -24);
            else if (exponent == 31)
                value = mantissa != 0 ? NAN : INFINITY;
            else
                value = std::ldexp(float(mantissa | 0x400), exponent - 25);
            return sign != 0 ? -value : value;
        }

        // Guards the copy loops: the texture must match the buffer texel for texel, and a row must
        // hold at least its own texels. A wider stride is fine, as padding at the row end is
        // skipped.
        bool SizeMatches(const AlbedoBuffer* buffer, const TextureDescription& texture, int bytesPerTexel)
        {
            return buffer != nullptr && texture.texels != nullptr && texture.width == buffer->width &&
                   texture.height == buffer->height && texture.rowStride >= texture.width * bytesPerTexel;
        }
    } // namespace

    // Turns bytes into floats from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. The fourth byte
    // of a texel is ignored. Output rows are packed without padding: with width 4, texel (2, 1)
    // starts at float (1 * 4 + 2) * 3 = 18.
    bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace*, const ClusterAlbedoWorkspaceMaterialData*,
                                           const TextureDescription& texture, int, AlbedoBuffer* buffer)
    {
        if (!SizeMatches(buffer, texture, 4))
            return false;
        for (int32_t y = 0; y < texture.height; ++y)
        {
            const uint8_t* row = static_cast<const uint8_t*>(texture.texels) + size_t(y) * size_t(texture.rowStride);
            for (int32_t x = 0; x < texture.width; ++x)
                for (int c = 0; c < 3; ++c)
                    buffer->texels[(size_t(y) * size_t(texture.width) + size_t(x)) * 3 + size_t(c)] =
                        float(row[x * 4 + c]) / 255.0f;
        }
        return true;
    }

    namespace
    {
        int32_t FindMaterial(const DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                             const MaterialKey& key)
        {
            // Differing counts mean the workspace was not created from this data, so an index
            // found in one could be out of range in the other.
            if (workspace == nullptr || data == nullptr || workspace->materialCount != data->materialCount)
                return -1;
            // A linear search over the 32-byte keys; with duplicate keys the first one wins.
            for (int32_t m = 0; m < data->materialCount; ++m)
                if (std::memcmp(data->Keys()[m].bytes, key.bytes, 32) == 0)
                    return m;
            return -1;
        }
    } // namespace

    size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data)
    {
        return 16 + (data != nullptr ? size_t(data->materialCount) * 4 : 0);
    }

    // Has to succeed for a material before SetMaterialEmissiveColour will accept a colour for it.
    // lookupMemory is only tested for null, and the two GUIDs play no part in the search.
    bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
                                             const ClusterAlbedoWorkspaceMaterialData* data, const MaterialKey& key,
                                             const Geo::GeoGuid&, const Geo::GeoGuid&, void* lookupMemory)
    {
        const int32_t m = lookupMemory != nullptr ? FindMaterial(workspace, data, key) : -1;
        if (m < 0)
            return false;
        workspace->materials[m].dynamic = 1;
        return true;
    }

    bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                                   const MaterialKey& key, const Geo::GeoGuid&, const Geo::GeoGuid&, void* lookupMemory,
                                   const float colour[4])
    {
        const int32_t m = lookupMemory != nullptr && colour != nullptr ? FindMaterial(workspace, data, key) : -1;
        // A material not marked dynamic is refused, so its texels keep the emission from the
        // texture.
        if (m < 0 || workspace->materials[m].dynamic == 0)
            return false;
        // Stores all four floats. The buffer doesn't change yet:
        // InitialiseEmissiveBufferFromTexture is what copies the first three into it.
        std::memcpy(workspace->materials[m].colour, colour, 16);
        return true;
    }

    // Works in two passes: first the texture is converted for all texels, then those whose
    // material is dynamic are overwritten with its colour. A dynamic material without a colour
    // therefore turns its texels black.
    bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
                                             const ClusterAlbedoWorkspaceMaterialData* data,
                                             const TextureDescription& texture, int, EmissiveBuffer* buffer)
    {
        if (!SizeMatches(buffer, texture, 8))
            return false;
        // The index table has one entry per texel of data, so it can be used only if data and
        // texture have the same size. If anything here doesn't fit, the texture values stand and
        // the call still succeeds.
        const bool materials = workspace != nullptr && data != nullptr && data->materialCount > 0 &&
                               workspace->materialCount == data->materialCount && data->width == texture.width &&
                               data->height == texture.height;
        for (int32_t y = 0; y < texture.height; ++y)
        {
            const uint8_t* row = static_cast<const uint8_t*>(texture.texels) + size_t(y) * size_t(texture.rowStride);
            for (int32_t x = 0; x < texture.width; ++x)
                for (int c = 0; c < 3; ++c)
                {
                    uint16_t half;
                    // A texel is four 16-bit halves, 8 bytes, of which the fourth is ignored.
                    // memcpy is used because the row address need not be aligned for uint16_t.
                    std::memcpy(&half, row + x * 8 + c * 2, 2);
                    buffer->texels[(size_t(y) * size_t(texture.width) + size_t(x)) * 3 + size_t(c)] = HalfToFloat(half);
                }
        }
        if (!materials)
            return true;
        const uint16_t* indices = data->TexelMaterials();
        for (size_t t = 0; t < size_t(texture.width) * size_t(texture.height); ++t)
        {
            uint16_t index;
            std::memcpy(&index, indices + t, 2);
            if (index == 0xFFFF || workspace->materials[index].dynamic == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                buffer->texels[t * 3 + size_t(c)] = workspace->materials[index].colour[c];
        }
        return true;
    }

    bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                            AlbedoBuffer* buffer)
    {
        return workspace != nullptr && data != nullptr && buffer != nullptr;
    }

    bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data,
                              EmissiveBuffer* buffer)
    {
        return workspace != nullptr && data != nullptr && buffer != nullptr;
    }

    // --- Output packing ---

    uint32_t PackRGB9E5(const float rgb[3])
    {
        // The largest value the format can hold: 511 * 2^7, with mantissa 511 and exponent 31.
        const float kMax = 65408.0f;
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = std::min(std::max(rgb[i], 0.0f), kMax);
        const float largest = std::max(c[0], std::max(c[1], c[2]));
        // Picks the exponent that puts the largest channel into 9 bits. For (1, 0.5, 0) log2 is 0,
        // the exponent 16 and the scale 2^-8, giving mantissas 256, 128 and 0. The lower bound of
        // -16 keeps tiny values at exponent 0 instead of going negative, and the test for zero
        // keeps log2 away from 0.
        int exponent = largest > 0.0f ? std::max(-16, int(std::floor(std::log2(largest)))) + 1 + 15 : 0;
        float scale = std::ldexp(1.0f, exponent - 15 - 9);
        // Rounding can push the mantissa to 512, which needs a tenth bit and would be masked to 0.
        // For 0.9999 the scale is 2^-9 and the mantissa rounds to 512; doubling the scale stores
        // 256 with exponent 16 instead, which is 1.0.
        if (largest > 0.0f && int(std::floor(largest / scale + 0.5f)) == 512)
        {
            scale *= 2.0f;
            ++exponent;
        }
        uint32_t packed = uint32_t(exponent) << 27;
        for (int i = 0; i < 3; ++i)
            packed |= (uint32_t(std::floor(c[i] / scale + 0.5f)) & 0x1FF) << (9 * i);
        return packed;
    }

    void UnpackRGB9E5(uint32_t packed, float rgb[3])
    {
        // The 15 is the exponent bias and the 9 the mantissa width, as in PackRGB9E5. Mantissa 256
        // with exponent 16 gives 256 * 2^-8 = 1.0.
        const float scale = std::ldexp(1.0f, int(packed >> 27) - 15 - 9);
        for (int i = 0; i < 3; ++i)
            rgb[i] = float((packed >> (9 * i)) & 0x1FF) * scale;
    }

    void PackRGBM(const float rgb[3], float range, float exponent, uint8_t out[4])
    {
        // The small floor keeps largest above zero for black or negative input. range and exponent
        // must be positive, as both are divided by.
        const float largest = std::max(std::max(rgb[0], rgb[1]), std::max(rgb[2], 1e-6f));
        // value = range x alpha^(1/exponent) x rgb: the smallest alpha whose scale holds the
        // largest channel, then the channels in that scale.
        const float needed = std::min(largest / range, 1.0f);
        // Rounding up keeps the scale from falling below the largest channel. With range 8,
        // exponent 1 and a largest channel of 2, 0.25 * 255 = 63.75 becomes alpha 64, the scale is
        // about 2.008 and the channel is stored as 254.
        int alpha = int(std::ceil(std::pow(needed, exponent) * 255.0f));
        // Alpha 0 would make the scale 0 and the division below meaningless, so 1 is the minimum
        // even for black.
        alpha = std::min(std::max(alpha, 1), 255);
        const float scale = range * std::pow(float(alpha) / 255.0f, 1.0f / exponent);
        for (int i = 0; i < 3; ++i)
            out[i] = uint8_t(std::min(255.0f, std::max(0.0f, rgb[i] / scale * 255.0f + 0.5f)));
        out[3] = uint8_t(alpha);
    }
} // namespace Enlighten
