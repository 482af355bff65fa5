#pragma once
// The project file's parallel-for on the engine's job system: the bodies run as one job each
// and the call returns once all ran. The job system must exist (the player makes it at start).
// Thread: the main thread (the caller waits on the fence).
#include "app/project/ProjectFile.h"

namespace studio
{
    const ParallelFor& JobsParallel();
} // namespace studio
