#pragma once
// Internal calls of KolviEngine.SkinnedMeshRenderer.
void RegisterSkinnedMeshRendererInternalCalls();
