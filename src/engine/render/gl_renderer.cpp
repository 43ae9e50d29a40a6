// OpenGL ES 3.0 renderer. Every camera draws into a framebuffer of its
// target (multisampled when samples > 0, resolved by blit); the screen's
// framebuffer gets the UI on top and is then blitted to the window.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/renderer.h"

namespace tr::render {

namespace {

// Locations 0 to 3 must match the attribute pointers set in Upload, and the mat4 at 4 takes
// locations 4 to 7, one per column. uUvST holds the scale in xy and the offset in zw: a coordinate
// of 0.5 with scale 4 and offset 0.25 becomes 2.25.
const char* kMeshVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
// Instanced draws take each copy's model matrix from here instead of uModel.
layout(location = 4) in mat4 aInstance;
uniform bool uInstanced;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uUvST;
// Three interpolated vec4s: llvmpipe keeps every binned triangle's
// interpolation set until it is drawn, so each slot left out is memory saved.
// The texture coordinate rides in the w of the position and the normal; the
// shadow-map position is worked out per fragment from the world position
// (the same value: both are linear in it).
out vec4 vWorldPosU;
out vec4 vNormalV;
out vec4 vColor;
void main() {
  mat4 model = uInstanced ? aInstance : uModel;
  // A copy's normals turn by the cofactors of its matrix (the inverse
  // transpose up to a scale, which the fragment shader normalises away).
  mat3 m3 = mat3(aInstance);
  mat3 normalMat = uInstanced ? mat3(cross(m3[1], m3[2]), cross(m3[2], m3[0]), cross(m3[0], m3[1])) : uNormalMat;
  vec4 wp = model * vec4(aPos, 1.0);
  vec2 uv = aUv * uUvST.xy + uUvST.zw;
  vWorldPosU = vec4(wp.xyz, uv.x);
  vNormalV = vec4(normalMat * aNormal, uv.y);
  vColor = aColor;
  gl_Position = uViewProj * wp;
}
)";

// Colour is built in order: texture and alpha test, ground detail, ambient plus shadowed sun plus
// local lights, water, emission, then fog. A local light fades with the square of 1 - d²/r², so at
// half its range it gives 0.5625 of its strength. Fog from 50 to 150 leaves half the colour at
// distance 100. Points outside the shadow map count as lit. In shadow mode 1 one comparison is
// taken; other modes average nine around the point.
const char* kMeshFS = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec4 vWorldPosU;
in vec4 vNormalV;
in vec4 vColor;
uniform mat4 uLightViewProj;
uniform vec4 uColor;
uniform float uAlphaCutoff;
uniform sampler2D uTex;
uniform bool uHasTex;
uniform vec3 uEmissive;
uniform bool uUnlit;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform bool uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform vec3 uCamPos;
uniform int uShadowMode;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
// Ground detail (see Material): 0 off, 1 or 2 scales of the tiling patterns.
uniform int uDetailLayers;
uniform sampler2D uSplat;
uniform sampler2D uDetail;
uniform float uDetailTile;
uniform bool uWater;
uniform float uTime;
uniform vec3 uSkyColor;
// Point and spot lights: position and range; colour times intensity and the
// cosine of the cone's edge; axis and the cosine where the fade starts (a
// point light's cosines lie below -1, so its cone term is 1).
const int kMaxLights = 8;
const float kLocalKnee = 1.25;
uniform int uLightCount;
uniform int uLightMask;
uniform vec4 uLightPos[kMaxLights];
uniform vec4 uLightColor[kMaxLights];
uniform vec4 uLightDir[kMaxLights];
out vec4 fragColor;
// Unpacked from the interpolants at the top of main().
vec3 vWorldPos;
vec3 vNormal;
vec2 vUv;
float Shadow() {
  vec4 lp = uLightViewProj * vec4(vWorldPos, 1.0);
  vec3 p = lp.xyz / lp.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  p.z -= 0.0008;
  if (uShadowMode == 1) return texture(uShadowMap, p);
  float s = 0.0;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      s += texture(uShadowMap, vec3(p.xy + vec2(float(x), float(y)) * uShadowTexel, p.z));
  return s / 9.0;
}
// Brightness of the ground's detail at this point: the kinds' patterns blended
// by the splat weights (sand takes the road's gravel), fading out with distance
// where they would only shimmer.
float GroundDetail(float dist) {
  vec4 w = texture(uSplat, vUv);
  float sand = max(0.0, 1.0 - (w.r + w.g + w.b + w.a));
  vec2 p = vWorldPos.xz / uDetailTile;
  vec4 d = texture(uDetail, p);
  if (uDetailLayers > 1) d = d * 0.65 + texture(uDetail, p * 0.23 + vec2(0.37, 0.11)) * 0.35;
  float k = dot(w, d) + sand * d.r;
  float fade = 1.0 - smoothstep(25.0, 110.0, dist);
  return 1.0 + (k * 2.0 - 1.0) * 0.55 * fade;
}
// Small moving waves as a slope of the surface.
vec2 Ripples(vec2 p, float t) {
  vec2 g = vec2(0.0);
  g += vec2(0.8, 0.6) * cos(dot(p, vec2(0.8, 0.6)) * 1.9 + t * 1.7) * 0.05;
  g += vec2(-0.5, 0.85) * cos(dot(p, vec2(-0.5, 0.85)) * 3.1 + t * 2.3) * 0.035;
  g += vec2(0.95, -0.3) * cos(dot(p, vec2(0.95, -0.3)) * 5.3 + t * 3.1) * 0.02;
  g += vec2(0.2, 0.98) * cos(dot(p, vec2(0.2, 0.98)) * 9.7 + t * 4.3) * 0.012;
  return g;
}
void main() {
  vWorldPos = vWorldPosU.xyz;
  vNormal = vNormalV.xyz;
  vUv = vec2(vWorldPosU.w, vNormalV.w);
  vec4 base = uColor * vColor;
  if (uHasTex) base *= texture(uTex, vUv);
  if (base.a < uAlphaCutoff) discard;
  if (uDetailLayers > 0) base.rgb *= GroundDetail(length(vWorldPos - uCamPos));
  vec3 rgb;
  if (uUnlit) {
    rgb = base.rgb;
  } else {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    if (uWater) {
      vec2 g = Ripples(vWorldPos.xz, uTime);
      n = normalize(vec3(-g.x, 1.0, -g.y));
    }
    float nd = max(dot(n, uToSun), 0.0);
    float sh = (uShadowMode > 0 && nd > 0.0) ? Shadow() : 1.0;
    vec3 light = uAmbient + uSunColor * (nd * sh);
    vec3 local = vec3(0.0);
    for (int i = 0; i < uLightCount; ++i) {
      if ((uLightMask & (1 << i)) == 0) continue;
      vec3 toLight = uLightPos[i].xyz - vWorldPos;
      float d2 = dot(toLight, toLight);
      float r = uLightPos[i].w;
      if (d2 >= r * r) continue;
      vec3 l = toLight * inversesqrt(max(d2, 1e-8));
      float w = 1.0 - d2 / (r * r);
      float cone = smoothstep(uLightColor[i].w, uLightDir[i].w, dot(-l, uLightDir[i].xyz));
      float nl = max(dot(n, l), 0.0);
      // A spot (a head lamp) meets the road far ahead at a grazing angle; its
      // beam is focused there, so the cosine is softened and the road reads.
      if (uLightColor[i].w > -2.5) nl = sqrt(nl);
      local += uLightColor[i].rgb * (nl * w * w * cone);
    }
    // Lamps add up without burning out what they shine on from close by.
    light += kLocalKnee * (vec3(1.0) - exp(-local / kLocalKnee));
    rgb = base.rgb * light;
    if (uWater) {
      // The sky mirrored, more of it the flatter the view, and the sun's glint.
      vec3 v = normalize(uCamPos - vWorldPos);
      float fres = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
      rgb = mix(rgb, uSkyColor * (0.35 + 0.65 * (uAmbient.b + uSunColor.b) / (1.0 + uAmbient.b + uSunColor.b)) * 1.6, fres);
      vec3 h = normalize(uToSun + v);
      rgb += uSunColor * pow(max(dot(n, h), 0.0), 180.0) * 2.5;
      base.a = mix(base.a, 1.0, fres * 0.8);
    }
  }
  rgb += uEmissive;
  if (uFog) {
    float d = length(vWorldPos - uCamPos);
    float f = clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    rgb = mix(uFogColor, rgb, f);
  }
  fragColor = vec4(rgb, base.a);
}
)";

// uMvp has two meanings: for a single draw it already includes the model matrix, for an instanced
// draw it is the light's matrix alone and aInstance supplies the rest. RenderShadowMap must set it
// together with uInstanced.
const char* kDepthVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 4) in mat4 aInstance;
uniform bool uInstanced;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * (uInstanced ? aInstance * vec4(aPos, 1.0) : vec4(aPos, 1.0)); }
)";

// The shadow framebuffer has no colour buffer, so this output goes nowhere. The shader exists
// because an OpenGL ES program does not link without a fragment stage.
const char* kDepthFS = R"(#version 300 es
precision mediump float;
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Shared by debug lines, particles, point sprites and the UI, which differ only in the matrix they
// put into uMvp. The locations match the stream vertex array that Init sets up.
const char* kSpriteVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMvp;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uMvp * vec4(aPos, 1.0);
}
)";

