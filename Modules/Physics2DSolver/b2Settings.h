#pragma once
// Tuning constants of the 2D solver, the process-wide run-time settings record that the 2D
// physics settings asset writes between steps, and the two raw allocation entries that route
// the solver's heap memory through the engine's memory manager.

#include "Modules/Physics2DSolver/b2Math.h"
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstddef>
#include <cstdint>

inline constexpr float b2_linearSlop = 0.005f;
inline constexpr float b2_angularSlop = 0.03490659f;
inline constexpr int b2_maxPolygonVertices = 8;
inline constexpr int b2_maxManifoldPoints = 2;
inline constexpr float b2_aabbExtension = 0.1f;
inline constexpr float b2_aabbMultiplier = 2.0f;
inline constexpr int b2_maxSubSteps = 8;
inline constexpr int b2_maxTOIContacts = 32;
inline constexpr float b2_degreesToRadians = 0.017453292f;

// Job options, copied as one block from the settings asset's "m_JobOptions".
struct b2JobOptions
{
    bool useMultithreading = false;
    bool useConsistencySorting = false;
    int32_t interpolationPosesPerJob = 100;
    int32_t newContactsPerJob = 10;
    int32_t collideContactsPerJob = 100;
    int32_t clearFlagsPerJob = 250;
    int32_t clearBodyForcesPerJob = 250;
    int32_t syncDiscreteFixturesPerJob = 50;
    int32_t syncContinuousFixturesPerJob = 50;
    int32_t findNearestContactsPerJob = 100;
    int32_t updateTriggerContactsPerJob = 100;
    int32_t islandSolverCostThreshold = 100;
    int32_t islandSolverBodyCostScale = 1;
    int32_t islandSolverContactCostScale = 10;
    int32_t islandSolverJointCostScale = 10;
    int32_t islandSolverBodiesPerJob = 50;
    int32_t islandSolverContactsPerJob = 50;
};

// Shared by every world; written only on the main thread between steps, read by the step and
// its jobs. Angles are in radians here.
struct b2RuntimeSettings
{
    float polygonRadius = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 157.07964f;
    float maxRotationSquared = 24674.012f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.03490659f;
    b2JobOptions jobOptions;
    // A world pass of fewer items runs as one range on the calling thread, not on jobs: waking
    // workers and waiting for them costs more than such a pass saves, and more still when the
    // machine's cores are busy (1,000 circles in 40 piles stepped 2.2x slower on four workers
    // than serially, their largest pass 2,440 contacts). A world of fewer bodies, joints and
    // contacts together solves its islands on the calling thread too. Not part of the settings
    // asset's job options; tests set it to 0 to spread every pass.
    int32_t minItemsToSpread = 4096;
};

b2RuntimeSettings& b2GetRuntimeSettings();

// The contact skin: default radius of polygons, edges, chains and capsule temporaries.
inline float b2PolygonRadius()
{
    return b2GetRuntimeSettings().polygonRadius;
}

void* b2Alloc(size_t size, MemLabelId label);
void b2Free(void* memory, MemLabelId label);
