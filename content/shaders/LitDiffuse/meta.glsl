#ifdef VERTEX
#version 300 es
// Draws the surface in its lightmap: x of the vertex control picks the baked coordinates
// (kolvi_LightmapST over uv1), y the realtime ones (kolvi_DynamicLightmapST over uv2).
uniform highp vec4 kolvi_LightmapST;
uniform highp vec4 kolvi_DynamicLightmapST;
uniform highp vec4 kolvi_MetaVertexControl;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
in highp vec2 in_TEXCOORD2;
void main()
{
    highp vec2 uv = kolvi_MetaVertexControl.y > 0.5 ? in_TEXCOORD2 * kolvi_DynamicLightmapST.xy + kolvi_DynamicLightmapST.zw
                                                     : in_TEXCOORD1 * kolvi_LightmapST.xy + kolvi_LightmapST.zw;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
// x of the fragment control: albedo; y: emission.
uniform mediump vec4 _Color;
uniform mediump vec4 _EmissionColor;
uniform highp vec4 kolvi_MetaFragmentControl;
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = kolvi_MetaFragmentControl.x > 0.5 ? vec4(_Color.rgb, 1.0) : vec4(_EmissionColor.rgb, 1.0);
}
#endif
