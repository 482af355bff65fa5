#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
in mediump vec4 in_COLOR0;
uniform highp vec4 _MainTex_ST;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_CANVASPOS;
void main()
{
    gl_Position = kolvi_MatrixVP * (kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_TEXCOORD1 = in_TEXCOORD1;
    vs_COLOR0 = in_COLOR0;
    vs_CANVASPOS = in_POSITION0.xy;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
in mediump vec4 vs_COLOR0;
in highp vec2 vs_CANVASPOS;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;
    if (_UseClipRect > 0.5)
    {
        highp vec2 inside = step(_ClipRect.xy, vs_CANVASPOS) * step(vs_CANVASPOS, _ClipRect.zw);
        color.a *= inside.x * inside.y;
    }
    SV_Target0 = color;
}
#endif
