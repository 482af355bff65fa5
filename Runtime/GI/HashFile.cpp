/*
 * Finds GI data files by hash and turns each into an object in memory. The public readers differ
 * in extension and parsing function and share ReadHashFile, which builds the relative path, opens
 * the file through OpenHashFile, runs the parser over a KolviGeoStream and treats a null result as
 * failure. An object that was read belongs to the caller. Chart masks are also created, parsed and
 * destroyed here, because their format is read directly and not by the kit.
 */
#include "Runtime/GI/HashFile.h"

#include "Runtime/GI/KolviGeoStream.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "platform/gi/EnlightenKit.h"

#include <cstring>

// The product is taken in 64 bits so that large sizes do not wrap. With a zero side, data stays
// null; otherwise the texels are allocated but not written here, so the caller has to fill them.
ChartMask* CreateChartMask(int32_t width, int32_t height)
{
    ChartMask* mask = KOLVI_NEW(ChartMask, kMemGI)();
    mask->width = width;
    mask->height = height;
    if (int64_t(width) * int64_t(height) > 0)
        mask->data = static_cast<uint32_t*>(KOLVI_MALLOC_ALIGNED(kMemGI, size_t(width) * size_t(height) * 4, 16));
    return mask;
}

void DestroyChartMask(ChartMask* mask)
{
    if (mask == nullptr)
        return;
    KOLVI_FREE(kMemGI, mask->data);
    KOLVI_DELETE(mask, kMemGI);
}

// Reads into an existing mask and replaces its buffer. A short header or a rejected size returns
// false with the mask untouched; a short texel read returns false with the new size and a partly
// filled buffer already in place, so the caller must discard the mask.
bool ReadChartMask(ChartMask& mask, Geo::IGeoInputStream& stream)
{
    int32_t width = 0, height = 0;
    if (stream.Read(&width, 4, 1) != 1 || stream.Read(&height, 4, 1) != 1)
        return false;
    // In 32 bits, 65536 x 65536 would wrap to 0 and pass for an empty mask.
    const int64_t texels = int64_t(width) * int64_t(height);
    if (width < 1 || height < 1 || texels < 1)
    {
        // An empty mask reads whole (a negative size counts as empty too).
        KOLVI_FREE(kMemGI, mask.data);
        mask.data = nullptr;
        mask.width = width;
        mask.height = height;
        // A size of 0 x 5 succeeds with null data; -1 x 5 leaves null data too but returns false.
        return width >= 0 && height >= 0;
    }
    const int64_t remaining = stream.GetRemaining();
    // At most 2^26 texels (256 MiB) are accepted, and no more than the stream still holds: 1024 x
    // 1024 needs 4194304 bytes after the header. A negative remaining count skips the second
    // check, leaving the final read to detect a short stream.
    if (texels > (int64_t(1) << 26) || (remaining >= 0 && texels * 4 > remaining))
        return false;
    KOLVI_FREE(kMemGI, mask.data);
    mask.data = static_cast<uint32_t*>(KOLVI_MALLOC_ALIGNED(kMemGI, size_t(texels) * 4, 16));
    mask.width = width;
    mask.height = height;
    return stream.Read(mask.data, 4, size_t(texels)) == size_t(texels);
}

// The name becomes part of the file extension, so changing one changes which files are looked up.
// Types 5 and -1 share "neo"; a value without a case, such as 7, gives "nil".
const char* GetSolverName(int solverType)
{
    switch (solverType)
    {
    case 0:
        return "ref";
    case 1:
        return "sse";
    case 2:
    case 3:
    case 4:
        return "nil";
    case 5:
    case -1:
        return "neo";
    default:
        return "nil";
    }
}

// The first two digits of the hash are also the folder: a hash starting with "3f" and the
// extension "vis" give "3f/3f....vis", with all digits in the file name.
core::string GetRelativeHashFilePath(const Hash128& hash, const char* extension)
{
    const core::string digits = Hash128ToString(hash);
    return digits.substr(0, 2) + "/" + digits + "." + extension;
}

bool OpenHashFile(FileAccessor& accessor, const core::string& baseFolder, const core::string& relativePath, bool quiet)
{
    core::string path = AppendPathName(baseFolder, relativePath);
    VirtualFileSystem* vfs = GetFileSystem();
    // The base folder decides whether the joined path is made absolute; without a file system the
    // joined path is used as it is. The error below prints the path that was really tried.
    if (vfs != nullptr && !vfs->IsAbsolutePath(baseFolder.c_str()))
        path = vfs->ToAbsolutePath(path.c_str());
    if (accessor.Open(path.c_str(), kFileModeRead))
        return true;
    if (!quiet)
        ErrorStringFormat("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relativePath.c_str(),
                          path.c_str());
    return false;
}

