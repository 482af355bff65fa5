#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform highp sampler2D _LightBuffer;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(-log2(texture(_LightBuffer, vs_TEXCOORD0).rgb), 1.0);
}
#endif
