// The first byte picks the reader, the rest is the file: every reader must stay inside the
// data and leave nothing behind when it refuses (the sanitizer build checks both).
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/gi/EnlightenKit.h"

#include <vector>

namespace
{
    void Quiet(int, const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The initialiser runs on the first input only; the comma expression does both set-up calls
    // and yields true.
    static bool quiet = (SetLogConsoleOutputEnabled(false), Geo::SetLogHandler(&Quiet), true);
    (void)quiet;
    if (size < 1)
        return 0;
    // A single-byte input still runs its reader, on an empty stream.
    Geo::MemoryStream stream(std::vector<uint8_t>(data + 1, data + size));
    // A first byte of 13 gives 13 % 8 = 5, the texture reader; a remainder of 7 falls to the
    // default case.
    switch (data[0] % 8)
    {
    case 0:
        // The result goes straight to its release function, refused or not, so that a leak shows
        // up as the reader's own.
        Enlighten::ReleaseInputWorkspace(Enlighten::ReadInputWorkspace(stream, 0xFFFFFFFFu));
        break;
    case 1:
        Enlighten::ReleaseRadSystemCore(Enlighten::ReadRadSystemCore(stream, 4));
        break;
    case 2:
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream));
        break;
    case 3:
        Enlighten::ReleaseRadProbeSetCore(Enlighten::ReadRadProbeSetCore(stream, 0xFFFFFFFFu));
        break;
    case 4:
        // This reader returns a plain block, freed here only when there is one.
        if (void* block = Enlighten::ReadVisibilityData(stream))
            GEO_FREE(block, "visibilityData");
        break;
    case 5:
    {
        Geo::GeoRGBXTexture texture;
        // Release follows whatever Load made of the data, so a partly loaded texture is let go as
        // well.
        texture.Load(stream, -1);
        texture.Release();
        break;
    }
    case 6:
    {
        ChartMask* mask = CreateChartMask(0, 0);
        ReadChartMask(*mask, stream);
        DestroyChartMask(mask);
        break;
    }
    default:
    {
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        positions->Read(stream);
        ProbeSetPositions::Destroy(positions);
        break;
    }
    }
    // Draining the stream afterwards checks that it is still usable from wherever the reader
    // stopped, even after a refusal.
    std::vector<uint8_t> rest;
    stream.ReadAll(rest);
    return 0;
}
