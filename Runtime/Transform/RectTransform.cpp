/*
 * Computes a rectangle and a local position from anchors, pivot, size delta and anchored position,
 * relative to the parent's rectangle. Data flows both ways: a layout change goes through
 * SetRectAndPropagate down to the children, while a position changed from outside is turned back
 * into an anchored position. Such outside changes are found through a bit in the hierarchy's
 * change masks, which the layout's own writes leave out. They are handled on demand by getters and
 * setters, or in bulk by UpdateAllRectTransforms. A global nesting count keeps this handling to
 * the outermost call.
 */
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <cmath>
#include <cstdint>
#include <cstring>

MessageIdentifier kRectTransformRemoved("OnRectTransformRemoved", MessageIdentifier::kSendToScripts);
MessageIdentifier kRectTransformDimensionsChange("OnRectTransformDimensionsChange", MessageIdentifier::kSendToScripts);

namespace UI
{
    DEFINE_OBJECT_FACTORY(RectTransform)
    IMPLEMENT_REGISTER_CLASS_FULL(RectTransform, "RectTransform", "", "Core", kPersistentTypeID_RectTransform,
                                  KOLVI_OBJECT_FACTORY_NAME(RectTransform), &RectTransform::InitializeClass, nullptr,
                                  &RectTransform::CleanupClass, nullptr, 0)
} // namespace UI
IMPLEMENT_OBJECT_SERIALIZE(UI::RectTransform)

namespace
{
    // Number of open NestingScopes. ProcessPendingPositionChanges does its work at depth 1 and
    // returns at once when deeper, so setters called from inside a conversion don't start another
    // one.
    int g_RectTransformNesting = 0;
    // Index from the change dispatch, or -1 while unregistered. It doubles as the bit number in
    // the hierarchy's change masks.
    int32_t g_GlobalTChangeSystem = -1;
    int32_t g_ParentHierarchyChangeSystem = -1;
    UI::RectTransform::SpriteRendererQuery g_SpriteQuery = nullptr;

    struct NestingScope
    {
        NestingScope() { ++g_RectTransformNesting; }
        ~NestingScope() { --g_RectTransformNesting; }
    };

    // Index 3 gives the mask 8. Without a registration the mask is 0, which excludes no system and
    // makes ProcessPendingPositionChanges skip its walk.
    uint64_t GlobalSystemBit()
    {
        return g_GlobalTChangeSystem >= 0 ? uint64_t(1) << g_GlobalTChangeSystem : 0;
    }

    // Equal within 10 units in the last place; values of different sign only
    // when both are zeros.
    bool AlmostEqualUlps(float a, float b)
    {
        // Also catches 0.0 against -0.0, which the sign test below would call different.
        if (a == b)
            return true;
        if (std::signbit(a) != std::signbit(b))
            return false;
        // For floats of one sign the bit patterns, taken as integers, rise with the magnitude, so
        // their difference counts the representable steps between them. Near 100 a step is about
        // 0.0000076, so values up to about 0.000076 apart count as equal.
        int32_t ia, ib;
        std::memcpy(&ia, &a, 4);
        std::memcpy(&ib, &b, 4);
        int64_t d = int64_t(ia) - int64_t(ib);
        return (d < 0 ? -d : d) <= 10;
    }

    bool AlmostEqual(const Vector2f& a, const Vector2f& b)
    {
        return AlmostEqualUlps(a.x, b.x) && AlmostEqualUlps(a.y, b.y);
    }

    // A new parent means a new reference rectangle, so each moved RectTransform is laid out again
    // and reports its changed size. The open scope keeps message handlers that call GetRect from
    // converting pending positions halfway through.
    void ParentHierarchyChanged(const TransformAccess* accesses, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Transform* t = accesses[i].hierarchy->transforms[accesses[i].index];
            if (UI::RectTransform* rect = dynamic_kolvi_object_cast<UI::RectTransform>(t))
            {
                NestingScope scope;
                rect->SetRectAndPropagate(1);
            }
        }
    }

    // Runs while the old parent is still in place, so that pending position changes are converted
    // against the rectangle they were made in.
    void BeforeParentChangedHandler(void*, int32_t, MessageData&)
    {
        UI::RectTransform::UpdateAllRectTransforms();
    }
} // namespace

