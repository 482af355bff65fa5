#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_ObjectToWorld;
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
// Both eyes in one pass, side by side: each eye's matrices from the stereo block, the
// eye's index from the device.
layout(std140) uniform KolviStereoGlobals
{
    highp mat4 kolvi_StereoMatrixP[2];
    highp mat4 kolvi_StereoMatrixV[2];
    highp mat4 kolvi_StereoMatrixInvV[2];
    highp mat4 kolvi_StereoMatrixVP[2];
    highp mat4 kolvi_StereoCameraProjection[2];
    highp mat4 kolvi_StereoCameraInvProjection[2];
    highp mat4 kolvi_StereoWorldToCamera[2];
    highp mat4 kolvi_StereoCameraToWorld[2];
    highp vec4 kolvi_StereoWorldSpaceCameraPos[2];
    highp vec4 kolvi_StereoScaleOffset[2];
};
layout(std140) uniform KolviStereoEyeIndex
{
    highp ivec4 kolvi_StereoEyeIndex;
};
#define kolvi_MatrixVP kolvi_StereoMatrixVP[kolvi_StereoEyeIndex.x]
#else
uniform highp mat4 kolvi_MatrixVP;
#endif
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
#if defined(KOLVI_POINT_LIGHT) || defined(KOLVI_SPOT_LIGHT) || defined(KOLVI_DIRECTIONAL_COOKIE)
#define KOLVI_LIGHT_SPACE
uniform highp mat4 kolvi_WorldToLight;
#endif
#if defined(KOLVI_POINT_LIGHT) || defined(KOLVI_SPOT_LIGHT)
uniform highp sampler2D _LightTextureB0;
#endif
#ifdef KOLVI_POINT_COOKIE
uniform mediump samplerCube _LightTexture0;
#elif defined(KOLVI_SPOT_LIGHT) || defined(KOLVI_DIRECTIONAL_COOKIE)
uniform mediump sampler2D _LightTexture0;
#endif
#ifdef KOLVI_SPOT_SHADOW
uniform highp vec4 _LightShadowData;
uniform highp mat4 kolvi_WorldToShadow0;
uniform highp sampler2DShadow _ShadowMapTexture;
#ifdef SOFT_SHADOW_TAPS
uniform highp vec4 _ShadowOffsets[4];
#endif
#elif defined(KOLVI_POINT_SHADOW)
uniform highp vec4 _LightShadowData;
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
uniform highp samplerCubeShadow _ShadowMapTexture;
#endif
in mediump vec3 vs_NORMAL0;
in highp vec3 vs_POSITION0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    mediump vec4 n = vec4(normalize(vs_NORMAL0), 1.0);
    // w is 0 for a directional light (xyz its direction), 1 for a local light.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w;
    mediump float diffuse = max(dot(n.xyz, normalize(toLight)), 0.0);
#ifdef KOLVI_LIGHT_SPACE
    // The light's space: a point or spot light's is scaled by its range (so the squared length
    // is the distance's share of it), a spot light's w is its depth over the cone's half width,
    // a directional cookie's xy cover the cookie once per its size.
    highp vec4 lightCoord = kolvi_WorldToLight * vec4(vs_POSITION0, 1.0);
#endif
#if defined(KOLVI_POINT_LIGHT) || defined(KOLVI_SPOT_LIGHT)
    diffuse *= texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).r;
#endif
#ifdef KOLVI_SPOT_LIGHT
    // The cone: the cookie (the scene's spot cookie unless the light has its own), nothing
    // outside its square or behind the light.
    highp vec2 cookieUV = lightCoord.xy / lightCoord.w + 0.5;
    bool inCone =
        lightCoord.w > 0.0 && all(greaterThanEqual(cookieUV, vec2(0.0))) && all(lessThanEqual(cookieUV, vec2(1.0)));
    diffuse *= inCone ? texture(_LightTexture0, cookieUV).w : 0.0;
#endif
#ifdef KOLVI_POINT_COOKIE
    diffuse *= texture(_LightTexture0, lightCoord.xyz).w;
#endif
#ifdef KOLVI_DIRECTIONAL_COOKIE
    diffuse *= texture(_LightTexture0, lightCoord.xy).w;
#endif
#if defined(KOLVI_SPOT_SHADOW) || defined(KOLVI_POINT_SHADOW)
#ifdef KOLVI_SPOT_SHADOW
    // A spot light's map is one perspective view from the light.
    highp vec4 coord = kolvi_WorldToShadow0 * vec4(vs_POSITION0, 1.0);
    highp vec3 p = coord.xyz / coord.w;
#ifdef SOFT_SHADOW_TAPS
    // Four filtered comparisons half a texel around the point (the engine's tap offsets).
    mediump float shadow = 0.25 * (texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                   texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                   texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                   texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float shadow = texture(_ShadowMapTexture, p);
#endif
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
#else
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
#endif
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * diffuse * shadow, _Color.a);
#else
    mediump vec3 light = _LightColor0.rgb * diffuse;
    SV_Target0 = vec4(_Color.rgb * light, _Color.a);
#endif
}
#endif
