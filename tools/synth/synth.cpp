// The game's sounds and music, synthesised: engine loops per engine speed for every bike, wind,
// tyres, gear shifts, crashes, race stingers, booster sounds, UI clicks, jingles and music loops.
// Writes mono 16-bit WAV files under <content>/audio/ and their catalog entries in
// <content>/catalog/audio.json, and prints each sound's peak, loudness and spectral centre so
// the levels can be checked without listening.
//
//   lanesplit_synth <content-dir> [--if-missing]
//
// Every sound is made from a fixed seed, so a run writes the same files every time. Loops are
// seamless: their last part is cross-faded into their beginning (or their notes wrap around).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double kPi = 3.14159265358979323846;
using Buffer = std::vector<float>;

// ----------------------------------------------------------------------------- building blocks

struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 2654435761u + 1) {}
  double Next() {  // [0, 1)
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return double(s >> 11) / double(1ull << 53);
  }
  double Bi() { return Next() * 2.0 - 1.0; }
};

// A state-variable filter in the trapezoidal form (stable at every cut-off): low, band and high.
struct Svf {
  double ic1 = 0, ic2 = 0;
  double Run(double x, double cutoff, double q, int rate, int mode) {
    const double g = std::tan(kPi * std::clamp(cutoff, 10.0, rate * 0.45) / rate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double v3 = x - ic2;
    const double v1 = a1 * ic1 + a2 * v3;
    const double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    return mode == 0 ? v2 : mode == 1 ? v1 : x - k * v1 - v2;
  }
};

double Env(double t, double attack, double decay) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Cross-fades the tail of `x` (generated `overlap` samples longer than the loop) into its head.
Buffer MakeLoop(const Buffer& x, size_t loopLength) {
  const size_t overlap = x.size() - loopLength;
  Buffer out(x.begin(), x.begin() + std::ptrdiff_t(loopLength));
  for (size_t i = 0; i < overlap; ++i) {
    const double w = double(i) / double(overlap);
    const double a = std::sqrt(w), b = std::sqrt(1.0 - w);
    out[i] = float(x[i] * a + x[loopLength + i] * b);
  }
  return out;
}

void Normalise(Buffer& x, double peak) {
  double m = 0;
  for (float v : x) m = std::max(m, double(std::fabs(v)));
  if (m <= 0) return;
  const double g = peak / m;
  for (float& v : x) v = float(v * g);
}

void FadeEdges(Buffer& x, int rate, double inSeconds, double outSeconds) {
  const size_t in = size_t(inSeconds * rate), out = size_t(outSeconds * rate);
  for (size_t i = 0; i < in && i < x.size(); ++i) x[i] *= float(double(i) / double(in));
  for (size_t i = 0; i < out && i < x.size(); ++i) x[x.size() - 1 - i] *= float(double(i) / double(out));
}

// ----------------------------------------------------------------------------- output

struct Sound {
  std::string address;
  int rate = 22050;
  Buffer samples;
  // The file, relative to the content folder: under audio/, named after the address.
  std::string File() const { return (address.rfind("audio/", 0) == 0 ? address : "audio/" + address) + ".wav"; }
};

void WriteWav(const fs::path& path, const Sound& s) {
  std::vector<uint8_t> b;
  auto p16 = [&](uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  auto p32 = [&](uint32_t v) {
    p16(v & 0xFFFF);
    p16(v >> 16);
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
  };
  const uint32_t data = uint32_t(s.samples.size() * 2);
  tag("RIFF");
  p32(36 + data);
  tag("WAVE");
  tag("fmt ");
  p32(16);
  p16(1);
  p16(1);
  p32(uint32_t(s.rate));
  p32(uint32_t(s.rate * 2));
  p16(2);
  p16(16);
  tag("data");
  p32(data);
  for (float v : s.samples) p16(uint16_t(int16_t(std::lround(std::clamp(double(v), -1.0, 1.0) * 32767.0))));
  fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Peak and RMS in dBFS, and the spectral centre in Hz (a coarse DFT over 128 bands).
void Report(const Sound& s) {
  double peak = 0, sum = 0;
  for (float v : s.samples) {
    peak = std::max(peak, double(std::fabs(v)));
    sum += double(v) * v;
  }
  const double rms = std::sqrt(sum / std::max<size_t>(1, s.samples.size()));
  const size_t n = std::min<size_t>(s.samples.size(), 2048);
  const size_t start = (s.samples.size() - n) / 2;
  double wsum = 0, psum = 0;
  for (int k = 1; k < 128; ++k) {
    const double hz = double(k) * s.rate / 256.0;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      const double ph = 2 * kPi * hz * double(i) / s.rate;
      re += s.samples[start + i] * std::cos(ph);
      im += s.samples[start + i] * std::sin(ph);
    }
    const double p = re * re + im * im;
    wsum += p * hz;
    psum += p;
  }
  std::printf("  %-34s %6.2fs  peak %6.1f dB  rms %6.1f dB  centre %5.0f Hz\n", s.address.c_str(),
              double(s.samples.size()) / s.rate, 20 * std::log10(std::max(peak, 1e-9)),
              20 * std::log10(std::max(rms, 1e-9)), psum > 0 ? wsum / psum : 0.0);
}

// ----------------------------------------------------------------------------- engines

struct BikeVoice {
  const char* id;
  int rpms[4];
  int cylinders;      // firing pulses per two turns
  double rumble;      // weight of the half-order (uneven firing)
  double formant;     // exhaust resonance, Hz
  double brightness;  // how far the harmonics reach
  double whine;       // gear and cam whine level
};

const BikeVoice kBikes[] = {
    {"rookie", {1500, 3500, 6500, 9000}, 1, 0.3, 320, 0.55, 0.05},
    {"courier", {1500, 4000, 6500, 9500}, 2, 0.2, 380, 0.6, 0.08},
    {"streetfox", {2000, 4500, 8000, 11000}, 2, 0.1, 450, 0.8, 0.12},
    {"tourer", {1000, 3500, 5500, 8000}, 2, 0.6, 260, 0.5, 0.05},
    {"scrambler", {1500, 3500, 6000, 8500}, 1, 0.4, 300, 0.7, 0.06},
    {"viper", {2000, 5000, 9000, 13000}, 4, 0.05, 600, 1.0, 0.2},
    {"thunder", {1000, 4000, 7000, 10000}, 2, 0.8, 220, 0.6, 0.06},
    {"phantom", {2000, 5000, 8500, 12500}, 3, 0.15, 520, 0.9, 0.15},
    {"hyperion", {2000, 5500, 9500, 13000}, 4, 0.05, 700, 1.1, 0.25},
};

// One engine loop at a steady engine speed: harmonics of the firing rate shaped by the exhaust's
// resonance, an uneven-firing half order, intake noise that pulses with the firing, and whine.
Sound EngineLoop(const BikeVoice& bike, int band, int rate) {
  const int rpm = bike.rpms[band];
  const double seconds = 0.75;
  const auto loopLength = size_t(seconds * rate);
  // The firing rate is made a whole number of cycles per loop, so the loop meets itself in phase.
  double fire = rpm / 60.0 * bike.cylinders / 2.0;
  fire = std::max(1.0, std::round(fire * seconds)) / seconds;
  const double load = double(band) / 3.0;
  Rng rng(uint64_t(rpm) * 31 + uint64_t(bike.cylinders) * 7 + uint64_t(bike.formant));
  Buffer x(loopLength + size_t(0.08 * rate));
  std::vector<double> phase(48);
  for (auto& p : phase) p = rng.Next() * 2 * kPi;
  Svf noiseFilter;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = double(i) / rate;
    double v = 0;
    // Half order: the uneven beat of a twin or a single.
    v += bike.rumble * 0.8 * std::sin(kPi * fire * t + phase[0]);
    for (int k = 1; k < 48; ++k) {
      const double hz = fire * k;
      if (hz > rate * 0.45) break;
      const double reach = 900.0 + 3500.0 * bike.brightness * (0.4 + load);
      const double res = 1.0 / (1.0 + std::pow((hz - bike.formant * (1 + 0.3 * load)) / (bike.formant * 0.6), 2));
      const double a = (0.25 + 1.2 * res) * std::exp(-hz / reach) / std::sqrt(double(k));
      v += a * std::sin(2 * kPi * hz * t + phase[size_t(k)]);
    }
    // Intake and exhaust breath, pulsing with each firing.
    const double pulse = 0.5 + 0.5 * std::sin(2 * kPi * fire * t);
    const double n = noiseFilter.Run(rng.Bi(), 1200 + 2500 * load * bike.brightness, 0.7, rate, 1);
    v += n * (0.35 + 0.5 * load) * pulse;
    // Gear and cam whine: a thin tone at a fixed multiple of the crank speed.
    v += bike.whine * load * std::sin(2 * kPi * (rpm / 60.0) * 3.0 * t);
    x[i] = float(std::tanh(v * 0.9));
  }
  Sound s{"vehicle/" + std::string(bike.id) + "/engine_" + std::to_string(rpm), rate, MakeLoop(x, loopLength)};
  Normalise(s.samples, 0.7);
  return s;
}

// ----------------------------------------------------------------------------- effects

Sound Noise(const std::string& address, int rate, double seconds, uint64_t seed,
            const std::function<double(double t, double n, Svf& f)>& shape, double peak, double fadeOut = 0.02) {
  Rng rng(seed);
  Svf f;
  Sound s{address, rate, Buffer(size_t(seconds * rate))};
  for (size_t i = 0; i < s.samples.size(); ++i) s.samples[i] = float(shape(double(i) / rate, rng.Bi(), f));
  FadeEdges(s.samples, rate, 0.002, fadeOut);
  Normalise(s.samples, peak);
  return s;
}

Sound Tones(const std::string& address, int rate, double seconds, const std::function<double(double t)>& shape,
            double peak) {
  Sound s{address, rate, Buffer(size_t(seconds * rate))};
  for (size_t i = 0; i < s.samples.size(); ++i) s.samples[i] = float(shape(double(i) / rate));
  FadeEdges(s.samples, rate, 0.001, 0.01);
  Normalise(s.samples, peak);
  return s;
}

Sound NoiseLoop(const std::string& address, int rate, double seconds, uint64_t seed,
                const std::function<double(double t, double n, Svf& f)>& shape, double peak) {
  Rng rng(seed);
  Svf f;
  const auto loopLength = size_t(seconds * rate);
  Buffer x(loopLength + size_t(0.25 * rate));
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(shape(double(i) / rate, rng.Bi(), f));
  Sound s{address, rate, MakeLoop(x, loopLength)};
  Normalise(s.samples, peak);
  return s;
}

// A sequence of notes (midi, start, length) with a bell-like tone.
double Chime(double t, const std::vector<std::array<double, 3>>& notes, double decay) {
  double v = 0;
  for (const auto& n : notes) {
    const double u = t - n[1];
    if (u < 0 || u > n[2] + 1.5) continue;
    const double hz = NoteHz(int(n[0]));
    const double e = Env(u, 0.004, decay) * (u > n[2] ? std::exp(-(u - n[2]) / 0.08) : 1.0);
    v += e * (std::sin(2 * kPi * hz * u) + 0.35 * std::sin(2 * kPi * hz * 2 * u) +
              0.12 * std::sin(2 * kPi * hz * 3.01 * u));
  }
  return v;
}

std::vector<Sound> Effects() {
  const int r = 22050;
  std::vector<Sound> out;
  // Wind: low rushing noise with slow gusts.
  out.push_back(NoiseLoop(
      "audio/race/wind", r, 3.0, 11,
      [&](double t, double n, Svf& f) {
        const double gust = 0.7 + 0.3 * std::sin(2 * kPi * t / 3.0);
        return f.Run(n, 500 + 400 * gust, 0.6, r, 1) * gust;
      },
      0.6));
  // Gear shift: a mechanical click and a short thunk.
  out.push_back(Noise(
      "audio/race/gear_shift", r, 0.18, 12,
      [&](double t, double n, Svf& f) {
        return 0.6 * f.Run(n, 3000, 1.5, r, 1) * Env(t, 0.001, 0.012) +
               std::sin(2 * kPi * 95 * t) * Env(t, 0.002, 0.05);
      },
      0.7, 0.05));
  // Tyre screech: a narrow, wavering squeal.
  out.push_back(Noise(
      "audio/race/tyre_screech", r, 0.9, 13,
      [&](double t, double n, Svf& f) {
        const double hz = 2300 + 300 * std::sin(2 * kPi * 7 * t);
        return (f.Run(n, hz, 12, r, 1) + 0.25 * std::sin(2 * kPi * hz * t)) * Env(t, 0.03, 0.45);
      },
      0.6, 0.15));
  // Crash: a boom, scraping noise and the clang of metal.
  out.push_back(Noise(
      "audio/race/crash", r, 1.6, 14,
      [&](double t, double n, Svf& f) {
        const double boom = std::sin(2 * kPi * (60 + 60 * std::exp(-t * 20)) * t) * Env(t, 0.002, 0.25);
        const double scrape = f.Run(n, 1800, 0.8, r, 1) * Env(t, 0.005, 0.5);
        double clang = 0;
        for (double p : {523.0, 1187.0, 1871.0, 2711.0}) clang += std::sin(2 * kPi * p * t) * Env(t - 0.03, 0.001, 0.3);
        return 1.1 * boom + 0.8 * scrape + 0.18 * clang;
      },
      0.89, 0.2));
  // Overtake: a whoosh under a rising pair of notes.
  out.push_back(Noise(
      "audio/race/overtake", r, 0.6, 15,
      [&](double t, double n, Svf& f) {
        const double whoosh = f.Run(n, 600 + 3000 * t, 1.0, r, 1) * Env(t, 0.12, 0.2);
        return 0.5 * whoosh + 0.5 * Chime(t, {{{76, 0.05, 0.12}}, {{83, 0.16, 0.2}}}, 0.15);
      },
      0.75, 0.1));
  // Combo: a quick major arpeggio.
  out.push_back(Tones(
      "audio/race/combo", r, 0.8,
      [](double t) {
        return Chime(t, {{{72, 0, 0.08}}, {{76, 0.07, 0.08}}, {{79, 0.14, 0.08}}, {{84, 0.21, 0.3}}}, 0.2);
      },
      0.75));
  out.push_back(Tones(
      "audio/race/checkpoint", r, 0.9,
      [](double t) {
        return Chime(t, {{{81, 0, 0.1}}, {{88, 0.09, 0.4}}}, 0.3);
      },
      0.75));
  // Countdown: three beeps, then go.
  out.push_back(Tones(
      "audio/race/countdown_beep", r, 0.3,
      [](double t) { return (std::sin(2 * kPi * 880 * t) + 0.2 * std::sin(2 * kPi * 1760 * t)) * Env(t, 0.004, 0.12); },
      0.7));
  out.push_back(Tones(
      "audio/race/countdown_go", r, 0.9,
      [](double t) {
        double v = 0;
        for (int m : {81, 85, 88})
          v += std::sin(2 * kPi * NoteHz(m) * t) + 0.25 * std::sin(2 * kPi * NoteHz(m) * 2 * t);
        return v * Env(t, 0.005, 0.35);
      },
      0.8));
  // Police siren: a two-tone wail, looping.
  {
    const double seconds = 2.0;
    Sound s{"audio/race/police_siren", r, Buffer(size_t(seconds * r))};
    double ph = 0;
    for (size_t i = 0; i < s.samples.size(); ++i) {
      const double t = double(i) / r;
      const double hz = 760 + 220 * (0.5 - 0.5 * std::cos(2 * kPi * t / seconds));
      ph += 2 * kPi * hz / r;
      s.samples[i] = float(std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.15 * std::sin(3 * ph));
    }
    // The wail's phase is carried to a whole cycle at the loop point by the cross-fade.
    Buffer x = s.samples;
    const size_t extra = size_t(0.05 * r);
    for (size_t i = 0; i < extra; ++i) x.push_back(s.samples[i]);
    s.samples = MakeLoop(x, s.samples.size());
    Normalise(s.samples, 0.55);
    out.push_back(std::move(s));
  }
  // Boosters.
  out.push_back(Tones(
      "audio/booster/fill", r, 0.7,
      [](double t) {
        return Chime(t, {{{79, 0, 0.06}}, {{84, 0.06, 0.06}}, {{88, 0.12, 0.06}}, {{91, 0.18, 0.3}}}, 0.18);
      },
      0.7));
  out.push_back(Noise(
      "audio/booster/nitro_on", r, 1.0, 21,
      [&](double t, double n, Svf& f) {
        const double sweep = std::sin(2 * kPi * (150 * t + 400 * t * t)) * Env(t, 0.02, 0.4);
        return 0.5 * sweep + f.Run(n, 800 + 4000 * t, 0.8, r, 1) * Env(t, 0.05, 0.5);
      },
      0.85, 0.2));
  out.push_back(Noise(
      "audio/booster/nitro_off", r, 0.6, 22,
      [&](double t, double n, Svf& f) {
        return 0.5 * std::sin(2 * kPi * (500 * t - 300 * t * t)) * Env(t, 0.01, 0.25) +
               0.4 * f.Run(n, 2000 - 2500 * t, 0.8, r, 1) * Env(t, 0.01, 0.2);
      },
      0.7, 0.15));
  out.push_back(NoiseLoop(
      "audio/booster/loop", r, 1.0, 23,
      [&](double t, double n, Svf& f) {
        return 0.6 * f.Run(n, 1500, 1.2, r, 1) + 0.25 * std::sin(2 * kPi * 110 * t) +
               0.12 * std::sin(2 * kPi * 220 * t);
      },
      0.5));
  out.push_back(Tones(
      "audio/booster/bullet_time_on", r, 1.2,
      [](double t) {
        const double hz = 330 * std::exp(-t * 1.2);
        return (std::sin(2 * kPi * 330 / 1.2 * (1 - std::exp(-t * 1.2))) +
                0.3 * std::sin(4 * kPi * 330 / 1.2 * (1 - std::exp(-t * 1.2)))) *
               Env(t, 0.05, 0.6) * (hz > 0 ? 1.0 : 0.0);
      },
      0.75));
  out.push_back(Tones(
      "audio/booster/bullet_time_off", r, 0.8,
      [](double t) { return std::sin(2 * kPi * (120 * t + 200 * t * t)) * Env(t, 0.02, 0.3); }, 0.7));
  out.push_back(Tones(
      "audio/booster/ghost_on", r, 1.2,
      [](double t) {
        double v = 0;
        for (int m : {76, 83, 88}) v += std::sin(2 * kPi * NoteHz(m) * t * (1 + 0.004 * std::sin(2 * kPi * 6 * t)));
        return v * Env(t, 0.15, 0.5);
      },
      0.65));
  out.push_back(Tones(
      "audio/booster/ghost_off", r, 0.8,
      [](double t) {
        double v = 0;
        for (int m : {88, 83, 76}) v += std::sin(2 * kPi * NoteHz(m) * t * (1 - 0.2 * t));
        return v * Env(t, 0.02, 0.3);
      },
      0.6));
  // UI.
  out.push_back(Noise(
      "audio/ui/click", r, 0.06, 31,
      [&](double t, double n, Svf& f) {
        return (0.5 * f.Run(n, 4000, 2, r, 1) + std::sin(2 * kPi * 1900 * t)) * Env(t, 0.0005, 0.012);
      },
      0.6, 0.01));
  out.push_back(Tones(
      "audio/ui/click_error", r, 0.25,
      [](double t) {
        const double a = t < 0.1 ? 1 : 0, b = t >= 0.12 ? 1 : 0;
        auto buzz = [](double hz, double u) {
          return std::sin(2 * kPi * hz * u) + 0.4 * std::sin(2 * kPi * hz * 3 * u);
        };
        return a * buzz(220, t) * Env(t, 0.003, 0.06) + b * buzz(185, t) * Env(t - 0.12, 0.003, 0.06);
      },
      0.6));
  out.push_back(Tones(
      "audio/ui/coin_tick", r, 0.12,
      [](double t) {
        return (std::sin(2 * kPi * 2637 * t) + 0.5 * std::sin(2 * kPi * 3951 * t)) * Env(t, 0.001, 0.03);
      },
      0.5));
  out.push_back(Tones(
      "audio/race/screen_change", r, 0.35,
      [](double t) { return std::sin(2 * kPi * (600 * t + 900 * t * t)) * Env(t, 0.01, 0.1); }, 0.5));
  // Jingles.
  out.push_back(Tones(
      "audio/jingle/win", r, 2.4,
      [](double t) {
        return Chime(t,
                     {{{72, 0, 0.14}},
                      {{76, 0.15, 0.14}},
                      {{79, 0.3, 0.14}},
                      {{84, 0.45, 0.5}},
                      {{79, 0.95, 0.1}},
                      {{84, 1.1, 0.9}},
                      {{76, 1.1, 0.9}},
                      {{67, 1.1, 0.9}}},
                     0.5);
      },
      0.8));
  out.push_back(Tones(
      "audio/jingle/lose", r, 2.2,
      [](double t) {
        return Chime(t, {{{76, 0, 0.25}}, {{74, 0.3, 0.25}}, {{71, 0.6, 0.25}}, {{68, 0.9, 0.9}}, {{64, 0.9, 0.9}}},
                     0.6);
      },
      0.75));
  return out;
}

// ----------------------------------------------------------------------------- music

struct Song {
  const char* address;
  double bpm;
  int root;                 // midi of the key's tonic (bass octave)
  std::vector<int> chords;  // chord roots in semitones from the tonic, one per bar
  std::vector<bool> minor;  // per bar
  bool drums;
  double drive;  // how busy: arpeggio density, hats
};

Sound Music(const Song& song, int rate, uint64_t seed) {
  const double beat = 60.0 / song.bpm;
  const int bars = int(song.chords.size());
  const double length = bars * 4 * beat;
  const auto n = size_t(length * rate);
  Buffer mix(n, 0.f);
  Rng rng(seed);
  // Adds one event, wrapping its tail around to the start so the loop is seamless.
  auto add = [&](double start, double seconds, const std::function<double(double)>& voice, double gain) {
    const auto s0 = size_t(start * rate);
    const auto count = size_t(seconds * rate);
    for (size_t i = 0; i < count; ++i) mix[(s0 + i) % n] += float(gain * voice(double(i) / rate));
  };
  for (int bar = 0; bar < bars; ++bar) {
    const double t0 = bar * 4 * beat;
    const int chordRoot = song.root + song.chords[size_t(bar)];
    const int third = song.minor[size_t(bar)] ? 3 : 4;
    const int tones[3] = {chordRoot + 12, chordRoot + 12 + third, chordRoot + 19};
    // Pad: three detuned saws, soft attack, low-passed by a gentle roll-off of harmonics.
    for (int k = 0; k < 3; ++k) {
      const double hz = NoteHz(tones[k] + 12);
      add(
          t0, 4 * beat,
          [hz, beat](double u) {
            double v = 0;
            for (int h = 1; h <= 6; ++h)
              v += (std::sin(2 * kPi * hz * h * u) + std::sin(2 * kPi * hz * 1.004 * h * u)) / (h * h * 1.0);
            return v * std::min(1.0, u / 0.15) * std::min(1.0, (4 * beat - u) / 0.2);
          },
          0.08);
    }
    // Bass: eighth notes on the chord root, octave jumps on the off-beats.
    for (int e = 0; e < 8; ++e) {
      const double hz = NoteHz(chordRoot + (e % 2 ? 12 : 0));
      add(
          t0 + e * beat / 2, beat / 2,
          [hz, beat](double u) {
            double v = 0;
            for (int h = 1; h <= 8; ++h) v += std::sin(2 * kPi * hz * h * u) / h * std::exp(-h * 0.25);
            return v * Env(u, 0.005, beat * 0.35) * std::min(1.0, (beat / 2 - u) / 0.01);
          },
          0.16);
    }
    // Arpeggio: sixteenths (or eighths) over the chord.
    const int steps = song.drive > 0.6 ? 16 : 8;
    for (int a = 0; a < steps; ++a) {
      const int note = tones[a % 3] + 12 * ((a / 3) % 2);
      const double hz = NoteHz(note + 12);
      const double len = 4 * beat / steps;
      add(
          t0 + a * len, len * 1.8,
          [hz](double u) {
            const double sq =
                std::sin(2 * kPi * hz * u) + std::sin(2 * kPi * hz * 3 * u) / 3 + std::sin(2 * kPi * hz * 5 * u) / 6;
            return sq * Env(u, 0.003, 0.09);
          },
          0.12 * song.drive);
    }
    if (!song.drums) continue;
    for (int b = 0; b < 4; ++b) {
      const double tb = t0 + b * beat;
      // Kick on every beat.
      add(
          tb, 0.35,
          [](double u) {
            return std::sin(2 * kPi * (45 * u + 90 / 30.0 * (1 - std::exp(-30 * u)))) * Env(u, 0.002, 0.12);
          },
          0.4);
      // Snare on two and four.
      if (b % 2 == 1) {
        std::vector<float> noise(size_t(0.25 * rate));
        for (float& v : noise) v = float(rng.Bi());
        add(
            tb, 0.25,
            [noise, rate](double u) {
              const size_t i = std::min(noise.size() - 1, size_t(u * rate));
              return (0.7 * noise[i] + 0.5 * std::sin(2 * kPi * 190 * u)) * Env(u, 0.001, 0.07);
            },
            0.3);
      }
      // Hats on the off-beats (and sixteenths when driving).
      for (int h = 0; h < (song.drive > 0.6 ? 4 : 2); ++h) {
        if (song.drive <= 0.6 && h == 0) continue;
        std::vector<float> noise(size_t(0.05 * rate));
        Svf f;
        for (float& v : noise) v = float(f.Run(rng.Bi(), 7000, 0.7, rate, 2));
        add(
            tb + h * beat / (song.drive > 0.6 ? 4 : 2), 0.05,
            [noise, rate](double u) {
              const size_t i = std::min(noise.size() - 1, size_t(u * rate));
              return noise[i] * Env(u, 0.0005, 0.015);
            },
            h % 2 ? 0.12 : 0.07);
      }
    }
  }
  Sound s{song.address, rate, std::move(mix)};
  Normalise(s.samples, 0.8);
  return s;
}

std::vector<Sound> Songs() {
  const int r = 22050;
  std::vector<Sound> out;
  // The menu: unhurried, no drums but a pulse, A minor.
  out.push_back(Music({"audio/music/menu",
                       96,
                       45,
                       {0, -4, 3, -2, 0, -4, -7, -5},
                       {true, false, false, false, true, false, false, false},
                       true,
                       0.4},
                      r, 41));
  // Races: driving, with drums.
  out.push_back(Music({"audio/music/race_1",
                       128,
                       40,
                       {0, 0, -4, -4, 3, 3, -2, -2},
                       {true, true, false, false, false, false, false, false},
                       true,
                       0.9},
                      r, 42));
  out.push_back(Music({"audio/music/race_2",
                       136,
                       38,
                       {0, -2, -4, -5, 0, -2, 3, -5},
                       {true, false, false, false, true, false, false, false},
                       true,
                       0.8},
                      r, 43));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lanesplit_synth <content-dir> [--if-missing]\n");
    return 2;
  }
  const fs::path content = argv[1];
  const bool ifMissing = argc > 2 && std::string(argv[2]) == "--if-missing";
  const fs::path catalog = content / "catalog" / "audio.json";
  // Everything, in a fixed order: the engines of every bike, the effects, the music.
  std::vector<std::string> addresses;
  for (const BikeVoice& bike : kBikes)
    for (int band = 0; band < 4; ++band)
      addresses.push_back("vehicle/" + std::string(bike.id) + "/engine_" + std::to_string(bike.rpms[band]));
  if (ifMissing && fs::exists(catalog)) {
    bool all = true;
    for (const auto& a : addresses) all = all && fs::exists(content / Sound{a, 22050, {}}.File());
    if (all && fs::exists(content / Sound{"audio/music/race_2", 22050, {}}.File())) return 0;
  }
  std::vector<Sound> sounds;
  std::printf("Engine loops:\n");
  for (const BikeVoice& bike : kBikes)
    for (int band = 0; band < 4; ++band) sounds.push_back(EngineLoop(bike, band, 22050));
  for (const Sound& s : sounds) Report(s);
  std::printf("Effects:\n");
  const size_t engines = sounds.size();
  for (Sound& s : Effects()) sounds.push_back(std::move(s));
  for (Sound& s : Songs()) sounds.push_back(std::move(s));
  for (size_t i = engines; i < sounds.size(); ++i) Report(sounds[i]);
  std::string json =
      "{\n  \"entries\": [\n    {\n      \"address\": \"audio/mixer\",\n      \"type\": \"AudioMixer\",\n"
      "      \"file\": \"audio/mixer.json\"\n    }";
  uintmax_t bytes = 0;
  for (const Sound& s : sounds) {
    const fs::path file = content / s.File();
    WriteWav(file, s);
    bytes += fs::file_size(file);
    json += ",\n    {\n      \"address\": \"" + s.address + "\",\n      \"type\": \"AudioClip\",\n      \"file\": \"" +
            s.File() + "\"\n    }";
  }
  json += "\n  ]\n}\n";
  fs::create_directories(catalog.parent_path());
  std::ofstream(catalog, std::ios::trunc) << json;
  std::printf("%zu sounds, %.2f MB\n", sounds.size(), double(bytes) / 1e6);
  return 0;
}
