// A call from the runtime's layer into a module, as a runtime source that included a module's
// header would make: the layer check of the runtime must refuse to link it.
#include "Modules/StaticModules/StaticModules.h"

void LayerProbeCallsAModule()
{
    InstallStaticModules();
}
