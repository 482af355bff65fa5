#ifdef VERTEX
#version 300 es
// Instanced: each instance's matrices come from the per-instance block (normals through the
// inverse's transpose), the first instance of the draw from kolvi_BaseInstanceID (OpenGL ES
// 3.0 draws have no base instance).
uniform highp mat4 kolvi_MatrixVP;
uniform highp float kolvi_BaseInstanceID;
struct KolviInstancePerDraw0
{
    highp mat4 kolvi_ObjectToWorldArray;
    highp mat4 kolvi_WorldToObjectArray;
};
layout(std140) uniform KolviInstancing_PerDraw0
{
    KolviInstancePerDraw0 kolvi_PerDraw0Array[128];
};
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
void main()
{
    int instance = gl_InstanceID + int(kolvi_BaseInstanceID);
    highp mat4 objectToWorld = kolvi_PerDraw0Array[instance].kolvi_ObjectToWorldArray;
    highp mat4 worldToObject = kolvi_PerDraw0Array[instance].kolvi_WorldToObjectArray;
    highp vec4 world = objectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = normalize(in_NORMAL0 * mat3(worldToObject));
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    // w is 0 for a directional light (xyz its direction), 1 for a local light.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n.xyz, normalize(toLight)), 0.0);
    mediump vec3 ambient = max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
    mediump vec3 light = ambient + _LightColor0.rgb * diffuse;
    SV_Target0 = vec4(_Color.rgb * light, _Color.a);
}
#endif
