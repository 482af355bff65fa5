// The binary object serializer over the runtime's class and field records.
//
//   graph   := "KXBF" version(1) record
//   record  := 0                                  null
//            | 1 index                            an object met before (numbered in order)
//            | 2 length UTF-16-units              a string
//            | 3 type length element*             an array of the element class
//            | 4 type field-value*                an object of a serializable class
//            | 5 type value                       a boxed value
//   type    := index (a class named before) | count text(image) text(namespace) text(name)
//   value   := raw little-endian bytes (primitives, enums) | field-value* (structs) | record
// Numbers are unsigned LEB128; texts a number and UTF-8 bytes.
#include "../src/Records.h"

#include "xk/array.h"
#include "xk/collections.h"
#include "xk/delegate.h"
#include "xk/register.h"
#include "xk/serialization.h"
#include "xk/string.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

using namespace xk::literals;

namespace System::Runtime::Serialization
{
    void SerializationException::ctor()
    {
        xk_base::ctor(u"Serialization error."_s);
    }
    void SerializationException::ctor(Ref<String> message)
    {
        xk_base::ctor(message);
    }
    void SerializationException::ctor(Ref<String> message, Ref<Exception> innerException)
    {
        xk_base::ctor(message, innerException);
    }
} // namespace System::Runtime::Serialization

// clang-format off
XK_BEGIN_CLASS(System::Runtime::Serialization::SerializationException, "mscorlib.dll", "System.Runtime.Serialization", "SerializationException", xk::TA_Public | xk::TA_Serializable)
    XK_CTOR()
    XK_CTOR_SIG(void(Ref<System::String>))
    XK_CTOR_SIG(void(Ref<System::String>, Ref<System::Exception>))
XK_END_CLASS()
// clang-format on

namespace xk
{
    namespace
    {
        constexpr uint8_t kGraphMagic[4] = {'K', 'X', 'B', 'F'};
        constexpr uint8_t kGraphVersion = 1;
        constexpr int kMaxGraphDepth = 1000;
        constexpr size_t kMaxNameBytes = 1024;

        enum GraphTag : uint8_t
        {
            kTagNull = 0,
            kTagSeen = 1,
            kTagString = 2,
            kTagArray = 3,
            kTagObject = 4,
            kTagBoxed = 5,
        };

        [[noreturn]] void SerializationFails(const std::string& why)
        {
            Throw(New<System::Runtime::Serialization::SerializationException>(NewStringUtf8(why.data(), why.size())));
        }

        bool IsSerializedRawCode(uint8_t code)
        {
            return code >= ET_Boolean && code <= ET_R8;
        }

        ClassInfo* SerializedObjectClass()
        {
            return ClassOf<System::Object>();
        }

        // The classes whose fields an object of `klass` holds, the root's first.
        std::vector<ClassInfo*> SerializedClassChain(ClassInfo* klass)
        {
            std::vector<ClassInfo*> chain;
            for (ClassInfo* c = klass; c; c = c->parent)
                chain.insert(chain.begin(), c);
            return chain;
        }

        bool IsSerializedField(const FieldInfo& f)
        {
            return (f.flags & (FA_Static | FA_Literal | FA_NotSerialized)) == 0 && f.type && f.type->klass;
        }

        // Found again by name: what a reader can look up.
        bool FoundAgainByName(ClassInfo* klass)
        {
            if (!klass->image || klass->isArray || klass->isInflated || klass->declaringType ||
                klass->isGenericDefinition)
                return false;
            return ClassFromName(OpenImage(klass->image->fileName.c_str()), klass->ns, klass->name) == klass;
        }
    } // namespace

    // An array's element class: references of any named class (an interface or object[] too:
    // each element is checked as it is written), values only of serializable ones.
    static bool IsSerializableElement(ClassInfo* element)
    {
        return element->valueType ? IsSerializableClass(element) : FoundAgainByName(element);
    }

