/*
 * Keeps canvases in a tree, turns the renderers below each one into an ordered instruction list,
 * builds batches from that list and draws them for a camera or as an overlay. Enabling a canvas
 * finds the nearest canvas above it and files it either in the manager's list or in that parent's
 * child list. Setters store a value and raise rebuild flags; UpdateBatches answers them by
 * rebuilding the list, syncing the renderers and scheduling a batch build, then does the same for
 * the children. EmitBatches and RenderOverlay walk the finished batches and step into a nested
 * canvas where its placeholder lies. A scheduled build works from the instruction list, so
 * CompleteBatchBuild has to run before that list or the batches are touched.
 */
#include "Modules/UI/Canvas.h"

#include "Modules/UI/CanvasBatchRenderer.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIProfilerMarkers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Sent down the transform tree when a canvas is enabled, disabled, destroyed, given another parent
// or moved between the manager's list and its parent's.
MessageIdentifier kCanvasHierarchyChanged("OnCanvasHierarchyChanged", MessageIdentifier::kSendToScripts);

namespace UI
{
    IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Canvas, "Canvas", "UI", 223, &Canvas::InitializeClass, nullptr,
                                            &Canvas::CleanupClass)
    IMPLEMENT_OBJECT_SERIALIZE(Canvas)

    Canvas::Canvas(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

    Canvas::~Canvas() = default;

    void Canvas::InitializeClass() {}
    void Canvas::CleanupClass() {}

    // The sequence of fields is the stored layout: a field that is moved, or added without a new
    // version, makes existing binary data read wrongly.
    template <class TransferFunction> void Canvas::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        transfer.Transfer(m_Camera, "m_Camera");
        transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
        transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
        transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
        transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
        transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
        transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
        // Data of version 2 or lower gets 25 at the end of this method, which is 1 + 8 + 16, one
        // bit for each of the three channels.
        transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", TransferMetaFlags(0x800001));
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", TransferMetaFlags(1));
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", TransferMetaFlags(1));
        // Canvases stored before the extra channels existed drew with these three.
        if (transfer.IsSafeBinaryRead() && transfer.StoredVersionAtMost(2))
            m_AdditionalShaderChannelsFlag = 25;
    }

    // Gives null when the component has no game object or that object has no transform, so callers
    // test the result before using it.
    Transform* Canvas::GetTransformPtr() const
    {
        GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    }

    // Climbs the parent links to the top and returns this canvas itself when it has no parent.
    // Render mode, camera and scale factor are read from and written to the canvas found here.
    Canvas& Canvas::GetRootCanvas()
    {
        Canvas* c = this;
        while (c->m_Parent != nullptr)
            c = c->m_Parent;
        return *c;
    }

    // Stops at the first canvas that overrides sorting, or at the root. With A above B above C,
    // where B overrides and C does not, C gets B, and so does B itself.
    Canvas& Canvas::GetSortingRoot()
    {
        Canvas* c = this;
        while (c->m_Parent != nullptr && !c->m_OverrideSorting)
            c = c->m_Parent;
        return *c;
    }

    // Turns the layer's unique ID, which only identifies it, into the value that layers are
    // compared by. Without a tag manager the result is 0.
    int32_t Canvas::GetSortingLayerValue()
    {
        const TagManager* tags = GetTagManagerPtr();
        return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(GetSortingLayerID())) : 0;
    }

    Camera* Canvas::GetCamera()
    {
        return GetRootCanvas().m_Camera;
    }

    // Gives the mode in effect, which can differ from the stored one: a camera canvas without a
    // live camera acts as an overlay. The stored mode is left alone, so assigning a camera later
    // brings camera mode back.
    CanvasRenderMode Canvas::GetRenderMode()
    {
        Canvas& root = GetRootCanvas();
        if (root.m_RenderMode == kRenderModeCamera && static_cast<Camera*>(root.m_Camera) == nullptr)
            return kRenderModeOverlay;
        return CanvasRenderMode(root.m_RenderMode);
    }

    // A nested canvas takes its parent's setting unless it overrides it, so the climb ends at the
    // first overriding canvas or at the root.
    bool Canvas::GetPixelPerfect()
    {
        Canvas* c = this;
        while (c->m_Parent != nullptr && !c->m_OverridePixelPerfect)
            c = c->m_Parent;
        return c->m_PixelPerfect;
    }

    // ---- setters ----

    void Canvas::SetRenderMode(CanvasRenderMode mode)
    {
        // The mode belongs to the whole tree, so a call on a nested canvas changes the root and
        // with it its siblings.
        Canvas& root = GetRootCanvas();
        if (root.m_RenderMode == mode)
            return;
        root.m_RenderMode = mode;
        // An overlay draws over every camera: it starts on the default sorting layer.
        if (mode == kRenderModeOverlay)
        {
            const TagManager* tags = GetTagManagerPtr();
            root.m_SortingLayerID = tags != nullptr ? int32_t(tags->GetSortingLayerUniqueIDFromName("Default")) : 0;
        }
        // Comes after the mode is stored, because the size, scale and position of the rect are
        // worked out from it.
        root.UpdateCanvasRectTransform(true);
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
        root.SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
    }

    void Canvas::SetScaleFactor(float value)
    {
        Canvas& root = GetRootCanvas();
        // The floor keeps zero and negative factors out, since the rect update divides by this
        // value. NaN passes through std::max as its first argument, which is why it is tested
        // separately below.
        value = std::max(value, 0.0001f);
        if (std::isnan(value) || value == root.m_ScaleFactor)
            return;
        root.m_ScaleFactor = value;
        // The rect is brought up to date before the broadcast, so that handlers reading the canvas
        // size find the new one.
        root.UpdateCanvasRectTransform(true);
        if (Transform* t = root.GetTransformPtr())
        {
            MessageData data;
            t->BroadcastMessageAny(kRectTransformDimensionsChange, data);
        }
    }

    // Kept on the root, like the scale factor. The canvas rect is not derived from it, so the
    // change is only announced to the hierarchy and no rect is updated here.
    void Canvas::SetReferencePixelsPerUnit(float value)
    {
        Canvas& root = GetRootCanvas();
        value = std::max(value, 0.0001f);
        if (value == root.m_ReferencePixelsPerUnit)
            return;
        root.m_ReferencePixelsPerUnit = value;
        if (Transform* t = root.GetTransformPtr())
        {
            MessageData data;
            t->BroadcastMessageAny(kRectTransformDimensionsChange, data);
        }
    }

    void Canvas::SetPlaneDistance(float value)
    {
        if (value == m_PlaneDistance)
            return;
        // Stored on this canvas, not on the root. A nested canvas keeps the number without further
        // effect, as only a canvas without a parent is sized and placed by it. The rect itself
        // follows at a later UpdateCanvasRectTransform.
        m_PlaneDistance = value;
        if (m_Parent != nullptr)
            return;
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
        SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
    }

    void Canvas::SetOverrideSorting(bool value)
    {
        // A root sits in the manager's list whatever this value is, so the setter ignores the call
        // there.
        if (m_Parent == nullptr || value == m_OverrideSorting)
            return;
        // Has to be stored before the move: AddToPlace picks the list by the new value, while
        // RemoveFromPlace goes by m_InManagerList and still finds the old one.
        m_OverrideSorting = value;
        MoveToPlace();
    }

    void Canvas::SetSortingOrder(int16_t value)
    {
        // A nested canvas that does not override sorting is ordered with its parent, so the value
        // is dropped, not kept for later.
        if (m_Parent != nullptr && !m_OverrideSorting)
            return;
        m_SortingOrder = value;
        if (GetRenderMode() == kRenderModeOverlay)
            if (CanvasManager* manager = GetCanvasManager())
                manager->SortCanvases();
    }

    void Canvas::SetSortingLayerID(int32_t id)
    {
        // An overlay draws over every camera on the default layer it moved to when it became one.
        if (GetRenderMode() == kRenderModeOverlay || (m_Parent != nullptr && !m_OverrideSorting))
            return;
        // A layer that was deleted (or never existed) would sort by an undefined value.
        const TagManager* tags = GetTagManagerPtr();
        // An unknown ID is stored as 0. Without a tag manager there is nothing to check against
        // and the ID is kept as given.
        if (tags != nullptr && !tags->IsValidSortingLayerID(uint32_t(id)))
            id = 0;
        m_SortingLayerID = id;
    }

    // Applies to this canvas alone: UpdateBatches hands each canvas's own flags to its batch
    // build, so nested canvases are unaffected.
    void Canvas::SetAdditionalShaderChannels(uint32_t flags)
    {
        if (int32_t(flags) == m_AdditionalShaderChannelsFlag)
            return;
        m_AdditionalShaderChannelsFlag = int32_t(flags);
        SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
    }

    void Canvas::SetCamera(Camera* camera)
    {
        Canvas& root = GetRootCanvas();
        if (static_cast<Camera*>(root.m_Camera) == camera)
            return;
        root.m_Camera = camera;
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
        // Tests the stored mode and not GetRenderMode: clearing the camera makes the mode in
        // effect overlay, and the rect must then still be refitted, this time to the display.
        if (root.m_RenderMode == kRenderModeCamera)
        {
            root.UpdateCanvasRectTransform(true);
            if (Transform* t = root.GetTransformPtr())
            {
                MessageData data;
                t->BroadcastMessageAny(kRectTransformDimensionsChange, data);
            }
        }
    }

    // ---- list membership ----

    void Canvas::AddToPlace()
    {
        // A canvas sits in one of two lists. Roots and nested canvases that override sorting go to
        // the manager; other nested canvases go to their parent, which updates and draws them. An
        // overriding canvas still keeps its m_Parent.
        if (m_Parent == nullptr || m_OverrideSorting)
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->AddCanvas(this);
            // Remembers which list was chosen. By the time the canvas is removed m_OverrideSorting
            // may have changed already and can no longer tell.
            m_InManagerList = true;
        }
        else
        {
            // A canvas may ask for its place twice; a second entry in the child list would have it
            // updated twice.
            if (std::find(m_Parent->m_Children.begin(), m_Parent->m_Children.end(), this) == m_Parent->m_Children.end())
                m_Parent->m_Children.push_back(this);
            m_Parent->SetRebuildFlags(kRebuildInstructions | kRebuildBatches);
        }
        // The canvas may now hang below another root, and its instructions are expressed in the
        // space of that root.
        RefreshRootMatrix();
        SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
    }

    void Canvas::RemoveFromPlace()
    {
        if (m_InManagerList)
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->RemoveCanvas(this);
            m_InManagerList = false;
        }
        // Runs for an overriding canvas too. It is missing from the parent's child list, but it
        // can still have a placeholder among the placed children. That slot is set to null and not
        // erased, so the placeholder indices of the canvases after it stay right.
        if (m_Parent != nullptr)
        {
            std::vector<Canvas*>& siblings = m_Parent->m_Children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
            // Batches built before the move still hold this canvas's placeholder; it draws
            // nothing until the parent's rebuild.
            std::replace(m_Parent->m_PlacedChildren.begin(), m_Parent->m_PlacedChildren.end(), this,
                         static_cast<Canvas*>(nullptr));
            m_Parent->SetRebuildFlags(kRebuildInstructions | kRebuildBatches);
        }
    }

    // Searches from the parent transform upwards, so a canvas never finds itself. Returns true
    // only when the parent changed; the canvas has then already moved to its new list and told its
    // hierarchy.
    bool Canvas::UpdateParentCanvas()
    {
        Transform* transform = GetTransformPtr();
        Canvas* found = nullptr;
        for (Transform* t = transform != nullptr ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
        {
            GameObject* gameObject = t->GetGameObjectPtr();
            // A canvas that is being destroyed is passed over and the climb goes on, which lets
            // its nested canvases settle on the next one above.
            Canvas* candidate = gameObject != nullptr ? gameObject->QueryComponent<Canvas>() : nullptr;
            // A disabled canvas on an active object still holds the canvases below it: they
            // are hidden with it.
            if (candidate != nullptr && !candidate->m_BeingDestroyed &&
                (candidate->IsAddedToManager() || gameObject->IsActive()))
            {
                found = candidate;
                break;
            }
        }
        if (found == m_Parent)
            return false;
        // The canvases above walk their hierarchy again: the nesting they saw changed.
        NoteHierarchyStructureChange();
        // The old chain, this canvas included, has to be marked while m_Parent still leads there.
        // The new chain is then marked from the canvas just found.
        for (Canvas* c = this; c != nullptr; c = c->m_Parent)
            c->MarkHierarchyBoundsStale();
        for (Canvas* c = found; c != nullptr; c = c->m_Parent)
            c->MarkHierarchyBoundsStale();
        // Removal needs the old parent and placing needs the new one, so the pointer changes
        // between the two calls.
        RemoveFromPlace();
        m_Parent = found;
        AddToPlace();
        BroadcastHierarchyChanged();
        return true;
    }

    // Caches the matrix from world space to the root's space. A nested canvas also uses the root's
    // transform, not its own, so the whole tree shares one space and can be drawn with one matrix.
    void Canvas::RefreshRootMatrix()
    {
        Transform* rootTransform = GetRootCanvas().GetTransformPtr();
        m_Instructions.rootWorldToLocal =
            rootTransform != nullptr ? rootTransform->GetWorldToLocalMatrix() : Matrix4x4f();
    }

    // ---- life cycle ----

    void Canvas::AddToManager()
    {
        NoteHierarchyStructureChange();
        m_BeingDestroyed = false;
        if (CanvasManager* manager = GetCanvasManager())
            manager->AddEnabled(this);
        // Starting from null makes any parent found below count as a change, so UpdateParentCanvas
        // places the canvas itself. With no parent found it returns early, and the root is placed
        // by the check that follows.
        m_Parent = nullptr;
        UpdateParentCanvas();
        if (m_Parent == nullptr && !m_InManagerList)
            AddToPlace();
        // Canvases below this one may now have it as their parent.
        if (CanvasManager* manager = GetCanvasManager())
            manager->RefreshParents();
        BroadcastHierarchyChanged();
        UpdateCanvasRectTransform(true);
        SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
    }

    void Canvas::RemoveFromManager()
    {
        NoteHierarchyStructureChange();
        if (CanvasManager* manager = GetCanvasManager())
            manager->RemoveEnabled(this);
        // Must run while m_Parent is still set, since the parent's lists are cleaned through it;
        // the pointer is cleared further down.
        RemoveFromPlace();
        ReleaseChildren();
        BroadcastHierarchyChanged();
        m_Parent = nullptr;
        // Finishes a pending build before the instructions go, so the batch data released next is
        // no longer being written.
        ClearInstructions();
        ReleaseBatchData();
        // The nested canvases find their parent again: this one while its object stays active.
        if (CanvasManager* manager = GetCanvasManager())
            manager->RefreshParents();
    }

    void Canvas::ReleaseChildren()
    {
        // The member list is emptied before the children are placed again, so the loop at the end
        // works on a copy.
        std::vector<Canvas*> children = m_Children;
        m_Children.clear();
        // An index of -1 means not placed. The placed list is walked on its own because it can
        // hold overriding canvases that are not in m_Children, as well as null slots of canvases
        // that left.
        for (Canvas* child : m_PlacedChildren)
            if (child != nullptr)
                child->m_PlacementIndex = -1;
        m_PlacedChildren.clear();
        // Until the search below finds them another parent they are sorting roots of their own.
        for (Canvas* child : children)
        {
            // With no parent, AddToPlace files the child in the manager's list.
            child->m_Parent = nullptr;
            child->AddToPlace();
        }
    }

    void Canvas::WillDestroyComponent()
    {
        // Set before parents are searched for again; otherwise the nested canvases would find this
        // dying canvas and attach to it once more.
        m_BeingDestroyed = true;
        // A disabled canvas going away lets go of the canvases it still holds; an enabled one
        // does so when it leaves the manager next.
        if (!IsAddedToManager() && !m_Children.empty())
        {
            ReleaseChildren();
            if (CanvasManager* manager = GetCanvasManager())
                manager->RefreshParents();
        }
        BroadcastHierarchyChanged();
        Super::WillDestroyComponent();
    }

    void Canvas::MainThreadCleanup()
    {
        // Canvases still in the child list are let go first, so that none of them keeps an
        // m_Parent pointing to an object that is gone.
        if (!m_Children.empty())
            ReleaseChildren();
        ClearInstructions();
        ReleaseBatchData();
        Super::MainThreadCleanup();
    }

    void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
    {
        Super::AwakeFromLoad(mode);
        SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
        // A disabled canvas is skipped, since AddToManager updates its rect when it is enabled.
        if ((mode & (kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad)) && IsAddedToManager())
        {
            UpdateCanvasRectTransform(true);
            BroadcastDimensionsChange();
        }
        // The copies take the loaded values as their starting point, so ApplyAnimatedChanges
        // reacts to what an animation changes later and not to the load.
        if (mode & (kDidLoadFromDisk | kDidLoadThreaded))
        {
            m_PreviousPlaneDistance = m_PlaneDistance;
            m_PreviousPixelPerfect = m_PixelPerfect;
            m_PreviousOverrideSorting = m_OverrideSorting;
            m_PreviousSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
        }
        // An animation writes the members directly, past the setters, so their side effects are
        // made up for here.
        if (mode & kAnimationAwakeFromLoad)
            ApplyAnimatedChanges();
    }

    void Canvas::BroadcastDimensionsChange()
    {
        if (Transform* t = GetTransformPtr())
        {
            MessageData data;
            t->BroadcastMessageAny(kRectTransformDimensionsChange, data);
        }
    }

    void Canvas::BroadcastHierarchyChanged()
    {
        if (Transform* t = GetTransformPtr())
        {
            MessageData data;
            t->BroadcastMessageAny(kCanvasHierarchyChanged, data);
        }
    }

    // Switches the canvas between the manager's list and its parent's. The parent itself does not
    // change, and the list to enter is chosen by the current m_OverrideSorting.
    void Canvas::MoveToPlace()
    {
        RemoveFromPlace();
        AddToPlace();
        BroadcastHierarchyChanged();
    }

    // Compares each animated member with its copy from the last time and does what the setter
    // would have done. The copy is updated before the reaction, so an unchanged value costs only
    // the comparison on the next call.
    void Canvas::ApplyAnimatedChanges()
    {
        if (m_PlaneDistance != m_PreviousPlaneDistance)
        {
            m_PreviousPlaneDistance = m_PlaneDistance;
            // On a nested canvas the new distance is only recorded, as in the setter.
            if (m_Parent == nullptr)
            {
                if (CanvasManager* manager = GetCanvasManager())
                    manager->SortCanvases();
                SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
            }
        }
        if (m_PixelPerfect != m_PreviousPixelPerfect)
        {
            m_PreviousPixelPerfect = m_PixelPerfect;
            BroadcastDimensionsChange();
        }
        if (m_OverrideSorting != m_PreviousOverrideSorting)
        {
            m_PreviousOverrideSorting = m_OverrideSorting;
            if (m_Parent != nullptr)
                MoveToPlace();
        }
        // Clamping comes before the comparison. If the last value was 0.5 and the animation writes
        // 1.4, the result 1.0 differs and the batches are rebuilt; 1.7 on the next frame is also
        // 1.0 and triggers nothing.
        const float bucket = std::min(std::max(m_SortingBucketNormalizedSize, 0.0f), 1.0f);
        m_SortingBucketNormalizedSize = bucket;
        if (bucket != m_PreviousSortingBucketNormalizedSize)
        {
            m_PreviousSortingBucketNormalizedSize = bucket;
            SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
        }
    }

    void Canvas::CheckConsistency()
    {
        Super::CheckConsistency();
        // Has to precede the clamp further down, because NaN would pass through std::max and
        // std::min unchanged.
        StoredValues::RepairNonFinite(
            *this, {StoredValues::Field("m_PlaneDistance", m_PlaneDistance, 100.0f),
                    StoredValues::Field("m_SortingBucketNormalizedSize", m_SortingBucketNormalizedSize, 0.0f)});
        m_ScaleFactor = std::max(m_ScaleFactor, 0.001f);
        m_SortingBucketNormalizedSize = std::min(std::max(m_SortingBucketNormalizedSize, 0.0f), 1.0f);
        StoredValues::RepairEnum(*this, "m_RenderMode", m_RenderMode, kRenderModeOverlay, kRenderModeWorld,
                                 int32_t(kRenderModeWorld));
        // Stored values written behind the setters (a load over a live canvas, an edit) may
        // say the canvas sorts on its own while it sits in its parent's list, or the reverse.
        if (m_Parent != nullptr && m_InManagerList != m_OverrideSorting)
            MoveToPlace();
        // The move, if one was needed, is done. Recording the value keeps ApplyAnimatedChanges
        // from moving the canvas a second time.
        m_PreviousOverrideSorting = m_OverrideSorting;
        if (GetRenderMode() == kRenderModeOverlay)
            if (CanvasManager* manager = GetCanvasManager())
                manager->SortCanvases();
        SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
    }

    void Canvas::ReleaseBatchData()
    {
        ReleaseBatchOutput(m_Batches, m_BuildState);
        ReleaseCanvasBatchRenderers(this);
        // ClearInstructions resets the flags to 0, so where both are called this method comes
        // second; otherwise the request to build again would be lost.
        SetRebuildFlags(kRebuildBatches | kRebuildInstructions);
    }

    void Canvas::ClearInstructions()
    {
        // The build was given a pointer into the instruction array, so it must end before entries
        // are changed or removed.
        CompleteBatchBuild();
        // The owners run parallel to the instructions: entry i of one belongs to entry i of the
        // other, and a nested canvas's placeholder has a null owner.
        for (size_t i = 0; i < m_Instructions.instructions.size(); ++i)
        {
            CanvasInstruction& in = m_Instructions.instructions[i];
            // The list gives up its reference to the mesh data here; the pointer is cleared so
            // that it cannot be released twice.
            if (in.meshData != nullptr)
            {
                in.meshData->Release();
                in.meshData = nullptr;
            }
            // A renderer may already belong to another canvas. Detaching it then would cut its new
            // link, so only those still pointing here are detached.
            if (CanvasRenderer* owner = m_Instructions.owners[i])
                if (owner->GetCanvas() == this)
                    owner->DetachFromCanvas();
        }
        m_Instructions.instructions.clear();
        m_Instructions.owners.clear();
        m_Instructions.handles.clear();
        m_Instructions.vertexTotal = 0;
        m_Instructions.indexTotal = 0;
        m_Instructions.flags = 0;
        // Drops the remembered version, so the next match check walks the hierarchy again and does
        // not take the emptied list for a current one.
        m_MatchedStructureVersion = 0;
    }

    // ---- rect transform ----

    namespace
    {
        Vector2f DisplaySize(int display)
        {
            (void)display;
            // With no screen manager the size is (0, 0), and an overlay canvas is then fitted to
            // an empty rect.
            ScreenManager* screen = GetScreenManagerPtr();
            if (screen == nullptr)
                return Vector2f(0, 0);
            return Vector2f(float(screen->GetWidth()), float(screen->GetHeight()));
        }
    } // namespace

    Vector2f GetCanvasDisplaySize(int display)
    {
        return DisplaySize(display);
    }

    // Fits a root canvas to its display or to its camera's view. World canvases and nested ones
    // keep their own rect; for them the call only passes on to the children. The flag matters in
    // camera mode alone: without it the size and scale are updated but the canvas is not moved.
    void Canvas::UpdateCanvasRectTransform(bool placeInFrontOfCamera)
    {
        Transform* transform = GetTransformPtr();
        RectTransform* rect = dynamic_kolvi_object_cast<RectTransform>(transform);
        const int mode = GetRenderMode();
        if (m_RenderMode != kRenderModeWorld && m_Parent == nullptr && rect != nullptr && mode != kRenderModeWorld)
        {
            // This runs for every root canvas every frame. A rect setter first settles the
            // pending position changes of the canvas's whole subtree, so it is called only when
            // the value moves (as for the size below).
            if (rect->GetAnchorMin() != Vector2f(0, 0))
                rect->SetAnchorMin(Vector2f(0, 0));
            if (rect->GetAnchorMax() != Vector2f(0, 0))
                rect->SetAnchorMax(Vector2f(0, 0));
            if (rect->GetPivot() != Vector2f(0.5f, 0.5f))
                rect->SetPivot(Vector2f(0.5f, 0.5f));
            Vector2f size;
            float scale = m_ScaleFactor;
            Camera* camera = GetCamera();
            if (mode == kRenderModeOverlay || camera == nullptr)
                size = DisplaySize(m_TargetDisplay);
            else
            {
                const Rectf pixels = camera->GetPixelRect();
                size = Vector2f(pixels.width, pixels.height);
                float u = 1.0f;
                // With a height of 0 or NaN there is no ratio to work out, so the size stays the
                // camera's pixel rect and one pixel counts as one unit.
                if (pixels.height != 0 && !std::isnan(pixels.height))
                {
                    Vector3f corners[4];
                    camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), m_PlaneDistance, 2, corners);
                    const float fw = Magnitude(corners[2] - corners[1]);
                    const float fh = Magnitude(corners[1] - corners[0]);
                    // World units per pixel at the plane distance. If the view there is 20 wide
                    // and 10 high and the camera is 1000 pixels high, u is 0.01 and the size
                    // becomes 2000 by 1000 pixels.
                    u = fh / pixels.height;
                    size = u == 0 ? Vector2f(0, 0) : Vector2f(fw / u, fh / u);
                }
                scale = u * m_ScaleFactor;
            }
            // The scale factor enlarges the content, so the rect shrinks by the same amount and
            // still covers the view. For 2000 by 1000 pixels, u of 0.01 and a factor of 2, the
            // rect is 1000 by 500 and the scale 0.02, which again spans 20 by 10 units.
            const Vector2f sizeDelta(size.x / m_ScaleFactor, size.y / m_ScaleFactor);
            if (rect->GetSizeDelta() != sizeDelta)
                rect->SetSizeDelta(sizeDelta);
            if (mode == kRenderModeOverlay)
            {
                // Overlay space is measured in pixels from a corner at (0, 0), matching the
                // projection in RenderOverlay. The pivot is the middle of the rect, so a 1920 by
                // 1080 display puts the canvas at (960, 540).
                const Vector3f centre(size.x * 0.5f, size.y * 0.5f, 0);
                rect->SetPosition(centre);
                rect->SetRotation(Quaternionf::identity());
                rect->SetLocalScale(Vector3f(scale, scale, scale));
            }
            else
            {
                if (rect->GetLocalScale() != Vector3f(scale, scale, scale))
                    rect->SetLocalScale(Vector3f(scale, scale, scale));
                if (placeInFrontOfCamera)
                    PlaceInFrontOfCamera();
            }
            RefreshRootMatrix();
        }
        for (Canvas* child : m_Children)
            child->UpdateCanvasRectTransform(placeInFrontOfCamera);
    }

    // Where a camera's view is centred, per unit of distance ahead of it: (0, 0) for an ordinary
    // perspective or orthographic camera; a lens-shifted (physical or off-centre) projection looks
    // past its axis, and a canvas placed in front of it follows the view, not the axis.
    namespace
    {
        Vector2f CanvasLensShiftOffset(Camera& camera)
        {
            if (camera.GetOrthographic())
                return Vector2f(0, 0);
            const Matrix4x4f& p = camera.GetProjectionMatrix();
            // Both entries are divisors below; if one is zero, the view is treated as centred.
            if (p.Get(0, 0) == 0.0f || p.Get(1, 1) == 0.0f)
                return Vector2f(0, 0);
            // The view's centre is where the projected x and y are zero. Solving for that one unit
            // ahead gives these quotients: with 0.25 over 1 in x, the centre lies 0.25 to the side
            // per unit, so 25 at a distance of 100.
            return Vector2f(p.Get(0, 2) / p.Get(0, 0), p.Get(1, 2) / p.Get(1, 1));
        }
    } // namespace

    void Canvas::PlaceInFrontOfCamera()
    {
        // Only a root has a place of its own in front of the camera; a nested canvas moves along
        // with it.
        if (m_Parent != nullptr || m_RenderMode != kRenderModeCamera)
            return;
        Camera* camera = GetCamera();
        Transform* transform = GetTransformPtr();
        if (camera == nullptr || transform == nullptr)
            return;
        Transform* cameraTransform =
            camera->GetGameObjectPtr() != nullptr ? camera->GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        if (cameraTransform == nullptr)
            return;
        // If the camera sits on the canvas's object or below it, moving the canvas would move the
        // camera and with it the target, and the two would drift further at each call.
        for (Transform* t = cameraTransform; t != nullptr; t = t->GetParent())
            if (t == transform)
                return;
        const Quaternionf rotation = cameraTransform->GetRotation();
        const Vector2f shift = CanvasLensShiftOffset(*camera);
        // The offset is built in the camera's own axes and then rotated into the world. A distance
        // of 100 with a shift of (0.25, 0) gives (25, 0, 100) before the rotation.
        const Vector3f target = cameraTransform->GetPosition() +
                                RotateVectorByQuat(rotation, Vector3f(m_PlaneDistance * shift.x,
                                                                      m_PlaneDistance * shift.y, m_PlaneDistance));
        // Squared lengths are compared, which saves the root. Differences up to 0.00001 are
        // ignored, so rounding noise does not move the canvas every time.
        if (SqrMagnitude(transform->GetPosition() - target) > 0.00001f * 0.00001f)
            transform->SetPosition(target);
        const Quaternionf current = transform->GetRotation();
        // Compares the raw bits, so any difference, however small, is written and an identical
        // rotation is not set again.
        if (std::memcmp(&current, &rotation, sizeof(rotation)) != 0)
            transform->SetRotation(rotation);
    }

    // ---- batching ----

    void Canvas::MarkHierarchyBoundsStale()
    {
        m_HierarchyBoundsStale = true;
    }

    // Joins this canvas's content box with those of its children and caches the result until it is
    // marked stale. Whoever changes a canvas has to mark its ancestors as well, because a parent
    // that is not stale returns its cached box without asking the children.
    UIBounds Canvas::GetHierarchyBounds()
    {
        if (m_HierarchyBoundsStale)
        {
            // The content box is a result of the batch build, so the build has to be finished
            // before it is read.
            CompleteBatchBuild();
            m_HierarchyBounds = m_Batches.contentBounds;
            for (Canvas* child : m_Children)
                m_HierarchyBounds.Encapsulate(child->GetHierarchyBounds());
            m_HierarchyBoundsStale = false;
        }
        return m_HierarchyBounds;
    }

    // Walks the tree depth first, parents before their children, which gives the draw order.
    // Renderers and kinds grow together: 0 is a renderer, 1 the same renderer again for its pop, 2
    // a nested canvas with a null renderer. A masking panel with one child A yields panel 0, A 0,
    // panel 1.
    void Canvas::CollectHierarchy(Transform& transform, std::vector<CanvasRenderer*>& renderers,
                                  std::vector<Canvas*>& children, std::vector<uint8_t>& kinds)
    {
        GameObject* gameObject = transform.GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive())
            return;
        CanvasRenderer* renderer = gameObject->QueryComponent<CanvasRenderer>();
        bool own = false;
        if (renderer != nullptr)
        {
            Canvas* nearest = FindCanvasAbove(&transform, true);
            if (nearest == this)
            {
                renderers.push_back(renderer);
                kinds.push_back(0);
                own = true;
            }
            else if (nearest != nullptr)
            {
                // The nearest canvas may be several levels down, so the climb continues to the one
                // directly below this canvas, which is the one that gets the placeholder.
                Canvas* child = nearest;
                while (child->m_Parent != nullptr && child->m_Parent != this)
                    child = child->m_Parent;
                // A nested canvas with no renderer on its own object is met once for each branch
                // below it that has one. The search keeps it to a single placeholder, at the
                // position of the first.
                if (child->m_Parent == this && std::find(children.begin(), children.end(), child) == children.end())
                {
                    children.push_back(child);
                    renderers.push_back(nullptr);
                    kinds.push_back(2);
                }
                // Everything further down is drawn by the nested canvas, so this walk must not
                // collect it.
                return;
            }
        }
        for (Transform* child : transform.GetChildren())
            CollectHierarchy(*child, renderers, children, kinds);
        // Comes after the children, so the pop closes what the renderer opened around all of them.
        if (own && renderer->GetHasPopInstruction())
        {
            renderers.push_back(renderer);
            kinds.push_back(1);
        }
    }

    bool Canvas::InstructionListMatchesHierarchy()
    {
        // Renderers, nested canvases and their order change only with the structure version
        // (components, activity, transform tree) or with the canvases' own edits, which raise
        // kRebuildInstructions.
        const uint64_t version = GetHierarchyStructureVersion();
        // Nothing in the structure moved since the last match, which saves the full walk in the
        // usual case.
        if (version == m_MatchedStructureVersion)
            return true;
        Transform* transform = GetTransformPtr();
        if (transform == nullptr)
            return m_Instructions.instructions.empty();
        std::vector<CanvasRenderer*> renderers;
        std::vector<Canvas*> children;
        std::vector<uint8_t> kinds;
        CollectHierarchy(*transform, renderers, children, kinds);
        // A canvas that left its parent has put a null in m_PlacedChildren. A fresh walk never
        // yields null there, so the comparison fails and the list is rebuilt.
        if (renderers.size() != m_Instructions.owners.size() || children != m_PlacedChildren)
            return false;
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            if (renderers[i] != m_Instructions.owners[i])
                return false;
            // Owners are null for placeholders, so equal owners do not prove that the stored entry
            // is a nested canvas.
            if (kinds[i] == 2 && !m_Instructions.instructions[i].nestedCanvas)
                return false;
        }
        m_MatchedStructureVersion = version;
        return true;
    }

    void Canvas::RebuildInstructionList()
    {
        // Read before the walk: a change made while the list is being built then shows up as a
        // newer version at the next check.
        const uint64_t version = GetHierarchyStructureVersion();
        ClearInstructions();
        Transform* transform = GetTransformPtr();
        // The old placed list is reset as well as the current children, because a canvas may be in
        // one and not in the other.
        for (Canvas* child : m_PlacedChildren)
            if (child != nullptr)
                child->m_PlacementIndex = -1;
        m_PlacedChildren.clear();
        for (Canvas* child : m_Children)
            child->m_PlacementIndex = -1;
        RefreshRootMatrix();
        if (transform != nullptr)
        {
            std::vector<CanvasRenderer*> renderers;
            std::vector<uint8_t> kinds;
            CollectHierarchy(*transform, renderers, m_PlacedChildren, kinds);
            size_t nextChild = 0;
            for (size_t i = 0; i < renderers.size(); ++i)
            {
                if (kinds[i] == 2)
                {
                    // The walk adds a canvas to the placed list at the moment it adds an entry of
                    // kind 2, so the two stay in step and a running index is enough to pair them.
                    Canvas* child = m_PlacedChildren[nextChild];
                    child->m_PlacementIndex = int32_t(nextChild++);
                    CanvasInstruction placeholder;
                    placeholder.nestedCanvas = true;
                    placeholder.order = int32_t(m_Instructions.instructions.size());
                    placeholder.childIndex = child->m_PlacementIndex;
                    Transform* childTransform = child->GetTransformPtr();
                    if (RectTransform* rect = dynamic_kolvi_object_cast<RectTransform>(childTransform))
                    {
                        const Rectf r = rect->GetRect();
                        placeholder.transform = m_Instructions.rootWorldToLocal * rect->GetLocalToWorldMatrix();
                        // A rect may have a negative width or height, so the corners are put in
                        // order: x = 10 with width -4 gives 6 to 10.
                        placeholder.localBounds.min =
                            Vector3f(std::min(r.x, r.x + r.width), std::min(r.y, r.y + r.height), 0);
                        placeholder.localBounds.max =
                            Vector3f(std::max(r.x, r.x + r.width), std::max(r.y, r.y + r.height), 0);
                        placeholder.UpdateWorldRect();
                    }
                    m_Instructions.instructions.push_back(placeholder);
                    m_Instructions.owners.push_back(nullptr);
                    continue;
                }
                // InstructionListMatchesHierarchy expects as many owners as the walk finds
                // renderers, so each call must add exactly one entry; otherwise the list would
                // never match and would be rebuilt at each update.
                renderers[i]->AddInstruction(m_Instructions, *this, kinds[i] == 1);
            }
        }
        // Children in draw order: by the sorting layer and order of their sorting roots, then
        // placed ones by placement, unplaced ones last.
        const bool overlay = GetRenderMode() == kRenderModeOverlay;
        // The sort is stable, so children equal in all keys keep their order from one rebuild to
        // the next. Layers are compared only when the tree is not an overlay.
        std::stable_sort(m_Children.begin(), m_Children.end(),
                         [overlay](Canvas* a, Canvas* b)
                         {
                             if (!overlay)
                             {
                                 const int32_t la = a->GetSortingLayerValue(), lb = b->GetSortingLayerValue();
                                 if (la != lb)
                                     return la < lb;
                             }
                             const int16_t oa = a->GetSortingOrder(), ob = b->GetSortingOrder();
                             if (oa != ob)
                                 return oa < ob;
                             const uint32_t pa = uint32_t(a->m_PlacementIndex), pb = uint32_t(b->m_PlacementIndex);
                             return pa < pb; // -1 (not placed) compares as the largest
                         });
        // The list is current now, so the request to rebuild it is dropped and only the batches
        // remain to be built from it.
        m_Instructions.flags = kRebuildBatches;
        m_MatchedStructureVersion = version;
        // Numbering starts over from the sorting root, because an element added here also shifts
        // the depths of canvases that are drawn later in the same tree.
        int32_t counter = 0;
        GetSortingRoot().NumberAbsoluteDepths(counter);
    }

    // Numbers elements in draw order, with one counter shared by the nested canvases. With
    // elements at instructions 0 and 2 and, at 1, the placeholder of a child that has two
    // elements, the first gets 0, the child's get 1 and 2, and the last gets 3.
    void Canvas::NumberAbsoluteDepths(int32_t& counter)
    {
        const dynamic_array<CanvasInstruction>& instructions = m_Instructions.instructions;
        std::vector<Canvas*> numbered;
        size_t next = 0;
        // Nested canvases whose placeholder lies before instruction `end` draw before it.
        auto childrenBefore = [&](size_t end)
        {
            for (; next < end && next < instructions.size(); ++next)
            {
                const CanvasInstruction& in = instructions[next];
                if (!in.nestedCanvas || in.childIndex < 0 || size_t(in.childIndex) >= m_PlacedChildren.size())
                    continue;
                Canvas* child = m_PlacedChildren[size_t(in.childIndex)];
                // An overriding canvas is a sorting root and is numbered in a count of its own.
                if (child == nullptr || child->m_OverrideSorting)
                    continue;
                child->NumberAbsoluteDepths(counter);
                numbered.push_back(child);
            }
        };
        for (InstructionHandle* handle : m_Instructions.handles)
        {
            if (handle == nullptr)
                continue;
            childrenBefore(size_t(std::max(handle->index, 0)));
            handle->absoluteDepth = counter++;
            // Passes over the element's own instruction, and never steps back, so a placeholder is
            // visited once.
            next = std::max(next, size_t(std::max(handle->index, 0)) + 1);
        }
        childrenBefore(instructions.size());
        // Children that have no placeholder take the last numbers, which agrees with WalkBatches
        // drawing them at the end.
        for (Canvas* child : m_Children)
            if (std::find(numbered.begin(), numbered.end(), child) == numbered.end())
                child->NumberAbsoluteDepths(counter);
    }

    // The cursor moves on even when null is returned for an empty slot or an overriding canvas.
    // That keeps the nth nested batch paired with the nth placed child.
    Canvas* Canvas::NextNestedBatchChild(size_t& placed) const
    {
        if (placed >= m_PlacedChildren.size())
            return nullptr;
        Canvas* child = m_PlacedChildren[placed++];
        return child != nullptr && !child->m_OverrideSorting ? child : nullptr;
    }

    // Shared traversal for camera and overlay drawing. Nested batches carry no canvas of their own
    // here and are matched to m_PlacedChildren by position, so they have to keep the order of the
    // placeholders.
    template <class DrawBatch, class DrawChild> void Canvas::WalkBatches(DrawBatch draw, DrawChild drawChild)
    {
        std::vector<Canvas*> drawn;
        size_t placed = 0;
        for (const CanvasBatch& batch : m_Batches.batches)
        {
            if (!batch.nestedCanvas)
            {
                draw(batch);
                continue;
            }
            if (Canvas* child = NextNestedBatchChild(placed))
            {
                drawChild(*child);
                drawn.push_back(child);
            }
        }
        // Catches the children that no nested batch led to, for instance when the batch list is
        // empty because the group alpha was zero.
        for (Canvas* child : m_Children)
            if (std::find(drawn.begin(), drawn.end(), child) == drawn.end())
                drawChild(*child);
    }

    void Canvas::SyncRenderers()
    {
        // Moves are looked for in a pass of their own: a pixel-perfect canvas tells the moved
        // elements' scripts, which may add or remove renderers of this list before the sync.
        CanvasRenderer::NoteMovedTransforms();
        // Goes by index and reads the size again at each step, so the loop does not depend on
        // iterators that a change to the list would invalidate.
        for (size_t i = 0; i < m_Instructions.owners.size(); ++i)
            if (CanvasRenderer* owner = m_Instructions.owners[i])
                owner->PollTransformAndAlpha();
        bool changed = false;
        // The compound assignment always evaluates the call, so each renderer is synced even after
        // an earlier one has reported a change.
        for (CanvasRenderer* owner : m_Instructions.owners)
            if (owner != nullptr)
                changed |= owner->SyncToInstructions();
        if (changed)
            m_Instructions.flags |= kRebuildBatches;
    }

    void Canvas::UpdateBatches(bool updateRectTransform)
    {
        // The steps below rewrite the instructions that an earlier build may still be reading.
        CompleteBatchBuild();
        if (updateRectTransform)
            UpdateCanvasRectTransform(false);
        // A moved root re-expresses every element in its space.
        Transform* rootTransform = GetRootCanvas().GetTransformPtr();
        if (rootTransform != nullptr)
        {
            const Matrix4x4f worldToLocal = rootTransform->GetWorldToLocalMatrix();
            if (std::memcmp(&worldToLocal, &m_Instructions.rootWorldToLocal, sizeof(Matrix4x4f)) != 0)
            {
                m_Instructions.rootWorldToLocal = worldToLocal;
                for (CanvasRenderer* owner : m_Instructions.owners)
                    if (owner != nullptr)
                        owner->RaiseDirty(kDirtyBatches | kDirtyTransform | kDirtyWorldRect);
            }
        }
        m_GroupAlpha = GetInheritedGroupAlpha(GetTransformPtr());
        // The flag is tested first, since it settles the matter without a walk through the
        // hierarchy. Syncing comes afterwards because it works on the owners of the finished list.
        if ((m_Instructions.flags & kRebuildInstructions) != 0 || !InstructionListMatchesHierarchy())
            RebuildInstructionList();
        SyncRenderers();
        if (m_Instructions.flags & kRebuildBatches)
        {
            BatchBuildSettings settings;
            Canvas& root = GetRootCanvas();
            settings.notWorldSpace = GetRenderMode() != kRenderModeWorld;
            // The bucket size is taken from the root, so the whole tree is batched with the same
            // factor; 0 stands for the default of 0.1.
            settings.bucketFactor = root.m_SortingBucketNormalizedSize == 0 ? 0.1f : root.m_SortingBucketNormalizedSize;
            settings.minimumCellSize = 120;
            if (RectTransform* rect = dynamic_kolvi_object_cast<RectTransform>(GetTransformPtr()))
            {
                const Rectf r = rect->GetRect();
                // The longer side of the rect sets the cell size: 1920 by 1080 with a factor of
                // 0.1 gives 192. The cap keeps the number within the range of int32_t, and the
                // line after it never lets the size fall below 1.
                const double scaled = std::min(
                    double(std::max(std::fabs(r.width), std::fabs(r.height))) * settings.bucketFactor, 2147483520.0);
                settings.minimumCellSize = int32_t(scaled) < 2 ? 1 : int32_t(scaled);
            }
            settings.channelFlags = uint32_t(m_AdditionalShaderChannelsFlag);
            settings.linearColorSpace = GetActiveColorSpace() == 1;
            // A group alpha of zero makes the whole canvas invisible. Building from no
            // instructions empties the batches while the list itself is kept.
            const size_t count = m_GroupAlpha > 0.0f ? m_Instructions.instructions.size() : 0;
            ScheduleCanvasBatchBuild(m_Batches, m_BuildState, m_Instructions.instructions.data(), count,
                                     m_Instructions.vertexTotal, m_Instructions.indexTotal, settings);
            m_Instructions.flags &= uint16_t(~kRebuildBatches);
            // New batches can change the content box, and the box of each canvas above includes
            // it.
            for (Canvas* c = this; c != nullptr; c = c->m_Parent)
                c->MarkHierarchyBoundsStale();
        }
        // Overriding canvases are not in this list; they are kept in the manager's.
        for (Canvas* child : m_Children)
            child->UpdateBatches(updateRectTransform);
    }

    void Canvas::EmitBatches(Camera* camera, uint16_t& counter, bool forced)
    {
        CompleteBatchBuild();
        // A null camera passes, and forced lets a disabled camera draw as well.
        if (camera != nullptr && !forced && !camera->IsActiveAndEnabled())
            return;
        GameObject* gameObject = GetGameObjectPtr();
        const int layer = gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
        Transform* rootTransform = GetRootCanvas().GetTransformPtr();
        // The batches are in the root's space, so its matrix takes them to the world for nested
        // canvases too. The layer, in contrast, comes from each canvas's own object.
        const Matrix4x4f matrix = rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : Matrix4x4f();
        WalkBatches(
            [&](const CanvasBatch& batch)
            {
                // Counted up before use and shared by reference with the nested canvases, so the
                // numbers rise in draw order across the tree.
                ++counter;
                CreateCanvasBatchRenderer(*this, batch, matrix, layer, camera, counter);
            },
            [&](Canvas& child) { child.EmitBatches(camera, counter, forced); });
    }

    void Canvas::DrawBatchOverlay(const CanvasBatch& batch, const Matrix4x4f& projection)
    {
        // The batch stores the material's ID and not a pointer, so a material destroyed since the
        // build comes back as null and the batch is skipped.
        Material* material = dynamic_kolvi_object_cast<Material>(Object::IDToPointer(batch.material));
        if (material == nullptr || m_Batches.buffers == nullptr || !HasGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        // The projection passed in already includes the root's transform, so the view and world
        // matrices are set to the default matrix to keep out whatever was drawn before.
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f());
        device.SetWorldMatrix(Matrix4x4f());
        DrawCanvasSubBatches(*material, m_Batches, batch);
    }

    void Canvas::RenderOverlay()
    {
        RenderLoopProfileScope profile(g_CanvasRenderOverlaysMarker);
        GameObject* gameObject = GetGameObjectPtr();
        // Scenes kept out of the default view (their mask lacks its bit) show no overlays.
        if (gameObject == nullptr || (GetSceneCullingMask(*gameObject) & kDefaultSceneCullingMask) == 0)
            return;
        CompleteBatchBuild();
        Canvas& root = GetRootCanvas();
        const Vector2f size = DisplaySize(root.m_TargetDisplay);
        Matrix4x4f ortho;
        // Maps the display's pixels, from (0, 0) to its size, onto the screen. On a 1920 by 1080
        // display a vertex at the root's origin is first moved to (960, 540) by the root's matrix
        // and then lands in the middle.
        ortho.SetOrtho(0, size.x, 0, size.y, -1000.0f, 1000.0f);
        Transform* rootTransform = root.GetTransformPtr();
        const Matrix4x4f projection =
            ortho * (rootTransform != nullptr ? rootTransform->GetLocalToWorldMatrix() : Matrix4x4f());
        // A nested canvas works out its projection from the same root, so it lines up with its
        // parent, and it checks its own scene mask again.
        WalkBatches([&](const CanvasBatch& batch) { DrawBatchOverlay(batch, projection); },
                    [](Canvas& child) { child.RenderOverlay(); });
    }
} // namespace UI
