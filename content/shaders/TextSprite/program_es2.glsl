#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec2 in_TEXCOORD0;
attribute highp vec2 in_TEXCOORD1;
attribute mediump vec4 in_COLOR0;
uniform highp vec4 _MainTex_ST;
varying highp vec2 vs_TEXCOORD0;
varying highp vec2 vs_TEXCOORD1;
varying mediump vec4 vs_COLOR0;
varying highp vec2 vs_CANVASPOS;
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
#version 100
precision highp float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
varying highp vec2 vs_TEXCOORD0;
varying highp vec2 vs_TEXCOORD1;
varying mediump vec4 vs_COLOR0;
varying highp vec2 vs_CANVASPOS;
void main()
{
    mediump vec4 color = texture2D(_MainTex, vs_TEXCOORD0) * vs_COLOR0 * _Color;
    if (_UseClipRect > 0.5)
    {
        highp vec2 inside = step(_ClipRect.xy, vs_CANVASPOS) * step(vs_CANVASPOS, _ClipRect.zw);
        color.a *= inside.x * inside.y;
    }
    gl_FragColor = color;
}
#endif
