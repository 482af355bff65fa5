/*
 * Setters store an element's state and mark in m_Dirty what changed; nothing reaches the canvas
 * until SyncToInstructions copies the marked parts into the element's main and pop instructions.
 * Moves and inherited alpha have no setter, so NoteMovedTransforms flags moved elements and
 * PollTransformAndAlpha turns the flags and version changes into dirty bits before a sync.
 * AddInstruction ties the element to a slot in the canvas's list, and RemoveInstructions or
 * DetachFromCanvas unties it. Mesh data is reference counted: the element holds one reference and
 * each instruction holds its own.
 */
#include "Modules/UI/CanvasRenderer.h"

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformSystemInterest.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

namespace UI
{
    IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(CanvasRenderer, "CanvasRenderer", "UI", 222,
                                            &CanvasRenderer::InitializeClass, nullptr, &CanvasRenderer::CleanupClass)
    IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)

    CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
    {
        // A zero matrix stands for an element never synced, which is how PollWorldMatrix tells the
        // first placement from a move.
        m_LastLocalToWorld.SetZero();
    }

    CanvasRenderer::~CanvasRenderer()
    {
        ReleaseMesh();
    }

    namespace
    {
        const char kMovedElementsSystem[] = "UI.CanvasRendererMoved";
        int32_t g_MovedElementsSystem = -1;

        // The changes that can alter a local-to-world matrix. A change of parent belongs here,
        // since the same local values give another world matrix under another parent.
        constexpr uint32_t kWorldMatrixKinds =
            TransformChangeKindBit(kChangePosition) | TransformChangeKindBit(kChangeRotation) |
            TransformChangeKindBit(kChangeScale) | TransformChangeKindBit(kChangeParent);

        // The system watching elements' transforms in the dispatcher of now, registered on
        // first use: a dispatcher made again (tests, a restart of the transform module) gets
        // its own registration instead of a number another system may hold there.
        int32_t MovedElementsSystem(TransformChangeDispatch* dispatch)
        {
            if (dispatch == nullptr)
                return -1;
            if (g_MovedElementsSystem >= 0 &&
                std::strcmp(dispatch->GetSystemName(g_MovedElementsSystem), kMovedElementsSystem) == 0)
                return g_MovedElementsSystem;
            g_MovedElementsSystem = dispatch->RegisterSystemWithTypeInterest(
                kMovedElementsSystem, TypeOf<CanvasRenderer>(), kWorldMatrixKinds);
            return g_MovedElementsSystem;
        }
    } // namespace

    void CanvasRenderer::InitializeClass() {}

    // The system is unregistered only if the number still carries this system's name, as a
    // dispatcher made since may have given the number to another. The number is forgotten either
    // way, so the next use registers afresh.
    void CanvasRenderer::CleanupClass()
    {
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        if (dispatch != nullptr && g_MovedElementsSystem >= 0 &&
            std::strcmp(dispatch->GetSystemName(g_MovedElementsSystem), kMovedElementsSystem) == 0)
            dispatch->UnregisterSystem(g_MovedElementsSystem);
        g_MovedElementsSystem = -1;
    }

    // Collects the transforms reported as changed and flags the renderers on their objects. It
    // reads no matrix itself; the next PollTransformAndAlpha does that and clears the flag.
    void CanvasRenderer::NoteMovedTransforms()
    {
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        const int32_t system = MovedElementsSystem(dispatch);
        if (system < 0)
            return;
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        if (dispatch->GetChangedTransforms(system, changed) == 0)
            return;
        for (const TransformAccess& access : changed)
        {
            Transform* transform = access.hierarchy->transforms[access.index];
            GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr)
                continue;
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Kolvi::Component* component = gameObject->GetComponentPtrAtIndex(i);
                if (component != nullptr && component->IsDerivedFrom<CanvasRenderer>())
                    static_cast<CanvasRenderer*>(component)->m_TransformMoved = true;
            }
        }
    }

    // Looks at the change bit that no report has passed on yet: for system 3 that is bit 8 of the
    // transform's mask. Whenever tracking cannot answer, for an unwatched element or one without a
    // transform, the result is true, so the caller reads the matrix instead of trusting an old
    // one.
    bool CanvasRenderer::TransformFlaggedSinceLastReport() const
    {
        const int32_t system = g_MovedElementsSystem;
        Transform* transform = GetTransformPtr();
        if (!m_TransformWatched || system < 0 || transform == nullptr)
            return true;
        const TransformAccess access = transform->GetTransformAccess();
        return access.hierarchy == nullptr ||
               (access.hierarchy->changedMasks[access.index] & (uint64_t(1) << system)) != 0;
    }

    template <class TransferFunction> void CanvasRenderer::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CullTransparentMesh, "m_CullTransparentMesh", TransferMetaFlags(0x800000));
    }

    Transform* CanvasRenderer::GetTransformPtr() const
    {
        GameObject* gameObject = GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    }

    // Returns the nearest canvas up the hierarchy, starting at the parent unless includeSelf is
    // set; null when there is none or the transform is null. A canvas being destroyed is passed
    // over, so elements find the one above it.
    Canvas* FindCanvasAbove(Transform* transform, bool includeSelf)
    {
        for (Transform* t = includeSelf ? transform : (transform != nullptr ? transform->GetParent() : nullptr);
             t != nullptr; t = t->GetParent())
        {
            GameObject* gameObject = t->GetGameObjectPtr();
            if (gameObject == nullptr)
                continue;
            // A disabled canvas still holds the elements below it: they are hidden with it,
            // not drawn by the canvas above.
            Canvas* canvas = gameObject->QueryComponent<Canvas>();
            if (canvas != nullptr && !canvas->IsBeingDestroyed())
                return canvas;
        }
        return nullptr;
    }

    // Gives up the element's own reference. Clearing the pointer makes a second call harmless,
    // which matters because both cleanup and the destructor come here.
    void CanvasRenderer::ReleaseMesh()
    {
        if (m_Mesh != nullptr)
        {
            m_Mesh->Release();
            m_Mesh = nullptr;
        }
    }

    // Takes a reference to the mesh's shared data, not to the mesh object. A null or unreadable
    // mesh leaves the element with no mesh and default bounds, and the dirty bits are set in every
    // case, so the instructions let go of the old data at the next sync.
    void CanvasRenderer::SetMesh(Mesh* mesh)
    {
        ReleaseMesh();
        m_LocalBounds = UIBounds();
        if (mesh != nullptr)
        {
            if (mesh->IsReadable())
            {
                m_Mesh = mesh->AcquireSharedMeshData();
                m_LocalBounds.min = mesh->GetBounds().GetMin();
                m_LocalBounds.max = mesh->GetBounds().GetMax();
                if (mesh->GetSubMeshCount() > uint32_t(kMaxCanvasSubMeshes))
                    WarningStringObject(Format("Mesh '%s' has more than the %d submeshes. Extra submeshes will be "
                                               "ignored.",
                                               mesh->GetName(), kMaxCanvasSubMeshes)
                                            .c_str(),
                                        GetInstanceID());
            }
            else
            {
                ErrorStringObject(Format("Mesh '%s' is not readable and can not be used. The CanvasRenderer requires "
                                         "read access to the mesh.",
                                         mesh->GetName())
                                      .c_str(),
                                  GetInstanceID());
            }
        }
        m_Dirty |= kDirtyBatches | kDirtyMesh | kDirtyLocalBounds | kDirtyWorldRect;
    }

    // Drops the mesh, main materials and textures and turns the colour white. Pop materials,
    // culling and clipping stay as they are. The force bit lets the next sync go through even if
    // the game object is inactive, so a cleared element does not keep its old picture in the list.
    void CanvasRenderer::Clear()
    {
        SetMesh(nullptr);
        m_Color = ColorRGBAf(1, 1, 1, 1);
        m_Materials.clear();
        m_Texture = 0;
        m_AlphaTexture = 0;
        m_TexelSize = Vector4f(0, 0, 0, 0);
        m_Alpha8Texture = false;
        m_Dirty |= kDirtyBatches | kDirtyForce | kDirtyColor | kDirtyMesh | kDirtyMaterials | kDirtyLocalBounds |
                   kDirtyWorldRect;
    }

    void CanvasRenderer::SetColor(const ColorRGBAf& color)
    {
        m_Color = color;
        // Re-batching even for the same colour lets scripts force a rebuild.
        m_Dirty |= kDirtyBatches | kDirtyColor;
    }

    // A negative count is taken as 0. Growing from 1 to 3 keeps the first material and adds two
    // slots with ID 0; shrinking drops the last ones. The count also limits how many submeshes are
    // drawn.
    void CanvasRenderer::SetMaterialCount(int count)
    {
        count = std::max(count, 0);
        if (count == int(m_Materials.size()))
            return;
        m_Materials.resize(size_t(count), 0);
        m_Dirty |= kDirtyBatches | kDirtyMaterials;
    }

    void CanvasRenderer::SetPopMaterialCount(int count)
    {
        count = std::max(count, 0);
        if (count == int(m_PopMaterials.size()))
            return;
        m_PopMaterials.resize(size_t(count), 0);
        m_Dirty |= kDirtyBatches | kDirtyMaterials;
    }

    // The slot must exist already, so SetMaterialCount comes first; an index out of range logs an
    // error and changes nothing.
    void CanvasRenderer::SetMaterial(int32_t materialID, int index)
    {
        if (index < 0 || index >= int(m_Materials.size()))
        {
            ErrorStringObject("Failed setting material. Index is out of bounds.", GetInstanceID());
            return;
        }
        if (m_Materials[size_t(index)] == materialID)
            return;
        m_Materials[size_t(index)] = materialID;
        m_Dirty |= kDirtyBatches | kDirtyMaterials;
    }

    void CanvasRenderer::SetPopMaterial(int32_t materialID, int index)
    {
        if (index < 0 || index >= int(m_PopMaterials.size()))
        {
            ErrorStringObject("Failed setting material. Index is out of bounds.", GetInstanceID());
            return;
        }
        if (m_PopMaterials[size_t(index)] == materialID)
            return;
        m_PopMaterials[size_t(index)] = materialID;
        m_Dirty |= kDirtyBatches | kDirtyMaterials;
    }

    // Gives 0 for an index out of range, the same value as a slot that was never filled.
    int32_t CanvasRenderer::GetMaterialID(int index) const
    {
        return index >= 0 && index < int(m_Materials.size()) ? m_Materials[size_t(index)] : 0;
    }

    void CanvasRenderer::SetTexture(Texture* texture)
    {
        const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0;
        Texture2D* texture2D = dynamic_kolvi_object_cast<Texture2D>(texture);
        // The format is compared along with the ID, because a texture can keep its ID while
        // becoming, or ceasing to be, an alpha-only one.
        const bool alpha8 = texture2D != nullptr && texture2D->GetTextureFormat() == kTexFormatAlpha8;
        const bool changed = id != m_Texture || alpha8 != m_Alpha8Texture;
        m_Texture = id;
        m_Alpha8Texture = alpha8;
        if (texture != nullptr)
        {
            const Vector2f texel = texture->GetTexelSize();
            m_TexelSize = Vector4f(texel.x, texel.y, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
        }
        else
            m_TexelSize = Vector4f(0, 0, 0, 0);
        if (changed)
            m_Dirty |= kDirtyBatches | kDirtyMaterials;
    }

    void CanvasRenderer::SetAlphaTexture(Texture* texture)
    {
        const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID().m_ID) : 0;
        if (id == m_AlphaTexture)
            return;
        m_AlphaTexture = id;
        m_Dirty |= kDirtyBatches | kDirtyMaterials;
    }

    // Culling affects both the instruction's flag and the vertex totals, since a culled element
    // counts as empty; the counts bit covers the two.
    void CanvasRenderer::SetCull(bool cull)
    {
        if (cull == m_Cull)
            return;
        m_Cull = cull;
        m_Dirty |= kDirtyBatches | kDirtyCounts;
    }

    void CanvasRenderer::SetCullTransparentMesh(bool value)
    {
        if (value == m_CullTransparentMesh)
            return;
        m_CullTransparentMesh = value;
        m_Dirty |= kDirtyBatches | kDirtyCounts;
    }

    void CanvasRenderer::EnableRectClipping(const Rectf& rect)
    {
        if (m_ClipEnabled && m_ClipRect == rect)
            return;
        m_ClipEnabled = true;
        m_ClipRect = rect;
        m_Dirty |= kDirtyBatches | kDirtyClip;
    }

    void CanvasRenderer::DisableRectClipping()
    {
        if (!m_ClipEnabled)
            return;
        m_ClipEnabled = false;
        m_Dirty |= kDirtyBatches | kDirtyClip;
    }

    // A pop instruction is a second entry in the canvas's list, which a sync cannot add, so this
    // asks the canvas to rebuild its instructions instead of setting a dirty bit here.
    void CanvasRenderer::SetHasPopInstruction(bool value)
    {
        if (value == m_HasPopInstruction)
            return;
        m_HasPopInstruction = value;
        NoteHierarchyStructureChange();
        if (m_Canvas != nullptr)
            m_Canvas->SetRebuildFlags(kRebuildInstructions | kRebuildBatches);
    }

    // Called once for the main instruction and, with pop set, once for the pop instruction. The
    // list keeps the address of the handle, a member of this element, so RemoveInstructions or the
    // list itself must drop it before the element goes away.
    void CanvasRenderer::AddInstruction(InstructionList& list, Canvas& canvas, bool pop)
    {
        m_Canvas = &canvas;
        InstructionHandle& handle = pop ? m_PopHandle : m_MainHandle;
        handle.list = &list;
        // Both positions are read before the entries are pushed: with 5 instructions and 7 handles
        // in the list, this element gets index 5 and slot 7.
        handle.index = int32_t(list.instructions.size());
        handle.slot = int32_t(list.handles.size());
        list.instructions.push_back(CanvasInstruction());
        list.owners.push_back(this);
        list.handles.push_back(&handle);
        list.flags |= kRebuildBatches | kRebuildInstructions;
        // Counting starts from nothing, so the list's totals must not include this element any
        // more; the next UpdateCounts adds the whole mesh.
        m_VertexContribution = 0;
        m_IndexContribution = 0;
        // A new instruction holds only defaults and needs every field written. The force bit is
        // left out, so an inactive element still waits until it is active.
        m_Dirty |= kDirtyAllButForce;
    }

    // Takes the element out of the list without moving the others: its entries are emptied, not
    // erased, because other handles refer to their instructions by index. The rebuild flags tell
    // the canvas that the list now has gaps. An element with no instructions passes through
    // unchanged.
    void CanvasRenderer::RemoveInstructions()
    {
        for (InstructionHandle* handle : {&m_MainHandle, &m_PopHandle})
        {
            InstructionList* list = handle->list;
            if (list == nullptr)
                continue;
            if (handle->index >= 0 && size_t(handle->index) < list->instructions.size())
            {
                CanvasInstruction& in = list->instructions[size_t(handle->index)];
                // The instruction's own reference, apart from the one in m_Mesh, which the element
                // keeps.
                if (in.meshData != nullptr)
                {
                    in.meshData->Release();
                    in.meshData = nullptr;
                }
                list->owners[size_t(handle->index)] = nullptr;
            }
            if (handle->slot >= 0 && size_t(handle->slot) < list->handles.size())
                list->handles[size_t(handle->slot)] = nullptr;
            list->flags |= kRebuildBatches | kRebuildInstructions;
            handle->Reset();
        }
        if (m_Canvas != nullptr)
        {
            InstructionList& list = m_Canvas->GetInstructionList();
            // The totals are unsigned, so no more than what is there is taken off: a total of 10
            // less a contribution of 12 gives 0 and does not wrap round.
            list.vertexTotal -= std::min(list.vertexTotal, m_VertexContribution);
            list.indexTotal -= std::min(list.indexTotal, m_IndexContribution);
        }
        m_VertexContribution = 0;
        m_IndexContribution = 0;
    }

    // Forgets the canvas and both handles without writing to the list. Unlike RemoveInstructions
    // it leaves the entries, their mesh references and the totals to whoever holds the list.
    void CanvasRenderer::DetachFromCanvas()
    {
        m_MainHandle.Reset();
        m_PopHandle.Reset();
        m_Canvas = nullptr;
        m_VertexContribution = 0;
        m_IndexContribution = 0;
    }

    // Null when the handle is not tied to a list or its index lies beyond the end. The pointer
    // goes into a vector, so it holds only until instructions are added.
    CanvasInstruction* CanvasRenderer::Instruction(InstructionHandle& handle)
    {
        if (handle.list == nullptr || handle.index < 0 || size_t(handle.index) >= handle.list->instructions.size())
            return nullptr;
        return &handle.list->instructions[size_t(handle.index)];
    }

    // Keeps the canvas's vertex and index totals right by swapping this element's last
    // contribution for its present one. With a total of 100 and a contribution that falls from 8
    // to 4, the total becomes 96. Calling it again without a change does nothing.
    void CanvasRenderer::UpdateCounts()
    {
        if (m_Canvas == nullptr)
            return;
        uint32_t vertices = 0, indices = 0;
        if (!m_Cull && m_Mesh != nullptr)
        {
            // Only the submeshes that can be drawn are counted, the same limit that the sync
            // applies.
            const size_t count = std::min<size_t>(m_Mesh->subMeshes.size(), kMaxCanvasSubMeshes);
            for (size_t s = 0; s < count; ++s)
            {
                vertices += m_Mesh->subMeshes[s].vertexCount;
                indices += m_Mesh->subMeshes[s].indexCount;
            }
            // The pop instruction draws the same mesh a second time, so 4 vertices and 6 indices
            // count as 8 and 12.
            if (m_HasPopInstruction)
            {
                vertices *= 2;
                indices *= 2;
            }
        }
        InstructionList& list = m_Canvas->GetInstructionList();
        if (vertices != m_VertexContribution)
        {
            list.vertexTotal -= std::min(list.vertexTotal, m_VertexContribution);
            list.vertexTotal += vertices;
            m_VertexContribution = vertices;
        }
        if (indices != m_IndexContribution)
        {
            list.indexTotal -= std::min(list.indexTotal, m_IndexContribution);
            list.indexTotal += indices;
            m_IndexContribution = indices;
        }
    }

    // Finds changes that no setter reports. The matrix is read when the element is unwatched or
    // flagged as moved, the alpha when the hierarchy or a group changed, and an element with
    // neither costs a few comparisons. Results go into the dirty bits; no instruction is written
    // here.
    void CanvasRenderer::PollTransformAndAlpha()
    {
        const uint64_t structure = GetHierarchyStructureVersion(), groups = GetCanvasGroupVersion();
        const bool alphaCurrent = structure == m_AlphaStructureVersion && groups == m_AlphaGroupVersion;
        // A watched element the tracking saw no change of stands where it was last read.
        if (m_TransformWatched && !m_TransformMoved && alphaCurrent)
            return;
        Transform* transform = GetTransformPtr();
        if (transform == nullptr)
            return;
        if (!m_TransformWatched || m_TransformMoved)
            PollWorldMatrix(*transform);
        // The walk up every ancestor's components is repeated only when a group or the
        // hierarchy changed since the last one.
        if (alphaCurrent)
            return;
        // The versions stored are those read at the top, before the walk, so a change made after
        // that point still shows up as a difference at the next poll.
        m_AlphaStructureVersion = structure;
        m_AlphaGroupVersion = groups;
        const float alpha = GetInheritedGroupAlpha(transform);
        // Another group somewhere in the scene also raises the version, so the alpha is compared
        // before anything is marked for rebuilding.
        if (alpha != m_InheritedAlpha)
        {
            m_InheritedAlpha = alpha;
            m_Dirty |= kDirtyBatches | kDirtyAlpha;
        }
    }

    // Registers the transform for tracking, then compares its matrix with the last one seen. An
    // element that cannot be watched keeps m_TransformWatched false and has its matrix read at
    // every poll.
    void CanvasRenderer::PollWorldMatrix(Transform& transform)
    {
        // Watched before the read, so a change after it is reported.
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        const int32_t system = MovedElementsSystem(dispatch);
        if (system >= 0 && transform.GetTransformAccess().hierarchy != nullptr)
        {
            SetTransformSystemInterest(dispatch, transform, system, true);
            m_TransformWatched = true;
        }
        else
            m_TransformWatched = false;
        // Cleared before the read for the same reason that the watch is set first: a flag raised
        // from here on belongs to a later change.
        m_TransformMoved = false;
        const Matrix4x4f localToWorld = transform.GetLocalToWorldMatrix();
        // A comparison of bytes, exact and cheap; 0 and -0 count as different, which costs at most
        // one needless update.
        if (std::memcmp(&localToWorld, &m_LastLocalToWorld, sizeof(Matrix4x4f)) != 0)
        {
            // A zero matrix is the one never synced yet: placing an element is no move.
            static const Matrix4x4f kNeverSynced = []
            {
                Matrix4x4f zero;
                zero.SetZero();
                return zero;
            }();
            const bool moved = std::memcmp(&m_LastLocalToWorld, &kNeverSynced, sizeof(Matrix4x4f)) != 0;
            m_LastLocalToWorld = localToWorld;
            m_Dirty |= kDirtyBatches | kDirtyClip | kDirtyTransform | kDirtyWorldRect;
            // A pixel-perfect element snaps to the pixels of where it now stands.
            if (moved && m_Canvas != nullptr && m_Canvas->GetRenderMode() != kRenderModeWorld &&
                m_Canvas->GetPixelPerfect())
                if (GameObject* gameObject = GetGameObjectPtr())
                {
                    MessageData data;
                    gameObject->SendMessageAny(kRectTransformDimensionsChange, data);
                }
        }
    }

    // Tells whether the element's place or extent has changes not yet synced. The dirty bits are
    // only read, so it stays true until SyncToInstructions clears them, and a new mesh counts as
    // well because it changes the local bounds.
    bool CanvasRenderer::HasMoved()
    {
        // A move made since the canvases last asked the tracking is still only flagged.
        if (TransformFlaggedSinceLastReport())
            m_TransformMoved = true;
        PollTransformAndAlpha();
        return (m_Dirty & (kDirtyWorldRect | kDirtyTransform | kDirtyLocalBounds | kDirtyForce)) != 0;
    }

    // Copies the dirty parts into the instructions and tells the caller whether the change matters
    // for the batches. When it stops early, because there is no main instruction or the object is
    // inactive without the force bit, the bits stay set and are applied by a later sync.
    bool CanvasRenderer::SyncToInstructions()
    {
        CanvasInstruction* main = Instruction(m_MainHandle);
        if (main == nullptr || m_Dirty == 0)
            return false;
        GameObject* gameObject = GetGameObjectPtr();
        if ((gameObject == nullptr || !gameObject->IsActive()) && (m_Dirty & kDirtyForce) == 0)
            return false;
        // The bits are moved to a local so that both targets see the same set, while a bit set
        // during the sync is kept for the next one.
        const uint16_t bits = m_Dirty;
        m_Dirty = 0;
        if (bits & kDirtyCounts)
            UpdateCounts();
        if (bits & kDirtyMesh)
            UpdateCounts();
        Transform* transform = GetTransformPtr();
        for (int target = 0; target < 2; ++target)
        {
            InstructionHandle& handle = target == 0 ? m_MainHandle : m_PopHandle;
            CanvasInstruction* in = Instruction(handle);
            if (in == nullptr)
                continue;
            // Mesh, transform, colour and clip are the same for both instructions; the materials
            // and the order are what set the pop instruction apart.
            const std::vector<int32_t>& materials = target == 0 ? m_Materials : m_PopMaterials;
            if (bits & kDirtyOrder)
                in->order = handle.index;
            if ((bits & kDirtyTransform) && transform != nullptr)
            {
                // Storing the matrix here as well lets the next poll compare with what the
                // instruction holds. The product takes the element from its own space through the
                // world into the space of the canvas root.
                m_LastLocalToWorld = transform->GetLocalToWorldMatrix();
                in->transform = handle.list->rootWorldToLocal * m_LastLocalToWorld;
            }
            if (bits & kDirtyCounts)
            {
                in->culled = m_Cull;
                in->cullTransparentMesh = m_CullTransparentMesh;
            }
            if (bits & kDirtyMesh)
            {
                // Each instruction holds its own reference, so the old one is released and the new
                // one retained, and data already in place is left alone. The element's reference
                // keeps m_Mesh alive throughout.
                if (in->meshData != m_Mesh)
                {
                    if (in->meshData != nullptr)
                        in->meshData->Release();
                    in->meshData = m_Mesh;
                    if (m_Mesh != nullptr)
                        m_Mesh->Retain();
                }
            }
            if (bits & (kDirtyMesh | kDirtyMaterials))
            {
                int copied = 0;
                if (m_Mesh != nullptr)
                {
                    copied = int(std::min<size_t>(m_Mesh->subMeshes.size(), kMaxCanvasSubMeshes));
                    for (int s = 0; s < copied; ++s)
                    {
                        const SubMesh& sub = m_Mesh->subMeshes[size_t(s)];
                        in->subMeshes[s] = UISubMesh{sub.firstByte, sub.indexCount, sub.firstVertex, sub.vertexCount};
                    }
                }
                // A submesh needs a material to be drawn: a mesh with 3 submeshes and 2 materials
                // gives 2, and an element without materials gives 0. The count depends on both, so
                // a change of either one comes here.
                in->subMeshCount = std::min(copied, std::min(int(materials.size()), kMaxCanvasSubMeshes));
            }
            if (bits & kDirtyLocalBounds)
                in->localBounds = m_LocalBounds;
            // Comes after the transform and the local bounds were written, so the rectangle is
            // worked out from the values of this sync.
            if (bits & (kDirtyWorldRect | kDirtyLocalBounds | kDirtyTransform))
                in->UpdateWorldRect();
            if (bits & kDirtyClip)
            {
                in->clipEnabled = m_ClipEnabled;
                in->clipRect = Vector4f(m_ClipRect.x, m_ClipRect.y, m_ClipRect.width, m_ClipRect.height);
            }
            if (bits & kDirtyColor)
                in->colour = Vector4f(m_Color.r, m_Color.g, m_Color.b, m_Color.a);
            if (bits & kDirtyAlpha)
            {
                // Walked again instead of using the polled value, because a new instruction sets
                // this bit without a poll having run.
                m_InheritedAlpha = GetInheritedGroupAlpha(transform);
                in->inheritedAlpha = m_InheritedAlpha;
            }
            if (bits & kDirtyMaterials)
            {
                // Every slot is written, the unused ones with 0, so no material from a longer list
                // stays behind.
                for (int m = 0; m < kMaxCanvasSubMeshes; ++m)
                    in->materials[m] = m < int(materials.size()) ? materials[size_t(m)] : 0;
                in->texture = m_Texture;
                in->alphaTexture = m_AlphaTexture;
                in->texelSize = m_TexelSize;
                in->alpha8Texture = m_Alpha8Texture;
            }
        }
        // Changes of content count by themselves, while a move or a clip change counts only
        // together with the batch bit. EnableRectClipping sets both and gives true; a new order
        // alone gives false.
        const bool always =
            (bits & (kDirtyLocalBounds | kDirtyMaterials | kDirtyMesh | kDirtyColor | kDirtyAlpha | kDirtyCounts)) != 0;
        const bool withBatchBit =
            (bits & kDirtyBatches) != 0 && (bits & (kDirtyWorldRect | kDirtyTransform | kDirtyClip)) != 0;
        return always || withBatchBit;
    }

    void CanvasRenderer::WillDestroyComponent()
    {
        Super::WillDestroyComponent();
        if (m_Canvas != nullptr)
        {
            // The build is completed before RemoveInstructions releases mesh data and empties
            // entries of the list. m_Canvas is cleared last, since the totals are corrected
            // through it.
            m_Canvas->CompleteBatchBuild();
            RemoveInstructions();
            m_Canvas = nullptr;
        }
    }

    void CanvasRenderer::MainThreadCleanup()
    {
        // After WillDestroyComponent the canvas is already null and this part is skipped; it does
        // the work when cleanup comes without that call.
        if (m_Canvas != nullptr)
        {
            m_Canvas->CompleteBatchBuild();
            RemoveInstructions();
            m_Canvas = nullptr;
        }
        ReleaseMesh();
        Super::MainThreadCleanup();
    }
} // namespace UI
