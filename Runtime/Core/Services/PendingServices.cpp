// The null implementations of the services whose subsystems are not built yet.
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/InputPackageService.h"
#include "Runtime/Core/Services/ParticlesService.h"
#include "Runtime/Core/Services/XRService.h"

KOLVI_SERVICE(ParticlesService, NullParticlesService, Subsystem::kParticles)
KOLVI_SERVICE(XRService, NullXRService, Subsystem::kXR)
KOLVI_SERVICE(GameControllersService, NullGameControllersService, Subsystem::kGameControllers)
KOLVI_SERVICE(InputPackageService, NullInputPackageService, Subsystem::kInputPackage)
