#pragma once
// Internal: the GLSL sources of the built-in shaders (GL 3.3 core).

namespace engine::detail {

// The surface shader is built in variants: MODE 0 lit, 1 unlit, 2 dome; LIGHTMAP 0 or 1 (lit
// only) with LM_COLOR and LM_MASK for the two maps it may sample; TEX 0 when there is no main
// texture (no sample of a white texel); GRADE 1 when the colour-grading LUT is applied here, as
// the last step of every surface, instead of in a full-screen pass of its own; REFLECT (lit: the
// reflection cube), PROJECTORS (lit: the projected texture) and FADE (not the dome: the distance
// cut-out) only for the draws that use them. Each variant carries only the inputs and the work it
// uses: a software rasteriser runs both sides of a branch for every pixel, so a feature that is
// off must not be in the code at all. The camera distance and the fog factor are computed per
// vertex: linear across a triangle, as the fog is over any triangle of the road. The dome's
// gradient is computed per vertex as well (its rings are close enough for the curve to hold).
inline const char* kSurfaceVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec2 aUv2;
layout(location = 5) in vec4 iM0;
layout(location = 6) in vec4 iM1;
layout(location = 7) in vec4 iM2;
layout(location = 8) in vec4 iM3;
layout(location = 9) in vec4 iTint;
layout(location = 10) in vec4 iLmSO;
layout(location = 11) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec4 uFog;  // mode (-1 off, 0 linear, 1 exp, 2 exp2), start, end, density
#if MODE == 2
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
#endif
out vec4 vColor;
#if TEX
out vec2 vUv;
#endif
#if MODE == 2
out vec3 vGradient;
#else
#if FADE
out float vDist;
#endif
out float vFog;  // 1: no fog, 0: all fog
#endif
#if MODE == 0 && (REFLECT || PROJECTORS)
out vec3 vWorld;
#endif
#if MODE == 0
out vec3 vNormal;
out float vExposure;
#endif
#if LIGHTMAP
out vec2 vUv2;
#endif
void main() {
  mat4 M = mat4(iM0, iM1, iM2, iM3);
  vec4 w = M * vec4(aPos, 1.0);
  vColor = aColor * iTint;
#if TEX
  vUv = aUv;
#endif
  gl_Position = uViewProj * w;
#if MODE == 2
  float y = normalize(aPos).y;
  vGradient = y >= 0.0 ? mix(uHorizon, uSky, pow(clamp(y, 0.0, 1.0), 0.6)) : mix(uHorizon, uGround, clamp(-y * 3.0, 0.0, 1.0));
  gl_Position.z = gl_Position.w * 0.99999;  // behind everything
#else
  float dist = length(w.xyz - uCamPos);
#if FADE
  vDist = dist;
#endif
  float f = 1.0;
  if (uFog.x >= 0.0) {
    if (uFog.x < 0.5) f = clamp((uFog.z - dist) / max(uFog.z - uFog.y, 0.001), 0.0, 1.0);
    else if (uFog.x < 1.5) f = exp(-uFog.w * dist);
    else f = exp(-(uFog.w * dist) * (uFog.w * dist));
  }
  vFog = f;
#endif
#if MODE == 0 && (REFLECT || PROJECTORS)
  vWorld = w.xyz;
#endif
#if MODE == 0
  vNormal = mat3(M) * aNormal;
  vExposure = iParams.x;
#endif
#if LIGHTMAP
  vUv2 = aUv2 * iLmSO.xy + iLmSO.zw;
#endif
}
)";

// The grading of a colour through the LUT, shared by every shader that grades. The LUT is an
// N x N x N cube of colours (red, green, blue along its axes) made from the content's strip of
// N*N x N: one filtered lookup between the eight nearest entries.
inline const char* kGradeGlsl = R"(
#if GRADE
uniform sampler3D uLut;
uniform float uLutSize;
vec3 Grade(vec3 c) {
  float n = uLutSize;
  return texture(uLut, clamp(c, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n).rgb;
}
#else
vec3 Grade(vec3 c) { return c; }
#endif
)";

