/*
 * Holds the build's version texts and, at runtime initialization, fills a 16-byte seed and starts
 * the global random generator with it.
 */
#include "Runtime/Misc/EngineVersion.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Math/GlobalRandom.h"
#include "Runtime/Utilities/SeedBytes.h"

namespace
{
    const char kEngineVersion[] = "2019.2.17r1";
    const char kEngineVersionWithRevision[] = "2019.2.17r1 (kolvi)";

    // The engine-wide random generator starts from this build's seed.
    void SeedGlobalRandom(void*)
    {
        uint8_t seed[16];
        EngineVersionSeed(seed);
        GlobalRandom::Initialize(seed);
    }
    // Registers the seeding when static objects are constructed; the null second argument means no
    // cleanup step.
    RuntimeInitializeAndCleanupRegistration s_GlobalRandomSeeding(&SeedGlobalRandom, nullptr);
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
    // The subtraction drops the terminating null: 11 characters of the 12-byte array are passed.
    FillSeedBytes(out, kEngineVersion, sizeof(kEngineVersion) - 1);
}
