#pragma once
// The native side of the managed Light's internal calls: type, colour, intensities, range,
// spot angle and shadow settings. Every call raises the empty null-reference exception for
// a null or destroyed light before touching the engine; setters go through the light's
// copy-on-write setters, so a block that culling results still hold is never written.
//
// Threading: main thread (the managed caller's).

// Hands every "KolviEngine.Light::..." name and its function to the runtime.
void RegisterLightInternalCalls();

// The shadow-strength setter scripts reach: values outside 0..1 are clamped with a warning
// naming the value asked for, NaN becomes 1; the light stores the result.
class Light;
void SetLightShadowStrengthFromScript(Light& light, float strength);