namespace UI
{
    RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
        : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f), m_AnchoredPosition(0, 0),
          m_SizeDelta(100, 100), m_Pivot(0.5f, 0.5f)
    {
    }

    RectTransform::~RectTransform() = default;

    int32_t RectTransform::GetGlobalChangeSystem()
    {
        return g_GlobalTChangeSystem;
    }

    // The index checks make a repeated call harmless to the registrations, and CleanupClass sets
    // both back to -1 so that they can be made anew. If a dispatch doesn't exist, its index stays
    // -1.
    void RectTransform::InitializeClass()
    {
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            if (g_GlobalTChangeSystem < 0)
                g_GlobalTChangeSystem = dispatch->RegisterSystemWithTypeInterest(
                    "gRectTransformGlobalTChangeSystem", TypeOf<RectTransform>(),
                    TransformChangeKindBit(kChangePosition));
        if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
            if (g_ParentHierarchyChangeSystem < 0)
                g_ParentHierarchyChangeSystem = dispatch->RegisterSystemWithTypeInterest(
                    "gRectTransformParentHierarchyChangeSystem", TypeOf<RectTransform>(), kHierarchyParentChanged,
                    &ParentHierarchyChanged);
        // Data stored under the older field name is read into the anchored position.
        RegisterFieldRename("RectTransform", "m_Position", "m_AnchoredPosition");
        GetMessageHandler().RegisterMessageCallback(TypeOf<RectTransform>(), kBeforeTransformParentChanged,
                                                    &BeforeParentChangedHandler);
        PlayerLoop::SetStepFunction("PostLateUpdate/UpdateRectTransform", &RectTransform::UpdateAllRectTransforms);
    }

    void RectTransform::CleanupClass()
    {
        if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
            dispatch->UnregisterSystem(g_GlobalTChangeSystem);
        if (TransformHierarchyChangeDispatch* dispatch = TransformHierarchyChangeDispatch::Get())
            dispatch->UnregisterSystem(g_ParentHierarchyChangeSystem);
        g_GlobalTChangeSystem = g_ParentHierarchyChangeSystem = -1;
    }

    void RectTransform::SetSpriteRendererQuery(SpriteRendererQuery query)
    {
        g_SpriteQuery = query;
    }

    // A missing parent or a plain Transform yields an empty rectangle at the origin; both anchor
    // points then fall on (0, 0) and the size equals the size delta. A dirty parent is laid out
    // first, which can climb further up and, if its rectangle changes, also lays out its children,
    // including this one. Flag 0 keeps that quiet.
    Rectf RectTransform::GetParentRect()
    {
        RectTransform* parent = dynamic_kolvi_object_cast<RectTransform>(GetParent());
        if (parent == nullptr)
            return Rectf(0, 0, 0, 0);
        if (parent->m_RectDirty)
            parent->SetRectAndPropagate(0);
        return parent->m_Rect;
    }

    // Anchors are fractions of the parent's rectangle. With x = -200 and width 400, anchors 0 and
    // 1 give the points -200 and 200, while 0.5 gives 0.
    void RectTransform::GetAnchorReferencePoints(const Rectf& p, Vector2f& amin, Vector2f& amax) const
    {
        amin = Vector2f(p.x + p.width * m_AnchorMin.x, p.y + p.height * m_AnchorMin.y);
        amax = Vector2f(p.x + p.width * m_AnchorMax.x, p.y + p.height * m_AnchorMax.y);
    }

    // Returns bit 1 when the local position changed and bit 2 when the rectangle did. Example on
    // one axis: parent from -200 with width 400, anchors 0 and 1, pivot 0.5, anchored position 0
    // and size delta -20 give a width of 380, a pivot point at 0 and a rectangle starting at -190.
    uint32_t RectTransform::UpdateRectFromLayout()
    {
        Rectf parent = GetParentRect();
        Vector2f amin, amax;
        GetAnchorReferencePoints(parent, amin, amax);
        Vector2f pivotPoint(amin.x + m_AnchoredPosition.x + (amax.x - amin.x) * m_Pivot.x,
                            amin.y + m_AnchoredPosition.y + (amax.y - amin.y) * m_Pivot.y);
        float width = m_SizeDelta.x + (amax.x - amin.x);
        float height = m_SizeDelta.y + (amax.y - amin.y);

        uint32_t bits = 0;
        Vector3f local = GetLocalPosition();
        Vector3f wanted(pivotPoint.x, pivotPoint.y, local.z);
        if (wanted != local)
        {
            // Leaving out this class's own bit keeps the write from being taken for an outside
            // move and converted back into an anchored position.
            SetLocalPositionExcluding(wanted, GlobalSystemBit());
            QueueHierarchyForDispatch();
            bits |= 1;
        }
        // The rectangle is relative to the pivot, which is the transform's origin: width 100 with
        // pivot 0.25 spans -25 to 75.
        Rectf rect(-m_Pivot.x * width, -m_Pivot.y * height, width, height);
        if (rect.x != m_Rect.x || rect.y != m_Rect.y || rect.width != m_Rect.width || rect.height != m_Rect.height)
        {
            m_Rect = rect;
            bits |= 2;
        }
        // Must be cleared before the children are visited; otherwise their GetParentRect would
        // start laying out this transform again.
        m_RectDirty = false;
        return bits;
    }

    // Bit 1 of flags asks for the dimension message. The walk stops where the rectangle stays the
    // same, even if the transform moved, because children depend on the pivot-relative rectangle
    // alone. Plain Transform children are skipped with their subtrees, since a RectTransform below
    // one doesn't depend on this rectangle.
    void RectTransform::SetRectAndPropagate(uint32_t flags)
    {
        if ((UpdateRectFromLayout() & 2) == 0)
            return;
        // Children are remembered by ID because the messages sent during the walk reach scripts,
        // which may destroy or reparent them. An ID that no longer resolves is skipped.
        dynamic_array<int32_t> children(kMemTempAlloc);
        for (Transform* child : GetChildren())
            children.push_back(child->GetInstanceID());
        for (int32_t id : children)
            if (RectTransform* child = dynamic_kolvi_object_cast<RectTransform>(FindObjectByInstanceID(id)))
                child->SetRectAndPropagate(flags);
        // Sent after the recursion, so children report before their parent and handlers here see
        // finished children.
        if ((flags & 1) != 0)
        {
            MessageData data;
            SendMessageAny(kRectTransformDimensionsChange, data);
        }
    }

    // The inverse of UpdateRectFromLayout: subtracts the anchor reference point from the local
    // position. If both x anchors lie at -200, a local x of -150 gives an anchored x of 50.
    // Callers using the setter path must hold a NestingScope.
    void RectTransform::UpdateAnchoredPositionFromLocalPosition(bool viaSetter)
    {
        // Read before GetParentRect, because laying out a dirty parent can reach this transform
        // and overwrite the position that is to be converted.
        Vector3f local = GetLocalPosition();
        Rectf parent = GetParentRect();
        Vector2f amin, amax;
        GetAnchorReferencePoints(parent, amin, amax);
        // While this flag is set the stored layout wins: the position is recomputed from it and
        // the outside position is dropped, once.
        if (m_PositionFromLayout)
        {
            Vector3f wanted(amin.x + m_AnchoredPosition.x + (amax.x - amin.x) * m_Pivot.x,
                            amin.y + m_AnchoredPosition.y + (amax.y - amin.y) * m_Pivot.y, local.z);
            SetLocalPositionExcluding(wanted, GlobalSystemBit());
            m_PositionFromLayout = false;
            local = wanted;
        }
        Vector2f anchored(local.x - (amin.x + (amax.x - amin.x) * m_Pivot.x),
                          local.y - (amin.y + (amax.y - amin.y) * m_Pivot.y));
        // The setter ignores differences within rounding, and otherwise lays out again and sends
        // messages. The direct path just stores the value.
        if (viaSetter)
            SetAnchoredPosition(anchored);
        else
            m_AnchoredPosition = anchored;
    }

    // Converts outside moves not yet handled around this transform, so that the caller works with
    // current values. Does nothing in nested calls or without hierarchy storage.
    void RectTransform::ProcessPendingPositionChanges(bool viaSetter)
    {
        if (g_RectTransformNesting > 1 || !HasStorage())
            return;
        uint64_t bit = GlobalSystemBit();
        TransformAccess access = GetTransformAccess();
        if (bit != 0)
        {
            TransformHierarchy& record = *access.hierarchy;
            // Climbs as long as the parent has a pending change too, since a child's conversion
            // uses its parent's rectangle. If A, its child B and B's child C are all marked, a
            // call on C starts at A.
            int32_t top = int32_t(access.index);
            while (record.parentSlots[top] >= 0 && (record.changedMasks[record.parentSlots[top]] & bit) != 0)
                top = record.parentSlots[top];
            // Depth order puts parents before their children, and the subtree size bounds the walk
            // to the part below the starting slot.
            uint32_t n = record.subtreeSizes[top];
            int32_t s = top;
            for (uint32_t i = 0; i < n && s >= 0; ++i, s = record.nextInDepthOrder[s])
            {
                bool had = (record.changedMasks[s] & bit) != 0;
                // Cleared before converting, and for other transform types as well, so the same
                // change isn't handled again by a later call.
                record.changedMasks[s] &= ~bit;
                Transform* t = record.transforms[s];
                if (had && t != nullptr && t->GetType() == TypeOf<RectTransform>())
                    static_cast<RectTransform*>(t)->UpdateAnchoredPositionFromLocalPosition(viaSetter);
            }
        }
        QueueHierarchyForDispatch();
    }

    // Returns a reference to the member, so a later layout changes what the caller sees; copy it
    // to keep the values. A dirty rectangle is laid out here without dimension messages.
    const Rectf& RectTransform::GetRect()
    {
        NestingScope scope;
        ProcessPendingPositionChanges(true);
        if (m_RectDirty)
            SetRectAndPropagate(0);
        return m_Rect;
    }

    Vector2f RectTransform::GetAnchoredPosition()
    {
        NestingScope scope;
        ProcessPendingPositionChanges(true);
        return m_AnchoredPosition;
    }

