// The GL 3.3 core side of the renderer: GPU copies of meshes and textures, the built-in shader
// programs, the scene image and the final pass.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/gpu.h"
#include "engine/render/render_internal.h"

namespace engine {
namespace detail {

namespace {
// Id of the context whose GL names count as valid now, 0 for none. Each GPU copy stores the id it
// was made under, and a mismatch means its names must be neither used nor deleted.
uint64_t gContext = 0;
// Counts up on every Init and is not reset by Shutdown, so a copy left over from an earlier
// context cannot match a later one.
uint64_t gNextContext = 0;
// GL names waiting for deletion. The Release functions below fill these lists without making a GL
// call, and DeletePending empties them while the context is there to delete in.
struct Trash {
  std::vector<GLuint> vaos, buffers, textures, fbos, rbos;
};
// The lists live on the heap and are not destroyed at program exit, so an object released by a
// static destructor still finds them.
Trash& T() {
  static Trash* t = new Trash();
  return *t;
}

// A linked program, its uniform locations (looked up once) and the values it holds: a uniform is
// uploaded only when its value changes, the program keeps it between frames.
struct Program {
  // 0 until a link succeeds. Together with `tried` it tells three states apart: not built yet (0,
  // false), ready (non-zero), and failed (0, true), where callers take a fallback instead of
  // compiling again on every draw.
  GLuint id = 0;
  bool tried = false;  // linked or failed: not tried again
  // Searched from front to back. A name the program lacks is stored too, with location -1, so it
  // costs one GL query and not one per draw.
  std::vector<std::pair<std::string, GLint>> cache;
  std::vector<std::array<uint32_t, 16>> values;  // by location; all bits set: never written
  // Returns the location of `name`, asking GL the first time and the cache afterwards. The cache
  // belongs to `id`, so it would be stale if this object were linked a second time.
  GLint U(const char* name) {
    for (auto& [n, l] : cache)
      if (n == name) return l;
    GLint l = glGetUniformLocation(id, name);
    cache.emplace_back(name, l);
    return l;
  }
  // True when `bytes` at `v` differ from what the uniform at `loc` holds (and records them).
  bool Changes(GLint loc, const void* v, size_t bytes) {
    // A variant that lacks a uniform gives -1. Stopping here keeps the vector index valid and lets
    // callers set a uniform without knowing whether this program has it.
    if (loc < 0) return false;
    // The table grows to the highest location seen. With three slots and location 5 it becomes six
    // long, and the new slots are filled with the "never written" pattern.
    if (size_t(loc) >= values.size()) {
      std::array<uint32_t, 16> never;
      never.fill(0xFFFFFFFFu);
      values.resize(size_t(loc) + 1, never);
    }
    // A slot is 16 words, 64 bytes, which is exactly one mat4. A larger type passed to Set would
    // run past the slot. The comparison is bytewise, so 0.0 and -0.0 count as different and cost
    // one extra upload.
    auto& slot = values[size_t(loc)];
    if (std::memcmp(slot.data(), v, bytes) == 0) return false;
    std::memcpy(slot.data(), v, bytes);
    return true;
  }
  // The Set overloads write through glUniform*, which acts on the current program. Call UseProgram
  // for this program first: otherwise the value lands in another program while `values` records it
  // here, and later calls skip the upload.
  void Set(const char* name, int v) {
    GLint l = U(name);
    if (Changes(l, &v, sizeof v)) glUniform1i(l, v);
  }
  void Set(const char* name, float v) {
    GLint l = U(name);
    if (Changes(l, &v, sizeof v)) glUniform1f(l, v);
  }
  void Set(const char* name, const glm::vec3& v) {
    GLint l = U(name);
    if (Changes(l, &v, sizeof v)) glUniform3fv(l, 1, glm::value_ptr(v));
  }
  void Set(const char* name, const glm::vec4& v) {
    GLint l = U(name);
    if (Changes(l, &v, sizeof v)) glUniform4fv(l, 1, glm::value_ptr(v));
  }
  void Set(const char* name, const glm::mat4& v) {
    GLint l = U(name);
    if (Changes(l, &v, sizeof v)) glUniformMatrix4fv(l, 1, GL_FALSE, glm::value_ptr(v));
  }
};

// Surface variants: bits 0-1 lit, lit with lightmap, unlit, dome; then textured, graded, the
// reflection, the projectors, the distance cut-out, the lightmap's colour and its shadow mask.
constexpr int kTextured = 4, kGraded = 8, kReflect = 16, kProjected = 32, kFaded = 64, kLmColor = 128, kLmMask = 256,
              kSurfaceVariants = 512;

// A driver that shades on the processor (Mesa's llvmpipe, softpipe and swrast, SwiftShader).
bool IsSoftwareRasteriser(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}
// Batches between two flushes on a software rasteriser (measured: 8 beats 4, 16 and 32, and one
// flush after the opaque scene, at 1280x720 in the race).
constexpr int kSoftwareFlushEvery = 8;

// Everything the renderer owns in one context. Init creates it and Shutdown deletes its GL objects
// before the struct itself, since the struct has no destructor that would do so.
struct Gl {
  // Indexed directly by the variant bits. For example 1 | 4 | 8 = 13 is lit with lightmap,
  // textured and graded.
  Program surface[kSurfaceVariants];
  Program sky[2], particle[2], post[2];  // [1]: graded
  // What this context has bound, so a draw changes only what differs. Reset (unknown) before
  // each camera and the final pass: the UI draws with the same context in between.
  GLuint program = 0;
  // -1 means unknown, which makes the next ActiveUnit call reach GL.
  int activeUnit = -1;
  // Texture name per unit, without its target. This works because each unit serves one target: 0,
  // 1, 2, 4 and 7 are 2D, 3 and 6 cube maps, 5 the 3D grade. Giving a unit a second target would
  // need the target stored as well. Units must stay below 8.
  GLuint bound[8] = {};
  bool grade = false;  // this camera's surfaces grade their colour through the LUT on unit 5
  // A software rasteriser starts on the frame's pixels only when its commands are flushed: a
  // flush every few batches lets its threads shade the first part of the scene while the rest is
  // still being submitted (without it, the whole frame waits for the last draw). 0: never.
  int flushEvery = 0;
  GLint maxSamples = 0;
  // The per-camera values of the surface variants.
  struct {
    // Filled by DrawCamera before its first DrawSurfaces call and read by UseSurface for every
    // batch.
    glm::mat4 viewProj{1.f}, projMatrix{1.f};
    glm::vec3 camPos{0.f}, sunDir{0.f, -1.f, 0.f};
    Color sun = Color::Black(), ambient, fogColor;
    // Fog mode, start, end and density. A mode of -1 stands for no fog.
    glm::vec4 fog{-1.f, 0.f, 1.f, 0.f};
    bool projectors = false, fade = false;
    float fadePct = 0.f, invFar = 0.001f, lutSize = 2.f;
  } cam;
  GLuint instanceVbo = 0, particleVao = 0, particleVbo = 0, emptyVao = 0;
  // Bound over unit 5 next to the grade texture, whose own filter and wrap settings it overrides.
  GLuint lutSampler = 0;
  // `white` stands in for a null texture in Bind2D, `black` for a missing projector texture.
  std::shared_ptr<Texture> white, black;
  std::shared_ptr<Cubemap> defaultCube;
  // The scene image.
  GLuint sceneFbo = 0, sceneTex = 0, sceneDepth = 0, msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
  // The size and sample count the scene image was built with. BindScene rebuilds it when one of
  // them differs from the request.
  int sceneW = 0, sceneH = 0, sceneSamples = -1;
  // Set by the first camera of a frame that draws to the screen, so that later cameras know there
  // is already a picture to keep.
  bool sceneBoundThisFrame = false;
  // The framebuffer that was bound when the frame began. It need not be 0.
  GLint screenFbo = 0;
  int screenW = 1, screenH = 1;
};
// Set by Init and null again after Shutdown. The helpers here dereference it unchecked, so they
// may run only between the two.
Gl* gGl = nullptr;

// Means "binding not known". 0 cannot serve for this, because 0 is a real state in GL: nothing
// bound.
constexpr GLuint kUnknown = 0xFFFFFFFFu;

// Makes the next UseProgram, ActiveUnit and BindTexture calls reach GL. It changes no GL state
// itself, and is needed wherever code that bypasses these helpers may have bound something.
void ForgetBindings() {
  auto& g = *gGl;
  g.program = kUnknown;
  g.activeUnit = -1;
  for (GLuint& b : g.bound) b = kUnknown;
}

void UseProgram(GLuint id) {
  if (gGl->program == id) return;
  glUseProgram(id);
  gGl->program = id;
}

void ActiveUnit(int unit) {
  if (gGl->activeUnit == unit) return;
  glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  gGl->activeUnit = unit;
}

// When the texture is already in place this returns before ActiveUnit, so the active unit
// afterwards may be a different one. Code that goes on to call glTexParameteri or glTexImage must
// call ActiveUnit itself.
void BindTexture(int unit, GLenum target, GLuint id) {
  if (gGl->bound[unit] == id) return;
  ActiveUnit(unit);
  glBindTexture(target, id);
  gGl->bound[unit] = id;
}

// Returns 0 when compilation fails, after logging the driver's message (cut to 2048 bytes) and
// deleting the shader, so the caller has nothing to clean up for it.
GLuint Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error("[RENDER] Shader compile failed: {0}", std::string(log));
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Compiles both stages before looking at either, so errors in both are logged. On failure p.id is
// 0 and no GL object is left behind.
bool Link(Program& p, const char* vs, const char* fs) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
  if (!v || !f) {
    // One stage may have compiled although the other failed, and that one must still be deleted.
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return false;
  }
  p.id = glCreateProgram();
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  // Attached shaders are only marked for deletion here. GL frees them when the program itself is
  // deleted.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    Log::Error("[RENDER] Shader link failed: {0}", std::string(log));
    glDeleteProgram(p.id);
    p.id = 0;
    return false;
  }
  return true;
}

// GLSL wants #version ahead of everything but comments and white space, so this text has to come
// first when a source is put together.
std::string Head(int grade) { return "#version 330 core\n#define GRADE " + std::to_string(grade) + "\n"; }

// Sampler units are program state and stay set, so this runs once per link. A sampler that the
// variant compiled out has location -1 and is passed over.
void SetSamplers(Program& p, std::initializer_list<std::pair<const char*, int>> units) {
  UseProgram(p.id);
  for (auto& [n, u] : units) p.Set(n, u);
}

// Turns the variant bits into #defines placed in front of both shader sources. Variant 13 (1 | 4 |
// 8) gives GRADE 1, MODE 0, LIGHTMAP 1, TEX 1 and 0 for the other flags.
bool LinkSurface(Program& p, int variant) {
  // Set before linking, so a failure is remembered too.
  p.tried = true;
  const int base = variant & 3;
  // Bases 0 and 1 share mode 0 and differ in LIGHTMAP. Base 2 becomes mode 1 and base 3 mode 2.
  const int mode = base == 3 ? 2 : base == 2 ? 1 : 0, lightmap = base == 1 ? 1 : 0;
  auto flag = [&](const char* name, int bit) {
    return std::string("#define ") + name + ((variant & bit) ? " 1\n" : " 0\n");
  };
  std::string head = Head((variant & kGraded) ? 1 : 0) + "#define MODE " + std::to_string(mode) +
                     "\n#define LIGHTMAP " + std::to_string(lightmap) + "\n" + flag("TEX", kTextured) +
                     flag("REFLECT", kReflect) + flag("PROJECTORS", kProjected) + flag("FADE", kFaded) +
                     flag("LM_COLOR", kLmColor) + flag("LM_MASK", kLmMask);
  std::string vs = head + kSurfaceVs, fs = head + kGradeGlsl + kSurfaceFs;
  if (!Link(p, vs.c_str(), fs.c_str())) return false;
  SetSamplers(
      p, {{"uMainTex", 0}, {"uLightmap", 1}, {"uShadowMask", 2}, {"uReflection", 3}, {"uProjTex", 4}, {"uLut", 5}});
  return true;
}

// A program whose fragment shader may grade (the sky, the final pass, the particles): the grade
// on unit 5, `texture` the program's own sampler on `unit`.
bool LinkGraded(Program& p, int grade, const char* vs, const char* fsBody, const char* texture, int unit) {
  p.tried = true;
  std::string fs = Head(grade) + kGradeGlsl + fsBody;
  if (!Link(p, vs, fs.c_str())) return false;
  SetSamplers(p, {{texture, unit}, {"uLut", 5}});
  return true;
}
bool LinkSky(Program& p, int grade) { return LinkGraded(p, grade, kSkyVs, kSkyFs, "uCube", 6); }
bool LinkPost(Program& p, int grade) { return LinkGraded(p, grade, kSkyVs, kPostFs, "uScene", 0); }
bool LinkParticle(Program& p, int grade) { return LinkGraded(p, grade, kParticleVs, kParticleFs, "uMainTex", 0); }

// Binds the colour grade of `lut` (a strip of N*N x N: red along a square, blue across the
// squares, green up) as an N x N x N texture, made from the strip on first use and again when
// the strip changes.
void BindLut(const Texture* lut, int unit) {
  // A strip can hold a 2D copy (made by Bind2D) and this 3D copy at once. Each has its own version
  // number, so refreshing one does not make the other look current.
  auto& g = lut->gpu;
  // Names from another context are dropped without deleting them: in this context the same numbers
  // may belong to other objects.
  if (g.context != gContext) g = {};
  if (!g.lut3d || g.lut3dVersion != lut->version) {
    const Image& im = lut->image;
    const int n = lut->height();
    // Four bytes a texel, red running fastest, then green, then blue, which is the order
    // glTexImage3D reads. Each memcpy below moves one run of n reds. With n = 16, blue 2 and green
    // 3 come from x = 32 in row 12 and go to texel (2 * 16 + 3) * 16 = 560, byte 2240.
    std::vector<uint8_t> cube(size_t(n) * size_t(n) * size_t(n) * 4, 255);
    if (im.IsValid() && im.channels == 4 && im.width == n * n && im.height == n) {
      // The image's rows run top down: green 0 is its last row.
      for (int b = 0; b < n; ++b)
        for (int gr = 0; gr < n; ++gr)
          std::memcpy(&cube[(size_t(b) * size_t(n) + size_t(gr)) * size_t(n) * 4],
                      &im.pixels[im.Offset(b * n, n - 1 - gr)], size_t(n) * 4);
    } else {
      for (int b = 0; b < n; ++b)
        for (int gr = 0; gr < n; ++gr)
          for (int r = 0; r < n; ++r) {
            uint8_t* px = &cube[((size_t(b) * size_t(n) + size_t(gr)) * size_t(n) + size_t(r)) * 4];
            // Without a usable strip the cube is an identity grade: each channel runs evenly from
            // 0 to 255. With n = 16, red 5 becomes 5 * 255 / 15 = 85.
            px[0] = uint8_t(r * 255 / (n - 1));
            px[1] = uint8_t(gr * 255 / (n - 1));
            px[2] = uint8_t(b * 255 / (n - 1));
          }
    }
    if (!g.lut3d) glGenTextures(1, &g.lut3d);
    // The upload needs this unit active even if the texture is already bound to it, so it binds
    // directly and then records the binding by hand.
    ActiveUnit(unit);
    glBindTexture(GL_TEXTURE_3D, g.lut3d);
    gGl->bound[unit] = g.lut3d;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, n, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, cube.data());
    // There is a single level. Without this limit a mipmapping filter, which is GL's default,
    // would treat the texture as incomplete.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    g.lut3dVersion = lut->version;
    g.context = gContext;
  }
  BindTexture(unit, GL_TEXTURE_3D, g.lut3d);
  // Stays on the unit until glBindSampler(unit, 0), so DrawCamera and Present both unbind it when
  // they finish.
  glBindSampler(GLuint(unit), gGl->lutSampler);
}

