#ifdef VERTEX
#version 300 es
uniform highp mat4 kolvi_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kolvi_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
#version 300 es
// The camera's depth-normals texture from the deferred buffers: the view-space normal
// projected onto two channels and the depth (0 at the camera, 1 at the far plane) in the
// other two, as the depth-normals shader writes them in a forward render.
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform mediump sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 kolvi_WorldToCamera;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec3 n = texture(_CameraNormalsTexture, vs_TEXCOORD0).xyz * 2.0 - 1.0;
    // Camera space of that matrix has z forward; the normals towards the camera get +z.
    highp vec3 v = normalize(mat3(kolvi_WorldToCamera) * n) * vec3(1.0, 1.0, -1.0);
    highp vec2 normal = v.xy / (v.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 packedDepth = fract(vec2(1.0, 255.0) * linear01);
    packedDepth.x -= packedDepth.y / 255.0;
    // The far plane (the background) keeps the cleared value.
    if (depth >= 1.0)
        discard;
    SV_Target0 = vec4(normal, packedDepth);
}
#endif
