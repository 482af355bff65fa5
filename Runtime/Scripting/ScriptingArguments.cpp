/*
 * Fills the argument block of a native-to-managed call and copies such blocks. The adders work at
 * index count: a value is first stored in values[count], then AddValue points arguments[count] at
 * it, while references and caller pointers go straight into arguments. Because value arguments
 * point into the block itself, a copy is made by replaying the adders. Before a call, count can be
 * trimmed to or compared with the method's parameter count.
 */
#include "Runtime/Scripting/ScriptingArguments.h"

#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

void ScriptingArguments::Clear()
{
    // Only the pointers and count are reset; values and kinds keep old content, which copying
    // ignores past count.
    for (int i = 0; i < kMaxArgs; ++i)
        arguments[i] = nullptr;
    count = 0;
}

void ScriptingArguments::AddValue(Kind kind)
{
    // The value must already be in values[count], because count moves on below.
    arguments[count] = &values[count];
    kinds[count] = kind;
    ++count;
}

void ScriptingArguments::AddReference(Kind kind, void* reference)
{
    ScriptingStoreRef(&arguments[count], reference);
    kinds[count] = kind;
    ++count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    // Zeroes all eight bytes, since the flag itself fills only one.
    values[count].u64 = 0;
    values[count].b = value ? 1 : 0;
    AddValue(kBoolean);
}

void ScriptingArguments::AddInt(int32_t value)
{
    values[count].i = value;
    AddValue(kInt);
}

void ScriptingArguments::AddFloat(float value)
{
    values[count].f = value;
    AddValue(kFloat);
}

void ScriptingArguments::AddDouble(double value)
{
    values[count].d = value;
    AddValue(kDouble);
}

void ScriptingArguments::AddEnum(int32_t value)
{
    values[count].i = value;
    AddValue(kEnum);
}

void ScriptingArguments::AddInt64(int64_t value)
{
    values[count].i64 = value;
    AddValue(kInt64);
}

void ScriptingArguments::AddUInt64(uint64_t value)
{
    values[count].u64 = value;
    AddValue(kUInt64);
}

void ScriptingArguments::AddIntPtr(intptr_t value)
{
    values[count].ip = value;
    AddValue(kIntPtr);
}

void ScriptingArguments::AddString(const char* utf8)
{
    AddReference(kString, ScriptingStringNew(utf8));
}

void ScriptingArguments::AddStringObject(ScriptingStringPtr string)
{
    AddReference(kString, string);
}

void ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    AddReference(kObject, object);
}

void ScriptingArguments::AddArray(ScriptingArrayPtr array)
{
    AddReference(kArray, array);
}

void ScriptingArguments::AddStruct(void* data)
{
    arguments[count] = data;
    kinds[count] = kStruct;
    ++count;
}

void ScriptingArguments::AddRawPointer(void* pointer)
{
    arguments[count] = pointer;
    kinds[count] = kRawPointer;
    ++count;
}

int ScriptingArguments::LimitCountToMethod(ScriptingMethodPtr method)
{
    const int paramCount = ScriptingMethodGetParamCount(method);
    // With 3 arguments and a 1-parameter method, count drops to 1 and 1 is returned. With 1
    // argument and 3 parameters, count stays 1 and 3 is returned, so the caller can tell that
    // arguments are missing.
    if (paramCount < count)
        count = paramCount;
    return paramCount;
}

bool ScriptingArguments::CountMatchesMethod(ScriptingMethodPtr method) const
{
    return count == ScriptingMethodGetParamCount(method);
}

void ScriptingArguments::CopyConstruct(const ScriptingArguments& other)
{
    // The copy constructor arrives here with uninitialised members, and CopyArguments resets only
    // count.
    Clear();
    CopyArguments(other);
}

void ScriptingArguments::Assign(const ScriptingArguments& other)
{
    // Copying a block onto itself would empty it, as CopyArguments zeroes count before reading
    // other.count.
    if (this != &other)
        CopyArguments(other);
}

void ScriptingArguments::CopyArguments(const ScriptingArguments& other)
{
    count = 0;
    for (int i = 0; i < other.count; ++i)
    {
        // Re-adding makes arguments[i] point at this block's slot; a memberwise copy would still
        // point into the other block.
        const Value& v = other.values[i];
        switch (other.kinds[i])
        {
        case kBoolean:
            AddBoolean(v.b != 0);
            break;
        case kInt:
            AddInt(v.i);
            break;
        case kFloat:
            AddFloat(v.f);
            break;
        case kDouble:
            AddDouble(v.d);
            break;
        case kEnum:
            AddEnum(v.i);
            break;
        case kInt64:
            AddInt64(v.i64);
            break;
        case kUInt64:
            AddUInt64(v.u64);
            break;
        case kIntPtr:
            AddIntPtr(v.ip);
            break;
        case kString:
            AddStringObject(other.arguments[i]);
            break;
        case kObject:
            AddObject(other.arguments[i]);
            break;
        case kArray:
            AddArray(other.arguments[i]);
            break;
        case kStruct:
            // Both blocks then share the caller's struct; its content is not duplicated.
            AddStruct(other.arguments[i]);
            break;
        default:
            AddRawPointer(other.arguments[i]);
            break;
        }
    }
}