// Brings the mesh's vertex array and buffers up to date with its version, and returns at once if
// they are. In that case the vertex array is not bound, so callers must bind it themselves, as
// PointInstances does.
void Upload(const Mesh& m) {
  auto& g = m.gpu;
  if (g.context == gContext && g.version == m.version && g.vao) return;
  if (g.context != gContext) g = {};
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    // The attribute setup and the index buffer binding are recorded in the bound vertex array, so
    // they are made once here and come back with it.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // 14 floats, 56 bytes a vertex: position at byte 0, normal at 12, colour at 24, uv at 40 and
    // uv2 at 48. The order of `src` below must match.
    const GLsizei stride = 14 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (void*)(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, (void*)(10 * sizeof(float)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, (void*)(12 * sizeof(float)));
    // Attributes 5 to 11 advance once per instance. Their pointers are left unset here because
    // they depend on the batch; PointInstances sets them before each draw.
    for (GLuint a = 5; a <= 11; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
  } else {
    glBindVertexArray(g.vao);
  }
  size_t n = m.positions.size();
  std::vector<float> v(n * 14);
  for (size_t i = 0; i < n; ++i) {
    float* d = &v[i * 14];
    // An array whose length differs from the positions counts as missing and is replaced: normals
    // point up, colours are white, uv is zero, and uv2 takes the value of uv.
    glm::vec3 nr = m.normals.size() == n ? m.normals[i] : glm::vec3(0, 1, 0);
    glm::vec4 c = m.colors.size() == n ? m.colors[i] : glm::vec4(1.f);
    glm::vec2 uv = m.uv.size() == n ? m.uv[i] : glm::vec2(0.f);
    glm::vec2 uv2 = m.uv2.size() == n ? m.uv2[i] : uv;
    float src[14] = {m.positions[i].x,
                     m.positions[i].y,
                     m.positions[i].z,
                     nr.x,
                     nr.y,
                     nr.z,
                     c.r,
                     c.g,
                     c.b,
                     c.a,
                     uv.x,
                     uv.y,
                     uv2.x,
                     uv2.y};
    std::memcpy(d, src, sizeof src);
  }
  std::vector<uint32_t> idx;
  idx.reserve(m.indices.size());
  // An index beyond the last vertex is replaced by 0, so the GPU does not read outside the vertex
  // buffer. The triangle is drawn misshapen, not dropped.
  for (uint32_t i : m.indices) idx.push_back(i < n ? i : 0);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
  // This binding belongs to the current vertex array, so the mesh's own must be bound here. Both
  // branches above see to that.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
  g.version = m.version;
  g.context = gContext;
}

// Sets the first mip level that may be sampled. The texture must be bound on the active unit,
// since glTexParameteri works on that.
void ApplyMipLimit(const Texture& t) {
  auto& g = t.gpu;
  if (!t.mipmaps) return;
  // Counts the levels of a full chain: 256x64 halves 256 eight times down to 1 and has 9. The
  // limit is clamped to 0..8 there, so at least the 1x1 level stays usable.
  int levels = 1;
  for (int s = std::max(t.width(), t.height()); s > 1; s >>= 1) ++levels;
  int base = std::clamp(QualitySettings::globalTextureMipmapLimit, 0, levels - 1);
  if (base != g.baseLevel) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
    g.baseLevel = base;
  }
}

