// A call from the runtime's base into the cameras above it, as a graphics source that included
// a camera header would make: the layer check of the base must refuse to link it.
#include "Runtime/Camera/RenderManager.h"

void LayerProbeCallsTheCameras()
{
    GetRenderManager();
}
