#include "Runtime/Lighting/LightingClasses.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Misc/GraphicsSettings.h"

void RegisterLightingClasses()
{
    RegisterLightClass();
    RegisterGraphicsSettingsClass();
}
