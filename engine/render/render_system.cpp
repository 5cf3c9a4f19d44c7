/*
 * Turns the registered cameras and renderers into sorted, instanced draw lists and passes them to
 * the GL backend. For one camera, Collect culls into `items`, BuildList sorts those and appends to
 * the shared `instances`, and ListCamera queues the view in `pending`; DrawListed then uploads the
 * instances once and draws the queued views. The steps share one State, and `items` and `order`
 * are scratch space that the next camera overwrites. GL calls are guarded by `gl`, so culling,
 * lists and statistics work the same without a context.
 */
#include "engine/render/render_system.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine {

namespace {
struct State {
  std::vector<Renderer*> renderers;
  std::vector<Camera*> cameras;
  std::vector<Light*> lights;
  bool initialised = false;
  bool gl = false;
  detail::GlBackend backend;
  RenderStats stats;
  int64_t frame = 0;
  int screenW = 1280, screenH = 720;
  // The frame's instances (every camera's) and one draw list per camera, kept between frames
  // so a steady frame allocates nothing.
  std::vector<detail::InstanceData> instances;
  // lists[i] belongs to pending[i]. The vector grows but does not shrink, so entries past
  // pending.size() are leftovers from busier frames and must not be drawn.
  std::vector<detail::DrawList> lists;
  struct Pending {
    Ref<Camera> camera;
    detail::View view;
  };
  std::vector<Pending> pending;
  std::vector<Camera*> sortedCameras;
  struct Item {
    Renderer* r;
    Mesh* mesh;
    const Material* material;
    const LightmapData* lightmap;
    const Texture* tex;
    ShaderKind shader;
    bool simple;
    int queue;
    float depth;
    glm::mat4 model;
  };
  std::vector<Item> items;
  std::vector<uint32_t> order;
};
// Allocated once and never deleted, so components that unregister during static destruction still
// find a live object.
State& S() {
  static State* s = new State();
  return *s;
}

const Material& DefaultMaterial() {
  static Material* m = new Material(ShaderKind::Lit, Color(0.8f, 0.8f, 0.8f));
  return *m;
}

struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    // glm stores columns first, so m[c][r] with a fixed r gathers one row. A point is inside when
    // -w <= x <= w (likewise y and z), which makes each plane the w row plus or minus another row.
    glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
        r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
  }
  bool Intersects(const Bounds& b) const {
    glm::vec3 c = b.center(), e = b.extents();
    for (auto& p : planes) {
      // The planes are not normalised: d and r are scaled by the same length, and only the sign of
      // their sum matters. r is the box's reach toward the plane, so the box is rejected only when
      // wholly behind one plane. A box near a frustum corner can pass while being outside.
      float d = p.x * c.x + p.y * c.y + p.z * c.z + p.w;
      float r = std::abs(p.x) * e.x + std::abs(p.y) * e.y + std::abs(p.z) * e.z;
      if (d + r < 0.f) return false;
    }
    return true;
  }
};

detail::View MakeView(Camera& cam) {
  detail::View v;
  v.camera = &cam;
  v.target = cam.targetTexture.get();
  v.width = std::max(1, cam.pixelWidth());
  v.height = std::max(1, cam.pixelHeight());
  v.view = cam.worldToCameraMatrix();
  v.proj = cam.projectionMatrix(float(v.width) / float(v.height));
  v.position = cam.transform().position();
  v.forward = cam.transform().forward();
  // Only a view that goes to the screen carries the grading strip; target textures stay ungraded.
  if (!v.target) v.lut = detail::ActiveLut();
  return v;
}

bool LayerVisible(uint32_t mask, int layer) {
  // Layers outside 0..31 have no bit in the mask, and shifting by them would be undefined. Such a
  // renderer shows only for a camera whose mask has all bits set.
  if (layer < 0 || layer > 31) return mask == 0xFFFFFFFFu;
  return (mask >> layer) & 1u;
}

