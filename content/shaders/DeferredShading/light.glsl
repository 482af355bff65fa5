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
#else
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_WorldToCamera;
#endif
uniform highp float _LightAsQuad;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
out highp vec4 vs_CLIP;
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
flat out highp int vs_EYE;
#endif
void main()
{
    highp vec4 position = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    // A quad carries the world position of each corner (on a plane just past the near
    // plane) in its normal; a volume's own vertices are in the world.
    highp vec3 world = _LightAsQuad > 0.5 ? in_NORMAL0 : position.xyz;
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
    int eye = kolvi_StereoEyeIndex.x;
    vs_EYE = eye;
    gl_Position = kolvi_StereoMatrixVP[eye] * position;
    // The eye's camera space is its view's, z pointing back: the ray's z points forward.
    vs_RAY = (kolvi_StereoWorldToCamera[eye] * vec4(world, 1.0)).xyz * vec3(1.0, 1.0, -1.0);
#else
    gl_Position = kolvi_MatrixVP * position;
    vs_RAY = (kolvi_WorldToCamera * vec4(world, 1.0)).xyz;
#endif
    vs_CLIP = gl_Position;
}
#endif
#ifdef FRAGMENT
#version 300 es
// One source for the lights of both deferred paths; the variants define KOLVI_LOCAL_LIGHT
// (point and spot lights), KOLVI_SPOT_LIGHT (the cone of a spot light's cookie),
// KOLVI_DIRECTIONAL_COOKIE and KOLVI_POINT_COOKIE (a cookie's pattern), KOLVI_PREPASS (the
// legacy path: the light alone, no albedo) and KOLVI_HDR (a light buffer of real values).
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraGBufferTexture0;
uniform mediump sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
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
flat in highp int vs_EYE;
#else
uniform highp mat4 kolvi_CameraToWorld;
#endif
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform mediump vec4 _LightColor;
#ifdef KOLVI_LOCAL_LIGHT
uniform highp sampler2D _LightTextureB0;
#endif
#if defined(KOLVI_SHADOW_SCREEN) || defined(KOLVI_SHADOW_MAP) || defined(KOLVI_SHADOW_CUBE)
#define KOLVI_SHADOWED
uniform highp vec4 _LightShadowData;
uniform highp vec4 kolvi_ShadowFadeCenterAndType;
#endif
#ifdef KOLVI_SHADOW_SCREEN
uniform mediump sampler2D _ShadowMapTexture;
#endif
#ifdef KOLVI_SHADOW_MAP
uniform highp mat4 kolvi_WorldToShadow0;
uniform highp sampler2DShadow _ShadowMapTexture;
#ifdef SOFT_SHADOW_TAPS
uniform highp vec4 _ShadowOffsets[4];
#endif
#endif
#ifdef KOLVI_SHADOW_CUBE
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightProjectionParams;
uniform highp samplerCubeShadow _ShadowMapTexture;
#endif
#if defined(KOLVI_SPOT_LIGHT) || defined(KOLVI_DIRECTIONAL_COOKIE) || defined(KOLVI_POINT_COOKIE)
uniform highp mat4 kolvi_WorldToLight;
#ifdef KOLVI_POINT_COOKIE
uniform mediump samplerCube _LightTexture0;
#else
uniform mediump sampler2D _LightTexture0;
#endif
#endif
#ifdef KOLVI_SHADOWMASK
uniform mediump sampler2D _CameraGBufferTexture4;
uniform mediump vec4 kolvi_OcclusionMaskSelector;
#endif
in highp vec3 vs_RAY;
in highp vec4 vs_CLIP;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
    // The geometry buffers are the double-wide target's size: the pixel's own texel, in
    // whichever eye's half it lies.
    highp vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraDepthTexture, 0));
#else
    highp vec2 uv = vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5;
#endif
    highp float depth = texture(_CameraDepthTexture, uv).r;
    // The camera space of these matrices has z pointing forward, as the ray has.
    highp vec3 view = vs_RAY * ((1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w)) / vs_RAY.z);
#ifdef KOLVI_STEREO_SIDE_BY_SIDE
    highp vec3 world = (kolvi_StereoCameraToWorld[vs_EYE] * vec4(view * vec3(1.0, 1.0, -1.0), 1.0)).xyz;
#else
    highp vec3 world = (kolvi_CameraToWorld * vec4(view, 1.0)).xyz;
