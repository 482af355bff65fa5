/*
 * Resolves a dotted field path on a scripting class to a type code and a byte offset, then writes
 * floats through that result. BindFieldPath does the lookup by name once, adding up offsets part
 * by part; WriteBoundField needs only the stored pair and the object's address, so it does no
 * lookup. The object written to must have the layout of the class the path was bound against.
 */
#include "Modules/Animation/ManagedFieldPath.h"

#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The searched classes end below these: their fields belong to the engine, not the script.
    bool EndsFieldSearch(ScriptingClassPtr klass)
    {
        const char* name = ScriptingClassGetName(klass);
        const char* ns = ScriptingClassGetNamespace(klass);
        if (name == nullptr || ns == nullptr)
            return false;
        // Both name and namespace must match, so a script class that merely shares one of these
        // names is still searched.
        return (std::strcmp(name, "PlayableBehaviour") == 0 && std::strcmp(ns, "KolviEngine.Playables") == 0) ||
               (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ns, "KolviEngine") == 0);
    }

    ScriptingFieldPtr FindField(ScriptingClassPtr klass, const std::string& name)
    {
        std::vector<ScriptingFieldPtr> fields;
        // Goes from the most derived class upwards, so a field hides a base field of the same
        // name. The stopping class itself is not searched.
        for (ScriptingClassPtr c = klass; c != nullptr && !EndsFieldSearch(c); c = ScriptingClassGetParent(c))
        {
            fields.clear();
            ScriptingClassGetFields(c, fields);
            for (ScriptingFieldPtr field : fields)
                if (const char* fieldName = ScriptingFieldGetName(field); fieldName != nullptr && name == fieldName)
                    return field;
        }
        return nullptr;
    }
} // namespace

bool BindFieldPath(const char* path, ScriptingClassPtr klass, BoundManagedField& out)
{
    if (path == nullptr || *path == '\0' || klass == nullptr)
        return false;
    // An embedded value's fields count their offsets from a header it does not have.
    constexpr int32_t kObjectHeaderSize = 16;
    int32_t offset = 0;
    bool nested = false;
    ScriptingClassPtr current = klass;
    const char* part = path;
    for (;;)
    {
        const char* dot = std::strchr(part, '.');
        const std::string name = dot != nullptr ? std::string(part, size_t(dot - part)) : std::string(part);
        // An empty part fails the bind, as in "a..b", ".a" or "a.".
        if (name.empty() || current == nullptr)
            return false;
        ScriptingFieldPtr field = FindField(current, name);
        if (field == nullptr)
            return false;
        // For "a.b" with a at 24 and b reported at 20, the sum is 24 + (20 - 16) = 28. The first
        // part keeps its full offset, so the total counts from the start of the object, header
        // included.
        offset += ScriptingFieldGetOffset(field) - (nested ? kObjectHeaderSize : 0);
        ScriptingTypePtr type = ScriptingFieldGetType(field);
        if (type == nullptr)
            return false;
        if (dot == nullptr)
        {
            // A resolved path records what it found even when nothing can be written through it.
            const int32_t code = ScriptingTypeGetTypeEnum(type);
            // Failures before this point leave out untouched; an unsupported type fills it and
            // still returns false.
            out = BoundManagedField{code, offset, 0};
            return code == kManagedFieldBoolean || code == kManagedFieldSingle || code == kManagedFieldDouble;
        }
        current = ScriptingTypeGetElementOrOwnClass(type);
        nested = true;
        part = dot + 1;
    }
}

bool BindFieldPath(const char* path, ScriptingObjectPtr object, BoundManagedField& out)
{
    return object != nullptr && BindFieldPath(path, ScriptingObjectGetClass(object), out);
}

void WriteBoundField(const BoundManagedField& field, void* objectData, float value)
{
    if (objectData == nullptr)
        return;
    // objectData must be the object's start, not its first field, to agree with the offsets from
    // BindFieldPath.
    uint8_t* at = static_cast<uint8_t*>(objectData) + field.offset;
    switch (field.typeCode)
    {
    case kManagedFieldSingle:
        // memcpy puts no alignment or aliasing demands on the target address.
        std::memcpy(at, &value, sizeof value);
        break;
    case kManagedFieldDouble:
    {
        const double wide = value;
        std::memcpy(at, &wide, sizeof wide);
        break;
    }
    // The sign is ignored: -0.5 stores 1, while 0.0005 and NaN store 0.
    case kManagedFieldBoolean:
        *at = std::fabs(value) > 0.001f ? 1 : 0;
        break;
    // Fields of other types, which BindFieldPath may have recorded, are left unchanged.
    default:
        break;
    }
}
