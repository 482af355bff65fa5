#ifdef VERTEX
#version 320 es
// Both eyes' lights in one instanced pass over the slices of the geometry buffers: even
// instances draw the left eye, odd ones the right (an eye drawn alone has the other eye's
// matrices zeroed by the device), and the geometry stage sends each triangle to its slice.
uniform highp mat4 kolvi_ObjectToWorld;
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
uniform highp float _LightAsQuad;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 gs_RAY;
out highp vec4 gs_CLIP;
flat out highp int gs_STEREO_EYE;
void main()
{
    int eye = gl_InstanceID & 1;
    gs_STEREO_EYE = eye;
    highp vec4 position = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    // A quad carries the world position of each corner (on a plane just past the eye's near
    // plane) in its normal; a volume's own vertices are in the world.
    highp vec3 world = _LightAsQuad > 0.5 ? in_NORMAL0 : position.xyz;
    gl_Position = kolvi_StereoMatrixVP[eye] * position;
    // The eye's camera space is its view's, z pointing back: the ray's z points forward.
    gs_RAY = (kolvi_StereoWorldToCamera[eye] * vec4(world, 1.0)).xyz * vec3(1.0, 1.0, -1.0);
    gs_CLIP = gl_Position;
}
#endif
#ifdef GEOMETRY
#version 320 es
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in highp vec3 gs_RAY[];
in highp vec4 gs_CLIP[];
flat in highp int gs_STEREO_EYE[];
out highp vec3 vs_RAY;
out highp vec4 vs_CLIP;
flat out highp int vs_EYE;
void main()
{
    for (int i = 0; i < 3; ++i)
    {
        gl_Layer = gs_STEREO_EYE[0];
        gl_Position = gl_in[i].gl_Position;
        vs_RAY = gs_RAY[i];
        vs_CLIP = gs_CLIP[i];
        vs_EYE = gs_STEREO_EYE[0];
        EmitVertex();
    }
    EndPrimitive();
}
#endif
#ifdef FRAGMENT
#version 320 es
// The unshadowed lights of deferred shading over array geometry buffers; the variants
// define KOLVI_LOCAL_LIGHT, KOLVI_SPOT_LIGHT, KOLVI_DIRECTIONAL_COOKIE, KOLVI_POINT_COOKIE
// and KOLVI_HDR as for the other forms.
precision highp float;
precision highp sampler2DArray;
uniform highp sampler2DArray _CameraDepthTexture;
uniform mediump sampler2DArray _CameraGBufferTexture0;
uniform mediump sampler2DArray _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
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
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform mediump vec4 _LightColor;
#ifdef KOLVI_LOCAL_LIGHT
uniform highp sampler2D _LightTextureB0;
#endif
#if defined(KOLVI_SPOT_LIGHT) || defined(KOLVI_DIRECTIONAL_COOKIE) || defined(KOLVI_POINT_COOKIE)
uniform highp mat4 kolvi_WorldToLight;
#ifdef KOLVI_POINT_COOKIE
uniform mediump samplerCube _LightTexture0;
#else
uniform mediump sampler2D _LightTexture0;
#endif
#endif
in highp vec3 vs_RAY;
in highp vec4 vs_CLIP;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    // The pixel's texel in its eye's slice.
    highp vec3 uv = vec3(vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5, float(vs_EYE));
    highp float depth = texture(_CameraDepthTexture, uv).r;
    // The camera space of the ray has z pointing forward; the eye's own points back.
    highp vec3 view = vs_RAY * ((1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w)) / vs_RAY.z);
    highp vec3 world = (kolvi_StereoCameraToWorld[vs_EYE] * vec4(view * vec3(1.0, 1.0, -1.0), 1.0)).xyz;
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
    mediump vec3 light = texture(_CameraGBufferTexture0, uv).rgb * _LightColor.rgb * diffuse;
#ifdef KOLVI_HDR
    SV_Target0 = vec4(light, 1.0);
#else
    // A low dynamic range light buffer holds 2^-light: lights multiply into it.
    SV_Target0 = vec4(exp2(-light), 1.0);
#endif
}
#endif
