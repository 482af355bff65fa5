/*
 * Keeps values in a ring of nodes: the last node's next is the head and the head's prev is the
 * last node, so both ends are reached in constant time. The public add and remove calls check
 * their nodes first, then relink through InsertIntoEmpty, InsertBefore or Unlink, which update the
 * links, the owner, count and version together. A node reads its owner's head to hide the point
 * where the ring closes, so callers see null at both ends. The xk_desc functions describe each
 * instantiation to the runtime.
 */
#pragma once
// System.Collections.Generic.LinkedList<T> and LinkedListNode<T>: a doubly linked list of
// nodes, each owned by at most one list. Inserting a node that belongs to a list, or
// naming a node of another list, raises InvalidOperationException; removing from an
// empty list raises InvalidOperationException "The LinkedList is empty.". Each
// instantiation is its own class ("LinkedList`1", "LinkedListNode`1").

#include "xk/collections.h"

namespace xk
{
    template <class T> class LinkedList;

    // A node outlives its removal: Unlink and Clear reset its three references but leave item, so
    // the same node can be inserted again, into this list or another.
    template <class T> class LinkedListNode : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = LinkedListNode;
        static ClassDesc& xk_desc();

        // The owner, null while the node is detached; CheckNew and CheckOwn decide by this field
        // alone.
        Ref<LinkedList<T>> list;
        Ref<LinkedListNode> next;
        Ref<LinkedListNode> prev;
        T item;

