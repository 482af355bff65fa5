// Delegates, List<T>, Dictionary<K,V> and the non-generic Hashtable.
#include "XenkapTestClasses.h"

#include "xk/collections.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/embed/xenkap.h"
#include "xk/register.h"
#include "xk/tablewrites.h"
#include "xk/test/collect.h"
#include "xk/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xk_collection_tests
{
    using namespace xk;
    using namespace xk::literals;

    // Collects calls as decimal digits, so both the set of calls and their order can be read from
    // one number: 1 followed by 2 gives 12. Tests set it back to 0 before each Invoke they
    // measure.
    int32_t gSeen = 0;
    void Record(int32_t v)
    {
        gSeen = gSeen * 10 + v;
    }
    // Invoked with 1 it appends a 2 where Record appends a 1, which tells the two targets apart
    // within a chain. Arguments above 4 would spill into a second digit.
    void RecordTwice(int32_t v)
    {
        gSeen = gSeen * 10 + 2 * v;
    }

    class XenkapCollections : public ::testing::Test
    {
      protected:
        void SetUp() override { test::EnsureRuntime(); }
    };

    TEST_F(XenkapCollections, DelegateCombineRemoveAndInvoke)
    {
        Ref<XkTest::IntAction> one = MakeDelegate<XkTest::IntAction>(&Record);
        Ref<XkTest::IntAction> two = MakeDelegate<XkTest::IntAction>(&RecordTwice);
        // Combine and Remove work on the delegate base class, so the result is cast back to the
        // concrete type before it can be invoked.
        auto combine = [](auto a, auto b) { return Cast<XkTest::IntAction>(System::Delegate::Combine(a, b)); };
        auto remove = [](auto a, auto b) { return Cast<XkTest::IntAction>(System::Delegate::Remove(a, b)); };

        Ref<XkTest::IntAction> chain = combine(combine(combine(one, two), one), two); // 1 2 1 2
        gSeen = 0;
        // One argument goes to all four targets in turn: 0, 1, 12, 121, 1212.
        chain->Invoke(1);
        EXPECT_EQ(gSeen, 1212);

        // Remove drops the last matching run.
        Ref<XkTest::IntAction> run = combine(one, two);
        gSeen = 0;
        // Taking the trailing "1 2" off 1 2 1 2 leaves 1 2. The chain itself must stay as it was,
        // because the next removal starts from it again.
        remove(chain, run)->Invoke(1);
        EXPECT_EQ(gSeen, 12);
        gSeen = 0;
        // The last single match is the third entry, so 1 2 1 2 becomes 1 2 2. Dropping the first
        // match instead would give 212.
        remove(chain, one)->Invoke(1);
        EXPECT_EQ(gSeen, 122);
        // Removing the sole target yields null rather than an empty delegate. With a null operand,
        // the other operand itself comes back, hence the comparisons by address.
        EXPECT_EQ(remove(one, one).raw(), nullptr);
        EXPECT_EQ(remove(chain, Ref<XkTest::IntAction>()).raw(), chain.raw());
        EXPECT_EQ(combine(Ref<XkTest::IntAction>(), one).raw(), one.raw());
        // Two separately made delegates over the same function are equal, which is also what lets
        // Remove find a match.
        EXPECT_TRUE(one->Equals(MakeDelegate<XkTest::IntAction>(&Record)));
        // Delegates of different types do not combine, even though both derive from the same base.
        EXPECT_THROW(
            System::Delegate::Combine(one, MakeDelegate<XkTest::IntFunc>([](int32_t a, int32_t b) { return a + b; })),
            Thrown<System::ArgumentException>);

        // Bound member, closure, and Invoke by name through the runtime.
        Ref<XkTest::Base> target = New<XkTest::Base>();
        Ref<XkTest::IntFunc> add = MakeDelegate<XkTest::IntFunc>(target.get(), &XkTest::Base::Add);
        EXPECT_EQ(add->Invoke(2, 3), 5);
        Ref<XkTest::IntFunc> closure =
            MakeDelegate<XkTest::IntFunc>([t = target](int32_t a, int32_t b) { return t->a * a + b; });
        // The closure holds its own reference to the target and reads its field at call time: 11 *
        // 2 + 1 = 23.
        EXPECT_EQ(closure->Invoke(2, 1), 23);
        MethodInfo* invoke = xk_class_find_method(ClassOf<XkTest::IntFunc>(), "Invoke", 2, 0, nullptr);
        int32_t x = 4, y = 5;
        // The runtime takes each value argument by address, so x and y must outlive the call. The
        // int result comes back boxed and has to be unboxed before the comparison with 4 + 5.
        void* args[] = {&x, &y};
        void* exc = nullptr;
        EXPECT_EQ(*static_cast<int32_t*>(xk_object_unbox(xk_runtime_invoke(invoke, add.raw(), args, &exc))), 9);
        EXPECT_TRUE(xk_class_is_subclass_of(ClassOf<XkTest::IntFunc>(), ClassOf<System::MulticastDelegate>(), false));

        // Reflection binding through a registered method.
        Ref<System::Delegate> bound = System::Delegate::CreateDelegate(
            ClassOf<XkTest::IntFunc>(), target, xk_class_find_method(ClassOf<XkTest::Base>(), "Add", 2, 0, nullptr));
        // CreateDelegate returns the base type; the cast back makes the typed Invoke available on
        // the method bound by reflection.
        EXPECT_EQ(Cast<XkTest::IntFunc>(bound)->Invoke(20, 22), 42);
    }

    TEST_F(XenkapCollections, ListOperationsAndMetadata)
    {
        Ref<List<Ref<String>>> list = New<List<Ref<String>>>();
        EXPECT_EQ(list->get_Count(), 0);
        for (const char* s : {"b", "d", "a", "c"})
            list->Add(NewStringUtf8(s));
        // The list goes from b d a c to e b d a c, loses b at index 1, then a by value, and e d c
        // remains for the sort.
        list->Insert(0, u"e"_s);
        list->RemoveAt(1);
        EXPECT_TRUE(list->Remove(u"a"_s));
        EXPECT_FALSE(list->Remove(u"z"_s));
        // The comparer is a strict less-than, as a sort predicate must be: equal strings have to
        // answer false.
        list->Sort([](const Ref<String>& a, const Ref<String>& b) { return a->CompareOrdinal(b) < 0; });
        std::string joined;
        for (Ref<String>& s : *list)
            joined += char(s->get_Chars(0));
        EXPECT_EQ(joined, "cde");
        // Three items are left, so index 3 is the first one past the end.
        EXPECT_THROW(list->get_Item(3), Thrown<System::ArgumentOutOfRangeException>);
        // Adding while iterating must be refused: otherwise each pass would append another item
        // and the loop would keep chasing the end. The list's contents are not relied on after
        // this.
        EXPECT_THROW(
            {
                for (Ref<String>& s : *list)
                    list->Add(s);
            },
            Thrown<System::InvalidOperationException>);

        // Generic metadata: the backing array is the first field after the header.
        ClassInfo* c = ClassOf<List<Ref<String>>>();
        // The metadata name keeps the arity mark and leaves out the arguments, while the full type
        // name further down spells them out.
        EXPECT_STREQ(xk_class_get_name(c), "List`1");
        EXPECT_EQ(xk_class_get_image(c), xk_get_corlib());
        EXPECT_TRUE(xk_class_is_inflated(c));
        // An instantiation with real arguments counts as inflated, not as generic.
        EXPECT_FALSE(xk_class_is_generic(c));
        EXPECT_EQ(xk_class_get_generic_arg(c, 0), ClassOf<String>());
        void* iter = nullptr;
        FieldInfo* first = xk_class_iterate_fields(c, &iter);
        // Offset 16 is the first byte after the object header, so this pins the layout as well as
        // the order in which fields are registered.
        EXPECT_EQ(xk_field_get_offset(first), 16);
        EXPECT_EQ(xk_type_get_class(xk_field_get_type(first)), ClassOf<Array<Ref<String>>>());
        // Each set of type arguments has a class record of its own.
        EXPECT_NE(ClassOf<List<int32_t>>(), c);
        // The name comes back in memory the caller owns and must release with xk_free.
        char* name = xk_type_get_name(xk_class_get_type(c));
        EXPECT_STREQ(name, "System.Collections.Generic.List<System.String>");
        xk_free(name);

        // A raw-allocated list behaves as empty.
        void* raw = xk_object_new(ClassOf<List<int32_t>>());
        auto* empty = static_cast<List<int32_t>*>(ToObject(raw));
        EXPECT_EQ(empty->get_Count(), 0);
        // No constructor has run here, so Add itself has to make the first room.
        empty->Add(3);
        EXPECT_EQ(empty->get_Item(0), 3);
    }

    // The generic question is answered from the record: an instantiation is inflated, a
    // descriptor naming its type parameters without arguments is the open definition.
    TEST_F(XenkapCollections, OnlyAnOpenDefinitionIsGeneric)
    {
        // Static storage keeps the descriptor alive after the test ends, for as long as the class
        // built from it may be looked up.
        static ClassDesc definition = []
        {
            ClassDesc d =
                MakeDesc<System::Object>("XenkapGenericTests.dll", "Tests", "Pair`2", TA_Public, 0, nullptr, 0);
            // Naming the generic without giving any arguments is what marks this descriptor as an
            // open definition.
            d.genericName = "Pair`2";
            return d;
        }();
        ClassInfo* open = BuildClass(definition);
        EXPECT_TRUE(xk_class_is_generic(open));
        EXPECT_FALSE(xk_class_is_inflated(open));
        ClassInfo* closed = ClassOf<Dictionary<int32_t, Ref<String>>>();
        EXPECT_FALSE(xk_class_is_generic(closed));
        EXPECT_TRUE(xk_class_is_inflated(closed));
        EXPECT_FALSE(xk_class_is_generic(ClassOf<String>()));
    }

    TEST_F(XenkapCollections, DictionaryKeepsInsertionOrderAndReusesFreedSlots)
    {
        Ref<Dictionary<Ref<String>, int32_t>> d = New<Dictionary<Ref<String>, int32_t>>();
        // Each value equals its key's number and its place in the insertion order, so the order
        // check below can be read directly from the values.
        for (int i = 0; i < 20; ++i)
            d->Add(NewStringUtf8(std::to_string(i).c_str()), i);
        EXPECT_EQ(d->get_Count(), 20);
        EXPECT_EQ(d->get_Item(NewStringUtf8("7")), 7); // equal by value, not identity
        // Add refuses a key already there, whereas set_Item further down overwrites it.
        EXPECT_THROW(d->Add(u"7"_s, 0), Thrown<System::ArgumentException>);
        EXPECT_THROW(d->get_Item(u"missing"_s), Thrown<System::Collections::Generic::KeyNotFoundException>);
        EXPECT_THROW(d->get_Item(nullptr), Thrown<System::ArgumentNullException>);
        EXPECT_TRUE(d->Remove(u"3"_s));
        EXPECT_TRUE(d->Remove(u"5"_s));
        // The second removal finds nothing and says so; it must not free the slot twice, or the
        // reuse order below would change.
        EXPECT_FALSE(d->Remove(u"5"_s));
        d->set_Item(u"new"_s, 100);   // takes the slot freed last ("5")
        d->set_Item(u"newer"_s, 101); // then "3"
        // Overwriting keeps the entry's slot, so -1 still leads the order.
        d->set_Item(u"0"_s, -1);
        std::vector<int32_t> order;
        d->ForEach([&](Ref<String>&, int32_t& v) { order.push_back(v); });
        // Slots 0 to 5 after the changes: "0" overwritten, 1 and 2 untouched, "newer" in the slot
        // of "3", 4 untouched, "new" in the slot of "5". The entries from 6 on have not moved.
        std::vector<int32_t> expected = {-1, 1, 2, 101, 4, 100};
        for (int i = 6; i < 20; ++i)
            expected.push_back(i);
        EXPECT_EQ(order, expected);
        int32_t v = 0;
        // The lookup reports success separately from the value, which it writes through the
        // reference.
        EXPECT_TRUE(d->TryGetValue(u"newer"_s, v));
        EXPECT_EQ(v, 101);
        d->Clear();
        EXPECT_EQ(d->get_Count(), 0);
        EXPECT_FALSE(d->ContainsKey(u"1"_s));
        EXPECT_STREQ(xk_class_get_name(ClassOf<Dictionary<Ref<String>, int32_t>>()), "Dictionary`2");
    }
    std::string Text(const Ref<System::Object>& o)
    {
        if (!o)
            return "null";
        return Utf8Of(o->ToString());
    }
    // A table allocated without running its constructor.
    Ref<System::Collections::Hashtable> RawHashtable()
    {
        using System::Collections::Hashtable;
        // Going through Object makes the downcast apply the offset of that base within Hashtable.
        // The caller gets a table on which ctor has not run, and may call it by hand.
        return Ref<Hashtable>(static_cast<Hashtable*>(static_cast<System::Object*>(AllocObject(ClassOf<Hashtable>()))));
    }
    // Lists the keys in the table's own order. Only their text is kept, so a boxed int 1 and a
    // boxed float 1 both read "1".
    std::vector<std::string> KeysOf(const Ref<System::Collections::Hashtable>& t)
    {
        std::vector<std::string> keys;
        for (const Ref<System::Object>& k : *t->get_Keys())
            keys.push_back(Text(k));
        return keys;
    }

    TEST_F(XenkapCollections, HashtableKeysTextsByValueInTheirOwnLetterCase)
    {
        using System::Collections::Hashtable;
        Ref<Hashtable> t = New<Hashtable>();
        t->Add(u"duration"_s, BoxArgument(2.0f));
        t->Add(u"Duration"_s, BoxArgument(3.0f)); // another key: the table keeps letter case
        t->Add(BoxArgument(int32_t(1)), u"int"_s);
        t->Add(BoxArgument(1.0f), u"float"_s); // a float 1 is not the integer 1
        t->set_Item(u"host"_s, nullptr);       // null values are values
        // Five entries: two spellings of one word, an int and a float of equal value, and a key
        // whose value is null.
        EXPECT_EQ(t->get_Count(), 5);
        EXPECT_EQ(Text(t->get_Item(NewStringUtf8("duration"))), "2"); // another string object
        EXPECT_EQ(Text(t->get_Item(u"Duration"_s)), "3");
        EXPECT_EQ(Text(t->get_Item(BoxArgument(int32_t(1)))), "int");
        EXPECT_EQ(Text(t->get_Item(BoxArgument(1.0f))), "float");
        EXPECT_TRUE(t->ContainsKey(u"host"_s));
        EXPECT_TRUE(t->Contains(u"host"_s));
        // A null value and a missing key read alike through get_Item; ContainsKey is what
        // separates them, true for "host" and false for "DURATION".
        EXPECT_EQ(t->get_Item(u"host"_s).raw(), nullptr);
        EXPECT_EQ(t->get_Item(u"DURATION"_s).raw(), nullptr); // a missing key reads as null
        EXPECT_FALSE(t->ContainsKey(u"DURATION"_s));
        EXPECT_TRUE(t->ContainsValue(u"float"_s));
        EXPECT_TRUE(t->ContainsValue(nullptr));
        EXPECT_FALSE(t->ContainsValue(u"double"_s));

        t->set_Item(u"duration"_s, BoxArgument(4.0f)); // set replaces
        EXPECT_EQ(Text(t->get_Item(u"duration"_s)), "4");
        // The refused Add must leave the stored value alone, which the next line confirms: still
        // 4, not null.
        EXPECT_THROW(t->Add(u"duration"_s, nullptr), Thrown<System::ArgumentException>);
        EXPECT_EQ(Text(t->get_Item(u"duration"_s)), "4");
        t->Remove(u"missing"_s); // nothing to remove
        t->Remove(u"Duration"_s);
        EXPECT_EQ(t->get_Count(), 4);
        // The two "1" entries are the int key and then the float key, in the order they were
        // added. "duration" keeps its first place although its value was replaced.
        EXPECT_EQ(KeysOf(t), (std::vector<std::string>{"duration", "1", "1", "host"}));
        t->Clear();
        EXPECT_EQ(t->get_Count(), 0);
        // An empty table gives an array of length 0, not null.
        EXPECT_EQ(t->get_Keys()->get_Length(), 0);
    }

    TEST_F(XenkapCollections, HashtableRefusesNullKeysAndNegativeCapacities)
    {
        using System::Collections::Hashtable;
        Ref<Hashtable> t = New<Hashtable>();
        // Each method that takes a key refuses null, including the lookups and Remove, which treat
        // an unknown key as a normal case. The count afterwards shows that no refused call left an
        // entry behind.
        EXPECT_THROW(t->Add(nullptr, u"v"_s), Thrown<System::ArgumentNullException>);
        EXPECT_THROW(t->set_Item(nullptr, u"v"_s), Thrown<System::ArgumentNullException>);
        EXPECT_THROW(t->get_Item(nullptr), Thrown<System::ArgumentNullException>);
        EXPECT_THROW(t->ContainsKey(nullptr), Thrown<System::ArgumentNullException>);
        EXPECT_THROW(t->Remove(nullptr), Thrown<System::ArgumentNullException>);
        EXPECT_EQ(t->get_Count(), 0);
        Ref<Hashtable> sized = RawHashtable();
        // Calling the constructor by hand allows a second try on the same object: the refused
        // capacity must leave the table fit for ctor(8).
        EXPECT_THROW(sized->ctor(-1), Thrown<System::ArgumentOutOfRangeException>);
        sized->ctor(8);
        EXPECT_EQ(sized->get_Count(), 0);
        // A table allocated without its constructor behaves as empty.
        Ref<Hashtable> raw = RawHashtable();
        EXPECT_EQ(raw->get_Count(), 0);
        raw->Add(u"a"_s, nullptr);
        EXPECT_TRUE(raw->ContainsKey(u"a"_s));
    }

    // Readers skip their table's version while the count of every table's changes stands still,
    // so every changing method must move it, and no reading one need.
    TEST_F(XenkapCollections, EveryHashtableChangeMovesTheCountOfChangesAndNoReadDoes)
    {
        using System::Collections::Hashtable;
        // One operation on a table that holds the single key "a", and whether it has to move the
        // count. The lambdas capture nothing, which is what lets them convert to plain function
        // pointers.
        struct Row
        {
            const char* what;
            void (*run)(Hashtable& t);
            bool moves;
        };
        // The replacing set matters most among these rows: the number of entries stays at one, yet
        // readers have to learn that a value changed.
        const Row rows[] = {
            {"add", [](Hashtable& t) { t.Add(u"b"_s, nullptr); }, true},
            {"set of a new key", [](Hashtable& t) { t.set_Item(u"b"_s, nullptr); }, true},
            {"set of a key already there", [](Hashtable& t) { t.set_Item(u"a"_s, u"again"_s); }, true},
            {"remove", [](Hashtable& t) { t.Remove(u"a"_s); }, true},
            {"clear", [](Hashtable& t) { t.Clear(); }, true},
            {"count, item, keys, values, contains, version",
             [](Hashtable& t)
             {
                 // Results are ignored, since this row asks only whether the calls move the count.
                 t.get_Count();
                 t.get_Item(u"a"_s);
                 t.get_Keys();
                 t.get_Values();
                 t.ContainsKey(u"a"_s);
                 t.ContainsValue(nullptr);
                 t.Version();
             },
             false},
            {"enumeration", [](Hashtable& t) { t.GetEnumerator()->MoveNext(); }, false},
        };
        for (const Row& row : rows)
        {
            Ref<Hashtable> t = New<Hashtable>();
            // This Add is a change too, so it has to come before the count is read. A fresh table
            // per row gives remove and clear something to act on.
            t->Add(u"a"_s, u"one"_s);
            const int64_t before = HashtableWrites();
            row.run(*t);
            // Tests for any movement rather than a step of one, so a method may count a change
            // more than once.
            EXPECT_EQ(HashtableWrites() != before, row.moves) << row.what;
        }
    }

    TEST_F(XenkapCollections, AHashtablesCapacityIsRoomMadeOnceAndChangesNothingElse)
    {
        using System::Collections::Hashtable;
        // Each row fills a table made with the capacity and one made without it alike, past
        // the capacity, with removals whose places later adds take.
        for (const int32_t capacity : {0, 1, 3, 7, 20})
        {
            SCOPED_TRACE(capacity);
            Ref<Hashtable> sized = New<Hashtable>(capacity);
            Ref<Hashtable> plain = New<Hashtable>();
            // The address of the key array stands for the storage: as long as it stays the same,
            // the table has not grown.
            auto arrays = [&] { return sized->_entries->_keys.raw(); };
            void* const made = arrays();
            // Capacity 0 allocates nothing up front; a positive capacity makes its arrays in the
            // constructor.
            EXPECT_EQ(made != nullptr, capacity > 0);
            // Five more than the capacity forces growth and guarantees that k0 to k4 exist, even
            // for capacity 0, as the steps below use k0, k1 and k4.
            const int32_t total = capacity + 5;
            for (int32_t i = 0; i < total; ++i)
            {
                // At this point the table holds exactly its capacity, k0 up to the key before this
                // one. The next Add is the first that may move the arrays.
                if (i == capacity)
                {
                    EXPECT_EQ(arrays(), made) << "the table grew before it held its capacity";
                }
                for (const Ref<Hashtable>& t : {sized, plain})
                    t->Add(NewStringUtf8(("k" + std::to_string(i)).c_str()), BoxArgument(i));
            }
            for (const Ref<Hashtable>& t : {sized, plain})
            {
                // With k1 and then k0 removed, "again" takes the place of k0, freed last, and the
                // place of k1 stays open. k4 is replaced where it stands. For capacity 0 the keys
                // then read again, k2, k3, k4.
                t->Remove(u"k1"_s);
                t->Remove(u"k0"_s);
                t->set_Item(u"again"_s, nullptr);
                t->set_Item(u"k4"_s, u"four"_s);
            }
            EXPECT_EQ(sized->get_Count(), plain->get_Count());
            EXPECT_EQ(KeysOf(sized), KeysOf(plain));
            std::vector<std::string> sizedValues, plainValues;
            for (const Ref<System::Object>& v : *sized->get_Values())
                sizedValues.push_back(Text(v));
            for (const Ref<System::Object>& v : *plain->get_Values())
                plainValues.push_back(Text(v));
            EXPECT_EQ(sizedValues, plainValues);
            // Starts at 2 because k0 and k1 were removed above; the remaining keys must have
            // survived the growth.
            for (int32_t i = 2; i < total; ++i)
                EXPECT_TRUE(sized->ContainsKey(NewStringUtf8(("k" + std::to_string(i)).c_str()))) << i;
            EXPECT_FALSE(sized->ContainsKey(u"k0"_s));
        }
        EXPECT_THROW(New<Hashtable>(-1), Thrown<System::ArgumentOutOfRangeException>);
    }

    TEST_F(XenkapCollections, HashtableEnumeratesInAddOrderAndRefusesAChangedTable)
    {
        using namespace System::Collections;
        Ref<Hashtable> t = New<Hashtable>();
        for (const char* k : {"a", "b", "c", "d"})
            t->Add(NewStringUtf8(k), NewStringUtf8((std::string(k) + "!").c_str()));
        t->Remove(u"b"_s);
        t->Add(u"e"_s, u"e!"_s); // takes the freed place of "b"
        // Order follows the slots, so a key added late can come early when it fills a freed place.
        EXPECT_EQ(KeysOf(t), (std::vector<std::string>{"a", "e", "c", "d"}));

        Ref<IEnumerator> e = t->GetEnumerator();
        // The same enumerator seen through its concrete type, which adds Key and Value to the
        // plain Current.
        Ref<HashtableEnumerator> entries = Cast<HashtableEnumerator>(e);
        EXPECT_THROW(entries->get_Key(), Thrown<System::InvalidOperationException>); // not started
        std::vector<std::string> seen;
        while (e->MoveNext())
        {
            const DictionaryEntry boxed = Unbox<DictionaryEntry>(e->get_Current());
            // The boxed entry must carry the very key object the enumerator reports, not an equal
            // copy.
            EXPECT_EQ(boxed._key.raw(), entries->get_Key().raw());
            seen.push_back(Text(entries->get_Key()) + "=" + Text(boxed._value));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"a=a!", "e=e!", "c=c!", "d=d!"}));
        // Moving on past the end keeps answering false, and the current entry is no longer
        // readable.
        EXPECT_FALSE(e->MoveNext());
        EXPECT_THROW(entries->get_Value(), Thrown<System::InvalidOperationException>); // finished
        // Reset is accepted because the table has not changed since the enumerator was made.
        e->Reset();
        EXPECT_TRUE(e->MoveNext());
        EXPECT_EQ(Text(entries->get_Value()), "a!");

        // Replacing a value moves no entry, yet it counts as a change and ends the enumeration.
        t->set_Item(u"a"_s, u"changed"_s);
        EXPECT_THROW(e->MoveNext(), Thrown<System::InvalidOperationException>);
        // ForEach keeps the same rule for a callback that alters the table under it.
        EXPECT_THROW(t->ForEach([&](const Ref<System::Object>&, const Ref<System::Object>&) { t->Remove(u"c"_s); }),
                     Thrown<System::InvalidOperationException>);
    }
} // namespace xk_collection_tests

