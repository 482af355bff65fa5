#pragma once
// The native side of the managed graphics-format helpers: texture and render-texture
// formats to graphics formats (the sRGB form only in a linear-colour-space project), the
// sRGB flag and render-texture format of a graphics format, and which texture formats are
// block compressed.
//
// Threading: main thread (the managed caller's); the lookups themselves are pure.

void RegisterGraphicsFormatInternalCalls();
