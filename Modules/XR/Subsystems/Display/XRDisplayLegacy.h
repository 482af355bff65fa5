#pragma once
// The display tables of earlier plug-in interface versions (1, 2 and 3), published after the
// current one each time the display descriptor publishes its table. Their registration
// entries translate older provider records up to the current ones; a copy of each record
// lives as long as the subsystem it was registered with. A null handle or record answers 2
// and copies nothing.

#include "Modules/XR/XRDisplayPluginInterface.h"

// `current` supplies the lifecycle, texture and handle entries the older tables share.
void RegisterXRDisplayLegacyInterfaces(const XRDisplayProviderInterface& current);