    bool IsSerializableClass(ClassInfo* klass)
    {
        if (!klass || klass->isInterface || klass->hasFinalizer)
            return false;
        if (klass == ClassOf<System::String>())
            return true;
        if (klass->isArray)
            return klass->rank == 1 && klass->elementClass && IsSerializableElement(klass->elementClass);
        if (klass->typeCode == ET_I || klass->typeCode == ET_U)
            return false;
        if (klass->isEnum || (klass->valueType && IsSerializedRawCode(klass->typeCode)))
            return FoundAgainByName(klass);
        if (ClassIsSubclassOf(klass, ClassOf<System::Delegate>()))
            return false;
        for (ClassInfo* c = klass; c; c = c->parent)
        {
            if (c == SerializedObjectClass() || c == ClassOf<System::ValueType>())
                break;
            if ((c->typeFlags & TA_Serializable) == 0)
                return false;
        }
        return FoundAgainByName(klass);
    }

    bool StartsAsSerializedGraph(const uint8_t* bytes, size_t size)
    {
        return size >= 5 && std::memcmp(bytes, kGraphMagic, 4) == 0;
    }

    namespace
    {
        class GraphWriter
        {
          public:
            std::vector<uint8_t> out;

            void Graph(void* root)
            {
                out.assign(kGraphMagic, kGraphMagic + 4);
                out.push_back(kGraphVersion);
                Record(root, 0);
            }

          private:
            std::unordered_map<void*, uint64_t> m_Seen;
            std::unordered_map<ClassInfo*, uint64_t> m_Types;

            void Number(uint64_t v)
            {
                do
                {
                    uint8_t b = uint8_t(v & 0x7F);
                    v >>= 7;
                    out.push_back(v ? uint8_t(b | 0x80) : b);
                } while (v);
            }

            void Text(const char* s)
            {
                const size_t n = s ? std::strlen(s) : 0;
                Number(n);
                out.insert(out.end(), s, s + n);
            }

            void Type(ClassInfo* klass)
            {
                auto it = m_Types.find(klass);
                if (it != m_Types.end())
                    return Number(it->second);
                const uint64_t index = m_Types.size();
                m_Types.emplace(klass, index);
                Number(index);
                Text(klass->image->fileName.c_str());
                Text(klass->ns);
                Text(klass->name);
            }

            void Refuse(ClassInfo* klass)
            {
                SerializationFails("Type '" + ClassFullName(klass) + "' is not marked as serializable.");
            }

            void Record(void* header, int depth)
            {
                if (!header)
                {
                    out.push_back(kTagNull);
                    return;
                }
                if (depth > kMaxGraphDepth)
                    SerializationFails("The object graph is nested too deeply.");
                auto seen = m_Seen.find(header);
                if (seen != m_Seen.end())
                {
                    out.push_back(kTagSeen);
                    Number(seen->second);
                    return;
                }
                ClassInfo* klass = ToObject(header)->klass_;
                if (!IsSerializableClass(klass))
                    Refuse(klass->isArray ? klass->elementClass : klass);
                m_Seen.emplace(header, m_Seen.size());
                if (klass == ClassOf<System::String>())
                {
                    const auto* s = static_cast<const System::String*>(ToObject(header));
                    out.push_back(kTagString);
                    Number(uint64_t(s->get_Length()));
                    const auto* units = reinterpret_cast<const uint8_t*>(s->data());
                    out.insert(out.end(), units, units + 2 * size_t(s->get_Length()));
                }
                else if (klass->isArray)
                {
                    auto* a = static_cast<System::Array*>(ToObject(header));
                    ClassInfo* element = klass->elementClass;
                    out.push_back(kTagArray);
                    Type(element);
                    Number(uint64_t(a->length_));
                    auto* at = static_cast<uint8_t*>(a->elements());
                    for (uintptr_t i = 0; i < a->length_; ++i)
                        Value(element, at + i * element->elementSize, depth + 1);
                }
                else if (klass->valueType)
                {
                    out.push_back(kTagBoxed);
                    Type(klass);
                    Value(klass, BoxedData(header), depth + 1);
                }
                else
                {
                    out.push_back(kTagObject);
                    Type(klass);
                    for (ClassInfo* c : SerializedClassChain(klass))
                        for (const FieldInfo& f : c->fields)
                            if (IsSerializedField(f))
                                Value(f.type->klass, static_cast<uint8_t*>(header) + f.offset, depth + 1);
                }
            }

