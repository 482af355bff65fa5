#pragma once
// The internal calls of KolviEngine.TrailRenderer: the points' lifetime and the start and
// end width (the ends of the width curve times the multiplier; setters copy shared
// parameters first). Every call raises the empty null-reference exception for a missing
// or destroyed renderer.

// Hands the calls to the scripting bridge (an internal-call registrar).
void RegisterTrailRendererInternalCalls();
