/*
 * Defines the accessors, null instance and list record of each shell-side service.
 */
#include "Runtime/Core/Services/ShellServices.h"

KOLVI_SERVICE(ShellServices, NullShellServices, Subsystem::kShell)
KOLVI_SERVICE(OnScreenKeyboardService, NullOnScreenKeyboardService, Subsystem::kOnScreenKeyboard)
KOLVI_SERVICE(LegacyInputService, NullLegacyInputService, Subsystem::kShell)