GLuint EnsureRenderTarget(RenderTexture& rt);

// Binds a texture on `unit`, uploading it first if its GPU copy is missing, outdated or from
// another context, and returns its GL name. A null texture becomes plain white, so a shader that
// multiplies by it is unaffected.
GLuint Bind2D(const Texture* t, int unit) {
  if (!t) t = gGl->white.get();
  auto& g = t->gpu;
  // A render texture has its pixels on the GPU, so it skips the upload from `image` and its
  // version check.
  if (auto* rt = dynamic_cast<const RenderTexture*>(t)) {
    ActiveUnit(unit);
    GLuint id = EnsureRenderTarget(const_cast<RenderTexture&>(*rt));
    gGl->bound[unit] = kUnknown;  // making the target may have bound its texture here
    BindTexture(unit, GL_TEXTURE_2D, id);
    return id;
  }
  if (g.context != gContext) g = {};
  if (!g.tex || g.version != t->version) {
    if (!g.tex) glGenTextures(1, &g.tex);
    ActiveUnit(unit);
    glBindTexture(GL_TEXTURE_2D, g.tex);
    gGl->bound[unit] = g.tex;
    const Image& im = t->image;
    if (im.IsValid() && im.channels == 4) {
      // The image is stored top row first while GL takes the bottom row first, so the rows are
      // reversed: in an image 4 high, row 0 of the upload is source row 3.
      std::vector<uint8_t> flipped(im.pixels.size());
      size_t row = size_t(im.width) * 4;
      for (int y = 0; y < im.height; ++y)
        std::memcpy(&flipped[size_t(y) * row], &im.pixels[size_t(im.height - 1 - y) * row], row);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, im.width, im.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    } else {
      // An image that is invalid or not four-channel shows up as a single magenta texel and not as
      // undefined contents.
      const uint8_t magenta[4] = {255, 0, 255, 255};
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    }
    GLint wrap = t->clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->linear ? GL_LINEAR : GL_NEAREST);
    if (t->mipmaps) {
      glGenerateMipmap(GL_TEXTURE_2D);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      t->linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->linear ? GL_LINEAR : GL_NEAREST);
    }
    g.baseLevel = 0;
    g.version = t->version;
    g.context = gContext;
    g.width = im.width;
    g.height = im.height;
  } else {
    BindTexture(unit, GL_TEXTURE_2D, g.tex);
  }
  // Checked on each bind, so a changed quality setting takes effect without a new upload. The
  // texture's size is not considered here; ApplyMipLimit clamps to its real level count.
  if (t->mipmaps && g.baseLevel != std::clamp(QualitySettings::globalTextureMipmapLimit, 0, 31)) {
    // BindTexture may have returned without touching the active unit, and ApplyMipLimit needs the
    // right one.
    ActiveUnit(unit);
    ApplyMipLimit(*t);
  }
  return g.tex;
}

