#ifdef VERTEX
#version 320 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
uniform highp vec4 _MainTex_ST;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 320 es
precision mediump float;
// One slice of the source's multisampled depth array: each pixel takes the depth of its first
// sample, and the destination's colour stays as it is.
uniform highp sampler2DMSArray _MainTex;
uniform highp float _ArraySliceIndex;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
    ivec2 size = textureSize(_MainTex).xy;
    gl_FragDepth = texelFetch(_MainTex, ivec3(ivec2(vs_TEXCOORD0 * vec2(size)), int(_ArraySliceIndex + 0.5)), 0).r;
}
#endif
