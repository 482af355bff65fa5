#ifdef VERTEX
#version 100
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
attribute highp vec4 in_POSITION0;
attribute highp vec3 in_NORMAL0;
varying mediump vec3 vs_NORMAL0;
varying highp vec3 vs_POSITION0;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld[0].xyz, kolvi_ObjectToWorld[1].xyz, kolvi_ObjectToWorld[2].xyz) * in_NORMAL0);
}
#endif
#ifdef FRAGMENT
#version 100
#extension GL_EXT_shadow_samplers : enable
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
uniform highp mat4 kolvi_WorldToShadow0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kolvi_ShadowFadeCenterAndType;
uniform highp mat4 kolvi_MatrixV;
uniform highp vec4 _WorldSpaceCameraPos;
uniform lowp sampler2DShadow _ShadowMapTexture;
varying mediump vec3 vs_NORMAL0;
varying highp vec3 vs_POSITION0;
void main()
{
    mediump vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    // w is 0 for a directional light (xyz its direction), 1 for a local light.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n.xyz, normalize(toLight)), 0.0);
    mediump vec3 ambient = max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
    highp vec4 shadowCoord = kolvi_WorldToShadow0 * vec4(vs_POSITION0, 1.0);
    mediump float shadow = shadow2DEXT(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w);
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
    highp float viewZ = dot(vs_POSITION0 - _WorldSpaceCameraPos.xyz, vec3(kolvi_MatrixV[0].z, kolvi_MatrixV[1].z, kolvi_MatrixV[2].z));
    highp float sphereDistance = distance(vs_POSITION0, kolvi_ShadowFadeCenterAndType.xyz);
    highp float fadeDistance = mix(-viewZ, sphereDistance, kolvi_ShadowFadeCenterAndType.w);
    shadow = clamp(shadow + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
    mediump vec3 light = ambient + _LightColor0.rgb * diffuse * shadow;
    gl_FragColor = vec4(_Color.rgb * light, _Color.a);
}
#endif
