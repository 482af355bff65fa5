#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_Projector;
uniform highp mat4 kolvi_ProjectorClip;
in highp vec4 in_POSITION0;
out highp vec4 vs_TEXCOORD0;
out highp float vs_TEXCOORD1;
void main()
{
    highp vec4 object = vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * object);
    vs_TEXCOORD0 = kolvi_Projector * object;
    vs_TEXCOORD1 = (kolvi_ProjectorClip * object).x;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
in highp vec4 vs_TEXCOORD0;
in highp float vs_TEXCOORD1;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // The colour lands where the projector's frustum meets the receiver, nowhere else.
    highp vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;
    if (vs_TEXCOORD0.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) ||
        vs_TEXCOORD1 < 0.0 || vs_TEXCOORD1 > 1.0)
        discard;
    SV_Target0 = _Color;
}
#endif
