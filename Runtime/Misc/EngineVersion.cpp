#include "Runtime/Misc/EngineVersion.h"

#include "Runtime/Utilities/SeedBytes.h"

namespace
{
    const char kEngineVersion[] = "2019.2.17r1";
    const char kEngineVersionWithRevision[] = "2019.2.17r1 (kolvi)";
} // namespace

const char* GetEngineVersion()
{
    return kEngineVersion;
}

const char* GetEngineVersionWithRevision()
{
    return kEngineVersionWithRevision;
}

void EngineVersionSeed(uint8_t out[16])
{
    FillSeedBytes(out, kEngineVersion, sizeof(kEngineVersion) - 1);
}
