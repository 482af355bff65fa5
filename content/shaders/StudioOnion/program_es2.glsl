#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec2 in_TEXCOORD0;
attribute mediump vec4 in_COLOR0;
uniform highp vec4 _MainTex_ST;
varying highp vec2 vs_TEXCOORD0;
varying mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_COLOR0 = in_COLOR0;
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Color;
varying highp vec2 vs_TEXCOORD0;
varying mediump vec4 vs_COLOR0;
void main()
{
    mediump vec4 texel = texture2D(_MainTex, vs_TEXCOORD0);
    if (min(min(texel.r, texel.g), texel.b) * texel.a > 254.5 / 255.0)
        discard;
    gl_FragColor = texel * vs_COLOR0 * _Color;
}
#endif
