#include "Runtime/Core/Services/ShellServices.h"

KOLVI_SERVICE(ShellServices, NullShellServices, Subsystem::kShell)
KOLVI_SERVICE(OnScreenKeyboardService, NullOnScreenKeyboardService, Subsystem::kOnScreenKeyboard)