// Mode 0 multiplies by the texture, mode 1 draws a soft disc and any other value, 2 in this
// renderer, leaves the plain vertex colour. For the disc the quad's coordinates become -1..1:
// alpha is full up to radius 0.2, half at 0.6 and zero from 1.0 on, so the corners vanish.
const char* kSpriteFS = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;
out vec4 fragColor;
void main() {
  vec4 c = vColor;
  if (uMode == 0) {
    c *= texture(uTex, vUv);
  } else if (uMode == 1) {
    float r = length(vUv * 2.0 - 1.0);
    c.a *= 1.0 - smoothstep(0.2, 1.0, r);
  }
  fragColor = c;
}
)";

// Full-screen sky: the colour follows the elevation of each pixel's view
// direction, so the horizon stays where it is when the camera pitches.
const char* kSkyVS = R"(#version 300 es
layout(location = 0) in vec3 aPos;
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
  vec4 nearP = uInvViewProj * vec4(aPos.xy, -1.0, 1.0);
  vec4 farP = uInvViewProj * vec4(aPos.xy, 1.0, 1.0);
  vDir = farP.xyz / farP.w - nearP.xyz / nearP.w;
  gl_Position = vec4(aPos.xy, 0.0, 1.0);
}
)";

// Clouds: a flat layer high above, its density from a tiling noise picture
// (two scales drifting at different speeds); more cover lowers the density a
// texel needs to show cloud. Thick parts take the underside's shade, thin
// parts and those towards the sun its lit colour; towards the horizon the
// layer fades into the gradient, which the weather has already greyed.
const char* kSkyFS = R"(#version 300 es
precision highp float;
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform float uCover;
uniform vec3 uCloudLit;
uniform vec3 uCloudShade;
uniform vec3 uToSun;
uniform vec2 uDrift;
uniform sampler2D uNoise;
out vec4 fragColor;
const float kCloudHeight = 1500.0;
const float kTile = 9000.0;  // metres of sky one noise picture covers (kCloudTile)
void main() {
  vec3 d = normalize(vDir);
  float e = d.y;
  float t = sqrt(clamp(e, 0.0, 1.0));
  vec3 sky = mix(uHorizon, uTop, t);
  if (uCover > 0.0 && e > 0.0) {
    vec2 p = d.xz * (kCloudHeight / max(e, 0.03));
    vec2 uv = (p + uDrift) / kTile;
    float n = texture(uNoise, uv).r * 0.72 + texture(uNoise, uv * 4.0 - uDrift / kTile + vec2(0.37, 0.71)).r * 0.28;
    float th = 0.93 - 0.86 * uCover;
    float a = smoothstep(th - 0.04, th + 0.1, n);
    float thick = clamp((n - th) * 2.6, 0.0, 1.0) * (0.55 + 0.45 * uCover);
    float sun = pow(max(dot(d, uToSun), 0.0), 5.0);
    vec3 c = mix(uCloudLit, uCloudShade, thick);
    c += uCloudLit * sun * (1.0 - thick) * 0.35;
    a *= smoothstep(0.0, 0.14, e);
    sky = mix(sky, c, a);
  }
  fragColor = vec4(sky, 1.0);
}
)";

// The clouds' noise picture: side x side texels, its period the sky shader's kTile metres.
constexpr int kCloudNoiseSize = 256;
// Must equal kTile in the sky shader. DrawSky wraps the drift by this length; one full period
// moves the first noise lookup by exactly 1 and the second by 4 - 1 = 3 pictures, so the wrap
// causes no visible jump.
constexpr float kCloudTile = 9000.0f;

// Tiling value noise summed over five octaves, then spread evenly over 0..255
// by rank, so a density threshold t leaves about 1 - t of the sky clear.
std::vector<uint8_t> MakeCloudNoise(int side) {
  // A fixed seed gives the same clouds on every run. It must not be zero, because this
  // shift-and-xor generator would then return zero forever.
  uint32_t seed = 0x9E3779B9u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    // Only 24 bits are used, which a float holds exactly, so the result covers 0 to 1 with both
    // ends included.
    return static_cast<float>(seed & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
  };
  std::vector<float> sum(static_cast<size_t>(side) * side, 0.0f);
  float amp = 1.0f;
  // The lattices have 4, 8, 16, 32 and 64 cells with weights 1, 0.5, 0.25, 0.125 and 0.0625, so
  // the large shapes dominate and the fine ones only roughen them.
  for (int cells = 4; cells <= 64; cells *= 2, amp *= 0.5f) {
    std::vector<float> lattice(static_cast<size_t>(cells) * cells);
    for (float& v : lattice) v = next();
    // The modulo makes the last column and row blend into the first ones, which is what lets the
    // picture repeat without a seam.
    auto at = [&](int x, int y) { return lattice[static_cast<size_t>((y % cells) * cells + (x % cells))]; };
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        // With side 256 and 4 cells, x = 100 lies at 1.5625: between lattice columns 1 and 2,
        // 0.5625 of the way, which the smoothing below turns into about 0.593.
        const float fx = static_cast<float>(x) * cells / side, fy = static_cast<float>(y) * cells / side;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        float tx = fx - ix, ty = fy - iy;
        // The curve is flat at both ends, so neighbouring cells meet without a crease.
        tx = tx * tx * (3.0f - 2.0f * tx);
        ty = ty * ty * (3.0f - 2.0f * ty);
        const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
        const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
        sum[static_cast<size_t>(y) * side + x] += amp * (top + (bottom - top) * ty);
      }
  }
  std::vector<uint32_t> order(sum.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return sum[a] < sum[b]; });
  std::vector<uint8_t> out(sum.size());
  // The rank r is below the number of texels, so the value stays at most 255. For 256 x 256 texels
  // each value is given to exactly 256 of them, whatever the spread of the sums was.
  for (size_t r = 0; r < order.size(); ++r) out[order[r]] = static_cast<uint8_t>(r * 256 / order.size());
  return out;
}

// Returns 0 on failure and appends the driver's message to log, which must not be null. The buffer
// starts zeroed and its last byte is left out of the call, so a long message is cut but still
// terminated.
GLuint Compile(GLenum type, const char* src, std::string* log) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
    *log += buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs, std::string* log) {
  // Both stages are compiled before either is tested, so one failed run reports the errors of
  // both.
  GLuint v = Compile(GL_VERTEX_SHADER, vs, log);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, log);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Shaders attached to a program are only marked here and go away with it, so no later clean-up
  // has to remember them.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetProgramInfoLog(p, sizeof(buf) - 1, nullptr, buf);
    *log += buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Uniform locations of the mesh program. They hold no usable values until Locate has run with id
// set to a linked program. A name the compiler dropped gives -1, which the glUniform calls ignore.
struct MeshProgram {
  GLuint id = 0;
  GLint model, viewProj, normalMat, lightViewProj, uvST, color, tex, hasTex, emissive, unlit, toSun, sunColor,
      ambient, fog, fogColor, fogRange, camPos, shadowMode, shadowMap, shadowTexel, lightCount, lightMask, lightPos,
      lightColor, lightDir, instanced, alphaCutoff, detailLayers, splat, detail, detailTile, water, time, skyColor;
  void Locate() {
    auto L = [&](const char* n) { return glGetUniformLocation(id, n); };
    model = L("uModel");
    viewProj = L("uViewProj");
    normalMat = L("uNormalMat");
    lightViewProj = L("uLightViewProj");
    uvST = L("uUvST");
    color = L("uColor");
    tex = L("uTex");
    hasTex = L("uHasTex");
    emissive = L("uEmissive");
    unlit = L("uUnlit");
    toSun = L("uToSun");
    sunColor = L("uSunColor");
    ambient = L("uAmbient");
    fog = L("uFog");
    fogColor = L("uFogColor");
    fogRange = L("uFogRange");
    camPos = L("uCamPos");
    shadowMode = L("uShadowMode");
    shadowMap = L("uShadowMap");
    shadowTexel = L("uShadowTexel");
    lightCount = L("uLightCount");
    lightMask = L("uLightMask");
    lightPos = L("uLightPos");
    lightColor = L("uLightColor");
    lightDir = L("uLightDir");
    instanced = L("uInstanced");
    alphaCutoff = L("uAlphaCutoff");
    detailLayers = L("uDetailLayers");
    splat = L("uSplat");
    detail = L("uDetail");
    detailTile = L("uDetailTile");
    water = L("uWater");
    time = L("uTime");
    skyColor = L("uSkyColor");
  }
};

// A place cameras draw into: an optional multisampled framebuffer and the
// single-sampled one it resolves to (which holds the colour texture).
struct Surface {
  // Size and sample count are remembered so that RenderFrame and SurfaceFor can tell when the
  // framebuffers no longer fit and must be created again.
  int w = 0, h = 0, samples = 0;
  GLuint msFbo = 0, msColor = 0, msDepth = 0;
  GLuint fbo = 0, depth = 0, color = 0;
  // False when the colour texture was passed in. Release then leaves it alone, since its
  // GpuTexture deletes it.
  bool ownsColor = false;

  GLuint drawFbo() const { return samples > 0 ? msFbo : fbo; }

