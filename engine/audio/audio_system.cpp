/*
 * Mixes a fixed pool of voices through a tree of groups into limited float stereo, and gives the
 * main thread the calls that steer it. Those calls check a handle against the slot table, then
 * push a Command; Mix applies the queued commands, renders in short blocks and pushes a Report
 * when a voice ends. DrainReports then frees the slot and lets its clip go. Both sides share one
 * State, divided into what the mix owns, what the main thread owns, and the queues and atomics
 * between them. Voices need an Init call first; group settings made earlier are sent at Init.
 */
#include "engine/audio/audio_system.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/audio/spsc_queue.h"
#include "engine/core/log.h"

namespace engine {

namespace {

// The most MixBlock may be given at once, since a group's bus holds just this many stereo frames.
// It is also the longest volume or gain ramp: about 5.3 ms at 48000 Hz.
constexpr int kBlock = 256;  // frames mixed per inner step
constexpr float kSilentDb = -80.f;
constexpr float kUnfilteredHz = 20000.f;

enum class Op : uint8_t { Start, Stop, Pause, Volume, Pitch, Loop, Group, GroupParam, Install };

// One flat message for every Op, so that sending one allocates nothing. Fields change meaning with
// op: GroupParam carries its AudioParam in slot, and Start packs a pause into the sign of group.
// The data pointer owns nothing; the clip reference in SlotState keeps the samples alive until the
// voice's end has been read.
struct Command {
  Op op = Op::Start;
  bool flag = false;  // loop, paused
  int slot = 0;
  uint32_t generation = 0;
  int group = 0;
  float a = 0.f;  // volume, value, fade seconds
  float b = 0.f;  // pitch, fade-in seconds
  double offset = 0.0;
  const float* data = nullptr;
  int64_t frames = 0;
  int channels = 1;
  int clipRate = 48000;
  std::array<int8_t, AudioSystem::kMaxGroups> parents{};
  int groupCount = 0;
  float fadeIn = 0.f;
};

struct Report {
  int slot = 0;
  uint32_t generation = 0;
};

// A voice as the mix sees it.
struct MixVoice {
  bool active = false;
  bool paused = false;
  bool loop = false;
  bool stopWhenFaded = false;
  uint32_t generation = 0;
  const float* data = nullptr;
  int64_t frames = 0;
  int channels = 1;
  double rate = 1.0;  // clip frames per output frame at pitch 1
  double pos = 0.0;
  float volume = 1.f;
  float pitch = 1.f;
  float volumeNow = 1.f;  // the volume reached at the end of the last block (it ramps to `volume`)
  // Kept apart from volume and multiplied with it, so a volume change during a fade scales the
  // fade instead of cutting it short.
  float fade = 1.f;
  float fadeTarget = 1.f;
  float fadeStep = 0.f;  // per frame
  int group = 0;
};

// A biquad low-pass (the usual cookbook form, Q = 1/sqrt(2)) on two channels.
struct LowPass {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1[2] = {0, 0}, z2[2] = {0, 0};
  float hz = 0.f;
  bool on = false;
  // Called for every block, so it must be cheap when nothing has changed. A cutoff at or above
  // 20000 Hz, or above 0.45 of the sample rate (21600 at 48000 Hz), turns the filter off, and Run
  // then leaves the signal untouched.
  void Set(float cutoff, int sampleRate) {
    const float nyquistLimit = 0.45f * float(sampleRate);
    const bool want = cutoff < kUnfilteredHz && cutoff < nyquistLimit;
    if (!want) {
      on = false;
      hz = cutoff;
      return;
    }
    // Coming back from off, the state still belongs to old audio and would be heard as a click, so
    // it is cleared. A cutoff change while on keeps the state, so the sound runs on without a
    // break.
    if (!on) z1[0] = z1[1] = z2[0] = z2[1] = 0.f;
    on = true;
    // Skips the trigonometry for an unchanged cutoff. The coefficients are relative to the sample
    // rate, so this holds only while the rate stays the same; Install replaces the whole filter
    // after each Init.
    if (cutoff == hz) return;
    hz = cutoff;
    const double f = std::clamp(double(cutoff), 10.0, double(nyquistLimit));
    const double w0 = 2.0 * M_PI * f / sampleRate;
    const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * M_SQRT1_2);
    const double a0 = 1.0 + alpha;
    b0 = float((1.0 - cw) / 2.0 / a0);
    b1 = float((1.0 - cw) / a0);
    b2 = b0;
    a1 = float(-2.0 * cw / a0);
    a2 = float((1.0 - alpha) / a0);
  }
  // Filters interleaved stereo in place, in transposed direct form II, with two state values per
  // channel. The state is carried from block to block, so consecutive calls must get consecutive
  // audio.
  void Run(float* buf, int frames) {
    if (!on) return;
    for (int c = 0; c < 2; ++c) {
      float s1 = z1[c], s2 = z2[c];
      for (int i = 0; i < frames; ++i) {
        const float x = buf[2 * i + c];
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        buf[2 * i + c] = y;
      }
      // Keep denormals out of the state once the input has gone quiet.
      z1[c] = std::fabs(s1) < 1e-20f ? 0.f : s1;
      z2[c] = std::fabs(s2) < 1e-20f ? 0.f : s2;
    }
  }
};

struct MixGroup {
  int parent = -1;
  float gainTarget = 1.f;
  float gain = 1.f;
  float lowPassHz = 22000.f;
  float pitch = 1.f;
  float effectivePitch = 1.f;
  LowPass filter;
  bool used = false;
  alignas(16) float bus[kBlock * 2];
};

// What the main thread knows of a voice slot.
struct SlotState {
  bool used = false;
  bool paused = false;
  uint32_t generation = 0;
  std::shared_ptr<AudioClip> clip;
  double clipRate = 48000;
};

// The main thread's copy of the group settings. ResetState leaves it alone, so the groups survive
// a Shutdown and SendGroupMirror can hand them to the mix at the next Init.
struct GroupMirror {
  int parent = -1;
  float volumeDb = 0.f;
  float lowPassHz = 22000.f;
  float pitch = 1.f;
};

struct State {
  // Set up at Init; read by both threads.
  int sampleRate = AudioSystem::kDefaultSampleRate;
  bool initialised = false;
  SDL_AudioDeviceID device = 0;
  bool autoRender = false;

