#pragma once
// ScriptMapper: the project-wide manager that maps shader names to the shaders the build
// always includes (filled by loading its stored form), the table of legacy shader names,
// and the name lookup one shader uses while it resolves another (fallbacks, use passes,
// dependencies).
//
// Among several shaders of one name the last one not hidden as engine-made (hide flags
// 61) wins. Threading: main thread.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Shader;

struct NameToObjectMap
{
    std::map<int32_t, std::string> objectToName; // shader instance ID -> name
    std::multimap<std::string, int32_t> nameToObject;
    void RebuildNameIndex();
    Shader* Find(const std::string& name) const;
};

class ScriptMapper : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()

  public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);

    Shader* FindShader(const std::string& name) const;
    // The stored registry (loading fills it; RebuildNameIndex after a change).
    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }

  protected:
    ~ScriptMapper() override;

  private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

ScriptMapper* GetScriptMapper();
// The new name of a legacy shader name, or null.
const char* FindLegacyShaderName(const std::string& name);
// The shader a name refers to while another shader builds: with `onlyInDependencies` only
// among `dependencies`, else through the registry (recording it in `dependencies`). A
// shader that is being built counts as not found.
Shader* FindShaderForDependency(const std::string& name, std::vector<int32_t>& dependencies, bool onlyInDependencies);

void RegisterScriptMapperClass();
