#pragma once
// GUILayer: the camera component that draws the screen-space GUI elements and finds the one
// under a screen point (scripts reach the hit test through GUILayer.HitTest).
//
// Storage: the element registry is process-wide: an ordered set of element instance IDs
// and a list of pending additions and removals in arrival order. It is created by the
// class's initialisation and freed by its cleanup. Elements are kept by instance ID, so a
// destroyed element is skipped, never dereferenced. Pending changes reach the set when the
// layer draws (RenderElements); the hit test reads the set as it stands.
// Threading: main thread.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/TransferForward.h"

class GUIElement;
struct ShaderPassContext;

class GUILayer : public Behaviour
{
    DECLARE_OBJECT_CLASS(GUILayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()

  public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);

    // No fields of its own; the layer needs no manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Applies the pending changes, then draws the elements whose layer is in `cullingMask`,
    // back to front by the z of their local position.
    void RenderElements(uint32_t cullingMask, const Rectf& cameraPixelRect, ShaderPassContext& passContext);
    // The element under `screenPosition` (pixels) for the camera on this layer's game
    // object: among the elements hit whose layer the camera draws (never layer 2), the one
    // with the greatest local z, the lowest instance ID on a tie. Null without a camera,
    // outside the camera's viewport, or when nothing is hit.
    GUIElement* HitTest(const Vector2f& screenPosition);

    // Queue an element's arrival in / departure from the registry (element types call these
    // as they are enabled and disabled); the registry is made first when it does not exist.
    static void AddElement(GUIElement& element);
    static void RemoveElement(GUIElement& element);
    // The number of registered elements, pending changes not counted.
    static size_t GetElementCount();

    static void InitializeClass();
    static void CleanupClass();

  protected:
    ~GUILayer() override;
};

// Registers GUIElement and GUILayer. Idempotent.
void RegisterGUILayerClasses();
// Hands "KolviEngine.GUILayer::HitTest_Injected" and its function to the runtime.
void RegisterGUILayerInternalCalls();
