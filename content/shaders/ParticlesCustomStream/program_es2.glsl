#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec4 in_TEXCOORD0;
varying mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = vec4(in_TEXCOORD0.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
varying mediump vec4 vs_COLOR0;
void main()
{
    gl_FragColor = vs_COLOR0;
}
#endif
