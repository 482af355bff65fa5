#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec2 in_TEXCOORD0;
varying highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
uniform mediump sampler2D _TexA;
uniform mediump sampler2D _TexB;
uniform highp float _value;
varying highp vec2 vs_TEXCOORD0;
void main()
{
    gl_FragColor = mix(texture2D(_TexA, vs_TEXCOORD0), texture2D(_TexB, vs_TEXCOORD0), _value);
}
#endif