// Culls and fills S().items for one camera.
void Collect(const Camera& cam, const detail::View& v, bool countStats) {
  auto& s = S();
  s.items.clear();
  Frustum fr(v.proj * v.view);
  const auto& dist = cam.layerCullDistances();
  // A zero, negative or non-finite bias counts as 1; otherwise a bad setting could cull everything
  // that has a layer distance, or nothing.
  float bias =
      std::isfinite(QualitySettings::lodBias) && QualitySettings::lodBias > 0.f ? QualitySettings::lodBias : 1.f;
  for (Renderer* r : s.renderers) {
    if (!r->isActiveAndEnabled()) continue;
    int layer = r->gameObject()->layer;
    if (!LayerVisible(cam.cullingMask, layer)) continue;
    Mesh* mesh = nullptr;
    auto* ps = dynamic_cast<ParticleSystem*>(r);
    if (!ps) {
      auto* mr = dynamic_cast<MeshRenderer*>(r);
      mesh = mr ? mr->drawnMesh() : nullptr;
      if (!mesh || mesh->positions.empty()) continue;
    } else if (ps->particleCount() == 0) {
      continue;
    }
    // Particle positions and bounds are already in world space, so the system's own transform must
    // not be applied again.
    glm::mat4 model = ps ? glm::mat4(1.f) : r->transform().localToWorldMatrix();
    Bounds b = ps ? ps->bounds() : mesh->bounds().Transformed(model);
    glm::vec3 toCentre = b.center() - v.position;
    float depth = glm::dot(toCentre, v.forward);
    const Material* mat = r->sharedMaterial() ? r->sharedMaterial().get() : &DefaultMaterial();
    // Sky and dome surround the camera, so they skip the distance and frustum tests. The layer
    // mask above still applies to them.
    bool isSky = mat->shader == ShaderKind::Dome || mat->shader == ShaderKind::Skybox;
    if (!isSky) {
      // A layer distance of 0 means no limit. With a distance of 100 and a bias of 0.5, renderers
      // beyond 50 are dropped. The measure runs to the centre of the bounds, so a large object can
      // go while its near side is closer.
      if (layer >= 0 && layer < 32 && dist[size_t(layer)] > 0.f) {
        float d = cam.layerCullSpherical ? glm::length(toCentre) : depth;
        if (d > dist[size_t(layer)] * bias) {
          if (countStats) ++s.stats.culledByDistance;
          continue;
        }
      }
      if (!fr.Intersects(b)) continue;
    }
    bool simple = false;
    ShaderKind shader = mat->EffectiveShader(&simple);
    const Texture* tex = mat->mainTexture.get();
    // A "_MainTex" in the property block wins over the material's texture. The result is part of
    // the batch key, so renderers with different overrides are drawn separately.
    if (const MaterialPropertyBlock* blk = r->propertyBlock())
      if (auto t = blk->GetTexture("_MainTex")) tex = t.get();
    s.items.push_back(
        {r, mesh, mat, LightmapSettings::Get(r->lightmapIndex), tex, shader, simple, mat->RenderQueue(), depth, model});
  }
}

