#pragma once
// GI data files: one set per lit system and per probe set, each file named after the 128-bit
// hash of its object: "<2 digits>/<32 digits>.<extension>" under the scene's GI folder, the
// extension with the solver suffix ".neo" for the solver-dependent kinds. One reader per kind;
// each opens the file (one error unless quiet), wraps it in a KolviGeoStream, lets the kit
// reader (or the chart-mask or positions reader) produce the object, and closes the file. A
// failed read stores null, logs "Failed reading from" unless quiet and leaves nothing behind.
// Threading: any thread (the loader runs them on the loading thread).

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class FileAccessor;
namespace Geo
{
    class IGeoInputStream;
    struct GeoRGBXTexture;
} // namespace Geo
namespace Enlighten
{
    struct InputWorkspace;
    struct RadSystemCore;
    struct ClusterAlbedoWorkspaceMaterialData;
    struct RadProbeSetCore;
} // namespace Enlighten
class ProbeSetPositions;

// One chart index per texel, row by row (kept by whoever loaded it).
struct ChartMask
{
    uint32_t* data = nullptr; // 16-byte aligned, label GI; null when width x height < 1
    int32_t width = 0;
    int32_t height = 0;
};
ChartMask* CreateChartMask(int32_t width, int32_t height);
void DestroyChartMask(ChartMask* mask);
// Width, height, then one 4-byte index per texel; the sizes are checked against the stream
// before anything is allocated.
bool ReadChartMask(ChartMask& mask, Geo::IGeoInputStream& stream);

// "ref", "sse", "nil" or "neo" for a solver type (-1: the platform's, "neo").
const char* GetSolverName(int solverType);
core::string GetRelativeHashFilePath(const Hash128& hash, const char* extension);
bool OpenHashFile(FileAccessor& accessor, const core::string& baseFolder, const core::string& relativePath, bool quiet);

bool ReadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash,
                            int solverType, bool quiet);
bool ReadVisibilityDataFile(void*& out, const core::string& folder, const Hash128& hash, bool quiet);
bool ReadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash,
                           int solverType, bool quiet);
bool ReadRGBXTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, bool quiet);
bool ReadChartMaskFile(ChartMask*& out, const core::string& folder, const Hash128& hash, bool quiet);
bool ReadMaterialDataFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder,
                          const Hash128& hash, bool quiet);
bool ReadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash,
                             int solverType, bool quiet);
bool ReadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, bool quiet);