// The cube map counterpart of Bind2D, with the default gradient cube for null. Rows are not
// reversed here, because GL takes cube faces top row first.
void BindCube(const Cubemap* c, int unit) {
  if (!c) c = gGl->defaultCube.get();
  auto& g = c->gpu;
  if (g.context != gContext) g = {};
  if (!g.tex || g.version != c->version) {
    if (!g.tex) glGenTextures(1, &g.tex);
    ActiveUnit(unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, g.tex);
    gGl->bound[unit] = g.tex;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int f = 0; f < 6; ++f) {
      const Image& im = c->faces[size_t(f)];
      if (im.IsValid() && im.channels == 4 && im.width == im.height)
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, im.width, im.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, im.pixels.data());
      else {
        const uint8_t grey[4] = {128, 128, 128, 255};
        glTexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey);
      }
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    g.version = c->version;
    g.context = gContext;
  } else {
    BindTexture(unit, GL_TEXTURE_CUBE_MAP, g.tex);
  }
}

// Returns the colour texture of `rt`, building texture, framebuffer and optional depth buffer when
// there are none for this context or the size has changed. It may run in the middle of a camera's
// draws, through Bind2D, so it puts back the framebuffer and 2D texture it found.
GLuint EnsureRenderTarget(RenderTexture& rt) {
  auto& g = rt.gpu;
  if (g.context != gContext) g = {};
  if (g.fbo && g.width == rt.width() && g.height == rt.height()) return g.tex;
  // Queues the old objects and clears `g`, so the names generated below do not overwrite ones
  // still to be deleted.
  ReleaseTextureGpu(g);
  GLint prevTex = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
  glGenTextures(1, &g.tex);
  glBindTexture(GL_TEXTURE_2D, g.tex);
  GLenum internal = rt.format() == RenderTextureFormat::RGB565 ? GL_RGB565 : GL_RGBA8;
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), rt.width(), rt.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  GLint prevFbo = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);
  glGenFramebuffers(1, &g.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.tex, 0);
  // With 0 depth bits there is no depth attachment. Up to 16 bits gives a 16-bit buffer and
  // anything above that a 24-bit one.
  if (rt.depthBits() > 0) {
    glGenRenderbuffers(1, &g.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, g.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, rt.depthBits() <= 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                          rt.width(), rt.height());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    Log::Error("[RENDER] Render texture '{0}' ({1}x{2}) is not usable on this GPU", rt.name, rt.width(), rt.height());
  // Without this, the draws that follow in the camera that asked for the texture would go into the
  // new target.
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prevFbo));
  glBindTexture(GL_TEXTURE_2D, GLuint(prevTex));
  g.width = rt.width();
  g.height = rt.height();
  g.context = gContext;
  return g.tex;
}

// Deletes at once instead of queueing, so the context must be current. The cleared size cannot
// match a real request, because DrawCamera asks for at least 1x1, and so the next BindScene builds
// the image again.
void DeleteScene() {
  auto& g = *gGl;
  if (g.sceneFbo) glDeleteFramebuffers(1, &g.sceneFbo);
  if (g.msaaFbo) glDeleteFramebuffers(1, &g.msaaFbo);
  if (g.sceneTex) glDeleteTextures(1, &g.sceneTex);
  GLuint rbs[3] = {g.sceneDepth, g.msaaColor, g.msaaDepth};
  for (GLuint r : rbs)
    if (r) glDeleteRenderbuffers(1, &r);
  g.sceneFbo = g.msaaFbo = g.sceneTex = g.sceneDepth = g.msaaColor = g.msaaDepth = 0;
  g.sceneW = g.sceneH = 0;
  g.sceneSamples = -1;
}

