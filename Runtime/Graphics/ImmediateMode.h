#pragma once
// The device's immediate-mode object: ImmediateBegin / ImmediateVertex (and the other
// attributes) / ImmediateEnd stream 88-byte float vertices into chunks of 768 vertices of
// the device's DynamicVBO. A full chunk is drawn at once (a triangle strip goes on from its
// last edge in the next chunk), the rest at ImmediateEnd, with whatever program and state
// are bound; without a bound vertex program nothing is drawn and
// "GL.End requires material.SetPass before!" is logged for each chunk. Quads are drawn as
// triangles. InvalidateState resets the current attributes and drops an open primitive.
//
// Storage: one object per device, made and freed through the device's ImmediateModeService; chunk
// memory lasts for the frame.
// Threading: the thread that drives the device.

// Installs the device's ImmediateModeService (before a device is created).
void InstallImmediateModeService();
