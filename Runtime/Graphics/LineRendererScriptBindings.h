#pragma once
// The internal calls of the managed LineRenderer class ("KolviEngine.LineRenderer::..."):
// the point count, single points and point arrays, and the start and end width and colour,
// translated onto the native LineRenderer. Every call checks its managed self first.

// Registers every line renderer internal call with the runtime (called by the
// internal-call registration at start-up).
void RegisterLineRendererInternalCalls();
