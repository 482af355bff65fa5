#pragma once
// Registration of the lighting and rendering-settings classes the player reads from its data
// (Light, GraphicsSettings, RenderSettings) and
// their internal calls. Idempotent.
void RegisterLightingClasses();
