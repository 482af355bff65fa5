#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _GlowBlurred;
// x: the blur's spread in texels, z: the brightness a pixel must pass to glow, w: the glow's
// strength when it is added back.
uniform highp vec4 _GlowParameter;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
vec4 Blur(vec2 step)
{
    vec2 texel = step * max(_GlowParameter.x, 0.0) / vec2(textureSize(_MainTex, 0));
    vec4 sum = texture(_MainTex, vs_TEXCOORD0) * 0.4026;
    sum += (texture(_MainTex, vs_TEXCOORD0 + texel) + texture(_MainTex, vs_TEXCOORD0 - texel)) * 0.2442;
    sum += (texture(_MainTex, vs_TEXCOORD0 + 2.0 * texel) + texture(_MainTex, vs_TEXCOORD0 - 2.0 * texel)) * 0.0545;
    return sum;
}
void main()
{
#if defined(GLOW_COMBINE)
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0) + texture(_GlowBlurred, vs_TEXCOORD0) * _GlowParameter.w;
#elif defined(GLOW_REDUCE)
    // Four texels of the source around the point (bilinear between them), bright parts only.
    vec2 texel = 1.0 / vec2(textureSize(_MainTex, 0));
    vec4 sum = texture(_MainTex, vs_TEXCOORD0 + texel * vec2(-1.0, -1.0)) + texture(_MainTex, vs_TEXCOORD0 + texel * vec2(1.0, -1.0)) +
               texture(_MainTex, vs_TEXCOORD0 + texel * vec2(-1.0, 1.0)) + texture(_MainTex, vs_TEXCOORD0 + texel * vec2(1.0, 1.0));
    SV_Target0 = max(sum * 0.25 - vec4(_GlowParameter.z), vec4(0.0));
#elif defined(GLOW_ACROSS)
    SV_Target0 = Blur(vec2(1.0, 0.0));
#elif defined(GLOW_WIDE_ACROSS)
    SV_Target0 = Blur(vec2(2.0, 0.0));
#elif defined(GLOW_WIDE_DOWN)
    SV_Target0 = Blur(vec2(0.0, 2.0));
#else
    SV_Target0 = Blur(vec2(0.0, 1.0));
#endif
}
#endif