// Binds the scene image (made or resized as needed) as the draw target.
void BindScene(int w, int h) {
  // Binds textures and framebuffers directly, past the binding cache. DrawCamera therefore calls
  // ForgetBindings after this and not before.
  auto& g = *gGl;
  // Limited to what the GPU offers, as asking for more samples than GL_MAX_SAMPLES is a GL error.
  int samples = std::min(QualitySettings::EffectiveSamples(), int(g.maxSamples));
  if (g.sceneW != w || g.sceneH != h || g.sceneSamples != samples) {
    DeleteScene();
    glGenTextures(1, &g.sceneTex);
    glBindTexture(GL_TEXTURE_2D, g.sceneTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &g.sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, g.sceneFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.sceneTex, 0);
    // With samples, drawing goes to multisampled colour and depth buffers, and `sceneFbo` holds
    // just the texture that Present resolves into. Without them the depth buffer is attached to
    // `sceneFbo`, still bound from above, and drawing goes straight to the texture.
    if (samples > 0) {
      glGenFramebuffers(1, &g.msaaFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, g.msaaFbo);
      glGenRenderbuffers(1, &g.msaaColor);
      glBindRenderbuffer(GL_RENDERBUFFER, g.msaaColor);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.msaaColor);
      glGenRenderbuffers(1, &g.msaaDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, g.msaaDepth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.msaaDepth);
    } else {
      glGenRenderbuffers(1, &g.sceneDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, g.sceneDepth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.sceneDepth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error("[RENDER] The scene image ({0}x{1}) is not usable", w, h);
    g.sceneW = w;
    g.sceneH = h;
    g.sceneSamples = samples;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, g.msaaFbo ? g.msaaFbo : g.sceneFbo);
}

glm::vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

// Sets the three gradient colours for the dome and the sky. A colour the material does not define
// keeps its built-in default, and so do all three when there is no material. `p` must be the
// current program.
void SetGradient(Program& p, const Material* m) {
  Color sky(0.36f, 0.58f, 0.9f), hor(0.85f, 0.9f, 0.95f), gr(0.4f, 0.42f, 0.45f);
  if (m) {
    if (auto i = m->colors.find("_SkyColor"); i != m->colors.end()) sky = i->second;
    if (auto i = m->colors.find("_HorizonColor"); i != m->colors.end()) hor = i->second;
    if (auto i = m->colors.find("_GroundColor"); i != m->colors.end()) gr = i->second;
  }
  p.Set("uSky", Rgb(sky));
  p.Set("uHorizon", Rgb(hor));
  p.Set("uGround", Rgb(gr));
}

// Aims attributes 5 to 11 at the batch's first instance. GL 3.3 has no base-instance draw, so the
// start goes into the pointers: for first = 10, attribute 7 begins at 10 * sizeof(InstanceData) +
// 32. InstanceData must therefore begin with seven vec4s in attribute order.
void PointInstances(GLuint vao, uint32_t first) {
  glBindVertexArray(vao);
  // glVertexAttribPointer captures the array buffer bound at that moment, and Upload may have left
  // the mesh's vertex buffer there.
  glBindBuffer(GL_ARRAY_BUFFER, gGl->instanceVbo);
  const GLsizei stride = sizeof(InstanceData);
  const size_t base = size_t(first) * sizeof(InstanceData);
  for (GLuint a = 0; a < 7; ++a)
    glVertexAttribPointer(5 + a, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + a * sizeof(glm::vec4)));
}

// Makes the surface variant current (linked on first use), with this camera's values; only
// the values that changed are uploaded.
Program& UseSurface(int variant) {
  auto& g = *gGl;
  // Added here and not by the caller, so grading is decided once per camera.
  if (g.grade) variant |= kGraded;
  Program* pp = &g.surface[variant];
  if (!pp->id && !pp->tried && !LinkSurface(*pp, variant))
    Log::Error("[RENDER] Surface shader variant {0} did not build; drawing with the plain one", variant);
  // The plain textured program of the same base was linked in Init, so this fallback has an id.
  // Extra uniforms set for the requested variant are skipped there, since their location is -1.
  if (!pp->id) pp = &g.surface[(variant & 3) | kTextured];
  Program& p = *pp;
  UseProgram(p.id);
  auto& c = g.cam;
  p.Set("uViewProj", c.viewProj);
  p.Set("uCamPos", c.camPos);
  p.Set("uSunDir", c.sunDir);
  p.Set("uSunColor", Rgb(c.sun));
  p.Set("uAmbient", Rgb(c.ambient));
  p.Set("uFog", c.fog);
  p.Set("uFogColor", Rgb(c.fogColor));
  // Looked up just where the variant uses them, which spares the other programs the name search.
  if (variant & kProjected) p.Set("uProjMatrix", c.projMatrix);
  if (variant & kFaded) {
    p.Set("uFadePct", c.fadePct);
    p.Set("uInvFar", c.invFar);
  }
  if (g.grade) p.Set("uLutSize", c.lutSize);
  return p;
}

// Draws the batches in list order with the cheapest variant each can use. Blending and depth
// writes come from the caller, and UploadInstances must already have filled the buffer that
// `first` and `count` refer to.
void DrawSurfaces(const std::vector<Batch>& batches) {
  int drawn = 0;
  for (const Batch& b : batches) {
    if (!b.mesh || b.count == 0) continue;
    // Counts batches really drawn. With an interval of 8 the flush comes before the 9th, 17th and
    // 25th.
    if (gGl->flushEvery > 0 && drawn > 0 && drawn % gGl->flushEvery == 0) glFlush();
    ++drawn;
    const Material& m = *b.material;
    // A lightmap may bring colour, a shadow mask or both. One whose parts are both missing, or
    // whose mask alone is present while shadows are disabled, leaves the batch with the plain lit
    // base.
    bool lmColor = b.lightmap && b.lightmap->lightmapColor;
    bool lmMask = b.lightmap && b.lightmap->shadowMask && QualitySettings::shadows != ShadowQuality::Disable;
    int variant = b.shader == ShaderKind::Dome                                                  ? 3
                  : (b.shader == ShaderKind::Unlit || b.shader == ShaderKind::UnlitTransparent) ? 2
                  : (lmColor || lmMask)                                                         ? 1
                                                                                                : 0;
    // A textured lit batch with lightmap colour, no mask and none of the extras ends up as 1 | 4 |
    // 128 = 133, and as 141 once UseSurface adds grading.
    if (b.mainTexture) variant |= kTextured;
    const auto& c = gGl->cam;
    const float gloss = m.GetFloat("_Glossiness", 0.f) * RenderSettings::reflectionIntensity;
    const bool lit = (variant & 3) < 2, dome = (variant & 3) == 3;
    // The simple look (lower shader detail) has neither the reflection, the projectors nor the cut-out.
    if (lit && !b.simple && gloss > 0.f) variant |= kReflect;
    if (lit && !b.simple && c.projectors) variant |= kProjected;
    if (!dome && !b.simple && c.fade && c.fadePct > 0.f) variant |= kFaded;
    // Restricted to the lightmapped base, so an unlit batch or a dome that carries a lightmap
    // neither selects another variant nor binds the maps.
    if ((variant & 3) == 1) variant |= (lmColor ? kLmColor : 0) | (lmMask ? kLmMask : 0);
    // Makes the program current, which every p.Set below depends on.
    Program& p = UseSurface(variant);
    p.Set("uColor", glm::vec4(m.color.r, m.color.g, m.color.b, m.color.a));
    p.Set("uEmission", Rgb(m.emission));
    p.Set("uEmissionFogged", b.shader == ShaderKind::Emissive ? 0 : 1);
    if (b.mainTexture) Bind2D(b.mainTexture, 0);
    if (variant & kLmColor) Bind2D(b.lightmap->lightmapColor.get(), 1);
    if (variant & kLmMask) Bind2D(b.lightmap->shadowMask.get(), 2);
    if (variant & kReflect) p.Set("uReflect", gloss);
    if (dome) SetGradient(p, &m);
    // Must come before PointInstances, as it creates the vertex array that is passed on.
    Upload(*b.mesh);
    PointInstances(b.mesh->gpu.vao, b.first);
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(b.mesh->indices.size()), GL_UNSIGNED_INT, nullptr, GLsizei(b.count));
  }
}
}  // namespace

