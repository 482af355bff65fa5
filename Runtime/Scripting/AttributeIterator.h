#pragma once
// Searches managed classes (and optionally their methods) for instances of up
// to 16 attribute classes at once, honouring each attribute class's declared
// usage (AttributeUsageAttribute): an attribute whose usage says Inherited =
// false is only found on the class that carries it, and entries that cannot
// target types (or methods) never look there.
//
// Usage: fill an AttributeQuery (AddClass resolves the usage), Begin an
// iterator on a class (or BeginImage on a whole image), call Next until it
// returns null, End. A match stays valid until the next Next or End; its
// instances (ConstructInstances) live until AttributeMatch::Release, which
// must come before the match is reused.
//
// Main thread; the runtime must be attached. Nothing is logged: missing
// classes simply give no matches.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <vector>

struct AttributeQueryUsage
{
    uint8_t allowMultiple = 0;
    uint8_t inherited = 1;
    // Attribute-target bits of managed metadata (4 classes, 8 structs, 16
    // enums, 32 constructors, 64 methods, 1024 interfaces); -1 for all.
    int32_t targets = -1;
};

struct AttributeQuery
{
    enum : int32_t
    {
        kMaxClasses = 16
    };
    enum : uint32_t
    {
        kClassAttributes = 1,
        kMethodAttributes = 2
    };
    static constexpr int32_t kTypeTargets = 0x41C;
    static constexpr int32_t kMethodTargets = 0x60;

    uint32_t mode = kClassAttributes;
    bool visitBaseClasses = false;
    int32_t count = 0;
    ScriptingClassPtr classes[kMaxClasses] = {};
    AttributeQueryUsage usage[kMaxClasses];

    // Appends an attribute class with its usage resolved; false (query
    // unchanged) for null or when the query is full.
    bool AddClass(ScriptingClassPtr attributeClass);
    // Fills usage[index] from the declared usage of classes[index].
    static void ResolveUsage(AttributeQuery& query, int32_t index);
};

struct AttributeMatch
{
    bool valid = false;
    ScriptingClassPtr attributeClass = nullptr;
    // The custom-attribute info holding the attribute (of the class, base
    // class or method that carries it); owned by the iterator.
    ScriptingCustomAttrsPtr info = nullptr;
    // The class being visited when the match was found.
    ScriptingClassPtr visitedClass = nullptr;
    // The method carrying the attribute for a method match; null otherwise.
    ScriptingMethodPtr method = nullptr;
    // Keeps the constructed attribute array alive.
    ScriptingGCHandle instances;
    // Elements of that array whose class is attributeClass or derives from it.
    int32_t instanceCount = 0;
    bool constructed = false;

    // Constructs every attribute object of the info (once per match); false
    // for an invalid match.
    static bool ConstructInstances(AttributeMatch& match);
    // The n-th instance of attributeClass; null when out of range or not constructed.
    static ScriptingObjectPtr GetInstance(const AttributeMatch& match, int32_t n);
    // A field of the n-th instance; 0 / null when the instance or field is missing.
    static int32_t ReadInt32(const AttributeMatch& match, int32_t n, ScriptingFieldPtr field);
    static ScriptingObjectPtr ReadReference(const AttributeMatch& match, int32_t n, ScriptingFieldPtr field);
    // Frees the instances and clears the match.
    static void Release(AttributeMatch& match);
};

struct AttributeIterator
{
    enum State : int32_t
    {
        kNextClass = 1,
        kInheritedClassAttributes = 2,
        kMethodAttributes = 3,
        kClassAttributes = 4,
        kMethods = 5,
        kInheritedMethodAttributes = 6,
        kEnd = 7
    };

    ScriptingImagePtr image = nullptr;
    int32_t classIndex = 0;
    int32_t classCount = 0;
    ScriptingClassPtr klass = nullptr;
    ScriptingMethodPtr method = nullptr;
    // Methods of `klass` and the index of the next one.
    std::vector<ScriptingMethodPtr> methods;
    size_t methodIndex = 0;
    bool methodsFetched = false;
    ScriptingCustomAttrsPtr classInfo = nullptr;
    ScriptingCustomAttrsPtr methodInfo = nullptr;
    int32_t entry = 0;
    int32_t state = kEnd;
    uint32_t mode = 0;
    const AttributeQuery* query = nullptr;
    // Every custom-attribute info fetched on the way; freed by End.
    dynamic_array<ScriptingCustomAttrsPtr> infos;
    AttributeMatch match;

    AttributeIterator() = default;
    AttributeIterator(const AttributeIterator&) = delete;
    AttributeIterator& operator=(const AttributeIterator&) = delete;
    // An iteration not ended explicitly is ended here.
    ~AttributeIterator() { End(*this); }

    // Starts at one class (null class or query: no matches). The query must
    // outlive the iteration.
    static void Begin(AttributeIterator& iterator, ScriptingClassPtr klass, const AttributeQuery& query);
    // Starts at the first class of an image and walks all of them.
    static void BeginImage(AttributeIterator& iterator, ScriptingImagePtr image, const AttributeQuery& query);
    // The next match, or null when exhausted. Releases the previous match's instances.
    static AttributeMatch* Next(AttributeIterator& iterator);
    // Releases the match and every collected info. Safe to call twice.
    static void End(AttributeIterator& iterator);
};
