#pragma once
// The native side of the managed UI module (Canvas, CanvasRenderer, CanvasGroup,
// RectTransformUtility, UISystemProfilerApi): RegisterCanvasBindings adds the module's
// internal calls to the registration run at start-up.
//
// Threading: main thread.

class Material;

namespace UI
{
    void RegisterCanvasBindings();
    // The material UI elements draw with when they name none: "UI/Default" (the error
    // shader when that is missing), made once and kept.
    Material* GetDefaultUIMaterial();
} // namespace UI