void BuildList(const detail::View& v, detail::DrawList& list, bool countStats) {
  auto& s = S();
  auto& instances = s.instances;
  list.Clear();
  // Indices are sorted rather than the items, which each carry a whole matrix and would be costly
  // to swap.
  s.order.resize(s.items.size());
  for (uint32_t i = 0; i < s.order.size(); ++i) s.order[i] = i;
  auto key = [&](const State::Item& it) {
    // Equal keys end up side by side, which lets the loop below merge by looking at the last batch
    // alone. The pointers serve only to group; their relative order has no meaning and can differ
    // between runs.
    return std::make_tuple(it.queue, int(it.shader), it.material, it.mesh, it.lightmap, it.tex,
                           static_cast<const void*>(dynamic_cast<ParticleSystem*>(it.r)));
  };
  auto transparent = [](const State::Item& it) {
    return it.queue >= 2500 || it.shader == ShaderKind::Transparent || it.shader == ShaderKind::UnlitTransparent;
  };
  std::sort(s.order.begin(), s.order.end(), [&](uint32_t a, uint32_t b) {
    const auto &x = s.items[a], &y = s.items[b];
    bool tx = transparent(x), ty = transparent(y);
    // True when x is opaque and y transparent, so opaque items come first.
    if (tx != ty) return ty;
    // Blending needs depth order, so depth outranks the key here and the key only settles ties.
    if (tx) {
      if (x.depth != y.depth) return x.depth > y.depth;  // far to near
      return key(x) < key(y);
    }
    auto kx = key(x), ky = key(y);
    if (kx != ky) return kx < ky;
    return x.depth < y.depth;  // near to far inside a batch: hidden fragments fail the depth test early
  });
  for (uint32_t idx : s.order) {
    const auto& it = s.items[idx];
    auto* ps = dynamic_cast<ParticleSystem*>(it.r);
    const MaterialPropertyBlock* blk = it.r->propertyBlock();
    if (ps) {
      detail::Batch b;
      b.material = it.material;
      b.shader = it.shader;
      b.particles = ps;
      b.first = uint32_t(instances.size());
      for (const Particle& p : ps->particles()) {
        detail::InstanceData d;
        d.model = glm::mat4(1.f);
        d.model[3] = glm::vec4(p.position, 1.f);
        // The particle's size travels in the matrix's first element; the rest of the matrix holds
        // just the position.
        d.model[0][0] = p.size;
        // fadeOut is the last fraction of life over which alpha drops to 0. With lifetime 2, age
        // 1.8 and fadeOut 0.2, life is 0.9 and fade is 0.1 / 0.2 = 0.5. A lifetime of 0 counts as
        // fully aged, which avoids a division by zero.
        float life = p.lifetime > 0.f ? p.age / p.lifetime : 1.f;
        float fade = ps->fadeOut > 0.f ? std::clamp((1.f - life) / ps->fadeOut, 0.f, 1.f) : 1.f;
        d.tint = glm::vec4(glm::vec3(p.color), p.color.a * fade);
        d.lmScaleOffset = glm::vec4(1, 1, 0, 0);
        d.params = glm::vec4(1.f);
        instances.push_back(d);
      }
      b.count = uint32_t(instances.size()) - b.first;
      b.depth = it.depth;
      list.particles.push_back(b);
      if (countStats) {
        // A whole particle system counts as one instance, and its quads are not added to the
        // triangle count.
        ++s.stats.instances;
        it.r->MarkVisible(s.frame);
      }
      continue;
    }
    detail::InstanceData d;
    d.model = it.model;
    Color tint = blk ? blk->GetColor("_Color", Color::White()) : Color::White();
    d.tint = {tint.r, tint.g, tint.b, tint.a};
    d.lmScaleOffset = it.r->lightmapScaleOffset;
    // The block's exposure wins over the material's, and 1 applies when neither sets it. Tint and
    // exposure are stored per instance, so renderers that differ only in these can still share a
    // batch.
    float exposure = it.material->GetFloat("_LightExposure", 1.f);
    if (blk) exposure = blk->GetFloat("_LightExposure", exposure);
    d.params = glm::vec4(exposure, 0.f, 0.f, 0.f);
    bool isBackground = it.shader == ShaderKind::Dome || it.shader == ShaderKind::Skybox;
    auto& batches = isBackground ? list.background : transparent(it) ? list.transparent : list.opaque;
    bool merge = !batches.empty() && batches.back().mesh == it.mesh && batches.back().material == it.material &&
                 batches.back().lightmap == it.lightmap && batches.back().mainTexture == it.tex &&
                 batches.back().shader == it.shader;
    if (!merge) {
      detail::Batch b;
      b.mesh = it.mesh;
      b.material = it.material;
      b.lightmap = it.lightmap;
      b.mainTexture = it.tex;
      b.shader = it.shader;
      b.simple = it.simple;
      b.first = uint32_t(instances.size());
      // For opaque items this is the nearest depth in the batch, since equal keys arrive near to
      // far. The sort after the loop relies on it.
      b.depth = it.depth;
      b.queue = it.queue;
      batches.push_back(b);
    }
    instances.push_back(d);
    ++batches.back().count;
    if (countStats) {
      ++s.stats.instances;
      s.stats.triangles += int64_t(it.mesh->indices.size() / 3);
      it.r->MarkVisible(s.frame);
    }
  }
  // Opaque batches front to back by their nearest instance (inside a render queue), so the depth
  // test rejects hidden fragments before they are shaded; the batch's own state is set per batch.
  std::sort(list.opaque.begin(), list.opaque.end(), [](const detail::Batch& a, const detail::Batch& b) {
    // Queue comes first so that depth never overrides an explicit draw order. `first` is unique
    // among these batches and settles ties, because std::sort does not keep equal elements in
    // order.
    if (a.queue != b.queue) return a.queue < b.queue;
    if (a.depth != b.depth) return a.depth < b.depth;
    return a.first < b.first;
  });
  if (countStats) {
    s.stats.visibleRenderers += int(s.items.size());
    s.stats.drawCalls += list.DrawCalls();
  }
}

