/*
 * Checks how Transform and RectTransform are written to bytes, read back, described as a type
 * tree, repaired by CheckConsistency and looked up by path. The template helpers each hand one
 * object's VirtualRedirectTransfer a different transfer object, so the same field list drives the
 * plain reader, the tree builder and the checked reader. The checked reader needs both the tree
 * and the bytes, made with equal flags, while the plain reader has just its own flags to tell it
 * the layout. Tests that edit child lists or serialized values release the hierarchy first and
 * rebuild it afterwards.
 */
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace TransformTest;

namespace
{
    template <class T> std::vector<uint8_t> WriteObject(T& object, uint32_t flags)
    {
        return ObjectBytesOf(object, flags);
    }

    // The flags must equal those the bytes were written with, as a plain stream holds no field
    // names to check against. The result is the position where reading stopped; comparing it with
    // bytes.size() shows that no field was left over or read twice.
    template <class T> size_t ReadObject(T& object, const std::vector<uint8_t>& bytes, uint32_t flags)
    {
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(flags).InitRead(source, 0, bytes.size());
        object.VirtualRedirectTransfer(reader);
        return reader.GetCachedReader().End();
    }

    // The root node is opened and closed by hand because VirtualRedirectTransfer adds just the
    // fields below it. Without the pair those fields would have no "Base" node to hang from.
    template <class T> void BuildTree(T& object, TypeTree& tree, uint32_t flags)
    {
        TypeTreeBuilder builder(tree, flags);
        builder.BeginTransfer("Base", object.GetType()->GetName(), nullptr, kNoTransferFlags);
        object.VirtualRedirectTransfer(builder);
        builder.EndTransfer();
    }

