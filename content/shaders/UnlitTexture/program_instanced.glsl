#ifdef VERTEX
#version 300 es
// Instanced: each instance's matrices come from the per-instance block, the first instance
// of the draw from kolvi_BaseInstanceID (OpenGL ES 3.0 draws have no base instance).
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
in highp vec2 in_TEXCOORD0;
uniform highp vec4 _MainTex_ST;
out highp vec2 vs_TEXCOORD0;
void main()
{
    int instance = gl_InstanceID + int(kolvi_BaseInstanceID);
    highp mat4 objectToWorld = kolvi_PerDraw0Array[instance].kolvi_ObjectToWorldArray;
    gl_Position = kolvi_MatrixVP * (objectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Color;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) * _Color;
}
#endif
