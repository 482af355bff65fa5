#pragma once
// Registration of the lighting and rendering-settings classes the player reads from its data
// (Light, GraphicsSettings). Idempotent.
void RegisterLightingClasses();
