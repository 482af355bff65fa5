#pragma once
// Start-up registration of the textures and images area: the texture classes, their
// internal calls and the seams of other subsystems this area fills (the device layer's
// texture reloads and image sizes, the whole-image pixel conversions). Idempotent; the
// player's class registration calls it.

void RegisterTextureClasses();