// A skybox material with any other shader is not treated as a sky, so it adds no draw call to the
// statistics.
bool DrawsSky(const Camera& cam) {
  return cam.clearFlags == CameraClearFlags::Skybox && RenderSettings::skybox &&
         RenderSettings::skybox->shader == ShaderKind::Skybox;
}

// Culls and lists one camera into the next of the frame's draw lists.
void ListCamera(Camera& cam, bool countStats) {
  auto& s = S();
  detail::View v = MakeView(cam);
  Collect(cam, v, countStats);
  // The next free list has the index pending.size(). The resize must come before BuildList takes
  // its reference, and the push to `pending` must come last, or the two would fall out of step.
  if (s.lists.size() <= s.pending.size()) s.lists.resize(s.pending.size() + 1);
  BuildList(v, s.lists[s.pending.size()], countStats);
  if (countStats) {
    ++s.stats.cameras;
    if (DrawsSky(cam)) ++s.stats.drawCalls;
  }
  if (v.target) ++v.target->drawnFrames;
  // The Ref lets DrawListed skip a camera that has been destroyed in the meantime, instead of
  // using a dangling pointer.
  s.pending.push_back({Ref<Camera>(&cam), v});
}

// One upload of every listed camera's instances, then their draws in order.
void DrawListed() {
  auto& s = S();
  // Without GL the lists are simply dropped. The clearing below runs either way and keeps the
  // capacity for the next frame.
  if (s.gl && !s.pending.empty()) {
    s.backend.UploadInstances(s.instances);
    for (size_t i = 0; i < s.pending.size(); ++i)
      if (s.pending[i].camera) s.backend.DrawCamera(s.pending[i].view, s.lists[i], s.pending[i].view.target == nullptr);
  }
  s.pending.clear();
  s.instances.clear();
}
}  // namespace

namespace detail {
const Texture* ActiveLut() {
  if (!Shader::IsKeywordEnabled("LUT")) return nullptr;
  auto lut = Shader::GetGlobalTexture("_LUT");
  if (!lut) return nullptr;
  int n = lut->height();
  // For n = 16 the strip must be 256x16.
  if (n < 2 || lut->width() != n * n) {
    // Remembers the last bad texture, so the warning appears once rather than each frame; a
    // different bad texture warns again.
    static const Texture* warned = nullptr;
    if (warned != lut.get()) {
      warned = lut.get();
      Log::Warning("[RENDER] The colour-grading texture is {0}x{1}, not a strip of N*N x N; grading is off",
                   lut->width(), lut->height());
    }
    return nullptr;
  }
  return lut.get();
}
bool UseSceneImage() {
  return QualitySettings::EffectiveRenderScale() != 1.f || QualitySettings::EffectiveSamples() > 0;
}
}  // namespace detail

void RenderSystem::Init() {
  auto& s = S();
  // The old GL side is shut down before a new one starts, so a second Init does not leak its
  // objects.
  if (s.initialised) Shutdown();
  s.initialised = true;
  s.gl = false;
  if (SDL_GL_GetCurrentContext() != nullptr) {
    // If the backend fails to start, the system still counts as initialised and carries on like a
    // headless run.
    s.gl = s.backend.Init();
    if (!s.gl) Log::Error("[RENDER] The renderer could not start its GL side; drawing nothing");
  }
}

void RenderSystem::Shutdown() {
  auto& s = S();
  if (!s.initialised) return;
  if (s.gl) s.backend.Shutdown();
  s.gl = false;
  s.initialised = false;
}