            // The value of class `klass` stored at `at` (a field, an array slot, boxed data).
            void Value(ClassInfo* klass, const void* at, int depth)
            {
                if (!klass->valueType)
                    return Record(*static_cast<void* const*>(at), depth);
                if (!IsSerializableClass(klass))
                    Refuse(klass);
                if (klass->isEnum || IsSerializedRawCode(klass->typeCode))
                {
                    const auto* b = static_cast<const uint8_t*>(at);
                    out.insert(out.end(), b, b + klass->elementSize);
                    return;
                }
                if (depth > kMaxGraphDepth)
                    SerializationFails("The object graph is nested too deeply.");
                // A struct's field offsets count from a boxed header: its data starts at 16.
                for (const FieldInfo& f : klass->fields)
                    if (IsSerializedField(f))
                        Value(f.type->klass, static_cast<const uint8_t*>(at) + (f.offset - 16), depth + 1);
            }
        };

        class GraphReader
        {
          public:
            GraphReader(const uint8_t* bytes, size_t size) : m_At(bytes), m_Left(size)
            {
                m_Objects = New<List<Ref<System::Object>>>();
            }

            void* Graph()
            {
                uint8_t head[5];
                Bytes(head, sizeof head);
                if (std::memcmp(head, kGraphMagic, 4) != 0 || head[4] != kGraphVersion)
                    Bad("no serialized object graph of this version");
                void* root = Record(SerializedObjectClass(), 0);
                if (m_Left != 0)
                    Bad("bytes follow the graph");
                return root;
            }

          private:
            const uint8_t* m_At;
            size_t m_Left;
            // Managed, so the collector sees every object read while the graph is incomplete.
            Ref<List<Ref<System::Object>>> m_Objects;
            std::vector<ClassInfo*> m_Types;

            [[noreturn]] static void Refused(ClassInfo* klass)
            {
                SerializationFails("Type '" + ClassFullName(klass) + "' is not marked as serializable.");
            }

            [[noreturn]] void Bad(const char* why)
            {
                SerializationFails(std::string("The serialized graph is damaged: ") + why + ".");
            }

            void Bytes(void* to, size_t n)
            {
                if (n > m_Left)
                    Bad("it ends too soon");
                std::memcpy(to, m_At, n);
                m_At += n;
                m_Left -= n;
            }

            uint8_t Byte()
            {
                uint8_t b;
                Bytes(&b, 1);
                return b;
            }

            uint64_t Number()
            {
                uint64_t v = 0;
                for (int shift = 0; shift < 64; shift += 7)
                {
                    const uint8_t b = Byte();
                    v |= uint64_t(b & 0x7F) << shift;
                    if ((b & 0x80) == 0)
                        return v;
                }
                Bad("a number is too long");
            }

            std::string Text()
            {
                const uint64_t n = Number();
                if (n > kMaxNameBytes || n > m_Left)
                    Bad("a name is too long");
                std::string s(size_t(n), '\0');
                Bytes(s.data(), s.size());
                return s;
            }

            ClassInfo* Type()
            {
                const uint64_t index = Number();
                if (index < m_Types.size())
                    return m_Types[size_t(index)];
                if (index != m_Types.size())
                    Bad("a type number is out of order");
                const std::string image = Text(), ns = Text(), name = Text();
                ClassInfo* klass = ClassFromName(OpenImage(image.c_str()), ns.c_str(), name.c_str());
                if (!klass)
                    SerializationFails("Type '" + ns + "." + name + "' in '" + image + "' cannot be found.");
                m_Types.push_back(klass);
                return klass;
            }

            // Whether an object of `actual` may stand where `declared` is expected.
            static bool Fits(ClassInfo* actual, ClassInfo* declared)
            {
                return declared == SerializedObjectClass() || ClassIsSubclassOf(actual, declared);
            }

            void* Remember(void* header)
            {
                m_Objects->Add(Ref<System::Object>::FromRaw(header));
                return header;
            }

