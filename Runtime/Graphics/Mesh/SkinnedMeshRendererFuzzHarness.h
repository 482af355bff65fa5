#pragma once
// What the fuzz target of skinned meshes runs, shared with the test that writes and replays
// its corpus: a stored SkinnedMeshRenderer and a stored Mesh read by the plain reader and
// woken, then the renderer, given that mesh and up to four live bone Transforms, deforms the
// mesh (bone weights in every form, bind poses, blend shapes, its stored weights and quality).
// Input: one byte (the bone count, modulo 5), a 32-bit little-endian length n, n bytes of the
// renderer, the rest the mesh. Also the seeds of the corpus and the strip mesh they use.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace SkinnedMeshRendererFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterTransformModule();
        RegisterSkinnedMeshRendererClass();
        TypeManager::InitializeAllTypes();
    }

    // Four bones, made once: bone i at (0, 2i, 0), turned a little about z.
    inline const std::vector<int32_t>& Bones()
    {
        static std::vector<int32_t> s_Bones;
        if (s_Bones.empty())
        {
            for (int i = 0; i < 4; ++i)
            {
                GameObject* bone = GameObjectUtility::CreateGameObject("Bone", "Transform", nullptr);
                Transform& transform = bone->GetComponent<Transform>();
                transform.SetLocalPosition(Vector3f(0, 2.0f * float(i), 0));
                transform.SetLocalRotation(Quaternionf(0, 0, 0.0998f * float(i), 0.995f));
                s_Bones.push_back(transform.GetInstanceID());
            }
        }
        return s_Bones;
    }

    // A strip of four rows (y = 0, 1.5, 2.5, 4; x = -0.5 and 0.5): the lower two rows on bone 0,
    // the upper two on `upperBone`; bind pose 1 undoes (0, 2, 0). Blend shape "Wide" (full
    // weight 100) moves the bottom row 1 outwards.
    inline void BuildStrip(Mesh& mesh, int32_t upperBone = 1)
    {
        std::vector<Vector3f> positions;
        std::vector<BoneWeights4> weights;
        const float rows[4] = {0, 1.5f, 2.5f, 4};
        for (int r = 0; r < 4; ++r)
        {
            for (float x : {-0.5f, 0.5f})
            {
                positions.push_back(Vector3f(x, rows[r], 0));
                weights.push_back(BoneWeights4{{1, 0, 0, 0}, {r < 2 ? 0 : upperBone, 0, 0, 0}});
            }
        }
        mesh.SetVertices(positions.data(), positions.size());
        std::vector<uint32_t> indices;
        for (uint32_t r = 0; r < 3; ++r)
        {
            const uint32_t b = 2 * r;
            indices.insert(indices.end(), {b, b + 2, b + 1, b + 2, b + 3, b + 1});
        }
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
        Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        poses[1].SetTranslate(Vector3f(0, -2, 0));
        mesh.SetBindPoses(poses, 2);
        mesh.SetBoneWeights(weights.data(), weights.size());
        BlendShapeData& shapes = mesh.GetWritableBlendShapeData();
        shapes.Clear();
        BlendShapeVertex left;
        left.index = 0;
        left.vertex = Vector3f(-1, 0, 0);
        BlendShapeVertex right;
        right.index = 1;
        right.vertex = Vector3f(1, 0, 0);
        shapes.vertices.push_back(left);
        shapes.vertices.push_back(right);
        shapes.shapes.push_back(BlendShape{0, 2, false, false});
        BlendShapeChannel channel;
        channel.name = "Wide";
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.fullWeights.push_back(100);
        mesh.RecalculateBounds();
    }

    // True when the renderer deformed the mesh.
    inline bool ReadAndDeform(const uint8_t* data, size_t size)
    {
        Setup();
        if (size < 5)
            return false;
        const int boneCount = data[0] % 5;
        uint32_t length = 0;
        std::memcpy(&length, data + 1, 4);
        if (length > size - 5)
            return false;
        std::vector<uint8_t> rendererBytes(data + 5, data + 5 + length);
        std::vector<uint8_t> meshBytes(data + 5 + length, data + size);
        const std::vector<int32_t>& bones = Bones();
        Mesh* mesh = Object::Produce<Mesh>();
        ReadObjectFromVector(*mesh, meshBytes);
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        SkinnedMeshRenderer* renderer = Object::Produce<SkinnedMeshRenderer>();
        ReadObjectFromVector(*renderer, rendererBytes);
        renderer->CheckConsistency();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        renderer->SetBones(bones.data(), size_t(boneCount));
        renderer->SetMesh(mesh->GetInstanceID());
        const bool deformed = renderer->DeformMesh(Matrix4x4f::identity);
        renderer->GetValidBlendShapeWeightCount();
        renderer->GetBonesPerVertex(true);
        Object::DestroyAndFree(renderer);
        Object::DestroyAndFree(mesh);
        return deformed;
    }

    inline std::vector<uint8_t> Input(int boneCount, const std::vector<uint8_t>& renderer,
                                      const std::vector<uint8_t>& mesh)
    {
        std::vector<uint8_t> out(5);
        out[0] = uint8_t(boneCount);
        const uint32_t length = uint32_t(renderer.size());
        std::memcpy(out.data() + 1, &length, 4);
        out.insert(out.end(), renderer.begin(), renderer.end());
        out.insert(out.end(), mesh.begin(), mesh.end());
        return out;
    }

    inline Seeds SkinnedMeshSeeds()
    {
        Setup();
        Seeds seeds;
        const struct
        {
            const char* name;
            int bones;
            float weight;
            int32_t quality;
            bool variable;
        } kinds[] = {{"two-bones-half-wide", 2, 50, 0, false},
                     {"four-bones-one-per-vertex", 4, 100, 1, false},
                     {"variable-weights", 2, 0, 0, true},
                     {"bones-missing", 1, 25, 2, false}};
        for (const auto& kind : kinds)
        {
            Mesh* mesh = Object::Produce<Mesh>();
            BuildStrip(*mesh);
            if (kind.variable)
            {
                // Offsets for eight vertices, then one full influence each (bone 0 low, 1 high).
                std::vector<uint32_t> words;
                for (uint32_t v = 0; v <= 8; ++v)
                    words.push_back(9 + v);
                for (uint32_t v = 0; v < 8; ++v)
                    words.push_back((1u << 16) | (v < 4 ? 0u : 1u));
                mesh->SetVariableBoneCountWeights(words.data(), words.size());
            }
            SkinnedMeshRenderer* renderer = Object::Produce<SkinnedMeshRenderer>();
            renderer->Reset();
            renderer->SetBlendShapeWeight(0, kind.weight);
            renderer->SetQuality(kind.quality);
            std::vector<uint8_t> rendererBytes;
            std::vector<uint8_t> meshBytes;
            WriteObjectToVector(*renderer, rendererBytes);
            WriteObjectToVector(*mesh, meshBytes);
            seeds.emplace_back(kind.name, Input(kind.bones, rendererBytes, meshBytes));
            Object::DestroyAndFree(renderer);
            Object::DestroyAndFree(mesh);
        }
        return seeds;
    }
} // namespace SkinnedMeshRendererFuzz
