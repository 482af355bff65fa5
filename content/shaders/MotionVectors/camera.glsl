#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_MatrixVP;
uniform highp mat4 kolvi_WorldToCamera;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
out highp vec4 vs_CLIP;
void main()
{
    gl_Position = kolvi_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_CLIP = gl_Position;
    // Each corner's world position on a plane just past the near plane is in its normal.
    vs_RAY = (kolvi_WorldToCamera * vec4(in_NORMAL0, 1.0)).xyz;
}
#endif
#ifdef FRAGMENT
#version 300 es
// The motion of the scene's depth as the camera alone moved it; KOLVI_COPY_DEPTH also
// writes that depth into the motion texture's own depth buffer.
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 kolvi_OrthoParams;
uniform highp mat4 kolvi_CameraToWorld;
uniform highp mat4 _NonJitteredVP;
uniform highp mat4 _PreviousVP;
in highp vec3 vs_RAY;
in highp vec4 vs_CLIP;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    highp vec2 uv = vs_CLIP.xy / vs_CLIP.w * 0.5 + 0.5;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    // The camera space of these matrices has z pointing forward, as the ray has.
    highp vec3 view;
    if (kolvi_OrthoParams.w > 0.5)
        view = vec3(vs_RAY.xy, mix(_ProjectionParams.y, _ProjectionParams.z, depth));
    else
        view = vs_RAY * ((1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w)) / vs_RAY.z);
    highp vec4 world = kolvi_CameraToWorld * vec4(view, 1.0);
    highp vec4 current = _NonJitteredVP * world;
    highp vec4 previous = _PreviousVP * world;
    SV_Target0 = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#ifdef KOLVI_COPY_DEPTH
    gl_FragDepth = depth;
#endif
}
#endif
