#pragma once
// Class lookup by (assembly file name, namespace, name), the record of
// core-library classes many subsystems use, and the two passes that clear and
// rebuild every table of managed handles when the domain is (re)loaded.
//
// Lookups by name happen only while tables are built, never per call. A missing
// entry is logged ("Unable to find type [%s]%s.%s", "Unable to find method %s
// in [%s]%s.%s") and leaves a null slot. Main thread only.

#include "Runtime/ScriptingBackend/ScriptingTypes.h"

struct CommonScriptingClasses
{
    ScriptingImagePtr kolviEngineImage;
    ScriptingClassPtr enumClass;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr systemType;
    ScriptingClassPtr valueType;
    ScriptingClassPtr attribute;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr attributeUsageAttribute;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byte;
    ScriptingClassPtr charClass;
    ScriptingClassPtr string;
    ScriptingClassPtr floatSingle;
    ScriptingClassPtr floatSingleArray;
    ScriptingClassPtr floatDouble;
    ScriptingMethodPtr iEnumeratorMoveNext;
    ScriptingMethodPtr iEnumeratorGetCurrent;
    ScriptingMethodPtr iDisposableDispose;

    // Fields 2 to 33 (everything but the image).
    static void Build(CommonScriptingClasses& record);
};

// The record inside the script manager; null before it exists.
CommonScriptingClasses* GetCommonScriptingClasses();

ScriptingClassPtr GetScriptingClassFromAssembly(const char* assemblyFileName, const char* ns, const char* name);
// "Outer/Inner" walks nested classes.
ScriptingClassPtr LookupScriptingClass(const char* assemblyFileName, const char* ns, const char* name);
ScriptingClassPtr LookupScriptingClassOrLogError(const char* assemblyFileName, const char* ns, const char* name);
ScriptingMethodPtr LookupScriptingMethod(const char* assemblyFileName, const char* ns, const char* className,
                                         const char* methodName);
ScriptingMethodPtr LookupScriptingMethodOrLogError(const char* assemblyFileName, const char* ns, const char* className,
                                                   const char* methodName);
ScriptingClassPtr LookupCorlibClassOrLogError(const char* ns, const char* name);
ScriptingMethodPtr LookupCorlibMethodOrLogError(const char* ns, const char* className, const char* methodName);

typedef void (*ScriptingClassesBuilder)(int argument);
typedef void (*ScriptingClassesClear)();
// Adds each function unless it is already listed.
void RegisterScriptingClassesCallbacks(ScriptingClassesBuilder builder, ScriptingClassesClear clear);
// Builders, the image field, Build, then every class proxy's lookup.
void RebuildScriptingClasses(CommonScriptingClasses& record, int argument);
// Every class proxy's clear, the clear list, then the record zeroed.
void ClearScriptingClasses(CommonScriptingClasses& record);