  // The mix's own (audio thread, or the caller of Render offline).
  std::array<MixVoice, AudioSystem::kMaxVoices> voices{};
  std::array<MixGroup, AudioSystem::kMaxGroups> groups{};
  int groupCount = 1;
  float limiterGain = 1.f;     // the master limiter's gain now
  float limiterRecover = 0.f;  // its share of the way back to 1 per frame
  int limiterHoldLeft = 0;     // frames before it starts back

  SpscQueue<Command, 8192> commands;
  SpscQueue<Report, 1024> reports;
  // Play positions in seconds, one per slot. Relaxed access is enough because no other data is
  // read on the strength of them.
  std::array<std::atomic<double>, AudioSystem::kMaxVoices> positions{};
  std::atomic<int64_t> framesMixed{0};
  std::atomic<bool> reportsOverflowed{false};

  // The main thread's.
  std::array<SlotState, AudioSystem::kMaxVoices> slots{};
  std::array<GroupMirror, AudioSystem::kMaxGroups> groupMirror{};
  int mirrorCount = 1;
  int installId = 0;
  int nextSlot = 0;
  int used = 0;
  // The fraction of a frame left over between Updates, so that rounding down does not make
  // auto-rendered audio drift behind game time.
  double renderCarry = 0.0;
  std::vector<float> scratch;
  bool capturing = false;
  size_t captureLimit = 0;
  std::vector<float> capture;
  bool warnedFull = false;
};

State& S() {
  static State* state = new State();  // kept to the end of the process: the device may still call it
  return *state;
}

// At or below -80 dB the gain is exactly 0 rather than merely tiny, which lets MixBlock skip a
// silent group. Otherwise 0 dB gives 1 and -20 dB gives 0.1.
float DbToGain(float db) { return db <= kSilentDb ? 0.f : std::pow(10.f, db / 20.f); }

// ----------------------------------------------------------------------------- the mix

void EndVoice(State& s, int slot) {
  MixVoice& v = s.voices[size_t(slot)];
  v.active = false;
  if (!s.reports.Push({slot, v.generation})) s.reportsOverflowed = true;
}

// Runs on the mix's side, before any audio of the buffer is made. Install and GroupParam are
// handled first because they address groups; the slot checks further down are for voices.
void Apply(State& s, const Command& c) {
  switch (c.op) {
    case Op::Install: {
      s.groupCount = std::clamp(c.groupCount, 1, AudioSystem::kMaxGroups);
      for (int i = 0; i < AudioSystem::kMaxGroups; ++i) {
        MixGroup& g = s.groups[size_t(i)];
        g.parent = i < s.groupCount ? c.parents[size_t(i)] : -1;
        // Sets gain and target together, so a new set of groups starts at full level with no ramp
        // from the old one. The GroupParam commands that SendGroupMirror queues right after bring
        // in the real values.
        g.gainTarget = g.gain = 1.f;
        g.pitch = 1.f;
        g.filter = LowPass();
        g.filter.Set(22000.f, s.sampleRate);
        g.lowPassHz = 22000.f;
      }
      return;
    }
    case Op::GroupParam: {
      if (c.group < 0 || c.group >= s.groupCount) return;
      MixGroup& g = s.groups[size_t(c.group)];
      const auto param = AudioParam(c.slot);
      if (param == AudioParam::Volume)
        g.gainTarget = DbToGain(c.a);
      else if (param == AudioParam::LowPass)
        g.lowPassHz = c.a;
      else
        g.pitch = std::clamp(c.a, 0.01f, 8.f);
      return;
    }
    default:
      break;
  }
  if (c.slot < 0 || c.slot >= AudioSystem::kMaxVoices) return;
  MixVoice& v = s.voices[size_t(c.slot)];
  if (c.op == Op::Start) {
    v = MixVoice();
    v.active = true;
    v.generation = c.generation;
    v.data = c.data;
    v.frames = c.frames;
    v.channels = c.channels;
    v.rate = double(c.clipRate) / double(s.sampleRate);
    v.loop = c.flag;
    // Group 3 started in pause arrives as -4, and -1 - (-4) gives 3 again. The offset of one is
    // needed so that group 0 can be marked too, as -1.
    v.paused = c.group < 0;  // a start in pause carries group -1 - group
    v.group = c.group < 0 ? -1 - c.group : c.group;
    v.volume = std::max(0.f, c.a);
    v.pitch = std::clamp(c.b, 0.01f, 8.f);
    // The offset is turned into clip frames. With a clip of 44100 frames at 44100 Hz, 2.5 seconds
    // is frame 110250: a loop wraps it to 22050, half a second in, while a single play is clamped
    // to the end and finishes at once.
    double start = c.offset * c.clipRate;
    if (v.frames > 0)
      start = v.loop ? std::fmod(std::max(0.0, start), double(v.frames)) : std::clamp(start, 0.0, double(v.frames));
    v.pos = start;
    v.volumeNow = v.volume;
    v.fade = 1.f;
    v.fadeTarget = 1.f;
    if (c.fadeIn > 0.f) {
      v.fade = 0.f;
      v.fadeStep = 1.f / (c.fadeIn * float(s.sampleRate));
    }
    s.positions[size_t(c.slot)].store(v.pos / c.clipRate, std::memory_order_relaxed);
    return;
  }
  // A command may have been queued before the main thread read that the voice had ended. The
  // generation check keeps such a late command from reaching a newer sound in the same slot.
  if (!v.active || v.generation != c.generation) return;
  switch (c.op) {
    case Op::Stop:
      if (c.a <= 0.f) {
        v.active = false;
        EndVoice(s, c.slot);
      } else {
        v.fadeTarget = 0.f;
        // The step is sized for a fall from 1 to 0, so a voice that is only half faded in gets
        // there sooner: a one-second stop from fade 0.5 takes 24000 frames at 48000 Hz, not 48000.
        v.fadeStep = -1.f / (c.a * float(s.sampleRate));
        v.stopWhenFaded = true;
      }
      break;
    case Op::Pause:
      v.paused = c.flag;
      break;
    case Op::Volume:
      v.volume = std::max(0.f, c.a);
      break;
    case Op::Pitch:
      v.pitch = std::clamp(c.a, 0.01f, 8.f);
      break;
    case Op::Loop:
      v.loop = c.flag;
      break;
    case Op::Group:
      v.group = c.group;
      break;
    default:
      break;
  }
}

// Mixes one voice's next `frames` into its group's bus.
void MixVoiceInto(State& s, int slot, float* bus, int frames) {
  MixVoice& v = s.voices[size_t(slot)];
  if (v.frames <= 0 || !v.data) {
    EndVoice(s, slot);
    return;
  }
  const MixGroup& g = s.groups[size_t(v.group)];
  // Clip frames advanced per output frame. A 44100 Hz clip on a 48000 Hz output has rate 0.91875;
  // at pitch 2 in a group of pitch 1 it moves 1.8375 frames each time.
  const double step = v.rate * double(v.pitch) * double(g.effectivePitch);
  // The volume ramps linearly across the block; the fade moves per frame.
  const float volStep = (v.volume - v.volumeNow) / float(frames);
  float vol = v.volumeNow;
  const int64_t n = v.frames;
  const float* d = v.data;
  double pos = v.pos;
  float fade = v.fade;
  for (int i = 0; i < frames; ++i) {
    if (pos >= double(n)) {
      if (v.loop) {
        // fmod rather than one subtraction, because at a high pitch a single step can pass the end
        // of a very short clip more than once.
        pos = std::fmod(pos, double(n));
      } else {
        v.pos = pos;
        EndVoice(s, slot);
        return;
      }
    }
    const int64_t i0 = int64_t(pos);
    const float t = float(pos - double(i0));
    int64_t i1 = i0 + 1;
    // The last frame has no successor: a loop blends into frame 0 so the seam is smooth, and a
    // single play repeats the last frame. Either way the read stays inside the samples.
    if (i1 >= n) i1 = v.loop ? 0 : n - 1;
    vol += volStep;
    if (v.fadeStep != 0.f) {
      fade += v.fadeStep;
      if ((v.fadeStep < 0.f && fade <= v.fadeTarget) || (v.fadeStep > 0.f && fade >= v.fadeTarget)) {
        // Snaps to the exact target, since adding up small float steps seldom lands on it. The
        // test for a finished fade-out below relies on reaching 0.
        fade = v.fadeTarget;
        v.fadeStep = 0.f;
      }
    }
    const float gain = vol * fade;
    if (v.channels == 1) {
      const float x = d[i0] + (d[i1] - d[i0]) * t;
      bus[2 * i] += x * gain;
      bus[2 * i + 1] += x * gain;
    } else {
      const float l = d[2 * i0] + (d[2 * i1] - d[2 * i0]) * t;
      const float r = d[2 * i0 + 1] + (d[2 * i1 + 1] - d[2 * i0 + 1]) * t;
      bus[2 * i] += l * gain;
      bus[2 * i + 1] += r * gain;
    }
    pos += step;
  }
  if (v.loop && pos >= double(n)) pos = std::fmod(pos, double(n));
  v.pos = pos;
  v.fade = fade;
  // Takes the target itself instead of the summed vol, so rounding errors do not build up over
  // many blocks.
  v.volumeNow = v.volume;
  if (v.stopWhenFaded && fade <= 0.f) EndVoice(s, slot);
}

// Renders one block in three passes: prepare the groups, add the voices to their buses, then fold
// the buses into out. It adds to out, so the caller must have cleared it.
void MixBlock(State& s, float* out, int frames) {
  const int count = s.groupCount;
  for (int i = 0; i < count; ++i) {
    MixGroup& g = s.groups[size_t(i)];
    // Works in a single pass because a parent's index is lower than its child's, so the parent's
    // value is already up to date. A child of pitch 2 under a root of pitch 0.5 plays at 1.
    g.effectivePitch = g.pitch * (g.parent >= 0 ? s.groups[size_t(g.parent)].effectivePitch : 1.f);
    g.filter.Set(g.lowPassHz, s.sampleRate);
    std::fill(g.bus, g.bus + 2 * frames, 0.f);
  }
  for (int slot = 0; slot < AudioSystem::kMaxVoices; ++slot) {
    MixVoice& v = s.voices[size_t(slot)];
    // A paused voice is passed over entirely, so its position, volume ramp and fade all stand
    // still until it resumes.
    if (!v.active || v.paused) continue;
    // A smaller set of groups may have been installed while the voice was playing; a voice whose
    // group is gone moves to the root.
    if (v.group < 0 || v.group >= count) v.group = 0;
    MixVoiceInto(s, slot, s.groups[size_t(v.group)].bus, frames);
    s.positions[size_t(slot)].store(v.rate > 0 ? v.pos * (1.0 / (v.rate * s.sampleRate)) : 0.0,
                                    std::memory_order_relaxed);
  }
  // Children come after their parents: fold the tree from the last group up to the root.
  for (int i = count - 1; i >= 0; --i) {
    MixGroup& g = s.groups[size_t(i)];
    // By now the group's children have been added to its bus, so its filter and gain act on the
    // whole subtree. The filter runs even when the gain is 0, which keeps its state in step with
    // the signal.
    g.filter.Run(g.bus, frames);
    const float from = g.gain, to = g.gainTarget;
    const float step = (to - from) / float(frames);
    float* dest = g.parent >= 0 ? s.groups[size_t(g.parent)].bus : out;
    if (from == 0.f && to == 0.f) continue;
    float gain = from;
    for (int f = 0; f < frames; ++f) {
      gain += step;
      dest[2 * f] += g.bus[2 * f] * gain;
      dest[2 * f + 1] += g.bus[2 * f + 1] * gain;
    }
    g.gain = to;
  }
}

// The master output's limiter: nothing leaves the mix above kCeiling. When a frame would, the
// gain drops at once to just hold it there, stays down for kHoldSeconds (longer than a cycle of
// anything but the deepest bass, so a loud tone's crests are not bent one by one), then recovers
// toward 1 over about kReleaseSeconds. A loud passage (several sounds at once) is so turned
// down as a whole instead of having each peak flattened; a mix that stays below the ceiling
// passes unchanged. Both channels share the gain, so the stereo picture stays put.
constexpr float kCeiling = 0.998f;
constexpr double kHoldSeconds = 0.02;
constexpr double kReleaseSeconds = 0.1;

// Works frame by frame without looking ahead, carrying gain and hold over to the next buffer. At
// 48000 Hz a peak of 2.0 sets the gain to 0.499 and holds it for 960 frames; after another 4800
// frames it has climbed back to about 0.82.
void Limit(State& s, float* out, int frames) {
  float g = s.limiterGain;
  int hold = s.limiterHoldLeft;
  const float recover = s.limiterRecover;
  const int holdFrames = int(kHoldSeconds * s.sampleRate);
  for (int f = 0; f < frames; ++f) {
    float& l = out[2 * f];
    float& r = out[2 * f + 1];
    if (hold > 0)
      --hold;
    else
      g += (1.f - g) * recover;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    // Tests the peak with the present gain already applied, so the new gain is lower than the old
    // one and a quieter peak does not raise it. Each such hit starts the hold afresh.
    if (peak * g > kCeiling) {
      g = kCeiling / peak;
      hold = holdFrames;
    }
    l *= g;
    r *= g;
  }
  s.limiterGain = g;
  s.limiterHoldLeft = hold;
}

void Mix(State& s, float* out, int frames) {
  Command c;
  while (s.commands.Pop(c)) Apply(s, c);
  std::fill(out, out + 2 * size_t(frames), 0.f);
  for (int done = 0; done < frames;) {
    // A request of 600 frames is mixed as 256, 256 and 88; the ramps are scaled to the length of
    // each piece.
    const int n = std::min(kBlock, frames - done);
    MixBlock(s, out + 2 * done, n);
    done += n;
  }
  Limit(s, out, frames);
  s.framesMixed.fetch_add(frames, std::memory_order_relaxed);
}

void SDLCALL DeviceCallback(void*, Uint8* stream, int len) {
  State& s = S();
  // SDL gives the length in bytes, and a stereo float frame takes 8: 4096 bytes are 512 frames.
  Mix(s, reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

// ----------------------------------------------------------------------------- main thread

bool Send(const Command& c) {
  State& s = S();
  if (!s.initialised) return false;
  if (s.commands.Push(c)) return true;
  if (!s.device) {
    // Offline: make room by mixing (nobody listens to a buffer that is not asked for).
    s.scratch.resize(2 * kBlock);
    Mix(s, s.scratch.data(), kBlock);
    if (s.commands.Push(c)) return true;
  }
  if (!s.warnedFull) Log::Warning("[AUDIO] The command queue is full; a change to the mix was dropped.");
  s.warnedFull = true;
  return false;
}

void SendGroupMirror() {
  State& s = S();
  Command install;
  install.op = Op::Install;
  install.groupCount = s.mirrorCount;
  for (int i = 0; i < s.mirrorCount; ++i) install.parents[size_t(i)] = int8_t(s.groupMirror[size_t(i)].parent);
  // Has to go ahead of the parameters, because Apply resets every group on Install and would wipe
  // values sent earlier.
  Send(install);
  for (int i = 0; i < s.mirrorCount; ++i) {
    const GroupMirror& g = s.groupMirror[size_t(i)];
    AudioSystem::SetGroupParam(i, AudioParam::Volume, g.volumeDb);
    AudioSystem::SetGroupParam(i, AudioParam::LowPass, g.lowPassHz);
    AudioSystem::SetGroupParam(i, AudioParam::Pitch, g.pitch);
  }
}

void DrainReports() {
  State& s = S();
  Report r;
  while (s.reports.Pop(r)) {
    SlotState& slot = s.slots[size_t(r.slot)];
    // Only a report for the slot's present use may free it; otherwise a leftover one would release
    // the clip of a newer sound and count it out of used.
    if (!slot.used || slot.generation != r.generation) continue;
    slot.used = false;
    slot.clip.reset();
    --s.used;
  }
}

// Touches the mix's own data and clears both queues, so no callback may be running. Slot
// generations are kept on purpose: a handle from before a restart then does not match the slot's
// next use.
void ResetState(int sampleRate) {
  State& s = S();
  for (auto& slot : s.slots) {
    slot.used = false;
    slot.clip.reset();
  }
  for (auto& v : s.voices) v = MixVoice();
  for (auto& p : s.positions) p.store(0.0);
  s.commands.Clear();
  s.reports.Clear();
  s.used = 0;
  s.sampleRate = sampleRate;
  s.limiterGain = 1.f;
  s.limiterHoldLeft = 0;
  // The share of the gap to close per frame for an exponential recovery: about 0.00021 at 48000
  // Hz, which leaves 1/e of the gap after 0.1 seconds.
  s.limiterRecover = float(1.0 - std::exp(-1.0 / (kReleaseSeconds * sampleRate)));
  s.renderCarry = 0.0;
  s.framesMixed = 0;
  s.capturing = false;
  s.capture.clear();
  s.warnedFull = false;
  s.scratch.assign(2 * 4096, 0.f);
}

// Turns a group handle into an index for the mix. A handle from a mixer that has since been
// replaced falls back to the root, group 0, so its sound is still heard.
int GroupFor(AudioGroup group) {
  const State& s = S();
  if (!group.IsValid() || group.install != s.installId || group.id >= s.mirrorCount) return 0;
  return group.id;
}

bool Current(AudioSystem::Voice voice) {
  if (voice.slot < 0 || voice.slot >= AudioSystem::kMaxVoices) return false;
  const SlotState& slot = S().slots[size_t(voice.slot)];
  return slot.used && slot.generation == voice.generation;
}

Command VoiceCommand(Op op, AudioSystem::Voice voice) {
  Command c;
  c.op = op;
  c.slot = voice.slot;
  c.generation = voice.generation;
  return c;
}

}  // namespace

bool AudioSystem::InitDevice(int sampleRate) {
  Shutdown();
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning("[AUDIO] No audio: {0}", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = sampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = DeviceCallback;
  ResetState(sampleRate);
  // With no format changes allowed, SDL converts if the hardware differs, so the callback gets the
  // float stereo and rate asked for. The device opens paused, leaving time to queue the groups
  // before the first callback.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    Log::Warning("[AUDIO] No audio device: {0}", SDL_GetError());
    return false;
  }
  State& s = S();
  s.device = device;
  s.initialised = true;
  s.autoRender = false;
  SendGroupMirror();
  SDL_PauseAudioDevice(device, 0);
  Log::Info("[AUDIO] Playing on '{0}' at {1} Hz", SDL_GetCurrentAudioDriver(), have.freq);
  return true;
}

void AudioSystem::InitOffline(int sampleRate) {
  Shutdown();
  ResetState(std::max(8000, sampleRate));
  State& s = S();
  s.initialised = true;
  s.autoRender = false;
  SendGroupMirror();
}

void AudioSystem::Shutdown() {
  State& s = S();
  // The device must be closed before the reset, since until then the callback may be using the
  // voices and their samples.
  if (s.device) {
    SDL_CloseAudioDevice(s.device);  // returns once the callback has ended
    s.device = 0;
  }
  s.initialised = false;
  ResetState(s.sampleRate);
}

bool AudioSystem::IsInitialised() { return S().initialised; }
bool AudioSystem::HasDevice() { return S().device != 0; }
int AudioSystem::SampleRate() { return S().sampleRate; }

void AudioSystem::Update(float unscaledDt) {
  State& s = S();
  if (!s.initialised) return;
  if (!s.device && s.autoRender && unscaledDt > 0.f) {
    s.renderCarry += double(unscaledDt) * s.sampleRate;
    auto frames = int64_t(s.renderCarry);
    s.renderCarry -= double(frames);
    // After a long stall the surplus time is dropped instead of being mixed in one go, which would
    // only lengthen the stall.
    frames = std::min<int64_t>(frames, s.sampleRate);  // at most a second per frame
    while (frames > 0) {
      // Mixes in pieces as large as scratch: 4096 frames after a reset, or 256 once Send has
      // resized it to make room in the queue.
      const int n = int(std::min<int64_t>(frames, int64_t(s.scratch.size() / 2)));
      Mix(s, s.scratch.data(), n);
      if (s.capturing) {
        const size_t room = s.captureLimit - s.capture.size();
        s.capture.insert(s.capture.end(), s.scratch.begin(),
                         s.scratch.begin() + std::ptrdiff_t(std::min(room, size_t(2 * n))));
      }
      frames -= n;
    }
  }
  DrainReports();
  if (s.reportsOverflowed.exchange(false)) Log::Warning("[AUDIO] Voice ends were lost; the mix answered too much.");
}

void AudioSystem::Render(float* out, int frames) {
  State& s = S();
  // With a device open the mix belongs to the callback, so the caller gets silence and the state
  // is left alone.
  if (!s.initialised || s.device || frames <= 0) {
    if (frames > 0) std::fill(out, out + 2 * size_t(frames), 0.f);
    return;
  }
  Mix(s, out, frames);
  if (s.capturing) {
    const size_t room = s.captureLimit - s.capture.size();
    s.capture.insert(s.capture.end(), out, out + std::min(room, size_t(2 * frames)));
  }
  DrainReports();
}

void AudioSystem::SetAutoRender(bool on) { S().autoRender = on; }

void AudioSystem::StartCapture(double maxSeconds) {
  State& s = S();
  s.capture.clear();
  // Counted in floats, two per frame: half a second at 48000 Hz is 48000. The capture code cuts
  // each insert to the room left, so the size does not pass this limit and the subtraction there
  // cannot wrap.
  s.captureLimit = size_t(std::max(0.0, maxSeconds) * s.sampleRate) * 2;
  s.capture.reserve(s.captureLimit);
  s.capturing = true;
}

std::vector<float> AudioSystem::TakeCapture() {
  State& s = S();
  s.capturing = false;
  return std::move(s.capture);
}

int AudioSystem::ActiveVoiceCount() { return S().used; }
int64_t AudioSystem::FramesMixed() { return S().framesMixed.load(); }

AudioSystem::Voice AudioSystem::StartVoice(const VoiceStart& start) {
  State& s = S();
  if (!s.initialised || !start.clip || start.clip->Frames() <= 0) return {};
  DrainReports();
  int slot = -1;
  for (int i = 0; i < kMaxVoices; ++i) {
    // The search starts after the slot handed out last, so slots are used in turn and a freed one
    // tends to rest before its next use.
    const int at = (s.nextSlot + i) % kMaxVoices;
    if (!s.slots[size_t(at)].used) {
      slot = at;
      break;
    }
  }
  if (slot < 0) {
    Log::Warning("[AUDIO] All {0} voices are busy; a sound was dropped.", kMaxVoices);
    return {};
  }
  s.nextSlot = (slot + 1) % kMaxVoices;
  SlotState& st = s.slots[size_t(slot)];
  Command c;
  c.op = Op::Start;
  c.slot = slot;
  c.generation = st.generation + 1;
  const int group = GroupFor(start.group);
  c.group = start.paused ? -1 - group : group;
  c.flag = start.loop;
  c.a = start.volume;
  c.b = start.pitch;
  c.offset = std::max(0.0, start.startSeconds);
  c.data = start.clip->samples.data();
  c.frames = start.clip->Frames();
  c.channels = start.clip->channels;
  c.clipRate = start.clip->sampleRate;
  c.fadeIn = start.fadeInSeconds;
  // The slot is claimed only once the command is queued; if that fails, it stays free with its old
  // generation and the caller gets an invalid handle.
  if (!Send(c)) return {};
  st.used = true;
  st.paused = start.paused;
  st.generation = c.generation;
  st.clip = start.clip;
  st.clipRate = start.clip->sampleRate;
  ++s.used;
  // Lets VoicePosition answer with the start offset before the mix has dealt with the command,
  // instead of the position left by the slot's last sound.
  s.positions[size_t(slot)].store(c.offset, std::memory_order_relaxed);
  const Voice voice{slot, st.generation};
  return voice;
}

bool AudioSystem::VoiceAlive(Voice voice) {
  DrainReports();
  return Current(voice);
}

// Only asks for the end: the slot and clip stay taken until the mix's report has been read, even
// with no fade.
void AudioSystem::StopVoice(Voice voice, float fadeOutSeconds) {
  if (!Current(voice)) return;
  Command c = VoiceCommand(Op::Stop, voice);
  c.a = std::max(0.f, fadeOutSeconds);
  Send(c);
}

void AudioSystem::SetVoicePaused(Voice voice, bool paused) {
  if (!Current(voice)) return;
  Command c = VoiceCommand(Op::Pause, voice);
  c.flag = paused;
  // The flag follows the command, so VoicePaused can answer from the slot table at once without
  // waiting for the mix.
  if (Send(c)) S().slots[size_t(voice.slot)].paused = paused;
}

bool AudioSystem::VoicePaused(Voice voice) { return Current(voice) && S().slots[size_t(voice.slot)].paused; }

void AudioSystem::SetVoiceVolume(Voice voice, float volume) {
  if (!Current(voice)) return;
  Command c = VoiceCommand(Op::Volume, voice);
  c.a = volume;
  Send(c);
}

void AudioSystem::SetVoicePitch(Voice voice, float pitch) {
  if (!Current(voice)) return;
  Command c = VoiceCommand(Op::Pitch, voice);
  c.a = pitch;
  Send(c);
}

void AudioSystem::SetVoiceLoop(Voice voice, bool loop) {
  if (!Current(voice)) return;
  Command c = VoiceCommand(Op::Loop, voice);
  c.flag = loop;
  Send(c);
}

void AudioSystem::SetVoiceGroup(Voice voice, AudioGroup group) {
  if (!Current(voice)) return;
  Command c = VoiceCommand(Op::Group, voice);
  c.group = GroupFor(group);
  Send(c);
}

double AudioSystem::VoicePosition(Voice voice) {
  if (!Current(voice)) return 0.0;
  return S().positions[size_t(voice.slot)].load(std::memory_order_relaxed);
}

int AudioSystem::InstallGroups(const std::vector<int>& parents) {
  State& s = S();
  s.mirrorCount = std::clamp(int(parents.size()), 1, kMaxGroups);
  for (int i = 0; i < kMaxGroups; ++i) {
    GroupMirror& g = s.groupMirror[size_t(i)];
    g = GroupMirror();
    // Forces each parent to come before its child, which both group passes in MixBlock depend on.
    // With parents {-1, 5, 1}, group 1 gets parent 0 and group 2 keeps parent 1.
    g.parent = i == 0 || i >= s.mirrorCount ? -1 : std::clamp(parents[size_t(i)], 0, i - 1);
  }
  // Handles carrying the old id stop matching in GroupFor from here on.
  ++s.installId;
  SendGroupMirror();
  return s.installId;
}

int AudioSystem::InstalledId() { return S().installId; }

void AudioSystem::SetGroupParam(int group, AudioParam param, float value) {
  State& s = S();
  // Infinite and NaN values are turned away here, before they can enter the mirror and be sent
  // again at every Init.
  if (group < 0 || group >= s.mirrorCount || !std::isfinite(value)) return;
  GroupMirror& g = s.groupMirror[size_t(group)];
  if (param == AudioParam::Volume)
    g.volumeDb = value;
  else if (param == AudioParam::LowPass)
    g.lowPassHz = value;
  else
    g.pitch = value;
  Command c;
  c.op = Op::GroupParam;
  c.group = group;
  c.slot = int(param);
  c.a = value;
  Send(c);
}

}  // namespace engine
