#pragma once
// The native side of the managed GL, Graphics and RenderTexture calls: argument
// adaptation around the matrix stacks, immediate drawing, render textures, the active
// target and the temporary pool. Registered with the scripting runtime's internal calls.
// Main thread.

void RegisterGraphicsBindings();
