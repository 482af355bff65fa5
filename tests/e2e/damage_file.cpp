// Damages a file in place for the end-to-end tests of kolvi-player, the same way on every
// run (a seeded generator):
//   damage_file PATH truncate SIZE      keep the first SIZE bytes (SIZE < 0: drop -SIZE)
//   damage_file PATH zero               every byte 0, same size
//   damage_file PATH random SEED        random bytes, same size
//   damage_file PATH flip SEED          8 bytes at random places changed
//   damage_file PATH field OBJECT CLASS FIELD VALUE
//                                       one stored value of one object of a serialized file:
//       the CLASS component of the game object named OBJECT (CLASS GameObject: the game
//       object itself; OBJECT "-": the first object of CLASS), FIELD a path in its stored
//       layout ("far clip plane", "m_Children[0].m_PathID"; Runtime/Serialize/
//       StoredFieldLocator.h), VALUE nan, inf, -inf, a number written as the field's type,
//       or @OBJECT:CLASS, the path ID of that object (for a reference field).
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/StoredFieldLocator.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Adds a fixed odd step to the state and scrambles the sum, so the sequence depends only on
    // the starting state. The caller owns the state and passes the same variable to every draw.
    uint64_t Next(uint64_t& state)
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Appends the file to `bytes` in blocks of up to 64 KiB. False means the file could not be
    // opened; an empty file gives true and no bytes, which the modes in main have to accept.
    bool Read(const char* path, std::vector<unsigned char>& bytes)
    {
        FILE* f = fopen(path, "rb");
        if (f == nullptr)
            return false;
        unsigned char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
        return true;
    }

    // Opening with "wb" empties the file at once, so the complete damaged contents must already be
    // in memory.
    bool Write(const char* path, const std::vector<unsigned char>& bytes)
    {
        FILE* f = fopen(path, "wb");
        if (f == nullptr)
            return false;
        // An empty vector skips fwrite, since its data() may be null. The result of fclose counts
        // too, because buffered bytes may reach the disk only then.
        bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return fclose(f) == 0 && ok;
    }
} // namespace

namespace
{
    // The objects of a serialized file with their stored layouts, over the file's bytes.
    class StoredObjects
    {
      public:
        // Keeps a reference to the caller's vector and gives the reader a pointer to its storage,
        // so the vector must outlive this object and must not be resized meanwhile. Overwriting
        // bytes in place keeps both valid.
        explicit StoredObjects(std::vector<unsigned char>& bytes) : m_Bytes(bytes)
        {
            m_File = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
            MemoryCacheReader* source = KOLVI_NEW(MemoryCacheReader, kMemSerialization)(bytes.data(), bytes.size());
            // Type trees are required because fields are found by walking the layout stored in the
            // file.
            m_Open = m_File->OpenForReading(source, "damaged", 0) == kOpenSucceeded && m_File->HasTypeTrees();
        }
        ~StoredObjects() { m_File->Release(); }
        // A copy would release the same m_File a second time.
        StoredObjects(const StoredObjects&) = delete;
        StoredObjects& operator=(const StoredObjects&) = delete;

        bool IsOpen() const { return m_Open; }

        // The object of CLASS owned by the game object named `owner` ("-": any).
        const ObjectTableEntry* Find(const std::string& owner, const std::string& className) const
        {
            // The name is turned into a path ID first. An unknown name gives 0 and ends the search
            // here; otherwise it would match components whose game object reference reads as 0.
            const int64_t ownerID = owner == "-" ? 0 : GameObjectID(owner);
            if (owner != "-" && ownerID == 0)
                return nullptr;
            for (const ObjectTableEntry& entry : m_File->GetObjects())
            {
                if (className != Tree(entry).Root().Type())
                    continue;
                // With a game object "Lamp" of ID 5, class GameObject matches the entry whose own
                // identifier is 5, while class Light matches the entry whose m_GameObject.m_PathID
                // reads 5. The first match in table order wins.
                if (owner == "-" || (className == "GameObject" && entry.localIdentifier == ownerID) ||
                    (className != "GameObject" && ReadInteger(entry, "m_GameObject.m_PathID") == ownerID))
                    return &entry;
            }
            return nullptr;
        }

