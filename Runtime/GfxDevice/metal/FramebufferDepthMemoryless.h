#pragma once
// Whether the back buffer's depth may be memoryless, which only the Metal device decides.
//
// The back buffer's depth may be memoryless in the automatic mode (PlayerSettings
// "framebufferDepthMemorylessMode" 2) only while IsFramebufferDepthMemorylessAllowed is
// true. A device that met a grab of a target with memoryless depth clears it: that depth
// would have had to be stored.
// Threading: any thread (the device's thread clears it, the main thread reads it).

bool IsFramebufferDepthMemorylessAllowed();
void SetFramebufferDepthMemorylessAllowed(bool allowed);
// PlayerSettings "framebufferDepthMemorylessMode" is 1 (always memoryless).
bool IsFramebufferDepthMemorylessForced();
// Whether a depth surface is made memoryless: "framebufferDepthMemorylessMode" 1 always,
// 2 when the surface asks for it while memoryless depth is allowed, any other mode never;
// never on a GPU without memoryless render targets.
bool UseMemorylessDepth(bool surfaceAsks);
