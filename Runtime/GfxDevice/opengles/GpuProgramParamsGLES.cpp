/*
 * Reads the active resources of a linked GL program and turns them into the engine's parameter
 * record. Uniform blocks come first, because their bindings become the constant-buffer indices
 * under which block members are filed. Atomic-counter bindings follow, then the uniforms, whose
 * names are unpacked and sorted into values, textures, images and counters. Storage blocks come
 * after that, since they claim the counters the uniforms left behind. Once the record is
 * finalized, the GL uniform indices are written out in its final order, if the caller passed a
 * table.
 */
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"

#include "Runtime/GfxDevice/GlslUtilities.h"
#include "Runtime/GfxDevice/GpuProgramParamRecord.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
    const char kReflectionSource[] = "Runtime/GfxDevice/opengles/GpuProgramParamsGLES";

    void Report(int mode, int objectID, const std::string& message)
    {
        DebugStringToFile(message.c_str(), kReflectionSource, 0, mode, objectID);
    }

    // The length test has to come first: with a string shorter than the suffix the unsigned
    // subtraction would wrap around.
    bool EndsWith(const std::string& s, const char* suffix)
    {
        const size_t n = std::strlen(suffix);
        return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
    }

    // Engine record shape of a GL uniform type: kind 0 value, 1 counter, 2 sampler, 3 image,
    // -1 nothing.
    struct UniformShape
    {
        int kind = -1;
        int type = 0; // ShaderParamType
        int rows = 1;
        int columns = 1;
        bool matrix = false;
        bool bufferImage = false;
    };

    // Maps a GL type to the record's shape without touching the program. ReflectUniform may still
    // replace the result, since a matrix can arrive as an array of vec4.
    UniformShape ShapeOf(const TranslateGLES& translate, GLenum type)
    {
        UniformShape s;
        // Vectors keep the default of one row, so a vec3 is 1 row by 3 columns.
        auto value = [&](int t, int columns)
        {
            s.kind = 0;
            s.type = t;
            s.columns = columns;
        };
        auto matrix = [&](int rows, int columns)
        {
            s.kind = 0;
            s.type = kShaderParamFloat;
            s.rows = rows;
            s.columns = columns;
            s.matrix = true;
        };
        switch (type)
        {
        case GL_FLOAT:
            value(kShaderParamFloat, 1);
            break;
        case GL_FLOAT_VEC2:
            value(kShaderParamFloat, 2);
            break;
        case GL_FLOAT_VEC3:
            value(kShaderParamFloat, 3);
            break;
        case GL_FLOAT_VEC4:
            value(kShaderParamFloat, 4);
            break;
        case GL_INT:
            value(kShaderParamInt, 1);
            break;
        case GL_INT_VEC2:
            value(kShaderParamInt, 2);
            break;
        case GL_INT_VEC3:
            value(kShaderParamInt, 3);
            break;
        case GL_INT_VEC4:
            value(kShaderParamInt, 4);
            break;
        case GL_BOOL:
            value(kShaderParamBool, 1);
            break;
        case GL_BOOL_VEC2:
            value(kShaderParamBool, 2);
            break;
        case GL_BOOL_VEC3:
            value(kShaderParamBool, 3);
            break;
        case GL_BOOL_VEC4:
            value(kShaderParamBool, 4);
            break;
        case GL_UNSIGNED_INT:
            value(kShaderParamUInt, 1);
            break;
        case GL_UNSIGNED_INT_VEC2:
            value(kShaderParamUInt, 2);
            break;
        case GL_UNSIGNED_INT_VEC3:
            value(kShaderParamUInt, 3);
            break;
        case GL_UNSIGNED_INT_VEC4:
            value(kShaderParamUInt, 4);
            break;
        case GL_FLOAT_MAT2:
            matrix(2, 2);
            break;
        case GL_FLOAT_MAT3:
            matrix(3, 3);
            break;
        case GL_FLOAT_MAT4:
            matrix(4, 4);
            break;
        // GL names matrices columns first, the lambda takes rows first: mat2x3 has 2 columns and 3
        // rows, hence matrix(3, 2).
        case GL_FLOAT_MAT2x3:
            matrix(3, 2);
            break;
        case GL_FLOAT_MAT2x4:
            matrix(4, 2);
            break;
        case GL_FLOAT_MAT3x2:
            matrix(2, 3);
            break;
        case GL_FLOAT_MAT3x4:
            matrix(4, 3);
            break;
        case GL_FLOAT_MAT4x2:
            matrix(2, 4);
            break;
        case GL_FLOAT_MAT4x3:
            matrix(3, 4);
            break;
        case GL_UNSIGNED_INT_ATOMIC_COUNTER:
            s.kind = 1;
            break;
        case GL_IMAGE_2D:
        case GL_IMAGE_3D:
        case GL_IMAGE_CUBE:
        case GL_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_2D:
        case GL_INT_IMAGE_3D:
        case GL_INT_IMAGE_CUBE:
        case GL_INT_IMAGE_2D_ARRAY:
        case GL_UNSIGNED_INT_IMAGE_2D:
        case GL_UNSIGNED_INT_IMAGE_3D:
        case GL_UNSIGNED_INT_IMAGE_CUBE:
        case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
            s.kind = 3;
            break;
        case GL_IMAGE_BUFFER:
        case GL_INT_IMAGE_BUFFER:
        case GL_UNSIGNED_INT_IMAGE_BUFFER:
            s.kind = 3;
            s.bufferImage = true;
            break;
        default:
            // A negative dimension means the type is no known sampler either. The kind then stays
            // -1 and the uniform adds nothing to the record.
            if (translate.GetTextureDimension(type) >= 0)
                s.kind = 2;
            break;
        }
        return s;
    }

    // An atomic counter waiting for its storage block. The name already lacks the "_counter"
    // suffix, so it can be compared directly with block names, and the offset is the counter's
    // place within its atomic buffer.
    struct Counter
    {
        std::string name;
        int binding;
        int offset;
    };

    // One program's reflection into the parameter record, step by step; the steps share
    // what earlier ones found (block bindings, counter buffers, uniform indices).
    class ProgramReflection
    {
      public:
        ProgramReflection(ApiGLES& api, uint32_t program, GpuProgramParamRecord& parameters,
                          dynamic_array<int32_t>* usedNames, UniformIndexTableGLES* table, int objectID)
            : m_Api(api), gl(api.gl), caps(GetGraphicsCapsGLES()), m_Program(program), m_Parameters(parameters),
              m_UsedNames(usedNames), m_Table(table), m_ObjectID(objectID),
              m_ExplicitLocations(caps.hasExplicitLocations), m_Compute(caps.hasCompute)
        {
        }

        // Uniform blocks: the constant-buffer list is indexed by binding.
        void ReflectUniformBlocks()
        {
            const uint32_t program = m_Program;
            GpuProgramParamRecord& parameters = m_Parameters;
            // Leaving here keeps m_BlockBinding empty and adds no constant buffers.
            if (!caps.hasUniformBuffers || !gl.glGetActiveUniformBlockiv)
                return;
            GLint n = 0;
            gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &n);
            m_BlockBinding.assign(size_t(std::max(n, 0)), 0);
            // The shader's own bindings are considered only when explicit locations are available;
            // otherwise the loop is skipped and the blocks are numbered below.
            bool keep = m_ExplicitLocations;
            for (GLint i = 0; i < n && keep; ++i)
            {
                GLint binding = 0;
                gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_BINDING, &binding);
                m_BlockBinding[size_t(i)] = binding;
            }
            if (keep)
            {
                // Duplicates, and bindings the list has no entry for, take the fallback too.
                std::vector<bool> used(m_BlockBinding.size(), false);
                // Bindings are kept only if they are a permutation of 0 to n-1. Three blocks at 0,
                // 2, 1 pass; 0, 1, 4 fail because 4 has no entry, and blocks without a layout
                // binding all report 0 and fail as duplicates.
                for (int b : m_BlockBinding)
                {
                    if (b < 0 || size_t(b) >= used.size() || used[size_t(b)])
                    {
                        keep = false;
                        break;
                    }
                    used[size_t(b)] = true;
                }
            }
            if (!keep)
            {
                for (GLint i = 0; i < n; ++i)
                {
                    // The table and the GL program must change together, because block members are
                    // later filed under the table's value while GL fetches data from the
                    // program's.
                    m_BlockBinding[size_t(i)] = i;
                    gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
                }
            }
            struct Block
            {
                std::string name;
                int size;
            };
            std::vector<Block> byBinding(m_BlockBinding.size());
            for (GLint i = 0; i < n; ++i)
            {
                GLsizei length = 0;
                gl.glGetActiveUniformBlockName(program, GLuint(i), sizeof(m_Name), &length, m_Name);
                GLint size = 0;
                gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
                // Each slot is filled exactly once, since the bindings are by now a permutation.
                // Adding the buffers in slot order afterwards is what lets a binding serve as an
                // index into the constant-buffer list.
                byBinding[size_t(m_BlockBinding[size_t(i)])] =
                    Block{std::string(m_Name, size_t(std::max(length, 0))), size};
            }
            // Sizes are rounded up to a multiple of 16: 20 becomes 32, while 32 stays 32.
            for (size_t b = 0; b < byBinding.size(); ++b)
                parameters.AddConstantBuffer(byBinding[b].name.c_str(), uint32_t((byBinding[b].size + 15) & ~15),
                                             int(b));
        }

        // The bindings of the atomic-counter buffers.
        void ReadAtomicCounterBindings()
        {
            const uint32_t program = m_Program;
            if (!m_Compute || !gl.glGetProgramInterfaceiv)
                return;
            GLint n = 0;
            gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &n);
            for (GLint i = 0; i < n; ++i)
            {
                const GLenum prop = GL_BUFFER_BINDING;
                GLint binding = 0;
                gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &prop, 1, nullptr, &binding);
                // Stored in GL's resource order, because a counter uniform later names its buffer
                // by that index and not by its binding.
                m_AtomicBindings.push_back(binding);
            }
        }

        void ReflectUniforms()
        {
            GLint uniformCount = 0;
            gl.glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &uniformCount);
            // The order matters without explicit locations: texture units are then handed out in
            // the order the samplers turn up here.
            for (GLint u = 0; u < uniformCount; ++u)
                ReflectUniform(u);
        }

        // Storage blocks, indexed by binding, with the counters named after them.
        void ReflectStorageBlocks()
        {
            const uint32_t program = m_Program;
            if (!m_Compute || !gl.glGetProgramInterfaceiv)
                return;
            GLint n = 0;
            gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &n);
            struct Storage
            {
                std::string name;
                int binding = 0;
                int counterBinding = -1;
                int counterOffset = -1;
                bool used = false;
            };
            std::vector<Storage> byBinding;
            for (GLint i = 0; i < n; ++i)
            {
                GLsizei length = 0;
                gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), sizeof(m_Name), &length,
                                            m_Name);
                const GLenum prop = GL_BUFFER_BINDING;
                GLint binding = 0;
                gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &prop, 1, nullptr, &binding);
                // The upper limit also bounds the list, which grows to the highest binding seen. A
                // block skipped here claims no counter, so a counter of its name is added on its
                // own at the end.
                if (binding < 0 || binding > 1023)
                    continue;
                if (size_t(binding) >= byBinding.size())
                    byBinding.resize(size_t(binding) + 1);
                // The reference is taken only after the resize, which may move the elements.
                Storage& s = byBinding[size_t(binding)];
                s.name.assign(m_Name, size_t(std::max(length, 0)));
                s.binding = binding;
                s.used = true;
                for (auto it = m_Counters.begin(); it != m_Counters.end(); ++it)
                    if (it->name == s.name)
                    {
                        s.counterBinding = it->binding;
                        s.counterOffset = it->offset;
                        // Erasing invalidates the iterator, so the loop must end at once. Removal
                        // also keeps the counter from being added again as an unclaimed one.
                        m_Counters.erase(it);
                        break;
                    }
            }
            // Gaps between bindings are passed on too, with an empty name and no used-name list,
            // so that they do not show up among the shader's names.
            for (const Storage& s : byBinding)
                m_Parameters.AddBufferParam(s.used ? s.name.c_str() : "", s.binding, s.used ? m_UsedNames : nullptr,
                                            s.counterBinding, s.counterOffset);
            // What remains are counters whose buffer matched no storage block. They are added with
            // -1 in place of a block binding but keep their own counter binding and offset.
            for (const Counter& c : m_Counters)
                m_Parameters.AddBufferParam(c.name.c_str(), -1, m_UsedNames, c.binding, c.offset);
        }

        // The uniform indices of the final parameter order.
        void RecordUniformIndices()
        {
            if (m_Table == nullptr)
                return;
            // Entry i belongs to value parameter i of the record, so this must run after Finalize.
            // A parameter with no plain uniform at its index gets -1 instead of being left out,
            // which would shift the entries behind it.
            m_Table->valueUniforms.clear();
            for (const ValueParamInfo& p : m_Parameters.GetValueParams())
            {
                auto it = m_PlainUniform.find(p.index);
                m_Table->valueUniforms.push_back(it != m_PlainUniform.end() ? it->second : -1);
            }
            for (int slot = 0; slot < 6; ++slot)
            {
                const BuiltinMatrixParamInfo& b = m_Parameters.GetBuiltinMatrixParam(slot);
                // A slot without a location is not used by this program, and its table entry is
                // left as it was.
                if (b.location < 0)
                    continue;
                if (b.constantBufferIndex < 0)
                {
                    auto it = m_PlainUniform.find(b.location);
                    m_Table->builtinUniforms[slot] = it != m_PlainUniform.end() ? it->second : -1;
                }
                else
                {
                    // A matrix inside a block is looked up by buffer and byte offset together, as
                    // the same offset can occur in several buffers.
                    auto it = m_BlockUniform.find({b.constantBufferIndex, b.location});
                    m_Table->builtinUniforms[slot] = it != m_BlockUniform.end() ? it->second : -1;
                }
            }
        }

      private:
        // Handles one active uniform. The name is peeled in a fixed order, struct prefix first,
        // then the matrix prefix, then the array suffix, because each step expects the earlier
        // part to be gone. Any early return drops just this uniform, and reflection goes on with
        // the next.
        void ReflectUniform(GLint u)
        {
            const uint32_t program = m_Program;
            GLsizei length = 0;
            GLint arraySize = 0;
            GLenum type = 0;
            gl.glGetActiveUniform(program, GLuint(u), sizeof(m_Name), &length, &arraySize, &type, m_Name);
            std::string uniform(m_Name, size_t(std::max(length, 0)));
            // Names beginning with "gl_" are reserved for GLSL's built-ins and are not material
            // parameters.
            if (uniform.compare(0, 3, "gl_") == 0)
                return;
            int location = gl.glGetUniformLocation(program, uniform.c_str());
            int block = -1;
            // Block members and atomic counters have no uniform location. For them "location" is
            // reused as the byte offset from here on, and "block" says which buffer the offset
            // lies in.
            if (location == -1 && caps.hasUniformBuffers)
            {
                const GLuint index = GLuint(u);
                GLint offset = -1, blockIndex = -1;
                gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
                gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
                location = offset;
                block = blockIndex;
                // GL reports the block's index; translating it to the binding makes it usable as
                // an index into the constant-buffer list.
                if (block >= 0 && size_t(block) < m_BlockBinding.size())
                    block = m_BlockBinding[size_t(block)];
                if (block < 0 && m_Compute && gl.glGetProgramResourceiv)
                {
                    // A program-resource property: glGetActiveUniformsiv has no name for it on
                    // OpenGL ES (it would answer GL_INVALID_ENUM and leave every counter unbound).
                    const GLenum prop = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                    GLint counterBuffer = -1;
                    gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &prop, 1, nullptr, &counterBuffer);
                    // For a counter, "block" now indexes m_AtomicBindings, not the constant
                    // buffers. The counter case of the switch below reads it that way.
                    block = counterBuffer;
                }
            }
            // Recorded before the struct handling, which makes the location relative to the
            // struct. The key is therefore the offset from the start of the buffer.
            if (m_Table != nullptr && location != -1)
            {
                if (block < 0)
                    m_PlainUniform[location] = u;
                else
                    m_BlockUniform[{block, location}] = u;
            }

            UniformShape shape = ShapeOf(m_Api.translate(), type);
            std::string paramName = uniform;
            int memberOf = -1;

            // Struct members of a uniform block.
            core::string structName, memberName, parseError;
            int element = 0;
            if (ParseStructParameterName(uniform.c_str(), structName, memberName, element, parseError))
            {
                // Without this capability bit struct members are skipped with a warning, while the
                // remaining uniforms are still reflected.
                if ((GetGraphicsCaps().shaderCaps & 0x800) == 0)
                {
                    Report(kLogMessageFlagScriptingWarning, m_ObjectID,
                           "GLSL: ignoring struct parameter '" + uniform + "'.");
                    return;
                }
                if (block == -1)
                {
                    Report(kLogMessageFlagError, m_ObjectID,
                           "GLSL: struct parameter '" + uniform + "' resides outside of a uniform block.");
                    return;
                }
                if (!parseError.empty())
                {
                    Report(kLogMessageFlagError, m_ObjectID,
                           std::string("GLSL: ") + parseError.c_str() + ". Ignoring.");
                    return;
                }
                auto& buffers = m_Parameters.GetConstantBuffers();
                if (block < 0 || size_t(block) >= buffers.size())
                    return;
                auto& structs = buffers[size_t(block)].structs;
                const int32_t structID = ResolveShaderPropertyName(structName.c_str());
                int structIndex = -1;
                for (size_t s = 0; s < structs.size(); ++s)
                    if (structs[s].nameID == structID)
                        structIndex = int(s);
                // Elements after the first add no members; they only raise the array size, so
                // "s[3].m" makes it at least 4. The struct must already exist by then, that is, a
                // member of element 0 must have been reflected earlier.
                if (element > 0)
                {
                    if (structIndex < 0)
                    {
                        Report(kLogMessageFlagError, m_ObjectID,
                               "GLSL: unexpected struct parameter '" + uniform + "'.");
                        return;
                    }
                    structs[size_t(structIndex)].arraySize =
                        std::max(structs[size_t(structIndex)].arraySize, int32_t(element + 1));
                    return;
                }
                // The struct's stride is measured by asking for the same member in element 1. If
                // that member sits at 16 in element 0 and at 64 in element 1, the stride is 48.
                // Without an active element 1 there is nothing to measure, and the member is
                // dropped with an error.
                const std::string second = std::string(structName.c_str()) + "[1]." + memberName.c_str();
                const char* secondName = second.c_str();
                GLuint secondIndex = GL_INVALID_INDEX;
                gl.glGetUniformIndices(program, 1, &secondName, &secondIndex);
                if (secondIndex == GL_INVALID_INDEX)
                {
                    Report(kLogMessageFlagError, m_ObjectID,
                           "GLSL: Cannot determine the struct size for '" + uniform + "'.");
                    return;
                }
                GLint offset1 = 0;
                gl.glGetActiveUniformsiv(program, 1, &secondIndex, GL_UNIFORM_OFFSET, &offset1);
                if (structIndex < 0)
                    structIndex =
                        m_Parameters.AddStructParam(block, structName.c_str(), location, offset1 - location, 1);
                else if (structs[size_t(structIndex)].index > location)
                {
                    // Members can arrive in any offset order, so a lower one moves the start of
                    // the struct down. With a start of 32 and a new member at 16, the shift is 16:
                    // the start becomes 16 and a member stored at 0 moves to 16, which is the same
                    // absolute place.
                    const int shift = structs[size_t(structIndex)].index - location;
                    structs[size_t(structIndex)].index = location;
                    for (StructMemberInfo& m : structs[size_t(structIndex)].members)
                        m.index += shift;
                }
                // From here the location is relative to the struct, matching how its members are
                // stored.
                location -= buffers[size_t(block)].structs[size_t(structIndex)].index;
                memberOf = structIndex;
                paramName = memberName.c_str();
            }

            // Vectorised matrices.
            bool vectorized = false;
            // The prefix holds the dimensions, as in "hlslcc_mtx4x3Name": rows at character 10,
            // columns at 12, and the real name from 13 on.
            if (paramName.compare(0, 10, "hlslcc_mtx") == 0)
            {
                if (type != GL_FLOAT_VEC4)
                {
                    Report(kLogMessageFlagError, m_ObjectID, "GLSL: Invalid type in hlslcc vectorized matrix");
                    return;
                }
                // The digits are read only from a name long enough to hold them.
                const int rows = paramName.size() > 12 ? paramName[10] - '0' : 0;
                const int columns = paramName.size() > 12 ? paramName[12] - '0' : 0;
                if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
                {
                    Report(kLogMessageFlagError, m_ObjectID, "GLSL: Invalid matrix dimensions in shader!");
                    return;
                }
                shape.kind = 0;
                shape.type = kShaderParamFloat;
                shape.matrix = true;
                shape.rows = rows;
                shape.columns = columns;
                // GL counts vec4 columns, the record counts matrices: 8 vectors of a four-column
                // matrix are 2 matrices, and 4 are a single one.
                arraySize /= columns;
                paramName = paramName.substr(13);
                // A single matrix still looks like an array to GL, as it is an array of columns.
                // Its "[0]" goes here so that the array step below does not treat it as one; with
                // two or more matrices the suffix stays for that step.
                if (arraySize == 1 && EndsWith(paramName, "[0]"))
                    paramName.resize(paramName.size() - 3);
                vectorized = true;
            }

            // Arrays.
            bool endsWithZero = false;
            if (IsArrayParameterName(paramName.c_str(), paramName.size(), arraySize, &endsWithZero))
            {
                // GL lists an array once, under its first element, so a name with another index
                // cannot be mapped to a whole array.
                if (!endsWithZero)
                {
                    Report(kLogMessageFlagError, m_ObjectID, "GLSL: unsupported array parameter '" + paramName + "'");
                    return;
                }
                paramName.resize(paramName.size() - 3);
            }
            else
            {
                // GL reports size 1 for a plain uniform, whereas the record is given 0 for
                // anything that is not an array.
                arraySize = 0;
                if (paramName.compare(0, 11, "hlslcc_zcmp") == 0)
                    paramName = paramName.substr(11);
            }

            switch (shape.kind)
            {
            case 0:
            {
                // Bit 0 marks a matrix and bit 1 one that was split into vectors, so a vectorized
                // matrix carries 3 and an ordinary one 1.
                const uint32_t flags = (shape.matrix ? 1u : 0u) | (vectorized ? 2u : 0u);
                m_Parameters.AddValueParam(paramName.c_str(), location, arraySize, shape.type, shape.rows,
                                           shape.columns, block, memberOf, flags, m_UsedNames);
                break;
            }
            case 1:
                // The name must be longer than the 8 characters of the suffix, so that something
                // is left to match a storage block by. Nothing is added to the record yet;
                // ReflectStorageBlocks does that.
                if (m_Compute && paramName.size() > 8 && EndsWith(paramName, "_counter"))
                {
                    const int binding =
                        block >= 0 && size_t(block) < m_AtomicBindings.size() ? m_AtomicBindings[size_t(block)] : -1;
                    m_Counters.push_back(Counter{paramName.substr(0, paramName.size() - 8), binding, location});
                }
                break;
            case 2:
            {
                const int unit = m_ExplicitLocations ? location : m_TextureUnit;
                ++m_TextureUnit;
                // glUniform1i acts on the program in use, so the program being reflected must be
                // current when this runs.
                gl.glUniform1i(location, unit);
                const int dimension = m_Api.translate().GetTextureDimension(type);
                // Buffer textures go into the buffer list with the top bit set on the unit, so
                // unit 3 becomes 0x80000003. That tells them apart from storage blocks, whose
                // bindings are at most 1023.
                if (dimension == kTexDimBuffer)
                    m_Parameters.AddBufferParam(paramName.c_str(), int(uint32_t(unit) | 0x80000000u), m_UsedNames);
                else
                    m_Parameters.AddTextureParam(paramName.c_str(), unit, -1, type == GL_SAMPLER_2D_MULTISAMPLE,
                                                 dimension, m_UsedNames);
                if (m_Table != nullptr)
                    m_Table->samplerUniforms.push_back(u);
                break;
            }
            case 3:
            {
                // On OpenGL ES an image's unit is fixed by its layout qualifier in the shader, so
                // it is read back here, unlike a sampler's, which is assigned.
                GLint unit = 0;
                gl.glGetUniformiv(program, location, &unit);
                // The id can be -1, which the test below admits explicitly: cast to unsigned it
                // would be the largest value and be taken for a built-in name.
                const int32_t id = ResolveShaderPropertyName(paramName.c_str());
                m_Parameters.GetImageParams().push_back(MakeImageParamGLES(id, uint32_t(unit), shape.bufferImage));
                // Built-in names are the engine's own; the caller lists only the shader's.
                if (m_UsedNames != nullptr && (id == -1 || uint32_t(id) < kShaderPropBuiltinVectorBit))
                    m_UsedNames->push_back(id);
                break;
            }
            default:
                break;
            }
        }

        ApiGLES& m_Api;
        const GLFunctionsGLES& gl;
        // Must stay declared ahead of m_ExplicitLocations and m_Compute, which the constructor
        // initializes from it; members are initialized in declaration order.
        const GraphicsCapsGLES& caps;
        const uint32_t m_Program;
        GpuProgramParamRecord& m_Parameters;
        dynamic_array<int32_t>* m_UsedNames;
        UniformIndexTableGLES* m_Table;
        const int m_ObjectID;
        const bool m_ExplicitLocations;
        const bool m_Compute;
        // Scratch space shared by the name queries. Each one overwrites it, so callers copy the
        // name into a string right away.
        char m_Name[1024];
        std::vector<int> m_BlockBinding;
        std::vector<int> m_AtomicBindings;
        // Uniform index by location for uniforms outside blocks; the map after it does the same
        // for block members by buffer and offset. Both are filled only when a table was passed.
        std::map<int, int> m_PlainUniform;
        std::map<std::pair<int, int>, int> m_BlockUniform;
        std::vector<Counter> m_Counters;
        // Next free unit for samplers; its value is used only when explicit locations are not
        // available.
        int m_TextureUnit = 0;
    };
} // namespace

void ReflectGlslProgram(ApiGLES& api, uint32_t program, GpuProgramParamRecord& parameters,
                        dynamic_array<int32_t>* usedNames, UniformIndexTableGLES* table, int objectID)
{
    ProgramReflection reflection(api, program, parameters, usedNames, table, objectID);
    reflection.ReflectUniformBlocks();
    reflection.ReadAtomicCounterBindings();
    reflection.ReflectUniforms();
    reflection.ReflectStorageBlocks();
    // Has to come between the last added parameter and the recording of indices, which follows the
    // order the record has after this call.
    parameters.Finalize();
    reflection.RecordUniformIndices();
}