uint64_t CurrentGlContext() { return gContext; }
// Changes just the id that GPU copies are compared with. Neither `gGl` nor the actual GL context
// is switched.
void SetCurrentGlContext(uint64_t id) { gContext = id; }

// Queues the mesh's names for DeletePending if they belong to the current context, and clears them
// in either case. Names from another context are forgotten, as deleting those numbers here could
// hit unrelated objects.
void ReleaseMeshGpu(Mesh::Gpu& g) {
  if (g.context != 0 && g.context == gContext) {
    if (g.vao) T().vaos.push_back(g.vao);
    if (g.vbo) T().buffers.push_back(g.vbo);
    if (g.ibo) T().buffers.push_back(g.ibo);
  }
  g = {};
}

// Works as ReleaseMeshGpu does, for the textures, framebuffers and renderbuffers of a texture or
// render target.
void ReleaseTextureGpu(TextureGpu& g) {
  if (g.context != 0 && g.context == gContext) {
    for (GLuint t : {g.tex, g.lut3d})
      if (t) T().textures.push_back(t);
    for (GLuint f : {g.fbo, g.msaaFbo})
      if (f) T().fbos.push_back(f);
    for (GLuint r : {g.depth, g.msaaColor, g.msaaDepth})
      if (r) T().rbos.push_back(r);
  }
  g = {};
}

