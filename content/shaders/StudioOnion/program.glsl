#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in mediump vec4 in_COLOR0;
uniform highp vec4 _MainTex_ST;
out highp vec2 vs_TEXCOORD0;
out mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Color;
in highp vec2 vs_TEXCOORD0;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    // A frame's paper is opaque white: over another frame only its strokes show.
    if (min(min(texel.r, texel.g), texel.b) * texel.a > 254.5 / 255.0)
        discard;
    SV_Target0 = texel * vs_COLOR0 * _Color;
}
#endif
