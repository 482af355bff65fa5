#ifdef VERTEX
#version 300 es
// Particles drawn with custom vertex streams, coloured by the first four floats of their
// stream record: the first texture coordinate channel (the custom-data module's first
// vector, when it leads the list).
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_COLOR0 = vec4(in_TEXCOORD0.xyz, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
in mediump vec4 vs_COLOR0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0;
}
#endif
