#include "Runtime/RenderLoop/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"

void RenderCameraLoop(Camera& camera, int renderingPath, CullResults& cullResults)
{
    (void)renderingPath;
    (void)cullResults;
    camera.Clear();
    camera.RenderSkybox();
}

void RenderSceneDepthPass(Camera& camera, CullResults& cullResults)
{
    (void)camera;
    (void)cullResults;
}
