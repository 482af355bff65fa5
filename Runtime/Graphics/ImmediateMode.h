#pragma once
// The device's immediate-mode object: ImmediateBegin / ImmediateVertex (and the other
// attributes) / ImmediateEnd collect vertices on the CPU and draw them in one call at the
// end with whatever program and state are bound. Quads are drawn as two triangles each.
//
// Storage: one object per device, made and freed through the device-layer hooks; the
// vertex buffer of a draw lives only for that draw.
// Threading: the thread that drives the device.

// Installs the immediate-mode hooks of the device layer (before a device is created).
void InstallImmediateModeHooks();
