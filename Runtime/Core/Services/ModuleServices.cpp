// The services that engine modules and the realtime-GI runtime install when they start,
// defined with their null implementations so that a player without them still runs.
#include "Runtime/Core/Services/CanvasLoopService.h"
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/IAnimation.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/Core/Services/InputPackageService.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/XRService.h"

KOLVI_SERVICE(IAnimation, NullAnimation, Subsystem::kAnimation)
KOLVI_SERVICE(CanvasLoopService, NullCanvasLoopService, Subsystem::kCanvas)
KOLVI_SERVICE(IAudio, NullAudio, Subsystem::kAudio)
KOLVI_SERVICE(IEnlighten, NullEnlighten, Subsystem::kRealtimeGI)
KOLVI_SERVICE(ParticlesService, NullParticlesService, Subsystem::kParticles)
KOLVI_SERVICE(XRService, NullXRService, Subsystem::kXR)
KOLVI_SERVICE(GameControllersService, NullGameControllersService, Subsystem::kGameControllers)
KOLVI_SERVICE(InputPackageService, NullInputPackageService, Subsystem::kInputPackage)