namespace xk_array_tests
{
    using namespace xk;

    std::vector<int32_t> Values(const Ref<Array<int32_t>>& a)
    {
        return std::vector<int32_t>(a->begin(), a->end());
    }

    // Fills an array with 0 to n-1, so that after a copy each value tells which index it came
    // from. The unchecked access is in bounds because i stays below n.
    Ref<Array<int32_t>> Iota(int32_t n)
    {
        Ref<Array<int32_t>> a = Array<int32_t>::New(n);
        for (int32_t i = 0; i < n; ++i)
            a->at_unchecked(i) = i;
        return a;
    }

    TEST(XenkapArray, CopyResizeAndNewFollowTheClassLibrary)
    {
        // These tests use no fixture, so the runtime has to be started here before the first array
        // is made.
        test::EnsureRuntime();
        Ref<Array<int32_t>> a = Iota(6);
        // A plain ascending loop would read elements it had already overwritten and give 0 1 0 1 0
        // 1; the copy has to behave as if the source were set aside first.
        System::Array::Copy(a, 0, a, 2, 4); // overlapping forward
        EXPECT_EQ(Values(a), (std::vector<int32_t>{0, 1, 0, 1, 2, 3}));
        a = Iota(6);
        // The mirror case: here a descending loop would go wrong, giving 4 5 4 5 4 5.
        System::Array::Copy(a, 2, a, 0, 4); // overlapping backward
        EXPECT_EQ(Values(a), (std::vector<int32_t>{2, 3, 4, 5, 4, 5}));
        EXPECT_THROW(System::Array::Copy(nullptr, 0, a, 0, 1), Thrown<System::ArgumentNullException>);
        // Start 4 plus length 3 reaches 7 in an array of 6. A range that does not fit is an
        // ArgumentException, while a negative index is out of range.
        EXPECT_THROW(System::Array::Copy(a, 4, a, 0, 3), Thrown<System::ArgumentException>);
        EXPECT_THROW(System::Array::Copy(a, -1, a, 0, 1), Thrown<System::ArgumentOutOfRangeException>);
        // int and float elements have the same size, but the copy goes by type and refuses them.
        EXPECT_THROW(System::Array::Copy(a, 0, Array<float>::New(6), 0, 1), Thrown<System::ArrayTypeMismatchException>);
        EXPECT_THROW(Array<int32_t>::New(-1), Thrown<System::OverflowException>);
        EXPECT_THROW(a->operator[](6), Thrown<System::IndexOutOfRangeException>);

        Ref<Array<int32_t>> r;
        // A null reference is treated as an empty array, and Resize replaces the reference passed
        // in.
        Resize(r, 3);
        EXPECT_EQ(Values(r), (std::vector<int32_t>{0, 0, 0}));
        r = Iota(4);
        // A second reference to the array, to show that resizing to the present length allocates
        // nothing.
        Ref<Array<int32_t>> same = r;
        Resize(r, 4);
        EXPECT_EQ(r.raw(), same.raw());
        Resize(r, 2);
        EXPECT_EQ(Values(r), (std::vector<int32_t>{0, 1}));
        // The third element is 0, not the 2 that stood there before the array was cut to two:
        // growing fills with zeros.
        Resize(r, 3);
        EXPECT_EQ(Values(r), (std::vector<int32_t>{0, 1, 0}));
        EXPECT_THROW(Resize(r, -1), Thrown<System::ArgumentOutOfRangeException>);

        // Reference arrays copy into arrays of a base class; a misfit raises InvalidCast.
        Ref<Array<Ref<String>>> strings = Array<Ref<String>>::New(2);
        strings->at_unchecked(0) = NewStringUtf8("s");
        Ref<Array<Ref<System::Object>>> objects = Array<Ref<System::Object>>::New(2);
        System::Array::Copy(strings, 0, objects, 0, 2);
        // References are copied, not the objects behind them.
        EXPECT_EQ(objects->at_unchecked(0).raw(), strings->at_unchecked(0).raw());
        // Whether an object array fits a string array depends on its elements, so the check falls
        // to the copy itself: element 0 is a string and would pass, element 1 is a Base and raises
        // the exception.
        objects->at_unchecked(1) = New<XkTest::Base>();
        EXPECT_THROW(System::Array::Copy(objects, 0, strings, 0, 2), Thrown<System::InvalidCastException>);
    }
} // namespace xk_array_tests