inline const char* kSurfaceFs = R"(
in vec4 vColor;
#if TEX
in vec2 vUv;
#endif
#if MODE == 2
in vec3 vGradient;
#else
#if FADE
in float vDist;
#endif
in float vFog;
#endif
#if MODE == 0 && (REFLECT || PROJECTORS)
in vec3 vWorld;
#endif
#if MODE == 0
in vec3 vNormal;
in float vExposure;
#endif
#if LIGHTMAP
in vec2 vUv2;
#endif
#if LM_COLOR
uniform sampler2D uLightmap;
#endif
#if LM_MASK
uniform sampler2D uShadowMask;
#endif
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uEmissionFogged;
uniform sampler2D uMainTex;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec4 uFog;
uniform vec3 uFogColor;
#if REFLECT
uniform samplerCube uReflection;
uniform float uReflect;  // glossiness x reflection intensity
#endif
#if PROJECTORS
uniform sampler2D uProjTex;
uniform mat4 uProjMatrix;
#endif
#if FADE
uniform float uFadePct;
uniform float uInvFar;
#endif
out vec4 frag;

#if FADE
float Bayer(vec2 p) {
  int x = int(mod(p.x, 4.0)), y = int(mod(p.y, 4.0));
  int m[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
  return (float(m[y * 4 + x]) + 0.5) / 16.0;
}
#endif

void main() {
#if TEX
  vec4 albedo = uColor * vColor * texture(uMainTex, vUv);
#else
  vec4 albedo = uColor * vColor;
#endif
#if MODE == 2
  frag = vec4(Grade(albedo.rgb * vGradient), 1.0);
#else
#if FADE
  float t = vDist * uInvFar;
  float a = clamp((t - (1.0 - uFadePct)) / uFadePct, 0.0, 1.0);
  if (a > Bayer(gl_FragCoord.xy)) discard;
#endif
#if MODE == 1
  vec3 col = albedo.rgb;
#else
  vec3 N = normalize(vNormal);
  float ndl = max(dot(N, -uSunDir), 0.0);
  float shade = 1.0;
  vec3 indirect = uAmbient * mix(0.6, 1.0, N.y * 0.5 + 0.5);
#if LM_COLOR
  indirect = texture(uLightmap, vUv2).rgb * 2.0;
#endif
#if LM_MASK
  shade = texture(uShadowMask, vUv2).r;
#endif
  vec3 col = albedo.rgb * (indirect + uSunColor * (ndl * shade * vExposure));
#if REFLECT
  vec3 V = normalize(vWorld - uCamPos);
  col = mix(col, texture(uReflection, reflect(V, N)).rgb * (0.5 + 0.5 * shade), clamp(uReflect, 0.0, 1.0) * 0.5);
#endif
#if PROJECTORS
  vec4 p = uProjMatrix * vec4(vWorld, 1.0);
  if (p.w > 0.0) {
    vec3 ndc = p.xyz / p.w;
    if (all(lessThanEqual(abs(ndc), vec3(1.0)))) col += albedo.rgb * texture(uProjTex, ndc.xy * 0.5 + 0.5).rgb;
  }
#endif
#endif
  if (uEmissionFogged == 1) col += uEmission;
  if (uFog.x >= 0.0) col = mix(uFogColor, col, vFog);
  if (uEmissionFogged == 0) col += uEmission;
  frag = vec4(Grade(col), albedo.a);
#endif
}
)";

inline const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline const char* kSkyFs = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform int uHasCube;
uniform samplerCube uCube;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec4 uTint;
out vec4 frag;
void main() {
  vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w - uCamPos);
  vec3 c;
  if (uHasCube == 1) c = texture(uCube, dir).rgb;
  else c = dir.y >= 0.0 ? mix(uHorizon, uSky, pow(clamp(dir.y, 0.0, 1.0), 0.6)) : mix(uHorizon, uGround, clamp(-dir.y * 3.0, 0.0, 1.0));
  frag = vec4(Grade(c * uTint.rgb), 1.0);
}
)";

inline const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 5) in vec4 iM0;
layout(location = 8) in vec4 iM3;
layout(location = 9) in vec4 iTint;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vec3 w = iM3.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iM0.x;
  vCorner = aCorner;
  vColor = iTint;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline const char* kParticleFs = R"(
in vec2 vCorner;
in vec4 vColor;
uniform vec4 uColor;
uniform sampler2D uMainTex;
out vec4 frag;
void main() {
  float soft = 1.0 - smoothstep(0.4, 1.0, length(vCorner));
  vec4 c = vColor * uColor * texture(uMainTex, vCorner * 0.5 + 0.5);
  frag = vec4(Grade(c.rgb), c.a * soft);
}
)";

inline const char* kPostFs = R"(
in vec2 vNdc;
uniform sampler2D uScene;
out vec4 frag;
void main() {
  frag = vec4(Grade(texture(uScene, vNdc * 0.5 + 0.5).rgb), 1.0);
}
)";

}  // namespace engine::detail
