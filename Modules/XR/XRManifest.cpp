// The manifest header. "properties" keeps values of several JSON kinds, which only the raw
// document tells apart, so this file reads the library's values directly (and stays out of
// unity batches, as every user of the document header does).
#include "Modules/JSONSerialize/Public/JSONDocument.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"
#include "Modules/XR/XRSubsystemManager.h"

#include <cstdint>
#include <limits>

core::string XRPluginManifest::Folder() const
{
    const size_t slash = manifestPath.rfind('/');
    return slash == core::string::npos ? core::string(".") : manifestPath.substr(0, slash);
}

namespace
{
    XRManifestProperty PropertyOf(const JSONValue& value)
    {
        XRManifestProperty p;
        if (value.IsString())
        {
            p.type = XRManifestProperty::kString;
            p.text.assign(value.GetString(), value.GetStringLength());
        }
        else if (value.IsDouble())
        {
            p.type = XRManifestProperty::kNumber;
            p.number = value.GetDouble();
        }
        else if (value.IsBool())
        {
            p.type = XRManifestProperty::kBoolean;
            p.boolean = value.GetBool();
        }
        else if (value.IsInt())
        {
            p.type = XRManifestProperty::kInteger;
            p.integer = value.GetInt();
        }
        // Anything else (null, an object, an array, an integer outside 32 bits) is an empty
        // text.
        return p;
    }
} // namespace

void ReadXRManifestHeader(const char* text, XRPluginManifest& manifest)
{
    JSONRead reader(text, 0, kMemSerialization);
    ReadXRManifestHeader(reader, manifest);
}

void ReadXRManifestHeader(JSONRead& reader, XRPluginManifest& manifest)
{
    if (reader.HasParseError() || !reader.IsRootObject())
        return;
    reader.Transfer(manifest.name, "name");
    reader.Transfer(manifest.version, "version");
    reader.Transfer(manifest.libraryName, "libraryName");
    reader.Transfer(manifest.supportsManagedProviders, "supportsManagedProviders");
    JSONNode* node = reader.FindMemberOfCurrent("properties");
    if (node == nullptr)
        return;
    const JSONValue& properties = *AsValue(node);
    if (!properties.IsObject())
        return;
    // A repeated name: the last value wins.
    for (auto m = properties.MemberBegin(); m != properties.MemberEnd(); ++m)
        manifest.properties[core::string(m->name.GetString(), m->name.GetStringLength())] = PropertyOf(m->value);
}
