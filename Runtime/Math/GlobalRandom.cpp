#include "Runtime/Math/GlobalRandom.h"

#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Misc/EngineVersion.h"

#include <cstring>

namespace
{
    Rand s_GlobalRandomState(0);
    bool s_GlobalRandomReady = false;

    void InitializeGlobalRandom(void*)
    {
        GlobalRandom::Initialize();
    }
    RuntimeInitializeAndCleanupRegistration s_GlobalRandomRegistration(&InitializeGlobalRandom, nullptr);
} // namespace

namespace GlobalRandom
{
    void Initialize()
    {
        s_GlobalRandomState = Rand(0);
        uint8_t seed[16];
        EngineVersionSeed(seed);
        uint32_t words[4];
        std::memcpy(words, seed, sizeof words);
        s_GlobalRandomState.x = words[0];
        s_GlobalRandomState.y = words[1];
        s_GlobalRandomState.z = words[2];
        s_GlobalRandomState.w = words[3];
        s_GlobalRandomReady = true;
    }

    Rand& Get()
    {
        if (!s_GlobalRandomReady)
            Initialize();
        return s_GlobalRandomState;
    }
} // namespace GlobalRandom