bool GlBackend::Init() {
  // From here on, copies made under an earlier context count as missing and are uploaded again
  // when next used.
  gContext = ++gNextContext;
  T() = {};
  gGl = new Gl();
  auto& g = *gGl;
  ForgetBindings();
  // The plain textured variants are built up front (a driver that cannot build them cannot
  // draw); the others on their first use.
  bool ok =
      LinkSurface(g.surface[0 | kTextured], 0 | kTextured) && LinkSurface(g.surface[1 | kTextured], 1 | kTextured) &&
      LinkSurface(g.surface[2 | kTextured], 2 | kTextured) && LinkSurface(g.surface[3 | kTextured], 3 | kTextured) &&
      LinkSky(g.sky[0], 0) && LinkParticle(g.particle[0], 0) && LinkPost(g.post[0], 0);
  // The chain above stops at the first failure. Shutdown copes with the half-built state because
  // it tests each name before deleting it.
  if (!ok) {
    Shutdown();
    return false;
  }
  glUseProgram(0);
  // Keeps the cached program in step with the direct glUseProgram call.
  g.program = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &g.maxSamples);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer && IsSoftwareRasteriser(renderer)) g.flushEvery = kSoftwareFlushEvery;
  glGenBuffers(1, &g.instanceVbo);
  // A core profile refuses to draw without a vertex array, even when the shader reads no
  // attributes, as in the sky and the final pass.
  glGenVertexArrays(1, &g.emptyVao);
  glGenVertexArrays(1, &g.particleVao);
  glGenBuffers(1, &g.particleVbo);
  glBindVertexArray(g.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.particleVbo);
  // Two triangles that form a square from -1 to 1, shared by every particle. Attribute 0 steps per
  // vertex.
  const float corners[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  // Particles read three of the instance vec4s, at the same attribute numbers PointInstances uses.
  // DrawCamera sets the pointers for each batch.
  for (GLuint a : {5u, 8u, 9u}) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  glGenSamplers(1, &g.lutSampler);
  glSamplerParameteri(g.lutSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(g.lutSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(g.lutSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(g.lutSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(g.lutSampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  g.white = Texture::Solid(Color::White());
  g.black = Texture::Solid(Color::Black());
  g.defaultCube = Cubemap::Gradient(Color(0.45f, 0.6f, 0.85f), Color(0.8f, 0.84f, 0.9f), Color(0.35f, 0.35f, 0.35f), 4);
  context_ = gContext;
  return true;
}

// Does nothing when Init has not run or Shutdown already has. The context must still be current,
// since the deletions below are GL calls.
void GlBackend::Shutdown() {
  if (!gGl) return;
  DeletePending();
  auto& g = *gGl;
  for (Program& p : g.surface)
    if (p.id) glDeleteProgram(p.id);
  for (Program* p : {&g.sky[0], &g.sky[1], &g.particle[0], &g.particle[1], &g.post[0], &g.post[1]})
    if (p->id) glDeleteProgram(p->id);
  if (g.instanceVbo) glDeleteBuffers(1, &g.instanceVbo);
  if (g.particleVbo) glDeleteBuffers(1, &g.particleVbo);
  if (g.emptyVao) glDeleteVertexArrays(1, &g.emptyVao);
  if (g.particleVao) glDeleteVertexArrays(1, &g.particleVao);
  if (g.lutSampler) glDeleteSamplers(1, &g.lutSampler);
  DeleteScene();
  // Objects still holding GPU copies of this context forget them: the context goes away.
  gContext = 0;
  g.white.reset();
  g.black.reset();
  g.defaultCube.reset();
  delete gGl;
  gGl = nullptr;
  T() = {};
  context_ = 0;
}

// Deletes the queued names in the current context and empties the lists, so that no name is
// deleted twice.
void GlBackend::DeletePending() {
  auto& t = T();
  if (!t.vaos.empty()) glDeleteVertexArrays(GLsizei(t.vaos.size()), t.vaos.data());
  if (!t.buffers.empty()) glDeleteBuffers(GLsizei(t.buffers.size()), t.buffers.data());
  if (!t.textures.empty()) glDeleteTextures(GLsizei(t.textures.size()), t.textures.data());
  if (!t.fbos.empty()) glDeleteFramebuffers(GLsizei(t.fbos.size()), t.fbos.data());
  if (!t.rbos.empty()) glDeleteRenderbuffers(GLsizei(t.rbos.size()), t.rbos.data());
  t = {};
}

// Must run before the frame's cameras. It records what counts as the screen, which DrawCamera and
// Present return to, and overwrites the caller's size with the current viewport's unless that is
// empty.
void GlBackend::BeginFrame(int& width, int& height) {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  if (vp[2] > 0 && vp[3] > 0) {
    width = vp[2];
    height = vp[3];
  }
  gGl->screenW = width;
  gGl->screenH = height;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &gGl->screenFbo);
  gGl->sceneBoundThisFrame = false;
}

// Holds the instances of the frame's batches in one buffer, which DrawCamera's passes address by
// Batch::first. It therefore has to run before the cameras are drawn.
void GlBackend::UploadInstances(const std::vector<InstanceData>& instances) {
  if (instances.empty()) return;
  // One call a frame: new storage (the driver need not wait for last frame's draws) and the data.
  glBindBuffer(GL_ARRAY_BUFFER, gGl->instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(InstanceData)), instances.data(), GL_STREAM_DRAW);
}

// Draws one view into its render texture, the scene image or the screen. The order is opaque,
// background, sky, transparent, particles, and each step relies on the depth left by the ones
// before. Afterwards the screen framebuffer is bound again and the state reset for other users of
// the context.
void GlBackend::DrawCamera(const View& v, const DrawList& list, bool toScreen) {
  auto& g = *gGl;
  Camera& cam = *v.camera;
  int w = v.width, h = v.height;
  const bool sceneImage = !v.target && UseSceneImage();
  if (v.target) {
    EnsureRenderTarget(*v.target);
    glBindFramebuffer(GL_FRAMEBUFFER, v.target->gpu.fbo);
  } else if (sceneImage) {
    float s = QualitySettings::EffectiveRenderScale();
    // Rounds to the nearest pixel: 333 at scale 0.5 is 166.5 and becomes 167. The lower bound
    // keeps a tiny view from ending up with size 0.
    w = std::max(1, int(float(w) * s + 0.5f));
    h = std::max(1, int(float(h) * s + 0.5f));
    BindScene(w, h);
    // Tells Present that there is an image to put on the screen.
    sceneImageUsed = true;
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g.screenFbo));
  }
  // After the target setup, which binds past the cache, and before the first draw.
  ForgetBindings();
  glViewport(0, 0, w, h);
  // glClear obeys the scissor box and the write masks, so leftovers from other drawing would make
  // the clear below incomplete.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  bool firstOnScene = toScreen && !g.sceneBoundThisFrame;
  if (toScreen) g.sceneBoundThisFrame = true;
  switch (cam.clearFlags) {
    case CameraClearFlags::Skybox:
    case CameraClearFlags::SolidColor:
      // A solid clear into a render texture keeps the colour's alpha, so a view drawn there (the
      // garage's bike) can be laid over the UI with its background left out.
      glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b,
                   v.target && cam.clearFlags == CameraClearFlags::SolidColor ? cam.backgroundColor.a : 1.f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Depth:
      // The scene image still holds the previous frame, so the first camera clears its colour as
      // well. A later camera clears depth alone and draws over the picture already there.
      if (firstOnScene && sceneImage) {
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      } else {
        glClear(GL_DEPTH_BUFFER_BIT);
      }
      break;
    case CameraClearFlags::Nothing:
      break;
  }
  glEnable(GL_DEPTH_TEST);
  // With the buffer cleared to 1.0, a fragment exactly on the far plane still passes. GL_LESS
  // would reject it.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);

  // Drawn straight onto the screen, the surfaces grade their own colour: no full-screen pass.
  const Texture* lut = toScreen && !sceneImage ? v.lut : nullptr;
  // Must be set before the first DrawSurfaces, as UseSurface picks the graded variants by it.
  g.grade = lut != nullptr;
  if (lut) BindLut(lut, 5);

  glm::mat4 viewProj = v.proj * v.view;
  auto& c = g.cam;
  c.viewProj = viewProj;
  c.camPos = v.position;
  c.lutSize = lut ? float(lut->height()) : 2.f;
  Light* sun = RenderSettings::ActiveSun();
  // Without a sun the light is black, and the direction is just a valid unit vector.
  c.sunDir = sun ? glm::normalize(sun->direction()) : glm::vec3(0, -1, 0);
  c.sun = sun ? Color(sun->color.r * sun->intensity, sun->color.g * sun->intensity, sun->color.b * sun->intensity)
              : Color::Black();
  const float ai = RenderSettings::ambientIntensity;
  c.ambient = Color(RenderSettings::ambientLight.r * ai, RenderSettings::ambientLight.g * ai,
                    RenderSettings::ambientLight.b * ai);
  c.fog = {RenderSettings::fog ? float(int(RenderSettings::fogMode)) : -1.f, RenderSettings::fogStartDistance,
           RenderSettings::fogEndDistance, RenderSettings::fogDensity};
  c.fogColor = RenderSettings::fogColor;
  // Bound once for the whole camera. The surface draws leave unit 3 alone and the sky puts its
  // cube on unit 6, so the reflection stays in place.
  BindCube(RenderSettings::customReflection.get(), 3);
  c.projectors = Shader::IsKeywordEnabled("PROJECTORS");
  if (c.projectors) {
    auto tex = Shader::GetGlobalTexture("_ProjTex");
    Bind2D(tex ? tex.get() : g.black.get(), 4);
    static const std::string kProjectorMatrix = "_ProjectorMatrix";
    c.projMatrix = Shader::GetGlobalMatrix(kProjectorMatrix);
  }
  c.fade = Shader::IsKeywordEnabled("FADE_CUTOUT");
  c.fadePct = Shader::GetGlobalFloat("_FadePercentage", 0.f);
  float customFar = Shader::GetGlobalFloat("_CustomFarPlane", 0.f);
  c.invFar = customFar > 0.f ? customFar : 1.f / std::max(cam.farClipPlane, 0.001f);

  DrawSurfaces(list.opaque);

  // Behind everything, where the opaque scene left the far plane: the dome first, writing its
  // depth, then the sky only where neither covered anything (the depth test rejects the rest
  // before it is shaded).
  DrawSurfaces(list.background);
  // From here on the sky, transparent surfaces and particles are tested against depth but do not
  // write it, so they cannot hide one another.
  glDepthMask(GL_FALSE);
  if (cam.clearFlags == CameraClearFlags::Skybox && RenderSettings::skybox &&
      RenderSettings::skybox->shader == ShaderKind::Skybox) {
    Program* spp = &g.sky[g.grade ? 1 : 0];
    if (!spp->id && !spp->tried) LinkSky(*spp, g.grade ? 1 : 0);
    // The ungraded sky exists since Init. If the graded one does not build, the sky is drawn
    // without the grade.
    if (!spp->id) spp = &g.sky[0];
    auto& sp = *spp;
    const Material* sm = RenderSettings::skybox.get();
    UseProgram(sp.id);
    sp.Set("uInvViewProj", glm::inverse(viewProj));
    sp.Set("uCamPos", v.position);
    sp.Set("uHasCube", sm->cubemap ? 1 : 0);
    if (sm->cubemap) BindCube(sm->cubemap.get(), 6);
    SetGradient(sp, sm);
    sp.Set("uTint", glm::vec4(sm->color.r, sm->color.g, sm->color.b, 1.f));
    if (g.grade) sp.Set("uLutSize", c.lutSize);
    // The sky is a single triangle without vertex data, so its winding should not decide whether
    // it is seen.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(g.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_CULL_FACE);
  }

  // Transparent surfaces, far to near.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  DrawSurfaces(list.transparent);

  if (!list.particles.empty()) {
    Program* ppp = &g.particle[g.grade ? 1 : 0];
    if (!ppp->id && !ppp->tried) LinkParticle(*ppp, g.grade ? 1 : 0);
    if (!ppp->id) ppp = &g.particle[0];
    auto& pp = *ppp;
    UseProgram(pp.id);
    pp.Set("uViewProj", viewProj);
    pp.Set("uRight", cam.transform().right());
    pp.Set("uUp", cam.transform().up());
    if (g.grade) pp.Set("uLutSize", c.lutSize);
    glDisable(GL_CULL_FACE);
    for (const Batch& b : list.particles) {
      const Material* m = b.material;
      // Particles without a material are additive. With one, `_Additive` decides, and when it is
      // not set a Lit material counts as additive and others as alpha blended.
      bool additive = !m || m->GetFloat("_Additive", m->shader == ShaderKind::Lit ? 1.f : 0.f) >= 0.5f;
      glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      Color col = m ? m->color : Color::White();
      pp.Set("uColor", glm::vec4(col.r, col.g, col.b, col.a));
      Bind2D(m ? m->mainTexture.get() : nullptr, 0);
      glBindVertexArray(g.particleVao);
      glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
      const GLsizei stride = sizeof(InstanceData);
      size_t base = size_t(b.first) * sizeof(InstanceData);
      // Same layout as in PointInstances: attribute 5 + k reads the k-th vec4, so 8 starts at byte
      // 48 and 9 at byte 64 of the instance.
      glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base));
      glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + 3 * sizeof(glm::vec4)));
      glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + 4 * sizeof(glm::vec4)));
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(b.count));
    }
  }

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  // A sampler left on the unit would override the settings of whatever texture is bound there
  // next.
  if (lut) glBindSampler(5, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  // What other code binds after this is unknown to the cache.
  ForgetBindings();
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g.screenFbo));
  glViewport(0, 0, g.screenW, g.screenH);
}