            // A record that must fit `declared`.
            void* Record(ClassInfo* declared, int depth)
            {
                if (depth > kMaxGraphDepth)
                    Bad("it is nested too deeply");
                const uint8_t tag = Byte();
                void* header = nullptr;
                switch (tag)
                {
                case kTagNull:
                    return nullptr;
                case kTagSeen:
                {
                    const uint64_t index = Number();
                    if (index >= uint64_t(m_Objects->get_Count()))
                        Bad("a reference points past the objects read");
                    header = m_Objects->get_Item(int32_t(index)).raw();
                    break;
                }
                case kTagString:
                {
                    const uint64_t length = Number();
                    if (length > m_Left / 2 || length > uint64_t(INT32_MAX))
                        Bad("a string is longer than the bytes left");
                    std::u16string units(size_t(length), u'\0');
                    Bytes(units.data(), 2 * units.size());
                    header = Remember(NewString(units.data(), int32_t(units.size())).raw());
                    break;
                }
                case kTagArray:
                {
                    ClassInfo* element = Type();
                    if (!IsSerializableElement(element))
                        Refused(element);
                    const uint64_t length = Number();
                    // Every element takes at least one byte of the stream.
                    const uint64_t least = element->valueType ? std::max<uint32_t>(1, element->elementSize) : 1;
                    if (length > m_Left / least || length > uint64_t(INT32_MAX))
                        Bad("an array is longer than the bytes left");
                    ClassInfo* arrayClass = ArrayClassOf(element, 1);
                    if (!Fits(arrayClass, declared))
                        Bad("an array stands where it does not fit");
                    header = Remember(NewArray(element, int64_t(length)));
                    auto* at = static_cast<uint8_t*>(static_cast<System::Array*>(ToObject(header))->elements());
                    for (uint64_t i = 0; i < length; ++i)
                        Value(element, at + i * element->elementSize, depth + 1);
                    return header;
                }
                case kTagObject:
                {
                    ClassInfo* klass = Type();
                    if (klass->valueType || klass->isArray || klass == ClassOf<System::String>() ||
                        (klass->typeFlags & TA_Abstract) != 0)
                        Bad("an object record names no class of objects");
                    if (!IsSerializableClass(klass))
                        Refused(klass);
                    if (!Fits(klass, declared))
                        Bad("an object stands where it does not fit");
                    header = Remember(HeaderOf(static_cast<System::Object*>(AllocObject(klass))));
                    for (ClassInfo* c : SerializedClassChain(klass))
                        for (const FieldInfo& f : c->fields)
                            if (IsSerializedField(f))
                                Value(f.type->klass, static_cast<uint8_t*>(header) + f.offset, depth + 1);
                    return header;
                }
                case kTagBoxed:
                {
                    ClassInfo* klass = Type();
                    if (!klass->valueType)
                        Bad("a boxed record names no value class");
                    if (!IsSerializableClass(klass))
                        Refused(klass);
                    if (!Fits(klass, declared))
                        Bad("a boxed value stands where it does not fit");
                    header = Remember(BoxValue(klass, nullptr));
                    Value(klass, BoxedData(header), depth + 1);
                    return header;
                }
                default:
                    Bad("a record of no known kind");
                }
                if (!Fits(ToObject(header)->klass_, declared))
                    Bad("an object stands where it does not fit");
                return header;
            }

            void Value(ClassInfo* klass, void* at, int depth)
            {
                if (!klass->valueType)
                {
                    StoreRef(static_cast<void**>(at), Record(klass, depth));
                    return;
                }
                if (!IsSerializableClass(klass))
                    Refused(klass);
                if (klass->isEnum || IsSerializedRawCode(klass->typeCode))
                {
                    Bytes(at, klass->elementSize);
                    if (klass->typeCode == ET_Boolean && *static_cast<uint8_t*>(at) > 1)
                        Bad("a bool is neither 0 nor 1");
                    return;
                }
                if (depth > kMaxGraphDepth)
                    Bad("it is nested too deeply");
                for (const FieldInfo& f : klass->fields)
                    if (IsSerializedField(f))
                        Value(f.type->klass, static_cast<uint8_t*>(at) + (f.offset - 16), depth + 1);
            }
        };
    } // namespace

    std::vector<uint8_t> SerializeGraph(Ref<System::Object> root)
    {
        GraphWriter writer;
        writer.Graph(root.raw());
        return std::move(writer.out);
    }

    Ref<System::Object> DeserializeGraph(const uint8_t* bytes, size_t size)
    {
        if (!bytes && size != 0)
            ThrowArgumentNull("bytes");
        GraphReader reader(bytes, size);
        return Ref<System::Object>::FromRaw(reader.Graph());
    }
} // namespace xk
