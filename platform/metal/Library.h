#pragma once
// Libraries and functions, and the source scanner that stands in for the shader
// compiler: nothing is compiled or run, but a source is accepted or refused and its
// entry points are found the way the device relies on.
//
// The scanner (comments removed first):
//   - an empty source (only blanks) is refused: nil library, error "Compilation failed"
//     with the reason "empty source";
//   - a source with a `#error` line is refused with the text after `#error` as reason;
//   - otherwise each `vertex`, `fragment` or `kernel` qualifier starts a function whose
//     name is the identifier just before the next '(' (attribute blocks [[...]] are
//     skipped); a `[[patch(triangle, N)]]` or `[[patch(quad, N)]]` before a `vertex`
//     qualifier makes that function a post-tessellation vertex function (patch type 1
//     or 2, N control points);
//   - a member declared `type name [[attribute(N)]]` is a stage-input attribute of the
//     vertex functions (index N, data type from the type name); members of a struct whose
//     name starts with "Patch" are per-patch data, the others per-control-point data of
//     the post-tessellation functions.
// Threading: libraries and functions are immutable once made (labels excepted).
#include "platform/metal/Object.h"
#include "platform/metal/Types.h"

#include <string>
#include <vector>

namespace mtl
{
    class CompileOptions;

    struct ShaderAttribute
    {
        std::string name;
        NSUInteger attributeIndex = 0;
        DataType attributeType = DataTypeNone;
        bool active = true;
        bool isPatchData = false;
        bool isPatchControlPointData = false;
    };

    class Function : public Object
    {
      public:
        struct Info
        {
            std::string name;
            FunctionType type = FunctionTypeVertex;
            PatchType patchType = PatchTypeNone;
            NSInteger patchControlPointCount = 0;
            std::vector<ShaderAttribute> vertexAttributes;
            std::vector<ShaderAttribute> stageInputAttributes;
        };

        explicit Function(Info info) : m_Info(std::move(info)) {}
        const char* className() const override { return "MTLFunction"; }

        const std::string& name() const { return m_Info.name; }
        FunctionType functionType() const { return m_Info.type; }
        PatchType patchType() const { return m_Info.patchType; }
        NSInteger patchControlPointCount() const { return m_Info.patchControlPointCount; }
        const std::vector<ShaderAttribute>& vertexAttributes() const { return m_Info.vertexAttributes; }
        const std::vector<ShaderAttribute>& stageInputAttributes() const { return m_Info.stageInputAttributes; }
        const std::string& label() const { return m_Label; }
        void setLabel(std::string label) { m_Label = std::move(label); }

      private:
        Info m_Info;
        std::string m_Label;
    };

    class Library : public Object
    {
      public:
        Library(std::string source, bool fastMath, std::vector<Function::Info> functions)
            : m_Source(std::move(source)), m_FastMath(fastMath), m_Functions(std::move(functions))
        {
        }
        const char* className() const override { return "MTLLibrary"; }

        // A new function object for the entry point, or nil.
        Ref<Function> newFunctionWithName(const std::string& name) const;
        std::vector<std::string> functionNames() const;
        const std::string& source() const { return m_Source; }
        bool fastMathEnabled() const { return m_FastMath; }

      private:
        std::string m_Source;
        bool m_FastMath;
        std::vector<Function::Info> m_Functions;
    };

    // The scanner: a library, or nil with `*error` set.
    Ref<Library> CompileLibrary(const std::string& source, const CompileOptions* options, Ref<Error>* error);
} // namespace mtl