bool RenderSystem::IsInitialised() { return S().initialised; }
bool RenderSystem::HasGL() { return S().gl; }

void RenderSystem::RenderFrame() {
  auto& s = S();
  // Advanced before listing, so that MarkVisible stamps renderers with the number of this frame.
  ++s.frame;
  s.stats = {};
  if (s.gl) {
    s.backend.DeletePending();
    s.backend.BeginFrame(s.screenW, s.screenH);
  }
  // Render-texture cameras first, then by depth; equal ones keep their order (an insertion
  // sort: a handful of cameras, and no buffer to allocate).
  auto& cams = s.sortedCameras;
  // Sorting a copy leaves `cameras` in registration order, and assign reuses the copy's memory.
  cams.assign(s.cameras.begin(), s.cameras.end());
  // Targets come first so that screen cameras can show this frame's textures. Screen cameras of
  // depth 5 and -1 and a target camera of depth 9 are drawn as 9, -1, 5.
  auto before = [](Camera* a, Camera* b) {
    bool ta = a->targetTexture != nullptr, tb = b->targetTexture != nullptr;
    if (ta != tb) return ta;
    return a->depth < b->depth;
  };
  for (size_t i = 1; i < cams.size(); ++i)
    for (size_t j = i; j > 0 && before(cams[j], cams[j - 1]); --j) std::swap(cams[j], cams[j - 1]);
  bool anyScreen = false;
  s.pending.clear();
  s.instances.clear();
  for (Camera* c : cams) {
    if (!c || !c->isActiveAndEnabled()) continue;
    anyScreen = anyScreen || !c->targetTexture;
    ListCamera(*c, true);
  }
  DrawListed();
  if (anyScreen && detail::UseSceneImage()) {
    // Counted outside the GL check, so headless statistics match those of a drawn frame.
    ++s.stats.drawCalls;  // the final pass
    if (s.gl) s.backend.Present(s.screenW, s.screenH);
  }
}

void RenderSystem::RenderCamera(Camera& camera) {
  auto& s = S();
  if (s.gl) s.backend.BeginFrame(s.screenW, s.screenH);
  s.pending.clear();
  s.instances.clear();
  // Passing false leaves the statistics and the visibility marks of the last RenderFrame
  // untouched.
  ListCamera(camera, false);
  DrawListed();
  if (s.gl && !camera.targetTexture) s.backend.Present(s.screenW, s.screenH);
}

std::vector<Renderer*> RenderSystem::Cull(const Camera& camera) {
  auto& s = S();
  // The cast is needed because MakeView takes a mutable camera. Collect overwrites the shared
  // `items`, so this must not be called while a list is being built from them.
  detail::View v = MakeView(const_cast<Camera&>(camera));
  Collect(camera, v, false);
  std::vector<Renderer*> out;
  out.reserve(s.items.size());
  for (auto& it : s.items) out.push_back(it.r);
  return out;
}

const RenderStats& RenderSystem::stats() { return S().stats; }
int64_t RenderSystem::frameCount() { return S().frame; }
int RenderSystem::screenWidth() { return S().screenW; }
int RenderSystem::screenHeight() { return S().screenH; }
void RenderSystem::SetScreenSize(int w, int h) {
  S().screenW = std::max(1, w);
  S().screenH = std::max(1, h);
}

const std::vector<Renderer*>& RenderSystem::renderers() { return S().renderers; }
const std::vector<Camera*>& RenderSystem::cameras() { return S().cameras; }
const std::vector<Light*>& RenderSystem::lights() { return S().lights; }

void RenderSystem::Register(Renderer* r) {
  auto& s = S();
  // slot_ is the renderer's index in the list, or -1 when unregistered. It makes a second
  // registration harmless and removal possible without a search.
  if (r->slot_ >= 0) return;
  r->slot_ = int(s.renderers.size());
  // Room for every component there is: pooled objects that come back into view later (traffic)
  // then never grow the list mid-race.
  if (s.renderers.capacity() < World::ComponentCount()) s.renderers.reserve(2 * World::ComponentCount());
  s.renderers.push_back(r);
}
void RenderSystem::Unregister(Renderer* r) {
  auto& s = S();
  if (r->slot_ < 0) return;
  size_t i = size_t(r->slot_);
  if (i < s.renderers.size() && s.renderers[i] == r) {
    // The last renderer moves into the gap, so list order is not kept. If r is itself the last,
    // its slot_ is briefly set to i again, which is why the reset to -1 must come after this
    // block.
    s.renderers[i] = s.renderers.back();
    s.renderers[i]->slot_ = int(i);
    s.renderers.pop_back();
  }
  r->slot_ = -1;
}