namespace
{
    // Joins kind and solver name: "iws" with type 5 gives "iws.neo".
    core::string Extension(const char* kind, int solverType)
    {
        return core::string(kind) + "." + GetSolverName(solverType);
    }

    // Opens the file, runs the reader over a stream of it, reports a null result unless quiet.
    template <class T, class ReadFunction>
    bool ReadHashFile(T*& out, const core::string& folder, const Hash128& hash, const core::string& extension,
                      bool quiet, ReadFunction read)
    {
        // Cleared first so that a failed open also leaves null. A pointer already held in out is
        // overwritten, not released, so the caller must release it beforehand.
        out = nullptr;
        const core::string relative = GetRelativeHashFilePath(hash, extension.c_str());
        FileAccessor accessor;
        if (!OpenHashFile(accessor, folder, relative, quiet))
            return false;
        // The stream keeps a pointer to the accessor, so all parsing has to finish before the
        // accessor is closed.
        KolviGeoStream stream(accessor);
        out = read(stream);
        if (out == nullptr && !quiet)
            ErrorStringFormat("Failed reading from: '%s'.\n", relative.c_str());
        accessor.Close();
        return out != nullptr;
    }
} // namespace

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash,
                            int solverType, bool quiet)
{
    return ReadHashFile(out, folder, hash, Extension("iws", solverType), quiet,
                        [](Geo::IGeoInputStream& s) { return Enlighten::ReadInputWorkspace(s, 0xFFFFFFFFu); });
}

bool ReadVisibilityDataFile(void*& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    // The shared reader works on a typed pointer, so the block is read as bytes and stored as
    // void* afterwards; after a failure block is null, and so is out.
    uint8_t* block = nullptr;
    const bool ok =
        ReadHashFile(block, folder, hash, "vis", quiet,
                     [](Geo::IGeoInputStream& s) { return static_cast<uint8_t*>(Enlighten::ReadVisibilityData(s)); });
    out = block;
    return ok;
}

bool ReadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash,
                           int solverType, bool quiet)
{
    return ReadHashFile(out, folder, hash, Extension("rsc", solverType), quiet,
                        [](Geo::IGeoInputStream& s) { return Enlighten::ReadRadSystemCore(s, 4); });
}

bool ReadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return ReadHashFile(out, folder, hash, "rgb", quiet,
                        [](Geo::IGeoInputStream& s) -> Geo::GeoRGBXTexture*
                        {
                            // The lambda owns the texture until Load succeeds; on failure it is
                            // deleted here, since the caller sees just the null.
                            Geo::GeoRGBXTexture* texture = KOLVI_NEW(Geo::GeoRGBXTexture, kMemGI)();
                            if (texture->Load(s, -1))
                                return texture;
                            KOLVI_DELETE(texture, kMemGI);
                            return nullptr;
                        });
}

bool ReadChartMaskFile(ChartMask*& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return ReadHashFile(out, folder, hash, "ecm", quiet,
                        [](Geo::IGeoInputStream& s) -> ChartMask*
                        {
                            // Starts as 0 x 0 without a buffer, as ReadChartMask allocates one
                            // once it knows the size. Destroying the mask on failure also frees a
                            // partly filled buffer.
                            ChartMask* mask = CreateChartMask(0, 0);
                            if (ReadChartMask(*mask, s))
                                return mask;
                            DestroyChartMask(mask);
                            return nullptr;
                        });
}

bool ReadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder,
                          const Hash128& hash, bool quiet)
{
    // The extension has no solver suffix, so the same file serves whichever solver is in use.
    return ReadHashFile(out, folder, hash, "caw", quiet,
                        [](Geo::IGeoInputStream& s) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s); });
}

bool ReadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash,
                             int solverType, bool quiet)
{
    return ReadHashFile(out, folder, hash, Extension("rpc", solverType), quiet,
                        [](Geo::IGeoInputStream& s) { return Enlighten::ReadRadProbeSetCore(s, 0xFFFFFFFFu); });
}

bool ReadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return ReadHashFile(out, folder, hash, "pos", quiet,
                        [](Geo::IGeoInputStream& s) -> ProbeSetPositions*
                        {
                            ProbeSetPositions* positions = ProbeSetPositions::Create();
                            if (positions != nullptr && positions->Read(s))
                                return positions;
                            // Reached both when Create gave null and when Read failed; Destroy
                            // accepts null, so one path covers both.
                            ProbeSetPositions::Destroy(positions);
                            return nullptr;
                        });
}