  // Ends by resetting every field, so a second call does nothing and drawFbo then returns 0.
  void Release() {
    if (msFbo) glDeleteFramebuffers(1, &msFbo);
    if (msColor) glDeleteRenderbuffers(1, &msColor);
    if (msDepth) glDeleteRenderbuffers(1, &msDepth);
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (ownsColor && color) glDeleteTextures(1, &color);
    *this = Surface{};
  }

  // Creates the framebuffers; colorTex 0 means the surface owns its texture.
  bool Create(int width, int height, int nsamples, GLuint colorTex) {
    // Also drops what an earlier, failed Create left behind. Creation changes the current texture,
    // renderbuffer and framebuffer bindings, so callers bind what they need afterwards.
    Release();
    w = width;
    h = height;
    samples = nsamples;
    if (colorTex) {
      color = colorTex;
    } else {
      ownsColor = true;
      glGenTextures(1, &color);
      glBindTexture(GL_TEXTURE_2D, color);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // This depth buffer serves drawing without multisampling, where drawFbo is fbo itself. With
    // samples the depth test uses msDepth instead.
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (samples > 0) {
      glGenRenderbuffers(1, &msColor);
      glBindRenderbuffer(GL_RENDERBUFFER, msColor);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
      glGenRenderbuffers(1, &msDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, msDepth);
      // Colour and depth need the same sample count, or the framebuffer would be incomplete.
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
      glGenFramebuffers(1, &msFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth);
      ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    return ok;
  }

  // Copies colour only, as nothing reads the depth afterwards. Both rectangles have to be equal
  // for a multisampled source. A blit obeys the scissor box, so the scissor test has to be off by
  // now. The read and draw bindings are left changed.
  void Resolve() const {
    if (samples <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
};

// GL copy of one mesh. version is the mesh version last looked at, and count is its number of
// indices, 0 when that version had nothing to draw.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
  uint64_t version = 0;
};

struct GpuInstances {
  GLuint vbo = 0;
  uint64_t version = 0;
};

// GL copy of one texture. For a render target, surface wraps tex in framebuffers and must be
// released no later than tex; FreeTexture keeps that order.
struct GpuTexture {
  GLuint tex = 0;
  uint64_t version = 0;
  Surface surface;  // render targets only
};

class GlRenderer final : public Renderer {
 public:
  // Makes GL calls, so the context must still be current. Init may have stopped half way, which is
  // why names are tested before they are deleted.
  ~GlRenderer() override {
    for (auto& [id, m] : meshes_) FreeMesh(m);
    for (auto& [id, t] : textures_) FreeTexture(t);
    for (auto& [id, b] : instanceSets_)
      if (b.vbo) glDeleteBuffers(1, &b.vbo);
    EndSubmitChunks();
    main_.Release();
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (shadowTex_) glDeleteTextures(1, &shadowTex_);
    if (dummyShadow_) glDeleteTextures(1, &dummyShadow_);
    if (white_) glDeleteTextures(1, &white_);
    if (cloudNoise_) glDeleteTextures(1, &cloudNoise_);
    if (uiSamplers_[0]) glDeleteSamplers(4, uiSamplers_);
    if (streamVao_) glDeleteVertexArrays(1, &streamVao_);
    if (streamVbo_) glDeleteBuffers(1, &streamVbo_);
    if (streamIbo_) glDeleteBuffers(1, &streamIbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    for (GLuint p : {mesh_.id, depthProg_, spriteProg_, skyProg_})
      if (p) glDeleteProgram(p);
  }

  // Needs a current context and a non-null error. After false the object can only be destroyed;
  // the destructor frees whatever was made up to that point.
  bool Init(std::string* error) {
    const GLubyte* ver = glGetString(GL_VERSION);
    if (!ver) {
      *error = "no current OpenGL ES context";
      return false;
    }
    version_ = reinterpret_cast<const char*>(ver);
    const GLubyte* rend = glGetString(GL_RENDERER);
    renderer_ = rend ? reinterpret_cast<const char*>(rend) : "";
    // The driver's own name tells a software rasteriser from a GPU; only the former gets its queue
    // limited by Submitted.
    for (const char* soft : {"llvmpipe", "softpipe", "SwiftShader", "swrast"})
      if (renderer_.find(soft) != std::string::npos) boundQueue_ = true;
    int major = 0;
    // A version string such as "OpenGL ES 3.2 ..." yields 3. A desktop context does not start with
    // these words and is refused as well.
    if (std::sscanf(version_.c_str(), "OpenGL ES %d", &major) != 1 || major < 3) {
      *error = "OpenGL ES 3.0 or newer is needed, the context is " + version_;
      return false;
    }
    std::string log;
    mesh_.id = Link(kMeshVS, kMeshFS, &log);
    depthProg_ = Link(kDepthVS, kDepthFS, &log);
    spriteProg_ = Link(kSpriteVS, kSpriteFS, &log);
    skyProg_ = Link(kSkyVS, kSkyFS, &log);
    if (!mesh_.id || !depthProg_ || !spriteProg_ || !skyProg_) {
      *error = "shader build failed: " + log;
      return false;
    }
    mesh_.Locate();
    depthMvp_ = glGetUniformLocation(depthProg_, "uMvp");
    depthInstanced_ = glGetUniformLocation(depthProg_, "uInstanced");
    spriteMvp_ = glGetUniformLocation(spriteProg_, "uMvp");
    spriteMode_ = glGetUniformLocation(spriteProg_, "uMode");
    skyInvViewProj_ = glGetUniformLocation(skyProg_, "uInvViewProj");
    skyTop_ = glGetUniformLocation(skyProg_, "uTop");
    skyHorizon_ = glGetUniformLocation(skyProg_, "uHorizon");
    skyCover_ = glGetUniformLocation(skyProg_, "uCover");
    skyCloudLit_ = glGetUniformLocation(skyProg_, "uCloudLit");
    skyCloudShade_ = glGetUniformLocation(skyProg_, "uCloudShade");
    skyToSun_ = glGetUniformLocation(skyProg_, "uToSun");
    skyDrift_ = glGetUniformLocation(skyProg_, "uDrift");
    // Texture units are fixed once, because sampler uniforms stay with their program: 0 is the
    // material's texture, 1 the shadow map, 2 the splat and 3 the detail. BindMaterial and
    // RenderCamera bind to these units. The shadow sampler needs a unit of its own, since two
    // sampler types may not share one in a draw.
    glUseProgram(mesh_.id);
    glUniform1i(mesh_.tex, 0);
    glUniform1i(mesh_.shadowMap, 1);
    glUniform1i(mesh_.splat, 2);
    glUniform1i(mesh_.detail, 3);
    glUseProgram(spriteProg_);
    glUniform1i(glGetUniformLocation(spriteProg_, "uTex"), 0);
    glUseProgram(skyProg_);
    glUniform1i(glGetUniformLocation(skyProg_, "uNoise"), 0);

    // Sample counts the driver offers for colour renderbuffers.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    GLint n = 0;
    // Asked twice: first for the number of entries, then for the list itself once it has room.
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &n);
    std::vector<GLint> counts(static_cast<size_t>(std::max(n, 0)));
    if (n > 0) glGetInternalformativ(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, n, counts.data());
    for (GLint c : counts)
      if (c <= maxSamples) supportedSamples_.push_back(c);

    // Stands in where no picture exists. Multiplying by white leaves the vertex and material
    // colours as they are.
    const uint8_t whitePx[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePx);
    SetSampling(false, TextureFilter::Nearest, TextureWrap::Clamp);
    // Takes the shadow map's unit in frames without shadows, so that the comparison sampler still
    // finds a depth texture.
    dummyShadow_ = CreateDepthTexture(1);
    // UI images clamp at their edges whatever the texture's own wrap mode
    // (meshes may tile the same texture): one sampler per filter and mipmap use.
    glGenSamplers(4, uiSamplers_);
    // Bit 0 of the index chooses nearest filtering and bit 1 mipmaps, so sampler 3 is nearest with
    // mipmaps. DrawUi computes its index the same way.
    for (int i = 0; i < 4; ++i) {
      const bool nearest = i & 1, mip = i & 2;
      const GLint mag = nearest ? GL_NEAREST : GL_LINEAR;
      const GLint min = mip ? (nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : mag;
      glSamplerParameteri(uiSamplers_[i], GL_TEXTURE_MIN_FILTER, min);
      glSamplerParameteri(uiSamplers_[i], GL_TEXTURE_MAG_FILTER, mag);
      glSamplerParameteri(uiSamplers_[i], GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glSamplerParameteri(uiSamplers_[i], GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // Per-copy model matrices of instanced draws; every mesh's vertex array
    // points its attributes 4..7 here (one matrix is always there).
    glGenBuffers(1, &instanceVbo_);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const Mat4 identity(1.0f);
    glBufferData(GL_ARRAY_BUFFER, sizeof(Mat4), glm::value_ptr(identity), GL_STREAM_DRAW);
    // Counted in matrices, not bytes. FillInstances enlarges the buffer when a run is longer.
    instanceCapacity_ = 1;

    glGenVertexArrays(1, &streamVao_);
    glGenBuffers(1, &streamVbo_);
    glGenBuffers(1, &streamIbo_);
    // The index buffer binding is stored in the vertex array, so DrawStream and DrawUi reach
    // streamIbo_ just by binding streamVao_. The vertex buffer binding is not stored and must be
    // bound again before each upload.
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo_);
    const GLsizei stride = sizeof(SpriteVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, color)));
    glBindVertexArray(0);
    // GL keeps an error until it is asked for, so this one test covers all the calls above.
    if (glGetError() != GL_NO_ERROR) {
      *error = "GL error during renderer set-up";
      return false;
    }
    return true;
  }

  bool isNull() const override { return false; }
  std::string description() const override { return version_ + " / " + renderer_; }

  // Takes the largest offered count that does not exceed the setting: with 4 and 2 offered, a
  // setting of 3 gives 2, 8 gives 4 and 1 gives 0, which turns multisampling off.
  int effectiveMsaaSamples() const override {
    int best = 0;
    for (int c : supportedSamples_)
      if (c <= msaa_ && c > best) best = c;
    return best;
  }

  // Draws one frame: the shadow map first, as the cameras sample it, then every camera into its
  // surface, then the UI over the screen's surface, and last the copy to the window.
  void RenderFrame(const SceneFrame& scene, const UiDrawList* ui, int width, int height) override {
    waterTime_ = scene.time;
    ReleaseDestroyed();
    stats_ = FrameStats{};
    // A window of size 0 still gets a 1 x 1 surface, so the aspect ratio in RenderShadowMap does
    // not divide by zero.
    width_ = std::clamp(width, 1, kMaxImageSide);
    height_ = std::clamp(height, 1, kMaxImageSide);
    const int samples = effectiveMsaaSamples();
    if (main_.w != width_ || main_.h != height_ || main_.samples != samples || !main_.fbo)
      main_.Create(width_, height_, samples, 0);

    // Clearing obeys the scissor test and the write masks, so all of them are put into a known
    // state before the first clear.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, main_.drawFbo());
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const auto cams = OrderCameras(scene);
    const CameraView* mainCam = MainCamera(cams);
    // The shadow map is fitted to the main camera's view, so without such a camera there are no
    // shadows. Other cameras sample the same map and see shadows where it happens to reach.
    const bool shadows = shadowMode_ != ShadowMode::Off && scene.sun.enabled && scene.sun.shadows && mainCam;
    if (shadows) RenderShadowMap(scene, *mainCam);

    Surface* current = nullptr;
    for (const CameraView* cam : cams) {
      Surface* s = SurfaceFor(*cam, samples);
      if (!s) continue;
      // Leaving a surface resolves it, so a later camera that shows this target's texture finds
      // the finished picture. Consecutive cameras on one surface are resolved together.
      if (current && current != s) current->Resolve();
      current = s;
      RenderCamera(scene, *cam, *s, shadows);
      ++stats_.cameras;
    }
    // Screen cameras come last, so only a texture target can still need resolving.
    if (current && current != &main_) current->Resolve();
    // Cleared only after the loop, because each screen camera draws the same lines.
    debugLines_.Clear();

    // The UI goes into the multisampled frame too (rotated widgets get smooth edges).
    glBindFramebuffer(GL_FRAMEBUFFER, main_.drawFbo());
    if (ui && !ui->empty()) DrawUi(*ui);
    main_.Resolve();

    // Framebuffer 0 is the window. main_ keeps its resolved colour after the copy, and ReadPixels
    // takes the picture from there.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, main_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EndSubmitChunks();
    rendered_ = true;
  }

  bool hasFrame() const override { return rendered_ && main_.fbo; }
  // Reads the resolved framebuffer, as glReadPixels cannot read a multisampled one. Before the
  // first frame it returns false and leaves *out alone.
  bool ReadPixels(Image* out) override {
    if (!hasFrame()) return false;
    Image img;
    img.width = main_.w;
    img.height = main_.h;
    img.pixels.resize(static_cast<size_t>(img.width) * img.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, main_.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL rows start at the bottom.
    const size_t row = static_cast<size_t>(img.width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3 change
    // places and row 2 stays.
    for (int y = 0; y < img.height / 2; ++y) {
      uint8_t* a = &img.pixels[y * row];
      uint8_t* b = &img.pixels[(img.height - 1 - y) * row];
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
    *out = std::move(img);
    return true;
  }

 private:
  // Acts on the texture bound to the active unit. The filter has to be set even without mipmaps,
  // because GL's default one expects them and would treat the texture as incomplete.
  static void SetSampling(bool mip, TextureFilter f, TextureWrap w) {
    const GLint mag = f == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    const GLint min = mip ? (f == TextureFilter::Nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR) : mag;
    const GLint wrap = w == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }

  // With comparison on, a lookup returns 1 where the given depth is no deeper than the stored one,
  // meaning lit, and 0 where something nearer to the light covers it. The new texture is left
  // bound.
  static GLuint CreateDepthTexture(int size) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
  }

  static void FreeMesh(GpuMesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    m = GpuMesh{};
  }

  static void FreeTexture(GpuTexture& t) {
    t.surface.Release();
    if (t.tex) glDeleteTextures(1, &t.tex);
    t = GpuTexture{};
  }

  // The ids do not tell what kind of resource is gone, so each is looked up in all three maps. A
  // resource that was never uploaded is found in none of them.
  void ReleaseDestroyed() {
    for (uint64_t id : TakeReleasedResources()) {
      if (auto it = meshes_.find(id); it != meshes_.end()) {
        FreeMesh(it->second);
        meshes_.erase(it);
      }
      if (auto it = textures_.find(id); it != textures_.end()) {
        FreeTexture(it->second);
        textures_.erase(it);
      }
      if (auto it = instanceSets_.find(id); it != instanceSets_.end()) {
        if (it->second.vbo) glDeleteBuffers(1, &it->second.vbo);
        instanceSets_.erase(it);
      }
    }
  }

  // Returns nullptr for a mesh with nothing to draw. The pointer stays good while other meshes are
  // uploaded, since unordered_map does not move its elements; only ReleaseDestroyed removes them.
  // The instance set code relies on this when it holds the near and the far mesh together.
  const GpuMesh* Upload(const Mesh& mesh) {
    GpuMesh& g = meshes_[mesh.resourceId()];
    if (g.version == mesh.version()) return g.count ? &g : nullptr;
    // The version is noted before the checks, so a broken mesh is examined once and then turned
    // away by the test above until it changes.
    g.version = mesh.version();
    g.count = 0;
    if (mesh.vertices.empty() || mesh.indices.empty() || !mesh.Valid()) return nullptr;
    if (!g.vao) {
      glGenVertexArrays(1, &g.vao);
      glGenBuffers(1, &g.vbo);
      glGenBuffers(1, &g.ibo);
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(Vertex)),
                 mesh.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, color)));
    // An attribute keeps the buffer that is bound when its pointer is set, so the switch to the
    // instance buffer has to come after the four vertex attributes.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (GLuint col = 0; col < 4; ++col) {
      glEnableVertexAttribArray(4 + col);
      // One matrix takes 64 bytes and each column 16, so column 2 starts 32 bytes into every copy.
      glVertexAttribPointer(4 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4), reinterpret_cast<void*>(col * sizeof(Vec4)));
      // Moves on once per copy instead of once per vertex.
      glVertexAttribDivisor(4 + col, 1);
    }
    // Unbound so that a later index buffer binding cannot end up in this mesh's vertex array.
    glBindVertexArray(0);
    g.count = static_cast<GLsizei>(mesh.indices.size());
    // The driver has its copy now; the mesh's own is only needed to upload again.
    if (releaseCpuCopies_) const_cast<Mesh&>(mesh).ReleaseCpuCopy();
    return &g;
  }

  // GL texture of t (white for nullptr or an empty image).
  GLuint TextureId(const Texture* t) {
    // An upload leaves the texture bound to whichever unit is active, so callers bind the returned
    // name themselves after the call.
    if (!t) return white_;
    GpuTexture& g = textures_[t->resourceId()];
    if (t->isRenderTarget()) {
      if (g.version != t->version()) {
        // A changed version of a render target, for example after a resize, also drops the
        // framebuffers around the old texture. SurfaceFor then finds color 0 and builds new ones.
        FreeTexture(g);
        g.version = t->version();
        glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width(), t->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        SetSampling(false, t->filter, TextureWrap::Clamp);
      }
      return g.tex;
    }
    if (g.version != t->version()) {
      g.version = t->version();
      const Image& img = t->image();
      // GL reads exactly width x height x 4 bytes, so a buffer of another length must not reach
      // it. Such a texture shows as white.
      if (img.empty() || img.pixels.size() != static_cast<size_t>(img.width) * img.height * 4) {
        if (g.tex) glDeleteTextures(1, &g.tex);
        g.tex = 0;
      } else {
        if (!g.tex) glGenTextures(1, &g.tex);
        glBindTexture(GL_TEXTURE_2D, g.tex);
        // Upload bottom row first so v = 0 is the bottom of the picture.
        const size_t row = static_cast<size_t>(img.width) * 4;
        // The rows are tightly packed. With GL's default alignment of 4, a one-byte-per-texel row
        // 5 wide would be read as 8 bytes and the picture would shear.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (t->alphaOnly) {
          flip_.resize(img.pixels.size() / 4);
          for (int y = 0; y < img.height; ++y) {
            // Row y of the upload is row height - 1 - y of the picture, and only the fourth byte
            // of each pixel, its alpha, is kept.
            const uint8_t* src = &img.pixels[(img.height - 1 - y) * row];
            uint8_t* dst = &flip_[static_cast<size_t>(y) * img.width];
            for (int x = 0; x < img.width; ++x) dst[x] = src[x * 4 + 3];
          }
          glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, img.width, img.height, 0, GL_RED, GL_UNSIGNED_BYTE, flip_.data());
          // The swizzle lets shaders read (1, 1, 1, coverage) from the single channel, the same as
          // from a white RGBA picture at a quarter of the memory.
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        } else {
          flip_.resize(img.pixels.size());
          for (int y = 0; y < img.height; ++y)
            std::memcpy(&flip_[y * row], &img.pixels[(img.height - 1 - y) * row], row);
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flip_.data());
        }
        // Has to follow the upload of the full-size level, from which the smaller ones are
        // computed.
        if (t->mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        SetSampling(t->mipmaps, t->filter, t->wrap);
        // Swapping with an empty vector gives the memory back, where clear() would keep it
        // reserved.
        std::vector<uint8_t>().swap(flip_);
        if (releaseCpuCopies_) const_cast<Texture*>(t)->ReleasePixels();
      }
    }
    return g.tex ? g.tex : white_;
  }

  // Returns the screen's surface for a camera without a target, and nullptr when the target is no
  // render target or its framebuffers cannot be completed. RenderFrame skips the camera then.
  Surface* SurfaceFor(const CameraView& cam, int samples) {
    if (!cam.target) return &main_;
    if (!cam.target->isRenderTarget()) return nullptr;
    // Must come before the surface is looked at: this call can free the old one, and its result is
    // compared with the colour texture the surface was built on.
    const GLuint tex = TextureId(cam.target.get());
    GpuTexture& g = textures_[cam.target->resourceId()];
    Surface& s = g.surface;
    if (s.color != tex || s.w != cam.target->width() || s.h != cam.target->height() || s.samples != samples) {
      if (!s.Create(cam.target->width(), cam.target->height(), samples, tex)) return nullptr;
    }
    return &s;
  }

  void RenderShadowMap(const SceneFrame& scene, const CameraView& cam) {
    const int size = ShadowMapSize(shadowResolution_);
    // The texture and its attachment are made anew only when the resolution setting changes;
    // shadowSize_ starts at 0, so the first call makes them too.
    if (shadowSize_ != size) {
      if (shadowTex_) glDeleteTextures(1, &shadowTex_);
      if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
      shadowTex_ = CreateDepthTexture(size);
      glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
      // There is depth but no colour buffer, so both drawing to and reading from colour are
      // switched off for this framebuffer.
      const GLenum none = GL_NONE;
      glDrawBuffers(1, &none);
      glReadBuffer(GL_NONE);
      shadowSize_ = size;
    }
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    // Set on every frame, because the mode may change while the texture stays the same.
    const GLint filter = shadowMode_ == ShadowMode::Hard ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);

    // Fit an orthographic box around the near part of the camera's view.
    const float dist = std::min(shadowDistance_, cam.farClip);
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    const Vec3 fwd = cam.forward();
    const Vec3 centre = cam.position + fwd * (dist * 0.5f);
    float radius = dist * 0.5f;
    if (!cam.orthographic) {
      // The radius reaches the far corners of the view from a centre half way along it. With a 90
      // degree field, aspect 1 and dist 20, the corners lie 28.3 off the axis and the radius is
      // sqrt(800 + 100) = 30. It does not depend on where the camera looks, so the texel size
      // stays constant while it turns.
      const float ty = std::tan(glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f)) * 0.5f);
      const float tx = ty * aspect;
      const float far = std::hypot(dist * tx, dist * ty);
      radius = std::sqrt(far * far + dist * dist * 0.25f);
    }
    radius = std::max(radius, 1.0f);
    const Vec3 L = glm::normalize(scene.sun.direction);
    // With the sun straight above or below, the Y axis would be parallel to the view direction and
    // lookAt could not build a basis, so Z takes over.
    const Vec3 up = std::abs(L.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
    // Snap the centre to whole texels so shadows do not shimmer as the camera moves.
    const Mat4 rot = glm::lookAtLH(Vec3(0.0f), L, up);
    Vec3 ls = Vec3(rot * glm::vec4(centre, 1.0f));
    // World length of one shadow texel: radius 30 on a map of 2048 gives about 0.029. Without the
    // snapping below, edges would crawl by fractions of it.
    const float texel = 2.0f * radius / size;
    ls.x = std::floor(ls.x / texel) * texel;
    ls.y = std::floor(ls.y / texel) * texel;
    const Vec3 snapped = Vec3(glm::inverse(rot) * glm::vec4(ls, 1.0f));
    // Moves the eye 100 units beyond the sphere towards the sun, so that casters outside the view,
    // such as something tall behind the camera, still throw their shadow into it.
    const float back = radius + 100.0f;
    const Mat4 view = glm::lookAtLH(snapped - L * back, snapped, up);
    const Mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.1f, back + radius);
    lightViewProj_ = proj * view;
    shadowTexel_ = 1.0f / size;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    // Both sides of a surface are drawn, so a thin single-sided mesh casts a shadow whichever side
    // faces the sun.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth away from the light, more on steep slopes, so that surfaces do not
    // shadow themselves. The shader subtracts a small bias of its own on top.
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depthProg_);
    const Frustum frustum(lightViewProj_);
    casters_.clear();
    for (const DrawItem& item : scene.items) {
      if (!item.mesh || !item.material || !item.castShadows || item.material->transparent) continue;
      Vec3 c;
      float r;
      ItemBounds(item, &c, &r);
      // The light's frustum decides here, not the camera's, but the cull distance is still
      // measured from the camera.
      if (!frustum.SphereVisible(c, r) || BeyondCullDistance(item, c, r, cam.position)) continue;
      casters_.push_back(&item);
    }
    // Depth does not depend on the material, so grouping by mesh alone gives longer instanced runs
    // than the opaque pass gets. The pointer order itself has no meaning.
    std::sort(casters_.begin(), casters_.end(), [](const DrawItem* a, const DrawItem* b) { return a->mesh < b->mesh; });
    for (size_t i = 0; i < casters_.size();) {
      size_t end = i + 1;
      while (end < casters_.size() && casters_[end]->mesh == casters_[i]->mesh) ++end;
      const GpuMesh* g = Upload(*casters_[i]->mesh);
      if (g) {
        glBindVertexArray(g->vao);
        if (end - i >= kMinInstances) {
          FillInstances(casters_.data() + i, end - i, [](const DrawItem* d) { return d; });
          PointInstances(instanceVbo_, 0);
          glUniform1i(depthInstanced_, 1);
          // Here the matrix leaves out the model part, which comes from the instance buffer.
          glUniformMatrix4fv(depthMvp_, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
          glDrawElementsInstanced(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(end - i));
        } else {
          glUniform1i(depthInstanced_, 0);
          for (size_t k = i; k < end; ++k) {
            const Mat4 mvp = lightViewProj_ * casters_[k]->model;
            glUniformMatrix4fv(depthMvp_, 1, GL_FALSE, glm::value_ptr(mvp));
            glDrawElements(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr);
          }
        }
        stats_.shadowCasters += static_cast<int>(end - i);
        Submitted(int64_t{g->count / 3} * static_cast<int64_t>(end - i));
      }
      i = end;
    }
    glUniform1i(depthInstanced_, 1);
    glUniformMatrix4fv(depthMvp_, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    for (const InstanceDraw& d : scene.instanceSets) {
      if (!d.mesh || !d.material || !d.set || !d.castShadows || d.material->transparent) continue;
      const GpuMesh* near = Upload(*d.mesh);
      const GpuMesh* far = d.farMesh ? Upload(*d.farMesh) : nullptr;
      // Without a near mesh vbo stays 0 and the set is skipped, so near can be used freely below.
      // A far run whose far mesh is missing or empty falls back to near.
      const GLuint vbo = near ? UploadSet(*d.set) : 0;
      if (!vbo) continue;
      // No lights are passed, since depth needs no light masks.
      CullInstanceSet(d, frustum, nullptr, &runs_);
      for (const InstanceRun& r : runs_) {
        const GpuMesh* g = r.far && far ? far : near;
        glBindVertexArray(g->vao);
        PointInstances(vbo, r.first);
        glDrawElementsInstanced(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(r.count));
        stats_.shadowCasters += static_cast<int>(r.count);
        Submitted(int64_t{g->count / 3} * r.count);
      }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
  }

  void DrawStream(const std::vector<SpriteVertex>& v, const std::vector<uint32_t>* idx, GLenum prim) {
    // The caller has already chosen the program, its matrix and the blending; this only supplies
    // vertices and draws.
    if (v.empty()) return;
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    // Replaces the whole storage on each call, so the driver need not wait for earlier draws that
    // still read the old contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(SpriteVertex)), v.data(), GL_STREAM_DRAW);
    if (idx) {
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx->size() * sizeof(uint32_t)), idx->data(),
                   GL_STREAM_DRAW);
      glDrawElements(prim, static_cast<GLsizei>(idx->size()), GL_UNSIGNED_INT, nullptr);
    } else {
      glDrawArrays(prim, 0, static_cast<GLsizei>(v.size()));
    }
    ++stats_.drawCalls;
  }

  // The clouds' density picture, made the first time a cloudy sky is drawn.
  GLuint CloudNoise() {
    if (cloudNoise_) return cloudNoise_;
    const std::vector<uint8_t> px = MakeCloudNoise(kCloudNoiseSize);
    glGenTextures(1, &cloudNoise_);
    glBindTexture(GL_TEXTURE_2D, cloudNoise_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kCloudNoiseSize, kCloudNoiseSize, 0, GL_RED, GL_UNSIGNED_BYTE, px.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The sky's coordinates run far beyond 0..1, so the picture has to repeat in both directions.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return cloudNoise_;
  }

  // Fills the viewport behind everything else. Depth test, culling and blending are left off;
  // RenderCamera sets them again before its own draws.
  void DrawSky(const CameraView& cam, const Mat4& viewProj, const SkyClouds& clouds) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(skyProg_);
    const Mat4 inv = glm::inverse(viewProj);
    glUniformMatrix4fv(skyInvViewProj_, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3f(skyTop_, cam.skyTopColor.r, cam.skyTopColor.g, cam.skyTopColor.b);
    glUniform3f(skyHorizon_, cam.skyHorizonColor.r, cam.skyHorizonColor.g, cam.skyHorizonColor.b);
    // Clamping would let a NaN through, so a cover that is not finite counts as a clear sky. Zero
    // cover also avoids making the noise picture.
    const float cover = std::isfinite(clouds.cover) ? std::clamp(clouds.cover, 0.0f, 1.0f) : 0.0f;
    glUniform1f(skyCover_, cover);
    if (cover > 0.0f) {
      // Normalising a zero vector would give NaN, so straight up is taken instead.
      const Vec3 toSun = glm::length(clouds.toSun) > 1e-6f ? glm::normalize(clouds.toSun) : Vec3(0, 1, 0);
      // Wrapped by the noise picture's period, so the drift stays precise however long it runs.
      const Vec2 drift = glm::mod(clouds.drift, Vec2(kCloudTile));
      glUniform3f(skyCloudLit_, clouds.lit.r, clouds.lit.g, clouds.lit.b);
      glUniform3f(skyCloudShade_, clouds.shade.r, clouds.shade.g, clouds.shade.b);
      glUniform3f(skyToSun_, toSun.x, toSun.y, toSun.z);
      glUniform2f(skyDrift_, drift.x, drift.y);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, CloudNoise());
    }
    const Color c(1.0f);
    // Two triangles that span clip space from -1 to 1. The sky's vertex shader uses only the
    // positions. sprites_ serves as scratch here and is refilled by the particles later.
    sprites_.assign({{{-1, -1, 0}, {0, 0}, c}, {{1, -1, 0}, {1, 0}, c}, {{1, 1, 0}, {1, 1}, c},
                     {{-1, -1, 0}, {0, 0}, c}, {{1, 1, 0}, {1, 1}, c}, {{-1, 1, 0}, {0, 1}, c}});
    DrawStream(sprites_, nullptr, GL_TRIANGLES);
    glDepthMask(GL_TRUE);
  }

  // Hands this camera's point and spot lights (lights_) to the mesh program.
  void UploadLights() {
    static_assert(kMaxLocalLights == 8, "kMaxLights in the mesh shader");
    // The arrays below have room for kMaxLocalLights entries, so lights_ must not hold more. Slot
    // i has to be lights_[i], because the light masks of the draws refer to it by bit.
    const int n = static_cast<int>(lights_.size());
    float pos[4 * kMaxLocalLights] = {}, color[4 * kMaxLocalLights] = {}, dir[4 * kMaxLocalLights] = {};
    for (int i = 0; i < n; ++i) {
      const LocalLight& l = *lights_[i];
      const float k = l.intensity;
      // These values are for point lights. The shader compares them with a cosine, which is at
      // least -1, so the cone term is always 1. The shader also takes an edge above -2.5 as the
      // mark of a spot.
      float cosEdge = -3.0f, cosFull = -2.0f;
      Vec3 axis(0.0f, 0.0f, 1.0f);
      if (l.type == LocalLightType::Spot) {
        const float half = glm::radians(std::clamp(l.spotAngle, 0.1f, 179.9f) * 0.5f);
        cosEdge = std::cos(half);
        // The lower and upper edge of smoothstep must differ, so a very narrow cone gets a small
        // gap between them.
        cosFull = std::max(std::cos(half * kSpotInnerFraction), cosEdge + 1e-4f);
        axis = glm::normalize(l.direction);
      }
      const float v4[3][4] = {{l.position.x, l.position.y, l.position.z, l.range},
                              {l.color.r * k, l.color.g * k, l.color.b * k, cosEdge},
                              {axis.x, axis.y, axis.z, cosFull}};
      std::memcpy(&pos[4 * i], v4[0], sizeof(v4[0]));
      std::memcpy(&color[4 * i], v4[1], sizeof(v4[1]));
      std::memcpy(&dir[4 * i], v4[2], sizeof(v4[2]));
    }
    glUniform1i(mesh_.lightCount, n);
    // Starts with no lights; BindMaterial sets the mask of each draw.
    glUniform1i(mesh_.lightMask, 0);
    if (n > 0) {
      glUniform4fv(mesh_.lightPos, n, pos);
      glUniform4fv(mesh_.lightColor, n, color);
      glUniform4fv(mesh_.lightDir, n, dir);
    }
  }

  // Copies the model matrices of count items into the instance buffer.
  template <class T, class Get>
  void FillInstances(const T* items, size_t count, Get get) {
    instanceData_.resize(count);
    for (size_t k = 0; k < count; ++k) instanceData_[k] = get(items[k])->model;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    if (count > instanceCapacity_) {
      // Grows at least twofold so that slowly rising counts do not reallocate every time: capacity
      // 4 becomes 8 for 5 copies and 20 for 20.
      instanceCapacity_ = std::max(count, instanceCapacity_ * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(Mat4)), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(Mat4)), instanceData_.data());
  }

  // Points the bound vertex array's per-copy matrices (attributes 4..7) at
  // vbo, starting at copy `first`.
  static void PointInstances(GLuint vbo, size_t first) {
    // OpenGL ES 3.0 has no way to start at a later instance, so the start goes into the pointers:
    // copy 10, column 1 begins at byte 10 * 64 + 16 = 656. The setting stays in the vertex array,
    // so every instanced draw sets it again.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    for (GLuint col = 0; col < 4; ++col)
      glVertexAttribPointer(4 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                            reinterpret_cast<void*>(first * sizeof(Mat4) + col * sizeof(Vec4)));
  }

  // instances > 0: the instance buffer holds that many copies' matrices.
  void DrawItemGl(const DrawItem& item, const GpuMesh& g, uint32_t lightMask, size_t instances = 0) {
    glUniform1i(mesh_.instanced, instances > 0 ? 1 : 0);
    if (instances == 0) {
      glUniformMatrix4fv(mesh_.model, 1, GL_FALSE, glm::value_ptr(item.model));
      // The inverse transpose keeps normals at right angles to surfaces under uneven scaling.
      // Instanced draws skip this, as the vertex shader derives their normal matrix itself.
      const Mat3 nm = glm::transpose(glm::inverse(Mat3(item.model)));
      glUniformMatrix3fv(mesh_.normalMat, 1, GL_FALSE, glm::value_ptr(nm));
    }
    BindMaterial(*item.material, item.receiveShadows, lightMask);
    glBindVertexArray(g.vao);
    if (instances > 0) {
      PointInstances(instanceVbo_, 0);
      glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(instances));
      stats_.instanced += static_cast<int>(instances);
    } else {
      glDrawElements(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr);
    }
    ++stats_.drawCalls;
    // A plain draw passes 0 instances but still counts once.
    stats_.triangles += g.count / 3 * static_cast<int>(std::max<size_t>(instances, 1));
    Submitted(int64_t{g.count / 3} * static_cast<int64_t>(std::max<size_t>(instances, 1)));
  }

  // A cell-grouped instance set: every visible run straight from its own buffer.
  void DrawInstanceSet(const InstanceDraw& d, const Frustum& frustum) {
    const GpuMesh* near = Upload(*d.mesh);
    const GpuMesh* far = d.farMesh ? Upload(*d.farMesh) : nullptr;
    const GLuint vbo = near ? UploadSet(*d.set) : 0;
    if (!vbo) return;
    // Fills runs_ and returns the number culled. Without a light list, as for unlit materials, the
    // culling has no light masks to work out.
    stats_.culled += CullInstanceSet(d, frustum, d.material->unlit ? nullptr : &lights_, &runs_);
    glUniform1i(mesh_.instanced, 1);
    for (const InstanceRun& r : runs_) {
      const GpuMesh* g = r.far && far ? far : near;
      // Bound again for each run, because runs of one set can be reached by different lights.
      BindMaterial(*d.material, d.receiveShadows, r.lightMask);
      glBindVertexArray(g->vao);
      PointInstances(vbo, r.first);
      glDrawElementsInstanced(GL_TRIANGLES, g->count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(r.count));
      stats_.instanced += static_cast<int>(r.count);
      ++stats_.drawCalls;
      stats_.triangles += g->count / 3 * static_cast<int>(r.count);
      Submitted(int64_t{g->count / 3} * r.count);
    }
  }

  // The copies' matrices on the GPU, uploaded when the set is new or changed; 0 if empty.
  GLuint UploadSet(const InstanceSet& set) {
    GpuInstances& g = instanceSets_[set.resourceId()];
    if (g.version == set.version()) return g.vbo;
    g.version = set.version();
    if (set.models.empty()) return 0;
    if (!g.vbo) glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(set.models.size() * sizeof(Mat4)), set.models.data(),
                 GL_STATIC_DRAW);
    if (releaseCpuCopies_) const_cast<InstanceSet&>(set).ReleaseCpuCopy();
    return g.vbo;
  }

  // The material's uniforms and textures, and which of the camera's lights reach the draw.
  void BindMaterial(const Material& m, bool receiveShadows, uint32_t lightMask) {
    // The mesh program must be in use. Texture unit 0 is active again at the end, which the sprite
    // drawing later in RenderCamera depends on.
    glUniform1f(mesh_.alphaCutoff, m.alphaCutoff);
    glUniform4f(mesh_.uvST, m.textureScale.x, m.textureScale.y, m.textureOffset.x, m.textureOffset.y);
    glUniform4fv(mesh_.color, 1, glm::value_ptr(m.color));
    glUniform3f(mesh_.emissive, m.emissive.r, m.emissive.g, m.emissive.b);
    glUniform1i(mesh_.unlit, m.unlit ? 1 : 0);
    glUniform1i(mesh_.fog, (fogOn_ && m.fog) ? 1 : 0);
    // 0 turns the shadow lookup off in the shader, either for this draw alone or for the whole
    // frame when no map was rendered.
    glUniform1i(mesh_.shadowMode, (receiveShadows && shadowsThisFrame_) ? static_cast<int>(shadowMode_) : 0);
    glUniform1i(mesh_.lightMask, static_cast<GLint>(lightMask));
    if (lightMask) ++stats_.litDraws;
    glActiveTexture(GL_TEXTURE0);
    const GLuint tex = TextureId(m.texture.get());
    glBindTexture(GL_TEXTURE_2D, tex);
    glUniform1i(mesh_.hasTex, m.texture ? 1 : 0);
    // Needs the setting and both pictures; with one of them missing the ground is drawn plain.
    const bool detail = groundDetail_ > 0 && m.splat && m.detail;
    glUniform1i(mesh_.detailLayers, detail ? groundDetail_ : 0);
    if (detail) {
      // The shader divides by this length, so it is kept above zero.
      glUniform1f(mesh_.detailTile, std::max(0.01f, m.detailTile));
      glActiveTexture(GL_TEXTURE2);
      glBindTexture(GL_TEXTURE_2D, TextureId(m.splat.get()));
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(GL_TEXTURE_2D, TextureId(m.detail.get()));
      glActiveTexture(GL_TEXTURE0);
    }
    glUniform1i(mesh_.water, m.water ? 1 : 0);
    if (m.doubleSided) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
  }

  void RenderCamera(const SceneFrame& scene, const CameraView& cam, Surface& s, bool shadows) {
    // Fractions of the surface become pixels, and the size is limited to what is left beside the
    // origin. On a surface 101 wide, a right half starts at 51 and also rounds to 51 wide, which
    // is cut to 50.
    const int vx = std::clamp(static_cast<int>(std::lround(cam.viewport.x * s.w)), 0, s.w);
    const int vy = std::clamp(static_cast<int>(std::lround(cam.viewport.y * s.h)), 0, s.h);
    const int vw = std::clamp(static_cast<int>(std::lround(cam.viewport.w * s.w)), 0, s.w - vx);
    const int vh = std::clamp(static_cast<int>(std::lround(cam.viewport.h * s.h)), 0, s.h - vy);
    if (vw <= 0 || vh <= 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, s.drawFbo());
    glViewport(vx, vy, vw, vh);
    // glClear ignores the viewport, so the scissor box is what keeps one camera's clear out of
    // another's part of the surface.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    glDepthMask(GL_TRUE);
    const float aspect = static_cast<float>(vw) / static_cast<float>(vh);
    const Mat4 view = cam.ViewMatrix();
    const Mat4 viewProj = cam.ProjectionMatrix(aspect) * view;
    switch (cam.clear) {
      case ClearMode::Color:
        glClearColor(cam.clearColor.r, cam.clearColor.g, cam.clearColor.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case ClearMode::Sky:
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawSky(cam, viewProj, scene.clouds);
        break;
      // Keeps the colours already on the surface, so this camera draws over what earlier ones left
      // there.
      case ClearMode::DepthOnly:
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
      case ClearMode::Nothing:
        break;
    }
    glDisable(GL_SCISSOR_TEST);
    const Frustum frustum(viewProj);

    // Chosen anew for each camera. Bit i of a light mask means lights_[i], so the masks are
    // computed after this call and hold for this camera only.
    SelectLights(scene.lights, cam.position, frustum, &lights_);
    stats_.lights += static_cast<int>(lights_.size());

    // Visible items, opaque first, transparent back to front, with the lights that reach them.
    opaque_.clear();
    transparent_.clear();
    for (const DrawItem& item : scene.items) {
      // Masking the layer with 31 keeps the shift within the 32 bits of the culling mask.
      if (!item.mesh || !item.material || !(cam.cullingMask & (1u << (item.layer & 31)))) continue;
      Vec3 c;
      float r;
      ItemBounds(item, &c, &r);
      if (!frustum.SphereVisible(c, r) || BeyondCullDistance(item, c, r, cam.position)) {
        ++stats_.culled;
        continue;
      }
      const uint32_t mask = item.material->unlit ? 0u : LightMask(lights_, c, r);
      if (item.material->transparent) transparent_.push_back({&item, glm::distance(c, cam.position), mask});
      else opaque_.push_back({&item, 0.0f, mask});
    }
    // Grouped so that copies of one mesh with one material (and the same
    // lights and shadow receiving) lie next to each other and draw instanced.
    std::sort(opaque_.begin(), opaque_.end(), [](const Sorted& a, const Sorted& b) {
      // Comparing the pointers only serves to bring equal ones together. The loop that builds the
      // runs tests the same four keys, so the two must change together.
      if (a.item->material != b.item->material) return a.item->material < b.item->material;
      if (a.item->mesh != b.item->mesh) return a.item->mesh < b.item->mesh;
      if (a.lightMask != b.lightMask) return a.lightMask < b.lightMask;
      return a.item->receiveShadows < b.item->receiveShadows;
    });
    // Farthest first by the centre of the bounds, since blending gives the right result only over
    // what already lies behind.
    std::sort(transparent_.begin(), transparent_.end(),
              [](const Sorted& a, const Sorted& b) { return a.distance > b.distance; });

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glUseProgram(mesh_.id);
    glUniformMatrix4fv(mesh_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(mesh_.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj_));
    const SunLight& sun = scene.sun;
    // The scene gives the direction in which the light travels, the shader wants the one towards
    // the sun.
    const Vec3 toSun = -glm::normalize(sun.direction);
    // A disabled sun adds nothing, while its ambient colour still applies.
    const float k = sun.enabled ? sun.intensity : 0.0f;
    glUniform3f(mesh_.toSun, toSun.x, toSun.y, toSun.z);
    glUniform3f(mesh_.sunColor, sun.color.r * k, sun.color.g * k, sun.color.b * k);
    glUniform3f(mesh_.ambient, sun.ambient.r, sun.ambient.g, sun.ambient.b);
    // BindMaterial reads this and shadowsThisFrame_, so both are set before the first draw.
    fogOn_ = scene.fog.enabled;
    glUniform3f(mesh_.fogColor, scene.fog.color.r, scene.fog.color.g, scene.fog.color.b);
    glUniform2f(mesh_.fogRange, scene.fog.start, scene.fog.end);
    glUniform3f(mesh_.camPos, cam.position.x, cam.position.y, cam.position.z);
    glUniform3f(mesh_.skyColor, cam.skyHorizonColor.r, cam.skyHorizonColor.g, cam.skyHorizonColor.b);
    glUniform1f(mesh_.time, waterTime_);
    glUniform1f(mesh_.shadowTexel, shadowTexel_);
    UploadLights();
    shadowsThisFrame_ = shadows;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadows ? shadowTex_ : dummyShadow_);
    glActiveTexture(GL_TEXTURE0);

    for (size_t i = 0; i < opaque_.size();) {
      const Sorted& first = opaque_[i];
      size_t end = i + 1;
      // A run goes on while mesh, material, lights and shadow receiving all agree, so the first
      // item's settings are right for every copy in it.
      while (end < opaque_.size() && opaque_[end].item->mesh == first.item->mesh &&
             opaque_[end].item->material == first.item->material && opaque_[end].lightMask == first.lightMask &&
             opaque_[end].item->receiveShadows == first.item->receiveShadows)
        ++end;
      if (const GpuMesh* g = Upload(*first.item->mesh)) {
        if (end - i >= kMinInstances) {
          FillInstances(opaque_.data() + i, end - i, [](const Sorted& s3) { return s3.item; });
          DrawItemGl(*first.item, *g, first.lightMask, end - i);
        } else {
          for (size_t k = i; k < end; ++k) DrawItemGl(*opaque_[k].item, *g, opaque_[k].lightMask);
        }
      }
      i = end;
    }
    for (const InstanceDraw& d : scene.instanceSets)
      if (d.mesh && d.material && d.set && (cam.cullingMask & (1u << (d.layer & 31)))) DrawInstanceSet(d, frustum);
    glUniform1i(mesh_.instanced, 0);

    // Debug lines on screen cameras.
    if (!cam.target && !debugLines_.vertices().empty()) {
      glUseProgram(spriteProg_);
      glUniformMatrix4fv(spriteMvp_, 1, GL_FALSE, glm::value_ptr(viewProj));
      glUniform1i(spriteMode_, 2);
      DrawStream(debugLines_.vertices(), nullptr, GL_LINES);
      stats_.debugLines += static_cast<int>(debugLines_.vertices().size() / 2);
    }

    glEnable(GL_BLEND);
    // Alpha gets its own factors so that an opaque surface stays opaque: 0.5 over 1 gives 0.5 + 1
    // * 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (!transparent_.empty()) {
      // Transparent surfaces are tested against the solid ones but do not store their depth, so
      // they do not hide one another.
      glDepthMask(GL_FALSE);
      glUseProgram(mesh_.id);
      for (const Sorted& s2 : transparent_)
        if (const GpuMesh* g = Upload(*s2.item->mesh)) DrawItemGl(*s2.item, *g, s2.lightMask);
    }

    // Particles and point sprites: camera-facing quads, no depth writes.
    if (!scene.particles.empty() || !scene.sprites.empty()) {
      glDepthMask(GL_FALSE);
      glDisable(GL_CULL_FACE);
      glUseProgram(spriteProg_);
      glUniformMatrix4fv(spriteMvp_, 1, GL_FALSE, glm::value_ptr(viewProj));
      // The camera's own right and up axes, along which the quads are spread to face it.
      const Vec3 right = cam.rotation * Vec3(1, 0, 0), up = cam.rotation * Vec3(0, 1, 0);
      for (const ParticleDraw& p : scene.particles) {
        if (!p.system || p.system->particleCount() == 0 || !(cam.cullingMask & (1u << (p.layer & 31)))) continue;
        sprites_.clear();
        spriteIdx_.clear();
        p.system->BuildBillboards(cam.position, right, up, &sprites_, &spriteIdx_);
        const bool textured = p.system->texture != nullptr;
        glUniform1i(spriteMode_, textured ? 0 : (p.system->settings.softRound ? 1 : 2));
        glBindTexture(GL_TEXTURE_2D, TextureId(p.system->texture.get()));
        // Set for every system, because the one before may have used the other kind of blending.
        if (p.system->settings.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        DrawStream(sprites_, &spriteIdx_, GL_TRIANGLES);
        stats_.particles += p.system->particleCount();
      }
      for (const PointSprites& ps : scene.sprites) {
        if (ps.points.empty() || !(cam.cullingMask & (1u << (ps.layer & 31)))) continue;
        sprites_.clear();
        spriteIdx_.clear();
        BuildPointSprites(ps, cam.position, right, up, &sprites_, &spriteIdx_);
        glUniform1i(spriteMode_, ps.softRound ? 1 : 2);
        if (ps.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        DrawStream(sprites_, &spriteIdx_, GL_TRIANGLES);
        stats_.particles += static_cast<int>(ps.points.size());
      }
    }
    // Clearing depth obeys this mask, so it has to be on again for the next camera.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
  }

  void DrawUi(const UiDrawList& ui) {
    glViewport(0, 0, width_, height_);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(spriteProg_);
    // One unit is one pixel, with y = 0 at the bottom edge.
    const Mat4 ortho = glm::ortho(0.0f, static_cast<float>(width_), 0.0f, static_cast<float>(height_), -1.0f, 1.0f);
    glUniformMatrix4fv(spriteMvp_, 1, GL_FALSE, glm::value_ptr(ortho));
    glUniform1i(spriteMode_, 0);
    glActiveTexture(GL_TEXTURE0);
    // Upload every texture before the draw loop, which then only binds them.
    for (const UiCommand& c : ui.commands()) TextureId(c.texture);
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.vertices().size() * sizeof(SpriteVertex)),
                 ui.vertices().data(), GL_STREAM_DRAW);
    // Goes into streamIbo_ through the vertex array bound above.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.indices().size() * sizeof(uint32_t)),
                 ui.indices().data(), GL_STREAM_DRAW);
    for (const UiCommand& c : ui.commands()) {
      glBindTexture(GL_TEXTURE_2D, TextureId(c.texture));
      const bool nearest = !c.texture || c.texture->filter == TextureFilter::Nearest;
      // A filter that wants mipmaps on a texture without them makes it incomplete, so they are
      // used only where TextureId has generated them.
      const bool mip = c.texture && c.texture->mipmaps && !c.texture->isRenderTarget() && c.texture->width() > 0;
      // A bound sampler overrides the texture's own settings on unit 0. It is removed after the
      // loop, or the next frame's meshes would lose their repeat mode.
      glBindSampler(0, uiSamplers_[(nearest ? 1 : 0) | (mip ? 2 : 0)]);
      // The offset is in bytes: first index 6 starts at byte 24.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(c.firstIndex) * sizeof(uint32_t)));
      ++stats_.drawCalls;
    }
    stats_.uiCommands = static_cast<int>(ui.commands().size());
    glBindSampler(0, 0);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
  }

  // Runs of at least this many equal draws go instanced.
  static constexpr size_t kMinInstances = 4;
  static constexpr int64_t kSubmitChunk = 20000;           // triangles
  static constexpr GLuint64 kFenceWaitNs = 1000000000ull;  // then carry on regardless

  // A software rasteriser (llvmpipe) holds everything drawn but not yet
  // rasterised in main memory: each triangle's interpolation set, binned per
  // screen tile. Left alone it queues most of a frame of the world (60-70 MB
  // at the Village). So after every kSubmitChunk triangles the work so far is
  // handed over with a fence and the previous fence is waited for: at most
  // two chunks are in flight, the rasteriser threads busy with one while this
  // thread bins the next. A GPU keeps its queue in its own memory and is left
  // to run ahead.
  void Submitted(int64_t triangles) {
    if (!boundQueue_) return;
    // With draws of 8000 triangles, the third brings the sum to 24000 and sets a fence; counting
    // then restarts at 0. The first fence has no predecessor to wait for.
    sinceFence_ += triangles;
    if (sinceFence_ < kSubmitChunk) return;
    sinceFence_ = 0;
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (inFlight_) {
      // The flush bit makes sure the fence has been handed to the driver, as a wait on commands
      // still held back would run into its time limit.
      glClientWaitSync(inFlight_, GL_SYNC_FLUSH_COMMANDS_BIT, kFenceWaitNs);
      glDeleteSync(inFlight_);
    }
    inFlight_ = fence;
  }
  void EndSubmitChunks() {
    // Dropped without waiting, so the next frame starts with an empty count and no fence.
    if (inFlight_) glDeleteSync(inFlight_);
    inFlight_ = nullptr;
    sinceFence_ = 0;
  }

  // One visible item of the current camera. The pointer leads into the scene's list and is good
  // only while that frame is drawn; distance is filled in for transparent items and 0 otherwise.
  struct Sorted {
    const DrawItem* item;
    float distance;
    uint32_t lightMask;  // bit i: lights_[i] reaches it
  };

  std::string version_, renderer_;
  bool boundQueue_ = false;
  GLsync inFlight_ = nullptr;
  int64_t sinceFence_ = 0;
  MeshProgram mesh_;
  GLuint depthProg_ = 0, spriteProg_ = 0, skyProg_ = 0;
  GLint depthMvp_ = -1, depthInstanced_ = -1, spriteMvp_ = -1, spriteMode_ = -1;
  GLint skyInvViewProj_ = -1, skyTop_ = -1, skyHorizon_ = -1, skyCover_ = -1, skyCloudLit_ = -1, skyCloudShade_ = -1,
        skyToSun_ = -1, skyDrift_ = -1;
  GLuint cloudNoise_ = 0;
  std::vector<int> supportedSamples_;
  GLuint white_ = 0, dummyShadow_ = 0;
  GLuint uiSamplers_[4] = {0, 0, 0, 0};
  GLuint streamVao_ = 0, streamVbo_ = 0, streamIbo_ = 0;
  GLuint instanceVbo_ = 0;
  size_t instanceCapacity_ = 0;
  std::vector<Mat4> instanceData_;
  std::vector<const DrawItem*> casters_;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  int shadowSize_ = 0;
  float shadowTexel_ = 1.0f / 1024.0f;
  float waterTime_ = 0.0f;
  Mat4 lightViewProj_{1.0f};
  bool shadowsThisFrame_ = false;
  bool fogOn_ = false;
  bool rendered_ = false;
  Surface main_;
  std::unordered_map<uint64_t, GpuMesh> meshes_;
  std::unordered_map<uint64_t, GpuTexture> textures_;
  std::unordered_map<uint64_t, GpuInstances> instanceSets_;
  // Scratch, like the vectors below it: refilled for each pass or draw and kept as members so that
  // their memory is reused.
  std::vector<InstanceRun> runs_;
  std::vector<Sorted> opaque_, transparent_;
  std::vector<const LocalLight*> lights_;
  std::vector<SpriteVertex> sprites_;
  std::vector<uint32_t> spriteIdx_;
  std::vector<uint8_t> flip_;
};

}  // namespace

// The GL context must be current on the calling thread. When Init fails, the half-built renderer
// is destroyed here, its reason goes to error if the caller gave one, and nullptr is returned.
std::unique_ptr<Renderer> CreateGlRenderer(std::string* error) {
  auto r = std::make_unique<GlRenderer>();
  std::string why;
  if (!r->Init(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  return r;
}

}  // namespace tr::render
