#pragma once
// What the stored-constraint fuzz target shares with its seeds: a constraint component of
// any of the six classes read from any bytes, its job record filled and evaluated twice,
// once with the sources as stored and once with each source pointed at a live transform, so
// that whatever weights, offsets, axes and modes the bytes hold go through the evaluation.
//
// Input layout: one byte, bit 0 choosing the reader (0 the plain stream reader, 1 the
// type-tree reader with the current tree) and (byte >> 1) % 6 the class in
// ConstraintFuzz::kClasses order; then the stored bytes. Test and fuzz builds only.

#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Constraints/Constraint.h"
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"

#include <vector>

namespace ConstraintFuzz
{
    inline const Kolvi::Type* ClassAt(uint8_t index)
    {
        const Kolvi::Type* const classes[] = {TypeOf<PositionConstraint>(), TypeOf<RotationConstraint>(),
                                              TypeOf<ScaleConstraint>(),    TypeOf<ParentConstraint>(),
                                              TypeOf<AimConstraint>(),      TypeOf<LookAtConstraint>()};
        return classes[index % 6];
    }

    inline uint8_t ClassIndex(const Kolvi::Type* type)
    {
        for (uint8_t i = 0; i < 6; ++i)
            if (ClassAt(i) == type)
                return i;
        return 0;
    }

    // The follower and the source every evaluation uses, made once.
    struct Scene
    {
        Transform* follower = nullptr;
        Transform* source = nullptr;
    };

    inline Scene& TheScene()
    {
        static Scene scene;
        if (scene.follower == nullptr)
        {
            RegisterObjectModelClasses();
            RegisterTransformModule();
            AnimationModule::RegisterClasses();
            GameObject* parent = GameObjectUtility::CreateGameObject("FuzzParent", "Transform", nullptr);
            GameObject* follower = GameObjectUtility::CreateGameObject("FuzzFollower", "Transform", nullptr);
            GameObject* source = GameObjectUtility::CreateGameObject("FuzzSource", "Transform", nullptr);
            scene.follower = follower->QueryComponent<Transform>();
            scene.source = source->QueryComponent<Transform>();
            Transform* p = parent->QueryComponent<Transform>();
            p->SetLocalPosition(Vector3f(1, 2, 3));
            p->SetLocalScale(Vector3f(2, -1, 0.5f));
            scene.follower->SetParent(p);
            scene.source->SetLocalPosition(Vector3f(-2, 1, 4));
            scene.source->SetLocalRotation(Quaternionf(0.2f, 0.5f, -0.1f, 0.8f));
            scene.source->SetLocalScale(Vector3f(3, 0.25f, -2));
        }
        return scene;
    }

    inline void Evaluate(BaseConstraint& constraint, Transform& follower)
    {
        ConstraintJobData record = FillConstraintJobData(constraint);
        record.constrained = follower.GetTransformAccess();
        ConstraintResult result;
        int32_t flags = 0;
        EvaluateConstraintJobData(record, result, flags);
    }

    inline void ReadConstraint(const uint8_t* data, size_t size)
    {
        Scene& scene = TheScene();
        if (size < 1)
            return;
        const bool safe = (data[0] & 1) != 0;
        const std::vector<uint8_t> bytes(data + 1, data + size);
        Object* object = Object::Produce(ClassAt(uint8_t(data[0] >> 1)));
        BaseConstraint& constraint = *static_cast<BaseConstraint*>(object);
        MemoryCacheReader source(bytes);
        if (safe)
        {
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), object->GetType()->GetName(), nullptr, kNoTransferFlags);
            object->VirtualRedirectTransfer(builder);
            builder.EndTransfer();
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), object->GetType()->GetName(), nullptr, false);
            object->VirtualRedirectTransfer(reader);
            reader.EndTransfer();
        }
        else
        {
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            object->VirtualRedirectTransfer(reader);
        }
        Evaluate(constraint, *scene.follower);
        for (ConstraintSource& s : constraint.GetSourcesForEdit())
            s.m_Transform = scene.source;
        if (AimConstraint* aim = dynamic_kolvi_object_cast<AimConstraint>(object))
            aim->m_WorldUpObject = scene.source;
        if (LookAtConstraint* look = dynamic_kolvi_object_cast<LookAtConstraint>(object))
            look->m_WorldUpObject = scene.source;
        Evaluate(constraint, *scene.follower);
        Object::DestroyAndFree(object);
    }

    // The stored bytes of a constraint as a seed in both reader modes.
    inline std::vector<std::vector<uint8_t>> SeedsOf(Object& constraint)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(0).InitWrite(sink);
        constraint.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        std::vector<std::vector<uint8_t>> seeds;
        for (uint8_t mode : {uint8_t(0), uint8_t(1)})
        {
            std::vector<uint8_t> seed(1, uint8_t(ClassIndex(constraint.GetType()) << 1 | mode));
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.push_back(seed);
        }
        return seeds;
    }
} // namespace ConstraintFuzz
