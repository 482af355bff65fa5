#include "Runtime/Camera/CameraCullingPass.h"

#include "Runtime/Camera/CullResults.h"

void CullScene(CullResults& cullResults)
{
    cullResults.CompleteAllJobs();
}
