#ifdef VERTEX
#version 320 es
// Both eyes in one instanced pass into the two slices of an array: even instances draw the
// left eye, odd ones the right, and the geometry stage sends each triangle to its eye's slice.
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
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out mediump vec3 gs_NORMAL0;
out highp vec3 gs_POSITION0;
flat out highp int gs_STEREO_EYE;
void main()
{
    int eye = gl_InstanceID & 1;
    gs_STEREO_EYE = eye;
    highp vec4 world = kolvi_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kolvi_StereoMatrixVP[eye] * world;
    gs_POSITION0 = world.xyz;
    gs_NORMAL0 = normalize(mat3(kolvi_ObjectToWorld) * in_NORMAL0);
}
#endif
#ifdef GEOMETRY
#version 320 es
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in mediump vec3 gs_NORMAL0[];
in highp vec3 gs_POSITION0[];
flat in highp int gs_STEREO_EYE[];
out mediump vec3 vs_NORMAL0;
out highp vec3 vs_POSITION0;
void main()
{
    for (int i = 0; i < 3; ++i)
    {
        gl_Layer = gs_STEREO_EYE[0];
        gl_Position = gl_in[i].gl_Position;
        vs_NORMAL0 = gs_NORMAL0[i];
        vs_POSITION0 = gs_POSITION0[i];
        EmitVertex();
    }
    EndPrimitive();
}
#endif
#ifdef FRAGMENT
#version 320 es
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
#ifdef KOLVI_PROBE_SHADOWMASK
    // Without a lightmap the baked shadow of a shadow-mask light is what the light probes
    // around the object saw of it, in the light's channel.
    diffuse *= clamp(dot(kolvi_ProbesOcclusion, kolvi_OcclusionMaskSelector), 0.0, 1.0);
#endif
    mediump vec3 light = ambient + _LightColor0.rgb * diffuse;
    SV_Target0 = vec4(_Color.rgb * light, _Color.a);
}
#endif
