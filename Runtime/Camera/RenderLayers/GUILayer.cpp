/*
 * Queues elements' arrivals and departures by instance ID, folds them into a shared ordered set
 * when a layer draws, and resolves the IDs to live objects for each draw or hit test. Drawing
 * sorts the resolved elements by local z, while the hit test scans the set in ID order and keeps
 * the greatest z. An element is therefore hit only after some layer has drawn since it was added.
 * Scripts enter through an injected call that unwraps the layer and wraps the element found.
 */
#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <vector>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(GUILayer, "GUILayer", "Core", 92, &GUILayer::InitializeClass, nullptr,
                                        &GUILayer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

namespace
{
    // Layer 2 holds objects that scripts never hit.
    constexpr uint32_t kIgnoreHitTestLayerBit = 1u << 2;

    struct PendingChange
    {
        bool add;
        int32_t instanceID;
    };

    struct ElementRegistry
    {
        // Iterates in ascending ID order, which the tie rule in HitTest depends on; an unordered
        // container would break it.
        std::set<int32_t> elements;
        std::vector<PendingChange> pending;
    };
    std::unique_ptr<ElementRegistry> s_Registry;

    GUIElement* ResolveElement(int32_t instanceID)
    {
        return dynamic_kolvi_object_cast<GUIElement>(Object::IDToPointer(instanceID));
    }

    uint32_t LayerBitOf(GUIElement& element)
    {
        // The remainder keeps the shift within 32 bits. Without a game object the result is 0,
        // which no culling mask matches, so the element is neither drawn nor hit.
        GameObject* gameObject = element.GetGameObjectPtr();
        return gameObject != nullptr ? 1u << (gameObject->GetLayer() % 32) : 0u;
    }

    float LocalZOf(GUIElement& element)
    {
        Transform* transform = element.QueryComponent<Transform>();
        return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
    }

    void ApplyPendingChanges(ElementRegistry& registry)
    {
        // Replayed in arrival order, so the last change to an ID decides: add then remove leaves
        // it out, remove then add keeps it. A repeated add or a removal of an absent ID changes
        // nothing.
        for (const PendingChange& change : registry.pending)
        {
            if (change.add)
                registry.elements.insert(change.instanceID);
            else
                registry.elements.erase(change.instanceID);
        }
        registry.pending.clear();
    }

    ScriptingObjectPtr GUILayer_HitTest_Injected(ScriptingObjectPtr self, const Vector2f* screenPosition)
    {
        GUILayer* layer = dynamic_kolvi_object_cast<GUILayer>(Scripting::GetEngineObjectFromWrapper(self));
        if (layer == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        GUIElement* hit = layer->HitTest(*screenPosition);
        return hit != nullptr ? Scripting::GetManagedWrapperForObject(hit) : nullptr;
    }
} // namespace

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUILayer::~GUILayer() = default;

template <class TransferFunction> void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void GUILayer::InitializeClass()
{
    if (s_Registry == nullptr)
        s_Registry = std::make_unique<ElementRegistry>();
}

void GUILayer::CleanupClass()
{
    s_Registry.reset();
}

// Made here too when the class initialisation has not run: start-up registers some classes
// after the pass that initialises them, and an element must never be lost for that.
void GUILayer::AddElement(GUIElement& element)
{
    InitializeClass();
    s_Registry->pending.push_back({true, element.GetInstanceID()});
}

void GUILayer::RemoveElement(GUIElement& element)
{
    InitializeClass();
    s_Registry->pending.push_back({false, element.GetInstanceID()});
}

size_t GUILayer::GetElementCount()
{
    return s_Registry != nullptr ? s_Registry->elements.size() : 0;
}

void GUILayer::RenderElements(uint32_t cullingMask, const Rectf& cameraPixelRect, ShaderPassContext& passContext)
{
    if (s_Registry == nullptr)
        return;
    ApplyPendingChanges(*s_Registry);
    if (s_Registry->elements.empty())
        return;
    // Drawing walks this local list, so an element that queues a change from its draw call does
    // not disturb the iteration; the change waits for the next RenderElements.
    std::vector<GUIElement*> elements;
    elements.reserve(s_Registry->elements.size());
    for (int32_t id : s_Registry->elements)
        if (GUIElement* element = ResolveElement(id))
            elements.push_back(element);
    std::sort(elements.begin(), elements.end(),
              [](GUIElement* a, GUIElement* b) { return LocalZOf(*a) < LocalZOf(*b); });
    for (GUIElement* element : elements)
        if ((LayerBitOf(*element) & cullingMask) != 0)
            element->RenderGUIElement(cameraPixelRect, passContext);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    const Vector3f viewport =
        camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // Written as a negated range test so that a NaN coordinate is rejected too. The range is
    // half-open: viewport 0 is inside, 1 is outside.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    if (s_Registry == nullptr)
        return nullptr;
    ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    // The viewport fraction is scaled by the whole screen, not by the camera's own rectangle. For
    // a camera on the right half of a 100-pixel-wide target, pixel 55 is viewport 0.1 and becomes
    // x 10 here. Without a screen manager the point is (0, 0).
    const Vector2f point(viewport.x * width, viewport.y * height);
    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreHitTestLayerBit;
    const Rectf cameraPixelRect = camera->GetPixelRect();

    GUIElement* best = nullptr;
    // Starts below every finite z, so the first element hit is accepted even at a negative z.
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : s_Registry->elements)
    {
        GUIElement* element = ResolveElement(id);
        if (element == nullptr || (LayerBitOf(*element) & mask) == 0)
            continue;
        const Rectf r = element->GetScreenRect(cameraPixelRect);
        // Half-open on both axes, so elements that share an edge never both claim a point on it: x
        // 10 with width 20 covers 10 up to, but not including, 30.
        const bool inside = r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
        if (!inside)
            continue;
        const float z = LocalZOf(*element);
        // Only a strictly greater z replaces the best: on a tie the lowest instance ID wins.
        if (z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void RegisterGUILayerClasses()
{
    // Comes before the early return, so the element class is registered even when GUILayer already
    // is.
    RegisterGUIElementClass();
    if (TypeOf<GUILayer>()->IsRegistered())
        return;
    RegisterClass_GUILayer();
}

void RegisterGUILayerInternalCalls()
{
    Scripting::RegisterInternalCall("KolviEngine.GUILayer::HitTest_Injected", &GUILayer_HitTest_Injected);
}
