#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
void main()
{
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_MatrixVP * world;
    vs_POSITION0 = world.xyz;
    vs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 kolvi_SHAr;
uniform mediump vec4 kolvi_SHAg;
uniform mediump vec4 kolvi_SHAb;
#ifdef KOLVI_PROBE_SHADOWMASK
uniform mediump vec4 kolvi_ProbesOcclusion;
uniform mediump vec4 kolvi_OcclusionMaskSelector;
#endif
uniform highp mat4 kolvi_WorldToShadow0;
uniform highp vec4 _LightShadowData;
uniform highp vec4 kolvi_ShadowFadeCenterAndType;
uniform highp mat4 kolvi_MatrixV;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp sampler2DShadow _ShadowMapTexture;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    // w is 0 for a directional light (xyz its direction), 1 for a local light.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n.xyz, normalize(toLight)), 0.0);
    mediump vec3 ambient = max(vec3(dot(kolvi_SHAr, n), dot(kolvi_SHAg, n), dot(kolvi_SHAb, n)), vec3(0.0));
    // The main light's shadow: x of _LightShadowData is the light left in full shadow, and
    // past the shadow distance the shadow fades out.
    highp vec4 shadowCoord = kolvi_WorldToShadow0 * vec4(vs_POSITION0, 1.0);
    mediump float shadow = texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w);
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
    highp float viewZ = dot(vs_POSITION0 - _WorldSpaceCameraPos.xyz, vec3(kolvi_MatrixV[0].z, kolvi_MatrixV[1].z, kolvi_MatrixV[2].z));
    highp float sphereDistance = distance(vs_POSITION0, kolvi_ShadowFadeCenterAndType.xyz);
    highp float fadeDistance = mix(-viewZ, sphereDistance, kolvi_ShadowFadeCenterAndType.w);
    shadow = clamp(shadow + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
#ifdef KOLVI_PROBE_SHADOWMASK
    // A shadow-mask light's baked shadow (what the probes around the object saw of it) and
    // its realtime one, faded out towards the shadow distance, join as the darker of the two,
    // so the shadow is continuous where the realtime one ends.
    shadow = min(shadow, clamp(dot(kolvi_ProbesOcclusion, kolvi_OcclusionMaskSelector), 0.0, 1.0));
#endif
    mediump vec3 light = ambient + _LightColor0.rgb * diffuse * shadow;
    SV_Target0 = vec4(_Color.rgb * light, _Color.a);
}
#endif
