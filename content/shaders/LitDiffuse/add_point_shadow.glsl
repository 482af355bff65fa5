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
uniform highp vec4 _LightShadowData;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
uniform highp samplerCubeShadow _ShadowMapTexture;
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec3 n = normalize(vs_NORMAL0);
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n, normalize(toLight)), 0.0);
    // A point light's map is a depth cube: the face's depth of the point is its distance
    // along the face's axis through that face's projection.
    highp vec3 fromLight = vs_POSITION0 - _LightPositionRange.xyz;
    highp vec3 a = abs(fromLight);
    highp float axis = max(a.x, max(a.y, a.z));
    highp float depth = -_LightProjectionParams.x + _LightProjectionParams.y / axis;
#ifdef SOFT_SHADOW_TAPS
    // Four comparisons around the direction, a texel of the face apart at its distance.
    highp float d = axis / float(textureSize(_ShadowMapTexture, 0).x);
    mediump float shadow = 0.25 * (texture(_ShadowMapTexture, vec4(fromLight + vec3(d, d, d), depth)) +
                                   texture(_ShadowMapTexture, vec4(fromLight + vec3(-d, -d, d), depth)) +
                                   texture(_ShadowMapTexture, vec4(fromLight + vec3(-d, d, -d), depth)) +
                                   texture(_ShadowMapTexture, vec4(fromLight + vec3(d, -d, -d), depth)));
#else
    mediump float shadow = texture(_ShadowMapTexture, vec4(fromLight, depth));
#endif
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * diffuse * shadow, _Color.a);
}
#endif