    // The BeginTransfer and EndTransfer pair mirrors the root node that BuildTree makes. Unlike in
    // ReadObject, the flags may differ from those used for writing, since the tree tells the
    // reader where each stored field lies.
    template <class T>
    size_t SafeReadObject(T& object, const TypeTree& tree, const std::vector<uint8_t>& bytes, uint32_t flags)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), flags).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), object.GetType()->GetName(), nullptr, false);
        object.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
        return reader.GetCachedReader().End();
    }

    class TransformTransferTest : public Fixture
    {
    };

    TEST_F(TransformTransferTest, StreamRoundTripCarriesValuesAndLinks)
    {
        Transform* a = Make("A");
        Transform* b = Make("B", a);
        Transform* c = Make("C", a);
        a->SetLocalPosition(Vector3f(1, 2, 3));
        a->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
        a->SetLocalScale(Vector3f(4, 5, 6));
        // Flags of 0 keep the owner, the two children and the father in the stream next to the ten
        // floats.
        std::vector<uint8_t> bytes = WriteObject(*a, 0);

        // A detached transform takes A's values and links as stored.
        Transform* loose = Object::Produce<Transform>();
        EXPECT_EQ(ReadObject(*loose, bytes, 0), bytes.size());
        EXPECT_EQ(loose->GetSerializedLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(loose->GetSerializedLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
        EXPECT_EQ(loose->GetSerializedLocalScale(), Vector3f(4, 5, 6));
        ASSERT_EQ(loose->GetChildrenCount(), 2);
        EXPECT_EQ(&loose->GetChild(0), b);
        EXPECT_EQ(&loose->GetChild(1), c);
        // A is a root, so the father stored for it is null.
        EXPECT_EQ(loose->GetParent(), nullptr);
        EXPECT_EQ(loose->GetGameObjectPtr(), a->GetGameObjectPtr());
        // B and C still have A as their parent and the game object is still A's. The borrowed
        // links are dropped before the destroy so that it finds nothing of A's to work on.
        loose->GetChildrenInternal().clear();
        loose->SetGameObjectInternal(nullptr);
        Object::DestroyAndFree(loose);

        // A transform with storage gets the values pushed into its slot.
        Transform* copy = Make("Copy");
        // Copy has its own game object and its own place in the scene, so A's owner and links are
        // left out of these bytes; the child count of 0 below shows that none came across.
        std::vector<uint8_t> valuesOnly = WriteObject(*a, kDontTransferOwnerReference);
        EXPECT_EQ(ReadObject(*copy, valuesOnly, kDontTransferOwnerReference), valuesOnly.size());
        EXPECT_EQ(copy->GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(copy->GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
        EXPECT_EQ(copy->GetLocalScale(), Vector3f(4, 5, 6));
        // The scale (4, 5, 6) has unequal components, so reading must also refresh the slot's type
        // and not just its numbers. Slot 0 is Copy's, as it was made without a parent.
        EXPECT_EQ(copy->GetTransformAccess().hierarchy->transformTypes[0], kNonUniformScaleTransformType);
        EXPECT_EQ(copy->GetChildrenCount(), 0);
    }

    TEST_F(TransformTransferTest, OwnerFlagLeavesOnlyTheTenFloats)
    {
        Transform* a = Make("A");
        // The child is there so that a reference written in spite of the flag would change the
        // size.
        Make("B", a);
        std::vector<uint8_t> bytes = WriteObject(*a, kDontTransferOwnerReference);
        // Four rotation floats, three of position and three of scale make 10 * 4 = 40 bytes.
        EXPECT_EQ(bytes.size(), 40u);
        std::vector<uint8_t> full = WriteObject(*a, 0);
        // Owner reference (12), floats (40), child count and one reference, father reference.
        EXPECT_EQ(full.size(), 12u + 40u + 4u + 12u + 12u);
    }

    TEST_F(TransformTransferTest, TypeTreeDescribesTheLayout)
    {
        Transform* a = Make("A");
        TypeTree tree;
        BuildTree(*a, tree, 0);
        std::vector<std::string> names;
        for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
            names.push_back(c.Name());
        EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale",
                                                   "m_Children", "m_Father"}));
        // Steps over m_GameObject, the first child, to reach m_LocalRotation; the three Next calls
        // further down pass position and scale to arrive at m_Children.
        TypeTreeIterator rotation = tree.Root().Children().Next();
        EXPECT_STREQ(rotation.Type(), "Quaternionf");
        EXPECT_STREQ(rotation.Children().LastSibling().Name(), "w");
        TypeTreeIterator children = rotation.Next().Next().Next();
        EXPECT_STREQ(children.Type(), "vector");
        // Masking and comparing with the same value demands both bits, 0x40 and 0x01; other bits
        // may be set as well.
        EXPECT_EQ(children.GetNode().m_MetaFlag & 0x41u, 0x41u);
        EXPECT_STREQ(children.Children().Children().Next().Type(), "PPtr<Transform>");
        TypeTreeIterator father = children.Next();
        EXPECT_STREQ(father.Type(), "PPtr<Transform>");
        EXPECT_EQ(father.GetNode().m_MetaFlag & 1u, 1u);
    }

    TEST_F(TransformTransferTest, RectTransformRoundTripsThroughCheckedReader)
    {
        Transform* parent = Make("P");
        auto* rect = static_cast<UI::RectTransform*>(MakeRect("R", parent));
        rect->SetAnchorMin(Vector2f(0.1f, 0.2f));
        rect->SetAnchorMax(Vector2f(0.9f, 0.8f));
        rect->SetAnchoredPosition(Vector2f(3, 4));
        rect->SetSizeDelta(Vector2f(-5, 6));
        rect->SetPivot(Vector2f(0, 1));
        TypeTree tree;
        BuildTree(*rect, tree, 0);
        // R has no children, so its list is just the 4-byte count, while the father reference to P
        // takes 12 bytes.
        std::vector<uint8_t> bytes = WriteObject(*rect, 0);
        // 16 floats of Transform/RectTransform plus owner, children and father.
        EXPECT_EQ(bytes.size(), 12u + 40u + 4u + 12u + 40u);

        auto* copy = static_cast<UI::RectTransform*>(MakeRect("Copy"));
        // Owner and links are skipped; the stored fields are found by name.
        SafeReadObject(*copy, tree, bytes, kDontTransferOwnerReference);
        EXPECT_EQ(copy->GetAnchorMin(), Vector2f(0.1f, 0.2f));
        EXPECT_EQ(copy->GetAnchorMax(), Vector2f(0.9f, 0.8f));
        EXPECT_EQ(copy->GetSizeDelta(), Vector2f(-5, 6));
        EXPECT_EQ(copy->GetPivot(), Vector2f(0, 1));
        // Reading the stored fields must leave the rect marked for recalculation, since a rect
        // computed earlier would belong to the old anchors and size.
        EXPECT_TRUE(copy->IsRectDirty());
        // The bytes name P as father and R's game object as owner. A null parent and the name
        // "Copy" show that neither replaced what the copy had.
        EXPECT_EQ(copy->GetParent(), nullptr);
        EXPECT_EQ(copy->GetGameObjectPtr()->GetName(), std::string("Copy"));
        (void)parent;
    }

    TEST_F(TransformTransferTest, CheckConsistencyRepairsValues)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // The fields in and position are fed to the transform; out and fixedPosition are what
        // CheckConsistency must leave behind.
        struct Case
        {
            Quaternionf in;
            Vector3f position;
            Quaternionf out;
            Vector3f fixedPosition;
        };
        // A zero or NaN rotation becomes the identity, and one of length 2 is scaled back to
        // length 1. The value 1.000001 is close enough to unit length to stay as it is. In
        // positions just the NaN or infinite component turns to 0: (1, inf, 3) gives (1, 0, 3).
        const Case cases[] = {
            {Quaternionf(0, 0, 0, 0), Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 3)},
            {Quaternionf(0, 0, 0, 2), Vector3f(nan, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(0, 2, 3)},
            {Quaternionf(0, 0, 0, 1.000001f), Vector3f(1, inf, 3), Quaternionf(0, 0, 0, 1.000001f), Vector3f(1, 0, 3)},
            {Quaternionf(nan, 0, 0, 1), Vector3f(1, 2, -inf), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 0)},
        };
        Transform* t = Make("T");
        // The cases work on the transform's serialized values, so its hierarchy storage is
        // released first and rebuilt after the last case.
        t->ReleaseTransformHierarchy();
        for (const Case& c : cases)
        {
            t->SetSerializedLocalValues(c.position, c.in, Vector3f(1, 1, 1));
            t->CheckConsistency();
            EXPECT_EQ(t->GetSerializedLocalRotation(), c.out);
            EXPECT_EQ(t->GetSerializedLocalPosition(), c.fixedPosition);
        }
        t->RebuildTransformHierarchy();
    }

    TEST_F(TransformTransferTest, CheckConsistencyRepairsChildLists)
    {
        Transform* a = Make("A");
        Transform* b = Make("B", a);
        Transform* other = Make("O");
        Transform* c = Make("C", other);
        a->ReleaseTransformHierarchy();
        dynamic_array<Transform*>& children = a->GetChildrenInternal();
        // The list now names B more than once, holds a null, and holds C, whose parent is O. A
        // single link to B must survive.
        children.push_back(b);
        children.push_back(nullptr);
        children.push_back(c);
        children.push_back(b);
        LoggedErrors().clear();
        a->CheckConsistency();
        ASSERT_EQ(a->GetChildrenCount(), 1);
        EXPECT_EQ(&a->GetChild(0), b);
        // Repeated links to B are reported once together, ahead of the null and the foreign child,
        // so three errors are expected in this order.
        ASSERT_EQ(LoggedErrors().size(), 3u);
        EXPECT_EQ(LoggedErrors()[0],
                  "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from "
                  "parent");
        EXPECT_EQ(LoggedErrors()[1], "CheckConsistency: Transform child can't be loaded");
        EXPECT_EQ(LoggedErrors()[2], "CheckConsistency: Transform child has another parent");

        // A child naming a parent that does not list it is appended there.
        other->ReleaseTransformHierarchy();
        other->GetChildrenInternal().clear();
        // The check runs on the child: C still has O as its parent, so it has to put itself back
        // into O's emptied list.
        c->CheckConsistency();
        ASSERT_EQ(other->GetChildrenCount(), 1);
        // Both hierarchies are rebuilt only after their lists are repaired, because the validity
        // check needs a record that matches them.
        a->RebuildTransformHierarchy();
        other->RebuildTransformHierarchy();
        EXPECT_TRUE(HierarchyIsValid(*a));
        EXPECT_TRUE(HierarchyIsValid(*other));
    }

    TEST_F(TransformTransferTest, RelativePathLookup)
    {
        Transform* root = Make("Root");
        Transform* a = Make("A", root);
        Transform* b = Make("B", a);
        Transform* dots = Make("..x", root);
        struct Case
        {
            Transform* from;
            const char* path;
            bool onlyActive;
            Transform* expected;
        };
        // An empty path gives the start itself, and a climb above the root gives null. Just a
        // component that is exactly ".." climbs: from B, "../../..x" goes to A, then Root, then
        // down to the child named "..x".
        const Case cases[] = {
            {a, "", false, a},
            {a, "..", false, root},
            {root, "..", false, nullptr},
            {b, "../../..x", false, dots},
            {root, "A/B", false, b},
            {root, "A/C", false, nullptr},
            {root, "..x", false, dots},
            {b, "", false, b},
            {root, "../A", false, nullptr},
            {b, "C", false, nullptr},
            {a, "../A/B", false, b},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.from->FindRelativeTransformWithPath(c.path, c.onlyActive), c.expected) << c.path;

        // With onlyActive set, an inactive target is still found, as B is here, but the search
        // does not pass through an inactive transform, as A shows next.
        b->GetGameObjectPtr()->SetActive(false);
        EXPECT_EQ(root->FindRelativeTransformWithPath("A/B", true), b);
        a->GetGameObjectPtr()->SetActive(false);
        EXPECT_EQ(root->FindRelativeTransformWithPath("A/B", true), nullptr);
        EXPECT_EQ(root->FindRelativeTransformWithPath("A/B", false), b);

        EXPECT_EQ(root->FindChildByNameRecursive("B"), b);
        EXPECT_EQ(root->FindChildByNameRecursive("Z"), nullptr);
        // The given root's own name is left out of the path; with a null root the path starts at
        // the topmost transform.
        EXPECT_EQ(Transform::CalculateTransformPath(*b, root), "A/B");
        EXPECT_EQ(Transform::CalculateTransformPath(*b, nullptr), "Root/A/B");
        EXPECT_EQ(Transform::CalculateTransformPath(*root, root), "");
    }

    TEST_F(TransformTransferTest, PathFromTheActiveLists)
    {
        Transform* untagged = Make("Item");
        Transform* tagged = Make("Item");
        Transform* child = Make("Leaf", untagged);
        Make("Leaf2", tagged);
        tagged->GetGameObjectPtr()->SetTag(5);
        // Two roots share the name "Item", and the tagged one must win although it was made later.
        EXPECT_EQ(GameObject::FindByPath("Item"), tagged);
        // The tagged Item has Leaf2 but no Leaf, so the search must go on to the other Item when
        // the rest of the path fails.
        EXPECT_EQ(GameObject::FindByPath("Item/Leaf"), child);
        // A leading slash ties the first name to a root, and Leaf is a child; without the slash it
        // is found at any depth.
        EXPECT_EQ(GameObject::FindByPath("/Leaf"), nullptr);
        EXPECT_EQ(GameObject::FindByPath("Leaf"), child);
        EXPECT_EQ(GameObject::FindByPath("/"), nullptr);
        // A leading slash also makes the relative lookup start from the roots: the transform it is
        // called on is itself the Item in the path.
        EXPECT_EQ(untagged->FindRelativeTransformWithPath("/Item/Leaf"), child);
    }

} // namespace
