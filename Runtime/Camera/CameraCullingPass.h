#pragma once
// The culling pass of one camera: runs scene culling over the renderer scene's sources
// into the cull results' visible lists, waits for it on the main thread and sends the
// visibility notifications. Called by Camera::Cull once the culling parameters are filled.
//
// Threading: main thread; the scene-culling jobs run on the job workers.

class CullResults;

void CullScene(CullResults& cullResults);
