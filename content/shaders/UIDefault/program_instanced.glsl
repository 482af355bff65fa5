#ifdef VERTEX
#version 300 es
// Instanced: each instance's matrices come from the per-instance block, a sprite's colour
// and flips from the second one; the first instance of the draw from kolvi_BaseInstanceID
// (OpenGL ES 3.0 draws have no base instance).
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
struct KolviInstancePerDraw2
{
    highp vec4 kolvi_SpriteRendererColorArray;
    highp vec2 kolvi_SpriteFlipArray;
};
layout(std140) uniform KolviInstancing_PerDraw2
{
    KolviInstancePerDraw2 kolvi_PerDraw2Array[128];
};
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in mediump vec4 in_COLOR0;
uniform highp vec4 _MainTex_ST;
out highp vec2 vs_TEXCOORD0;
out mediump vec4 vs_COLOR0;
void main()
{
    int instance = gl_InstanceID + int(kolvi_BaseInstanceID);
    highp mat4 objectToWorld = kolvi_PerDraw0Array[instance].kolvi_ObjectToWorldArray;
    highp vec2 flip = kolvi_PerDraw2Array[instance].kolvi_SpriteFlipArray;
    gl_Position = kolvi_MatrixVP * (objectToWorld * vec4(in_POSITION0.xy * flip, in_POSITION0.z, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_COLOR0 = in_COLOR0 * kolvi_PerDraw2Array[instance].kolvi_SpriteRendererColorArray;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _TextureSampleAdd;
in highp vec2 vs_TEXCOORD0;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0 * _Color;
}
#endif
