#include "Runtime/Camera/CullResults.h"

CullResults::~CullResults()
{
    CompleteAllJobs();
}

void CullResults::CompleteAllJobs()
{
    sceneCullingFence.Complete();
}