#endif
#ifdef KOLVI_LOCAL_LIGHT
    highp vec3 toLight = _LightPos.xyz - world;
    // Outside its range a local light adds nothing.
    if (dot(toLight, toLight) * _LightPos.w > 1.0)
        discard;
#else
    highp vec3 toLight = -_LightDir.xyz;
#endif
    mediump vec3 n = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
    mediump float diffuse = max(dot(n, normalize(toLight)), 0.0);
#ifdef KOLVI_LOCAL_LIGHT
    // The distance's falloff, looked up by the squared distance's share of the squared range.
    diffuse *= texture(_LightTextureB0, vec2(dot(toLight, toLight) * _LightPos.w, 0.5)).r;
#endif
#ifdef KOLVI_SPOT_LIGHT
    // The cone: the cookie (the scene's spot cookie unless the light has its own) through the
    // light's projection, nothing outside its square or behind the light.
    highp vec4 cookieCoord = kolvi_WorldToLight * vec4(world, 1.0);
    highp vec2 cookieUV = cookieCoord.xy / cookieCoord.w;
    bool inCone =
        cookieCoord.w < 0.0 && all(greaterThanEqual(cookieUV, vec2(0.0))) && all(lessThanEqual(cookieUV, vec2(1.0)));
    diffuse *= inCone ? texture(_LightTexture0, cookieUV).w : 0.0;
#endif
#ifdef KOLVI_DIRECTIONAL_COOKIE
    diffuse *= texture(_LightTexture0, (kolvi_WorldToLight * vec4(world, 1.0)).xy).w;
#endif
#ifdef KOLVI_POINT_COOKIE
    diffuse *= texture(_LightTexture0, (kolvi_WorldToLight * vec4(world, 1.0)).xyz).w;
#endif
#ifdef KOLVI_SHADOWED
#ifdef KOLVI_SHADOW_SCREEN
    // A directional light's map was collected into a screen-space mask, its strength applied.
    mediump float shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(KOLVI_SHADOW_MAP)
    // One view from the light (a spot light's perspective one, a directional light's single
    // cascade).
    highp vec4 coord = kolvi_WorldToShadow0 * vec4(world, 1.0);
    highp vec3 p = coord.xyz / coord.w;
#ifdef SOFT_SHADOW_TAPS
    mediump float shadow = 0.25 * (texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[0].xy, 0.0)) +
                                   texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[1].xy, 0.0)) +
                                   texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[2].xy, 0.0)) +
                                   texture(_ShadowMapTexture, p + vec3(_ShadowOffsets[3].xy, 0.0)));
#else
    mediump float shadow = texture(_ShadowMapTexture, p);
#endif
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
#else
    // A point light's depth cube: the point's depth is its distance along the face's axis
    // through that face's projection.
    highp vec3 fromLight = world - _LightPositionRange.xyz;
    highp vec3 a = abs(fromLight);
    highp float axis = max(a.x, max(a.y, a.z));
    highp float faceDepth = -_LightProjectionParams.x + _LightProjectionParams.y / axis;
    mediump float shadow = texture(_ShadowMapTexture, vec4(fromLight, faceDepth));
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
#endif
    // Past the shadow distance the shadow fades out.
    highp float sphereDistance = distance(world, kolvi_ShadowFadeCenterAndType.xyz);
    highp float fadeDistance = mix(view.z, sphereDistance, kolvi_ShadowFadeCenterAndType.w);
    diffuse *= clamp(shadow + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 0.0, 1.0);
#endif
#ifdef KOLVI_SHADOWMASK
    // A shadow-mask light: its baked occlusion of this pixel, from the channel it was baked in.
    diffuse *= clamp(dot(texture(_CameraGBufferTexture4, uv), kolvi_OcclusionMaskSelector), 0.0, 1.0);
#endif
#ifdef KOLVI_PREPASS
    // The light alone: the objects' final pass brings their colour.
    mediump vec3 light = _LightColor.rgb * diffuse;
#else
    mediump vec3 light = texture(_CameraGBufferTexture0, uv).rgb * _LightColor.rgb * diffuse;
#endif
#ifdef KOLVI_HDR
    SV_Target0 = vec4(light, 1.0);
#else
    // A low dynamic range light buffer holds 2^-light: lights multiply into it.
    SV_Target0 = vec4(exp2(-light), 1.0);
#endif
}
#endif