        // Finds a field inside one object and gives its place in the whole file. The end of the
        // object is computed in 64 bits and checked against the file size before any byte is
        // touched.
        bool Locate(const ObjectTableEntry& entry, const char* path, StoredFieldRange& out) const
        {
            if (uint64_t(entry.byteStart) + entry.byteSize > m_Bytes.size() ||
                !FindStoredField(Tree(entry), &m_Bytes[entry.byteStart], entry.byteSize, path, out))
                return false;
            // The locator counts from the start of the object: offset 12 in an object that begins
            // at 4096 becomes 4108.
            out.offset += entry.byteStart;
            return true;
        }

      private:
        // Objects whose type has no tree share one static empty tree, so the callers get a
        // reference and need no null test.
        const TypeTree& Tree(const ObjectTableEntry& entry) const
        {
            static const TypeTree empty;
            const StoredTypeTree& tree = m_File->GetTypes()[entry.typeIndex].typeTree;
            return tree ? *tree : empty;
        }

        // Returns 0 for a missing field and for one wider than 8 bytes, as well as for a stored 0.
        // Find relies on this: it never compares against owner ID 0.
        int64_t ReadInteger(const ObjectTableEntry& entry, const char* path) const
        {
            StoredFieldRange range;
            int64_t value = 0;
            if (Locate(entry, path, range) && range.size <= sizeof(value))
                memcpy(&value, &m_Bytes[range.offset], range.size);
            return value;
        }

        // The game object whose stored name ("m_Name": int32 length, then the characters) is `name`.
        int64_t GameObjectID(const std::string& name) const
        {
            for (const ObjectTableEntry& entry : m_File->GetObjects())
            {
                StoredFieldRange range;
                // The size test comes before the reads below, so the length and the compared
                // characters both lie inside the field.
                if (strcmp(Tree(entry).Root().Type(), "GameObject") != 0 || !Locate(entry, "m_Name", range) ||
                    range.size < 4 + name.size())
                    continue;
                int32_t length = 0;
                memcpy(&length, &m_Bytes[range.offset], 4);
                // Comparing the lengths first keeps "Cube" from matching "Cube (1)". A negative
                // length becomes a huge size_t and matches nothing.
                if (size_t(length) == name.size() && memcmp(&m_Bytes[range.offset + 4], name.data(), name.size()) == 0)
                    return entry.localIdentifier;
            }
            // 0 stands for "no such game object".
            return 0;
        }

        std::vector<unsigned char>& m_Bytes;
        SerializedFile* m_File = nullptr;
        bool m_Open = false;
    };