// Pending moves are converted first, while the old field values still apply; afterwards the layout
// would overwrite the outside position. A value within rounding of the current one returns false
// and triggers nothing.
#define KOLVI_RECT_SETTER(Name, Field)                                                                                 \
    bool RectTransform::Name(const Vector2f& v)                                                                        \
    {                                                                                                                  \
        NestingScope scope;                                                                                            \
        ProcessPendingPositionChanges(true);                                                                           \
        if (AlmostEqual(v, Field))                                                                                     \
            return false;                                                                                              \
        Field = v;                                                                                                     \
        SetRectAndPropagate(1);                                                                                        \
        return true;                                                                                                   \
    }
    // Changing one field keeps the other four. With a parent width of 400, size delta 100 and both
    // x anchors at 0.5, moving the maximum anchor to 1 widens the rectangle from 100 to 300.
    KOLVI_RECT_SETTER(SetAnchorMin, m_AnchorMin)
    KOLVI_RECT_SETTER(SetAnchorMax, m_AnchorMax)
    KOLVI_RECT_SETTER(SetAnchoredPosition, m_AnchoredPosition)
    KOLVI_RECT_SETTER(SetSizeDelta, m_SizeDelta)
    KOLVI_RECT_SETTER(SetPivot, m_Pivot)
#undef KOLVI_RECT_SETTER

    void RectTransform::SendReapplyDrivenProperties()
    {
        RectTransformDrivenPropertiesService::Get().ReapplyDrivenProperties(*this);
    }

    // Layout runs at once only when none of the three listed mode bits is set. Driven properties
    // are reapplied in that case too, and on a pure activation; activation combined with another
    // bit doesn't match the equality test.
    void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
    {
        Transform::AwakeFromLoad(mode);
        const int32_t kNoLayoutBits =
            kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad;
        {
            NestingScope scope;
            // Comes before the flag below is set, so moves still pending at activation are
            // converted and not replaced by the stored layout.
            if ((mode & kActivateAwakeFromLoad) != 0)
                ProcessPendingPositionChanges(true);
            m_PositionFromLayout = true;
            if ((mode & kNoLayoutBits) == 0)
                SetRectAndPropagate(1);
            m_PositionFromLayout = false;
        }
        if (mode == kActivateAwakeFromLoad || (mode & kNoLayoutBits) == 0)
            SendReapplyDrivenProperties();
    }

    // Writes the fields directly, without the setters' layout and messages; the dirty flag leaves
    // the work to the next request for the rectangle.
    void RectTransform::Reset()
    {
        Transform::Reset();
        m_AnchorMin = Vector2f(0.5f, 0.5f);
        m_AnchorMax = Vector2f(0.5f, 0.5f);
        m_AnchoredPosition = Vector2f(0, 0);
        m_SizeDelta = Vector2f(100, 100);
        m_Pivot = Vector2f(0.5f, 0.5f);
        m_RectDirty = true;
    }

    void RectTransform::CheckConsistency()
    {
        Transform::CheckConsistency();
        const Vector2f half(0.5f, 0.5f);
        // A repaired value makes the computed rectangle outdated, so any repair marks it dirty.
        if (StoredValues::RepairNonFinite(
                *this, {StoredValues::Field("m_AnchorMin", m_AnchorMin, half),
                        StoredValues::Field("m_AnchorMax", m_AnchorMax, half),
                        StoredValues::Field("m_AnchoredPosition", m_AnchoredPosition, Vector2f(0, 0)),
                        StoredValues::Field("m_SizeDelta", m_SizeDelta, Vector2f(100, 100)),
                        StoredValues::Field("m_Pivot", m_Pivot, half)}) > 0)
            m_RectDirty = true;
    }

    // Unlike Reset it keeps the anchored position. The defaults must be written first, because
    // ResetFromContext may replace size and pivot with values from a sprite.
    void RectTransform::ResetLayout()
    {
        m_AnchorMin = Vector2f(0.5f, 0.5f);
        m_AnchorMax = Vector2f(0.5f, 0.5f);
        m_SizeDelta = Vector2f(100, 100);
        m_Pivot = Vector2f(0.5f, 0.5f);
        m_RectDirty = true;
        ResetFromContext();
    }

    void RectTransform::ResetFromContext()
    {
        Transform::ResetFromContext();
        GameObject* go = GetGameObjectPtr();
        SpriteInfo sprite;
        if (go == nullptr || g_SpriteQuery == nullptr || !g_SpriteQuery(*go, sprite))
            return;
        if (!sprite.hasSprite)
        {
            SetSizeDelta(Vector2f(1, 1));
            return;
        }
        // A sprite without a usable scale would give an infinite size; leave the size alone.
        if (!(sprite.pixelsPerUnit > 0.0f))
            return;
        // A 200 by 100 pixel sprite at 100 pixels per unit becomes 2 by 1. With boundsMin at
        // (-0.5, -0.5) the pivot below is (0.25, 0.5), the place of the sprite's origin as a
        // fraction of its size.
        Vector2f size(sprite.rectSizeInPixels.x / sprite.pixelsPerUnit,
                      sprite.rectSizeInPixels.y / sprite.pixelsPerUnit);
        SetSizeDelta(size);
        // A zero extent would divide by zero, so the pivot is then kept.
        if (size.x != 0.0f && size.y != 0.0f)
            SetPivot(Vector2f(-sprite.boundsMin.x / size.x, -sprite.boundsMin.y / size.y));
    }

    void RectTransform::Deactivate(DeactivateOperation operation)
    {
        Transform::Deactivate(operation);
        if (operation == kWillDestroySingleComponentDeactivate)
        {
            MessageData data;
            BroadcastMessageAny(kRectTransformRemoved, data);
        }
        SendReapplyDrivenProperties();
    }

    // Captures the pivot's world position and the size in local units, in the form
    // RestoreWorldRect takes.
    void RectTransform::SaveWorldRect(Vector3f& worldPosition, Vector2f& size)
    {
        NestingScope scope;
        ProcessPendingPositionChanges(true);
        worldPosition = GetPosition();
        const Rectf& rect = GetRect();
        size = Vector2f(rect.width, rect.height);
    }

    void RectTransform::RestoreWorldRect(const Vector3f& worldPosition, const Vector2f& size)
    {
        NestingScope scope;
        Rectf parent = GetParentRect();
        Vector2f amin, amax;
        GetAnchorReferencePoints(parent, amin, amax);
        float width = m_SizeDelta.x + (amax.x - amin.x);
        float height = m_SizeDelta.y + (amax.y - amin.y);
        // The size is the size delta plus the anchor span, so adding the difference yields the
        // wanted size: span 400 and delta -20 give 380, and asking for 300 moves the delta to
        // -100.
        m_SizeDelta.x += size.x - width;
        m_SizeDelta.y += size.y - height;
        // Puts the transform where the adjusted layout places it, so that the distance measured
        // next starts from there.
        UpdateRectFromLayout();
        Vector3f delta = worldPosition - GetPosition();
        Transform* frame = GetParent() != nullptr ? GetParent() : this;
        Matrix4x4f m = frame->GetWorldToLocalMatrix();
        // The offset is a direction, so it is transformed without translation. Its z part is
        // dropped, since the anchored position has two axes.
        Vector3f local = m.MultiplyVector3(delta);
        m_AnchoredPosition.x += local.x;
        m_AnchoredPosition.y += local.y;
        SetRectAndPropagate(1);
    }

    // Handles the changes collected for this class's system, both as a player loop step and before
    // a parent change. Does nothing while unregistered.
    void RectTransform::UpdateAllRectTransforms()
    {
        TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        if (dispatch == nullptr || g_GlobalTChangeSystem < 0)
            return;
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        dispatch->GetChangedTransforms(g_GlobalTChangeSystem, changed);
        for (const TransformAccess& access : changed)
        {
            Transform* t = access.hierarchy->transforms[access.index];
            if (t == nullptr || t->GetType() != TypeOf<RectTransform>())
                continue;
            // Makes the setter called during the conversion a nested call, so it doesn't start
            // handling pending changes itself.
            NestingScope scope;
            static_cast<RectTransform*>(t)->UpdateAnchoredPositionFromLocalPosition(true);
            t->QueueHierarchyForDispatch();
        }
    }

    // The names are part of the stored data; renaming one needs an entry like that in
    // InitializeClass. The rectangle itself isn't stored, so reading marks it dirty to be computed
    // again.
    template <class TransferFunction> void RectTransform::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        MathTransfer::Vector2 anchorMin{m_AnchorMin};
        MathTransfer::Vector2 anchorMax{m_AnchorMax};
        MathTransfer::Vector2 anchoredPosition{m_AnchoredPosition};
        MathTransfer::Vector2 sizeDelta{m_SizeDelta};
        MathTransfer::Vector2 pivot{m_Pivot};
        transfer.Transfer(anchorMin, "m_AnchorMin");
        transfer.Transfer(anchorMax, "m_AnchorMax");
        transfer.Transfer(anchoredPosition, "m_AnchoredPosition");
        transfer.Transfer(sizeDelta, "m_SizeDelta");
        transfer.Transfer(pivot, "m_Pivot");
        if (transfer.IsReading())
            m_RectDirty = true;
    }
} // namespace UI

// SendReapplyDrivenProperties calls this service from AwakeFromLoad and Deactivate.
KOLVI_SERVICE(RectTransformDrivenPropertiesService, NullRectTransformDrivenPropertiesService,
              Subsystem::kManagedEngineApi)