        void ctor(T value) { item = value; }
        Ref<LinkedList<T>> get_List() { return list; }
        // Null at the ends.
        Ref<LinkedListNode> get_Next()
        {
            // In a list next is not null even on the last node, where it is the head, hence the
            // comparison. With A, B, C, C's next is A and the result is null; a lone node points
            // at itself and also gives null.
            return next.raw() && list.raw() && next.raw() != list->head.raw() ? next : nullptr;
        }
        Ref<LinkedListNode> get_Previous()
        {
            // The test is on this node, not on prev: the head's prev is the last node, which must
            // not show as its predecessor.
            return prev.raw() && list.raw() && Ref<LinkedListNode>(this).raw() != list->head.raw() ? prev : nullptr;
        }
        T get_Value() { return item; }
        void set_Value(T value) { item = value; }
    };

    template <class T> class LinkedList : public System::Object
    {
      public:
        using xk_base = System::Object;
        using xk_self = LinkedList;
        using Node = LinkedListNode<T>;
        static ClassDesc& xk_desc();

        Ref<Node> head; // the first node; the list is circular through next and prev
        // Bounds the walks in Find and Clear, which cannot stop at a null link in a ring.
        int32_t count;
        // Goes up with each insertion, each removal and each Clear, even of an empty list;
        // set_Value leaves it alone.
        int32_t version;

        void ctor() {}
        int32_t get_Count() { return count; }
        Ref<Node> get_First() { return head; }
        Ref<Node> get_Last() { return head.raw() ? head->prev : nullptr; }

        Ref<Node> AddFirst(T value)
        {
            Ref<Node> node = New<Node>(value);
            AddFirst(node);
            return node;
        }
        void AddFirst(Ref<Node> node)
        {
            CheckNew(node);
            if (!head.raw())
                InsertIntoEmpty(node);
            else
            {
                // Puts the node between the last node and the old head, which is already the first
                // place in the ring; only head still has to move.
                InsertBefore(head, node);
                head = node;
            }
        }
        Ref<Node> AddLast(T value)
        {
            Ref<Node> node = New<Node>(value);
            AddLast(node);
            return node;
        }
        // Inserts before the head as AddFirst does but leaves head where it is, which makes the
        // node the last one.
        void AddLast(Ref<Node> node)
        {
            CheckNew(node);
            if (!head.raw())
                InsertIntoEmpty(node);
            else
                InsertBefore(head, node);
        }
        Ref<Node> AddAfter(Ref<Node> at, T value)
        {
            Ref<Node> node = New<Node>(value);
            AddAfter(at, node);
            return node;
        }
        void AddAfter(Ref<Node> at, Ref<Node> node)
        {
            CheckOwn(at);
            CheckNew(node);
            // After the last node, at->next is the head, so the new node lands at the end and head
            // rightly stays. Passing the same node twice is stopped by CheckNew, as it already has
            // an owner.
            InsertBefore(at->next, node);
        }
        Ref<Node> AddBefore(Ref<Node> at, T value)
        {
            Ref<Node> node = New<Node>(value);
            AddBefore(at, node);
            return node;
        }
        void AddBefore(Ref<Node> at, Ref<Node> node)
        {
            CheckOwn(at);
            CheckNew(node);
            InsertBefore(at, node);
            // Without this a node put before the first one would count as the last.
            if (at.raw() == head.raw())
                head = node;
        }
        // The first node holding the value, or null.
        Ref<Node> Find(T value)
        {
            Ref<Node> n = head;
            // Counts nodes because the links never end; on an empty list count is 0 and the null
            // head is not followed.
            for (int32_t i = 0; i < count; ++i, n = n->next)
                if (EqualsOf(n->item, value))
                    return n;
            return nullptr;
        }
        bool Contains(T value) { return Find(value).raw() != nullptr; }
        bool Remove(T value)
        {
            Ref<Node> n = Find(value);
            if (!n.raw())
                return false;
            Unlink(n);
            return true;
        }
        void Remove(Ref<Node> node)
        {
            CheckOwn(node);
            Unlink(node);
        }
        void RemoveFirst()
        {
            if (!head.raw())
                ThrowInvalidOperation("The LinkedList is empty.");
            // Unlink changes head while it runs, so it works on its own copy of the reference.
            Unlink(head);
        }
        void RemoveLast()
        {
            if (!head.raw())
                ThrowInvalidOperation("The LinkedList is empty.");
            Unlink(head->prev);
        }
        void Clear()
        {
            Ref<Node> n = head;
            for (int32_t i = 0; i < count; ++i)
            {
                // Read before the links are cleared, or the walk would lose the rest of the ring.
                Ref<Node> following = n->next;
                n->list = nullptr;
                n->next = nullptr;
                n->prev = nullptr;
                n = following;
            }
            head = nullptr;
            count = 0;
            ++version;
        }

      private:
        // Nodes are passed by value below: a reference into a node's own link field would
        // change under the relinking.
        static void CheckNew(const Ref<Node>& node)
        {
            if (!node.raw())
                ThrowArgumentNull("node");
            if (node->list.raw())
                ThrowInvalidOperation("The LinkedList node already belongs to a LinkedList.");
        }
        // Must run before any relinking: Unlink and InsertBefore trust that the node is in this
        // ring, and a foreign one would leave the counts of both lists wrong.
        void CheckOwn(const Ref<Node>& node)
        {
            if (!node.raw())
                ThrowArgumentNull("node");
            if (node->list.raw() != Ref<LinkedList>(this).raw())
                ThrowInvalidOperation("The LinkedList node does not belong to current LinkedList.");
        }
        // A lone node is its own neighbour on both sides, which lets InsertBefore and Unlink work
        // without null tests.
        void InsertIntoEmpty(const Ref<Node>& node)
        {
            node->next = node;
            node->prev = node;
            node->list = Ref<LinkedList>(this);
            head = node;
            ++count;
            ++version;
        }
        void InsertBefore(Ref<Node> at, Ref<Node> node)
        {
            node->next = at;
            node->prev = at->prev;
            // Must come before at->prev is overwritten, since it reaches the old predecessor
            // through it. Appending C to A, B (at is A): C.next = A, C.prev = B, B.next = C,
            // A.prev = C.
            at->prev->next = node;
            at->prev = node;
            node->list = Ref<LinkedList>(this);
            ++count;
            ++version;
        }
        void Unlink(Ref<Node> node)
        {
            // A node that is its own successor is the last one left, so the list becomes empty.
            if (node->next.raw() == node.raw())
                head = nullptr;
            else
            {
                node->next->prev = node->prev;
                node->prev->next = node->next;
                // Needs node->next, so it precedes the clearing below. Removing A from A, B, C
                // links C and B to each other and makes B the head.
                if (head.raw() == node.raw())
                    head = node->next;
            }
            node->list = nullptr;
            node->next = nullptr;
            node->prev = nullptr;
            --count;
            ++version;
        }
    };

    template <class T> ClassDesc& LinkedListNode<T>::xk_desc()
    {
        using N = LinkedListNode;
        // Offsets are reduced by kHeaderBias, and item takes its size from T while the references
        // take 8 bytes. Keep the entries in step with the fields above.
        static constexpr MemberDesc members[] = {
            FieldEntry("list", &TypeOfFn<Ref<LinkedList<T>>>, int32_t(offsetof(N, list)) - kHeaderBias, 8, FA_Private),
            FieldEntry("next", &TypeOfFn<Ref<N>>, int32_t(offsetof(N, next)) - kHeaderBias, 8, FA_Private),
            FieldEntry("prev", &TypeOfFn<Ref<N>>, int32_t(offsetof(N, prev)) - kHeaderBias, 8, FA_Private),
            FieldEntry("item", &TypeOfFn<T>, int32_t(offsetof(N, item)) - kHeaderBias, int32_t(sizeof(T)), FA_Private),
            MethodEntry<&N::get_Value>("get_Value", MA_Public | MA_SpecialName),
        };
        static constinit ClassDesc desc =
            Inflated(MakeDesc<N>("mscorlib.dll", "System.Collections.Generic", "LinkedListNode`1",
                                 TA_Public | TA_Sealed, 0, members, int32_t(sizeof members / sizeof members[0])),
                     &GenericArgs<T>, "LinkedListNode`1");
        return desc;
    }

    template <class T> ClassDesc& LinkedList<T>::xk_desc()
    {
        using L = LinkedList;
        static constexpr MemberDesc members[] = {
            FieldEntry("head", &TypeOfFn<Ref<LinkedListNode<T>>>, int32_t(offsetof(L, head)) - kHeaderBias, 8,
                       FA_Private),
            FieldEntry("count", &TypeOfFn<int32_t>, int32_t(offsetof(L, count)) - kHeaderBias, 4, FA_Private),
            FieldEntry("version", &TypeOfFn<int32_t>, int32_t(offsetof(L, version)) - kHeaderBias, 4, FA_Private),
            MethodEntry<Pick<void()>::of(&L::ctor)>(".ctor", MA_Public | MA_SpecialName | MA_RTSpecialName),
            MethodEntry<&L::get_Count>("get_Count", MA_Public | MA_SpecialName),
        };
        // One descriptor per T, as the static belongs to the instantiated function; the member
        // count follows the table's size.
        static constinit ClassDesc desc =
            Inflated(MakeDesc<L>("mscorlib.dll", "System.Collections.Generic", "LinkedList`1", TA_Public, 0, members,
                                 int32_t(sizeof members / sizeof members[0])),
                     &GenericArgs<T>, "LinkedList`1");
        return desc;
    }
} // namespace xk

namespace System::Collections::Generic
{
    using xk::LinkedList;
    using xk::LinkedListNode;
} // namespace System::Collections::Generic
