#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
uniform highp vec4 _MainTex_ST;
attribute highp vec4 in_POSITION0;
attribute highp vec3 in_NORMAL0;
attribute mediump vec4 in_COLOR0;
attribute highp vec2 in_TEXCOORD0;
varying mediump vec3 vs_NORMAL0;
varying highp vec3 vs_POSITION0;
varying mediump vec4 vs_COLOR0;
varying highp vec2 vs_TEXCOORD0;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = mat3(kolvi_ObjectToWorld[0].xyz, kolvi_ObjectToWorld[1].xyz, kolvi_ObjectToWorld[2].xyz) * in_NORMAL0;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
#version 100
precision mediump float;
uniform mediump sampler2D _MainTex;
uniform mediump vec4 _TintColor;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
varying mediump vec3 vs_NORMAL0;
varying highp vec3 vs_POSITION0;
varying mediump vec4 vs_COLOR0;
varying highp vec2 vs_TEXCOORD0;
void main()
{
    mediump vec4 albedo = vs_COLOR0 * _TintColor * texture2D(_MainTex, vs_TEXCOORD0);
    mediump float length2 = dot(vs_NORMAL0, vs_NORMAL0);
    mediump vec3 n = length2 > 0.0 ? vs_NORMAL0 * inversesqrt(length2) : vec3(0.0);
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n, normalize(toLight)), 0.0);
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * diffuse, albedo.a);
}
#endif
