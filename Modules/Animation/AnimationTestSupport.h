#pragma once
// Test helpers of the animation module: the module's classes registered, clips made and
// destroyed with the fixture, the log captured, curves from short key lists, and objects
// through the stream writer and both readers.
//
// Test-only header.

#include "Modules/Animation/AnimationClip.h"
#include "Modules/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace animation_test
{
    inline std::vector<std::string>& CapturedLog()
    {
        static std::vector<std::string> s_Lines;
        return s_Lines;
    }

    inline void CaptureAnimationLog(const LogEntry& entry, LogType type, bool)
    {
        const char* prefix = type == kLogTypeWarning ? "warning: " : type == kLogTypeLog ? "log: " : "error: ";
        CapturedLog().push_back(std::string(prefix) + entry.message);
    }

    // {time, value, in slope, out slope}
    struct Key
    {
        float time, value, inSlope, outSlope;
    };

    inline AnimationCurve MakeCurve(std::initializer_list<Key> keys)
    {
        AnimationCurve curve;
        for (const Key& k : keys)
        {
            AnimationCurve::Keyframe key(k.time, k.value);
            key.inSlope = k.inSlope;
            key.outSlope = k.outSlope;
            curve.AddKey(key);
        }
        return curve;
    }

    // A piecewise linear curve through the points: each key's slopes are its segments'.
    inline AnimationCurve MakeLinearCurve(const std::vector<std::pair<float, float>>& points)
    {
        AnimationCurve curve;
        for (size_t i = 0; i < points.size(); ++i)
        {
            AnimationCurve::Keyframe key(points[i].first, points[i].second);
            if (i > 0)
                key.inSlope = (points[i].second - points[i - 1].second) / (points[i].first - points[i - 1].first);
            if (i + 1 < points.size())
                key.outSlope = (points[i + 1].second - points[i].second) / (points[i + 1].first - points[i].first);
            curve.AddKey(key);
        }
        return curve;
    }

    class AnimationFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            AnimationModule::RegisterClasses();
            CapturedLog().clear();
            RegisterLogCallback(&CaptureAnimationLog);
            SetLogConsoleOutputEnabled(false);
        }
        void TearDown() override
        {
            SetLogConsoleOutputEnabled(true);
            UnregisterLogCallback(&CaptureAnimationLog);
            for (Object* object : m_Objects)
                Object::DestroyAndFree(object);
            m_Objects.clear();
        }

        template <class T> T* NewObject(const char* name = "clip")
        {
            T* object = Object::Produce<T>();
            object->SetName(name);
            m_Objects.push_back(object);
            return object;
        }
        AnimationClip* NewClip(const char* name = "clip") { return NewObject<AnimationClip>(name); }

        static std::vector<std::string> Errors()
        {
            std::vector<std::string> out;
            for (const std::string& line : CapturedLog())
                if (line.rfind("error: ", 0) == 0)
                    out.push_back(line);
            return out;
        }

      private:
        std::vector<Object*> m_Objects;
    };

    // The object's stored bytes as the stream writer writes them.
    template <class T> std::vector<uint8_t> WriteObject(T& object, uint32_t flags = 0)
    {
        return ObjectBytesOf(object, flags);
    }

    // A tree of the tree's own (not the process cache's: tests change versions in it).
    inline void ObjectTypeTree(Object& object, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer(CommonString(Base), object.GetType()->GetName(), nullptr, kNoTransferFlags);
        object.VirtualRedirectTransfer(builder);
        builder.EndTransfer();
    }

    // Reads with the plain reader; true when the reader stayed in bounds.
    template <class T> bool ReadObjectStream(T& object, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        BinaryStreamRead reader;
        reader.Init(flags).InitRead(source, 0, bytes.size());
        object.VirtualRedirectTransfer(reader);
        return !reader.GetCachedReader().IsOutOfBounds();
    }

    // Reads by the stored type tree; true when the reader stayed in bounds.
    template <class T>
    bool ReadObjectSafe(T& object, const TypeTree& stored, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(stored.Root(), 0, bytes.size(), flags).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), object.GetType()->GetName(), nullptr, false);
        object.VirtualRedirectTransfer(reader);
        reader.EndTransfer();
        return !reader.GetCachedReader().IsOutOfBounds();
    }

    // A record (not an object) by a type tree of its own.
    template <class T>
    bool ReadRecordSafe(T& value, const char* typeName, const TypeTree& stored, const std::vector<uint8_t>& bytes)
    {
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(stored.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        reader.BeginTransfer(CommonString(Base), typeName, nullptr, false);
        value.Transfer(reader);
        reader.EndTransfer();
        return !reader.GetCachedReader().IsOutOfBounds();
    }

    template <class T> std::vector<uint8_t> WriteRecord(T& value)
    {
        return StoredBytesOf(value);
    }

    template <class T> void RecordTypeTree(T& value, const char* typeName, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer(CommonString(Base), typeName, nullptr, kNoTransferFlags);
        value.Transfer(builder);
        builder.EndTransfer();
    }
} // namespace animation_test
