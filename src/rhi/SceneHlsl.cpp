// The scene renderer's mesh source. Matrices are column-major and applied as
// mul(matrix, column vector); depth runs from 0 at the near plane to 1 at the
// far plane. Resources sit in two groups: the frame's (set 0: constants, the
// opaque depth copy, the bone palette, the depth sampler) and the draw's (set
// 1: textures t0 to t5, the material's parameter texture t6, the base-colour
// sampler); the draw's own constants are push constants on Vulkan. Without
// VULKAN (the DirectX 12 compiler) the Vulkan attributes vanish.
//
// The MATERIAL_GRAPH block is what graph materials compile against: before
// the marker it sets the per-invocation values the generated code reads
// through its KG_ names, after it the six graph entry points call the
// generated materialGraph(), materialMask() and materialWPO().

#include "rhi/SceneHlsl.h"

namespace SceneHlsl {

namespace {

const char* const kSource = R"HLSL(// Scene.hlsl: meshes of the scene renderer.
#ifdef VULKAN
#define KG_BINDING(slot, group) [[vk::binding(slot, group)]]
#define KG_PUSH_CONSTANTS [[vk::push_constant]]
#else
#define KG_BINDING(slot, group)
#define KG_PUSH_CONSTANTS
#endif

KG_BINDING(0, 0) cbuffer FrameConstants : register(b0) {
    float4x4 viewProjection;
    float4x4 shadowViewProjection;
    float4 cameraPosition; // xyz: position; w: the world's time in seconds
    float4 cameraForward; // xyz: unit view direction
    float4 sunDirection; // xyz: unit vector towards the sun
    float4 sunColor; // rgb: colour times intensity
    float4 ambientColor;
    float4 depthRange; // near plane, far plane, 1 in the see-through pass, 0
};

KG_PUSH_CONSTANTS cbuffer DrawConstants : register(b1) {
    float4x4 world;
    float4 tint;
    uint boneOffset;
    uint3 drawPadding;
};

KG_BINDING(1, 0) Texture2D<float> sceneDepthCopy : register(t7);
KG_BINDING(2, 0) StructuredBuffer<float4x4> bones : register(t8);
KG_BINDING(3, 0) SamplerState depthSampler : register(s1);

KG_BINDING(0, 1) Texture2D baseColorMap : register(t0);
KG_BINDING(1, 1) Texture2D normalMap : register(t1);
KG_BINDING(2, 1) Texture2D occlusionRoughnessMetallicMap : register(t2);
KG_BINDING(3, 1) Texture2D splatMap0 : register(t3);
KG_BINDING(4, 1) Texture2D splatMap1 : register(t4);
KG_BINDING(5, 1) Texture2D colorMap : register(t5);
KG_BINDING(6, 1) Texture2DArray<float4> materialParameters : register(t6);
KG_BINDING(7, 1) SamplerState baseColorSampler : register(s0);

struct VSIn {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
};

struct VSSkinnedIn {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
    uint4 joints : BLENDINDICES0;
    float4 weights : BLENDWEIGHT0;
};

struct VSOut {
    float4 clip : SV_Position;
    float3 world : TEXCOORD0;
    float3 normal : TEXCOORD1;
    float2 uv : TEXCOORD2;
    float4 color : TEXCOORD3;
    float3 objectPosition : TEXCOORD4;
};

static const float kPi = 3.14159265;

float4x4 skinMatrix(uint4 joints, float4 weights) {
    return bones[boneOffset + joints.x] * weights.x + bones[boneOffset + joints.y] * weights.y +
           bones[boneOffset + joints.z] * weights.z + bones[boneOffset + joints.w] * weights.w;
}

// Sun and ambient light on a surface; translucency lets light through from
// behind (foliage).
float3 shadeSurface(float3 baseColor, float metallic, float roughness, float specular, float occlusion, float3 n,
                    float3 position, float translucency) {
    float3 v = normalize(cameraPosition.xyz - position);
    float3 l = sunDirection.xyz;
    float3 h = normalize(v + l);
    float nl = saturate(dot(n, l));
    float nv = max(dot(n, v), 1e-4);
    float nh = saturate(dot(n, h));
    float vh = saturate(dot(v, h));
    float a = roughness * roughness;
    float a2 = a * a;
    float q = nh * nh * (a2 - 1.0) + 1.0;
    float distribution = a2 / (kPi * q * q);
    float k = a * 0.5;
    float visibility = 0.25 / ((nl * (1.0 - k) + k) * (nv * (1.0 - k) + k));
    float3 f0 = lerp(float3(specular, specular, specular), baseColor, metallic);
    float3 fresnel = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
    float3 diffuse = baseColor * (1.0 - metallic) / kPi;
    float3 direct = (diffuse * (1.0 - fresnel) + distribution * visibility * fresnel) * nl;
    float3 behind = baseColor * translucency * saturate(dot(-n, l)) / kPi;
    return (direct + behind) * sunColor.rgb + ambientColor.rgb * baseColor * occlusion;
}

#ifdef MATERIAL_GRAPH
static float3 kgWorldValue;
static float3 kgNormalValue;
static float2 kgUVValue;
static float4 kgColorValue;
static float3 kgObjectValue;

void kgSet(float3 worldPosition, float3 normal, float2 uv, float4 colour, float3 objectPosition) {
    kgWorldValue = worldPosition;
    kgNormalValue = normal;
    kgUVValue = uv;
    kgColorValue = colour;
    kgObjectValue = objectPosition;
}

// The opaque scene's depth at the point's pixel, along the view direction.
float kgSceneDepth() {
    float own = dot(kgWorldValue - cameraPosition.xyz, cameraForward.xyz);
    if (depthRange.z < 0.5) {
        return own;
    }
    float4 clip = mul(viewProjection, float4(kgWorldValue, 1.0));
    if (clip.w <= 0.0) {
        return own;
    }
    float2 uv = float2(clip.x / clip.w * 0.5 + 0.5, 0.5 - clip.y / clip.w * 0.5);
    if (any(uv < 0.0) || any(uv > 1.0)) {
        return own;
    }
    float depth = sceneDepthCopy.SampleLevel(depthSampler, uv, 0.0);
    if (depth >= 1.0) {
        return 1e6;
    }
    return depthRange.x * depthRange.y / (depthRange.y - depth * (depthRange.y - depthRange.x));
}

#define KG_UV0 kgUVValue
#define KG_UV1 kgUVValue
#define KG_TIME cameraPosition.w
#define KG_WORLDPOS kgWorldValue
#define KG_NORMAL kgNormalValue
#define KG_VCOLOR kgColorValue
#define KG_OBJPOS kgObjectValue
#define KG_CAMPOS cameraPosition.xyz
#define KG_CAMVEC normalize(cameraPosition.xyz - kgWorldValue)
#define KG_PIXELDEPTH dot(kgWorldValue - cameraPosition.xyz, cameraForward.xyz)
#define KG_SCENEDEPTH kgSceneDepth()
#define uKGTex0 baseColorMap
#define uKGTex1 normalMap
#define uKGTex2 occlusionRoughnessMetallicMap
#define uKGTex3 splatMap0
#define uKGTex4 splatMap1
#define uKGTex5 colorMap
#define KG_SAMPLE(t, uv) (t).Sample(baseColorSampler, (uv))
#define KG_SAMPLE_LOD(t, uv) (t).SampleLevel(baseColorSampler, (uv), 0.0)

float4 kgParam(int k) {
    return materialParameters.Load(int4(k, 0, 0, 0));
}

float4 kgGlobal(int k) {
    return materialParameters.Load(int4(64 + k, 0, 0, 0));
}

// A normal map texel as a tangent-space normal; two-channel maps get z back.
float4 kgNormalMap(float4 s) {
    float3 n = s.rgb * 2.0 - 1.0;
    if (s.b < 0.002) {
        n.z = sqrt(max(1.0 - n.x * n.x - n.y * n.y, 0.0));
    }
    return float4(n, 1.0);
}

//@KG_CODE@

VSOut kgVertex(float3 position, float3 normal, float2 uv, float4 colour, float4x4 toClip) {
    float4 worldPosition = mul(world, float4(position, 1.0));
    float3 worldNormal = normalize(mul((float3x3)world, normal));
    float3 objectPosition = float3(world._m03, world._m13, world._m23);
    kgSet(worldPosition.xyz, worldNormal, uv, colour, objectPosition);
#ifdef MATERIAL_GRAPH_WPO
    worldPosition.xyz += materialWPO();
#endif
    VSOut o;
    o.clip = mul(toClip, worldPosition);
    o.world = worldPosition.xyz;
    o.normal = worldNormal;
    o.uv = uv;
    o.color = colour * tint;
    o.objectPosition = objectPosition;
    return o;
}

VSOut VSMainGraph(VSIn input) {
    return kgVertex(input.position, input.normal, input.uv, input.color, viewProjection);
}

VSOut VSSkinnedGraph(VSSkinnedIn input) {
    float4x4 skin = skinMatrix(input.joints, input.weights);
    float3 position = mul(skin, float4(input.position, 1.0)).xyz;
    float3 normal = mul((float3x3)skin, input.normal);
    return kgVertex(position, normal, input.uv, input.color, viewProjection);
}

VSOut VSShadowGraph(VSIn input) {
    return kgVertex(input.position, input.normal, input.uv, input.color, shadowViewProjection);
}

VSOut VSShadowSkinnedGraph(VSSkinnedIn input) {
    float4x4 skin = skinMatrix(input.joints, input.weights);
    float3 position = mul(skin, float4(input.position, 1.0)).xyz;
    float3 normal = mul((float3x3)skin, input.normal);
    return kgVertex(position, normal, input.uv, input.color, shadowViewProjection);
}

void PSShadowGraph(VSOut input) {
    kgSet(input.world, normalize(input.normal), input.uv, input.color, input.objectPosition);
#ifdef MATERIAL_MASKED
    if (materialMask() < KG_CUTOFF) {
        discard;
    }
#endif
}

// The graph's tangent-space normal in a frame built from the screen
// derivatives of position and UV.
float3 kgTangentNormal(float3 n, float3 position, float2 uv, float3 tangentNormal) {
    float3 dp1 = ddx(position);
    float3 dp2 = ddy(position);
    float2 duv1 = ddx(uv);
    float2 duv2 = ddy(uv);
    float3 dp2perp = cross(dp2, n);
    float3 dp1perp = cross(n, dp1);
    float3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    float3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float scale = rsqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
    return normalize(t * scale * tangentNormal.x + b * scale * tangentNormal.y + n * tangentNormal.z);
}

float4 PSGraph(VSOut input, bool frontFace : SV_IsFrontFace) : SV_Target0 {
    float3 n = normalize(input.normal);
    if (!frontFace) {
        n = -n;
    }
    kgSet(input.world, n, input.uv, input.color, input.objectPosition);
    KGOut g = materialGraph();
#ifdef MATERIAL_MASKED
    if (materialMask() < KG_CUTOFF) {
        discard;
    }
#endif
    float3 baseColor = max(g.baseColor, 0.0);
    float3 emissive = max(g.emissive, 0.0);
    float opacity = saturate(g.opacity);
    float metallic = saturate(g.metallic);
    float occlusion = saturate(g.ao);
    float roughness = clamp(g.roughness, 0.045, 1.0);
#ifdef MATERIAL_NORMAL
    n = kgTangentNormal(n, input.world, input.uv, g.normal);
#endif
#ifdef MATERIAL_UNLIT
    float3 colour = emissive;
#else
    float translucency = 0.0;
#ifdef MATERIAL_FOLIAGE
    translucency = 0.6;
#endif
    float3 colour = shadeSurface(baseColor, metallic, roughness, 0.08 * saturate(g.specular), occlusion, n,
                                 input.world, translucency) + emissive;
#endif
    return float4(colour, depthRange.z > 0.5 ? opacity : 1.0);
}
#endif // MATERIAL_GRAPH
)HLSL";

} // namespace

std::string_view text() {
    return kSource;
}

} // namespace SceneHlsl