template <class T>
static void AddOnce(std::vector<T*>& v, T* x) {
  if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}
// Keeps the order of the rest, unlike the renderer list. This matters for lights, since ActiveSun
// falls back to the first directional one.
template <class T>
static void RemoveAll(std::vector<T*>& v, T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}
void RenderSystem::Register(Camera* c) { AddOnce(S().cameras, c); }
void RenderSystem::Unregister(Camera* c) { RemoveAll(S().cameras, c); }
void RenderSystem::Register(Light* l) { AddOnce(S().lights, l); }
void RenderSystem::Unregister(Light* l) { RemoveAll(S().lights, l); }

std::shared_ptr<Texture> RenderSystem::NeutralLut(int n) {
  // At least 2, because the code below divides by n - 1; at most 64, which gives a 4096x64 image.
  n = std::clamp(n, 2, 64);
  Image im;
  im.width = n * n;
  im.height = n;
  im.channels = 4;
  im.pixels.resize(size_t(im.width) * size_t(im.height) * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n * n; ++x) {
      // For n = 16, the texel x = 35, y = 0 has b = 2, r = 3 and g = 15, which gives the colour
      // (51, 255, 34).
      int b = x / n, r = x % n, g = n - 1 - y;  // green up: the top row is the brightest green
      uint8_t* p = &im.pixels[im.Offset(x, y)];
      p[0] = uint8_t(r * 255 / (n - 1));
      p[1] = uint8_t(g * 255 / (n - 1));
      p[2] = uint8_t(b * 255 / (n - 1));
      p[3] = 255;
    }
  auto t = Texture::FromImage(im);
  // Neighbouring slices hold unrelated blue levels, so smaller mipmaps would blend them and
  // falsify the grade.
  t->mipmaps = false;
  t->clamp = true;
  return t;
}

// Blends the eight strip texels around the colour, weighted by distance along each channel. An
// ill-formed strip returns the colour unchanged.
glm::vec3 RenderSystem::GradeWithLut(const Texture& lut, const glm::vec3& rgb) {
  int n = lut.height();
  if (n < 2 || lut.width() != n * n || lut.image.channels != 4) return rgb;
  auto texel = [&](int r, int g, int b) {
    int x = b * n + r, y = n - 1 - g;
    const uint8_t* p = &lut.image.pixels[lut.image.Offset(x, y)];
    return glm::vec3(p[0], p[1], p[2]) / 255.f;
  };
  glm::vec3 c = glm::clamp(rgb, 0.f, 1.f) * float(n - 1);
  glm::ivec3 lo = glm::ivec3(glm::floor(c));
  // At full brightness lo is already n - 1, so hi is held there to stay inside the strip.
  glm::ivec3 hi = glm::min(lo + 1, n - 1);
  glm::vec3 f = c - glm::vec3(lo);
  glm::vec3 out(0.f);
  // The three bits of i pick the low or high texel for red, green and blue, and the eight weights
  // add up to 1. With n = 16, a red of 0.5 becomes 7.5, so texels 7 and 8 each count half; in the
  // neutral strip they hold 119 and 136, whose mean is again 0.5.
  for (int i = 0; i < 8; ++i) {
    int r = (i & 1) ? hi.x : lo.x, g = (i & 2) ? hi.y : lo.y, b = (i & 4) ? hi.z : lo.z;
    float w = ((i & 1) ? f.x : 1 - f.x) * ((i & 2) ? f.y : 1 - f.y) * ((i & 4) ? f.z : 1 - f.z);
    out += w * texel(r, g, b);
  }
  return out;
}

}  // namespace engine
