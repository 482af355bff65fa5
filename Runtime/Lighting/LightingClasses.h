#pragma once
// Registration of the lighting and rendering-settings classes the player reads from its data
// (Light, GraphicsSettings, RenderSettings) and
// their internal calls. Idempotent.
void RegisterLightingClasses();

class LightingService;
// What the graphics settings and the renderers reach the lights and the proxy volumes through;
// RegisterLightingClasses installs it.
LightingService& GetLightingClassesService();