    // VALUE in the bytes of a field of the given type; false for a value it cannot hold.
    bool Encode(const StoredObjects& objects, const std::string& value, const StoredFieldRange& field,
                std::vector<unsigned char>& out)
    {
        const std::string type = field.type;
        double number = 0;
        // An empty VALUE reads as '\0' here, falls through to strtod and is refused there because
        // nothing was parsed.
        if (value[0] == '@')
        {
            // "@Main Camera:Transform" has its first colon at 12, so the object is "Main Camera"
            // and the class "Transform". "@-:Camera" means the first Camera in the file.
            const size_t colon = value.find(':');
            const ObjectTableEntry* target = colon == std::string::npos
                                                 ? nullptr
                                                 : objects.Find(value.substr(1, colon - 1), value.substr(colon + 1));
            if (target == nullptr)
                return false;
            number = double(target->localIdentifier);
        }
        else if (value == "nan")
            number = std::numeric_limits<double>::quiet_NaN();
        else if (value == "inf" || value == "-inf")
            number =
                value[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        else
        {
            char* end = nullptr;
            number = strtod(value.c_str(), &end);
            // The whole text has to be a number: "12x" stops at the x and is refused.
            if (end == value.c_str() || *end != '\0')
                return false;
        }
        out.assign(field.size, 0);
        auto put = [&](auto v)
        {
            // The type name alone is not trusted for the width; a stored size that differs from
            // the C++ type is refused, so the copy fills the field exactly.
            if (sizeof(v) != field.size)
                return false;
            memcpy(out.data(), &v, sizeof(v));
            return true;
        };
        if (type == "float")
            return put(float(number));
        if (type == "double")
            return put(number);
        // Only the floating-point types above can hold these values; converting them to an integer
        // is undefined in C++.
        if (std::isnan(number) || std::isinf(number))
            return false;
        if (type == "SInt64" || type == "UInt64" || type == "FileSize")
            return put(int64_t(number));
        // Going through int64_t lets a UInt32 value above the signed range keep its low 32 bits:
        // 4294967295 is stored as four FF bytes.
        if (type == "int" || type == "SInt32" || type == "UInt32" || type == "unsigned int")
            return put(int32_t(int64_t(number)));
        if (type == "SInt16" || type == "UInt16")
            return put(int16_t(number));
        if (type == "SInt8" || type == "UInt8" || type == "bool" || type == "char")
            return put(int8_t(number));
        return false;
    }

    // `args` holds OBJECT, CLASS, FIELD and VALUE in that order. Only the bytes in memory change;
    // main writes them out when this returns 0.
    int DamageField(const char* path, std::vector<unsigned char>& bytes, char** args)
    {
        StoredObjects objects(bytes);
        if (!objects.IsOpen())
        {
            fprintf(stderr, "damage_file: %s is not a serialized file with type trees\n", path);
            return 1;
        }
        const ObjectTableEntry* entry = objects.Find(args[0], args[1]);
        StoredFieldRange field;
        if (entry == nullptr || !objects.Locate(*entry, args[2], field))
        {
            fprintf(stderr, "damage_file: no field '%s' of %s '%s' in %s\n", args[2], args[1], args[0], path);
            return 1;
        }
        std::vector<unsigned char> encoded;
        if (!Encode(objects, args[3], field, encoded))
        {
            fprintf(stderr, "damage_file: %s cannot hold '%s'\n", field.type, args[3]);
            return 1;
        }
        // The encoded value is exactly as long as the field, so nothing after it moves and the
        // other stored offsets stay right.
        memcpy(&bytes[field.offset], encoded.data(), encoded.size());
        return 0;
    }
} // namespace

// Returns 0 on success, 1 when a file or field cannot be handled and 2 for wrong usage. The file
// is opened for writing only after the damage succeeded in memory.
int main(int argc, char** argv)
{
    const bool fieldMode = argc > 2 && strcmp(argv[2], "field") == 0;
    // Only zero works without a further argument; field needs exactly seven, counting the program
    // name.
    if (argc < 3 || (strcmp(argv[2], "zero") != 0 && argc < 4) || (fieldMode && argc != 7))
    {
        fprintf(stderr, "usage: damage_file PATH truncate SIZE | zero | random SEED | flip SEED | "
                        "field OBJECT CLASS FIELD VALUE\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!Read(argv[1], bytes))
    {
        fprintf(stderr, "damage_file: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string mode = argv[2];
    if (fieldMode)
    {
        const int result = DamageField(argv[1], bytes, argv + 3);
        if (result != 0)
            return result;
        return Write(argv[1], bytes) ? 0 : 1;
    }
    const long long value = argc > 3 ? atoll(argv[3]) : 0;
    // The file size is part of the seed: SEED 3 on a 100-byte file starts from 3 * 7919 + 100 =
    // 23857.
    uint64_t state = uint64_t(value) * 7919u + bytes.size();
    if (mode == "truncate")
    {
        // For a 100-byte file, -30 keeps 70 bytes, and -200 gives -100, which becomes 0. A SIZE
        // beyond the end leaves the bytes as they are.
        long long keep = value < 0 ? (long long)bytes.size() + value : value;
        if (keep < 0)
            keep = 0;
        if (size_t(keep) < bytes.size())
            bytes.resize(size_t(keep));
    }
    else if (mode == "zero")
        std::fill(bytes.begin(), bytes.end(), 0);
    else if (mode == "random")
        for (unsigned char& b : bytes)
            b = (unsigned char)Next(state);
    else if (mode == "flip")
    {
        // The test for empty avoids a remainder by zero.
        for (int i = 0; i < 8 && !bytes.empty(); ++i)
        {
            uint64_t r = Next(state);
            // The remainder picks the place and the upper half the mask. The mask lies in 1 to
            // 255, never 0, so each step alters the byte it hits; two steps may hit the same byte.
            bytes[r % bytes.size()] ^= (unsigned char)(1 + (r >> 32) % 255);
        }
    }
    else
    {
        // Returning before Write leaves the file untouched.
        fprintf(stderr, "damage_file: unknown mode %s\n", mode.c_str());
        return 2;
    }
    if (!Write(argv[1], bytes))
    {
        fprintf(stderr, "damage_file: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
