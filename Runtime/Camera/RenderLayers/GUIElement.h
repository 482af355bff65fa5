#pragma once
// GUIElement: the base of components that draw an image or text at a fixed place on the
// screen, in front of everything a camera rendered. A camera whose game object carries an
// enabled GUILayer draws the registered elements and finds the topmost one under a screen
// point. Element types add themselves to the GUILayer registry while they are enabled
// (GUILayer::AddElement / RemoveElement); this build ships no element type of its own, so
// in the player the registry stays empty.
//
// Threading: main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"

struct ShaderPassContext;

class GUIElement : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUIElement, Behaviour)

  public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);

    // Draws the element for a camera rendering into `cameraPixelRect`.
    virtual void RenderGUIElement(const Rectf& cameraPixelRect, ShaderPassContext& passContext) = 0;
    // The element's rectangle in screen pixels for a camera rendering into `cameraPixelRect`.
    virtual Rectf GetScreenRect(const Rectf& cameraPixelRect) = 0;

  protected:
    ~GUIElement() override;
};

// Registers the abstract class (no factory). Idempotent.
void RegisterGUIElementClass();