// Puts the scene image on the screen, resolving and grading it on the way. Returns 1 if the pass
// was drawn and 0 if no camera used the scene image since the last call.
int GlBackend::Present(int screenW, int screenH) {
  auto& g = *gGl;
  if (!sceneImageUsed) return 0;
  sceneImageUsed = false;
  // A multisampled image cannot be read through the plain 2D sampler, so it is first resolved into
  // `sceneTex`. Such a blit must not scale, hence the equal rectangles; fitting to the screen is
  // left to the draw below.
  if (g.msaaFbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.sceneFbo);
    glBlitFramebuffer(0, 0, g.sceneW, g.sceneH, 0, 0, g.sceneW, g.sceneH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(g.screenFbo));
  glViewport(0, 0, screenW, screenH);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  ForgetBindings();
  const Texture* lut = ActiveLut();
  Program* pp = &g.post[lut ? 1 : 0];
  // Reached for the graded program alone, as the plain one has had its id since Init. That is why
  // the grade is a fixed 1.
  if (!pp->id && !pp->tried) LinkPost(*pp, 1);
  if (!pp->id) {
    pp = &g.post[0];
    // The plain program has no grade to apply, so the table is not bound either.
    lut = nullptr;
  }
  auto& p = *pp;
  UseProgram(p.id);
  BindTexture(0, GL_TEXTURE_2D, g.sceneTex);
  if (lut) {
    BindLut(lut, 5);
    p.Set("uLutSize", float(lut->height()));
  }
  glBindVertexArray(g.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindSampler(5, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  ForgetBindings();
  return 1;
}

}  // namespace detail

// Returns the GL name of a texture for use outside this renderer, uploading it if necessary, or 0
// when there is no GL. It works on unit 7, which none of the shader programs here sample, and
// restores the caller's active unit.
uint32_t RenderSystem::NativeTextureId(const Texture& t) {
  if (!detail::gGl || !HasGL()) return 0;
  GLint prev = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &prev);
  // The caller may have bound anything since the last draw, so the cache cannot be relied on
  // before Bind2D or after it.
  detail::ForgetBindings();
  GLuint id = detail::Bind2D(&t, 7);
  glActiveTexture(GLenum(prev));
  detail::ForgetBindings();
  return id;
}

// Copies the GPU contents into `image.pixels`, top row first. Returns false, leaving the pixels as
// they were, if the target has not been drawn or bound in the current context. glReadPixels into
// memory waits for the GPU to finish, so this is costly within a frame.
bool RenderTexture::ReadPixels() {
  if (detail::CurrentGlContext() == 0 || gpu.context != detail::CurrentGlContext() || !gpu.fbo) return false;
  GLint prev = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev);
  glBindFramebuffer(GL_FRAMEBUFFER, gpu.fbo);
  std::vector<uint8_t> px(size_t(width()) * size_t(height()) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width(), height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prev));
  size_t row = size_t(width()) * 4;
  image.pixels.resize(px.size());
  // GL returns the bottom row first, so the rows are reversed again, the opposite of the upload in
  // Bind2D.
  for (int y = 0; y < height(); ++y)
    std::memcpy(&image.pixels[size_t(y) * row], &px[size_t(height() - 1 - y) * row], row);
  return true;
}

}  // namespace engine
