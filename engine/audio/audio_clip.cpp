/*
 * Turns WAV bytes into float samples and float samples into 16-bit WAV bytes. DecodeWav first
 * walks the chunks to find the format and the data, then checks them, and only then fills the
 * clip, so a refused file leaves the clip untouched. EncodeWav16 builds the whole file in memory
 * and WriteWav16 puts it on disk.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

namespace engine {

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::vector<float> samples, int channels, int sampleRate) {
  auto clip = std::make_shared<AudioClip>();
  clip->channels = std::clamp(channels, 1, 2);
  clip->sampleRate = std::max(1, sampleRate);
  clip->samples = std::move(samples);
  // Cuts a trailing partial frame: 5 stereo samples make 2 frames, so 4 samples remain. Channels
  // must be set before this, as Frames() divides by them.
  clip->samples.resize(size_t(clip->Frames()) * size_t(clip->channels));
  return clip;
}

namespace {

// Assembles little-endian values byte by byte, so neither the host's byte order nor the alignment
// of p matters. The caller checks that the bytes exist.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, uint16_t(v));
  Put16(out, uint16_t(v >> 16));
}
// Byte by byte: GCC 12 takes a four-byte range insert here for an overflow (-Wstringop-overflow).
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

}  // namespace

bool DecodeWav(const std::vector<uint8_t>& bytes, AudioClip& out, std::string& error) {
  const size_t n = bytes.size();
  const uint8_t* b = bytes.data();
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  int format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // The data chunk is only noted here and decoded after the loop, so it may come before the format
  // chunk. If a chunk is repeated, the last one counts.
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t at = 12;
  while (at + 8 <= n) {
    const uint32_t size = U32(b + at + 4);
    const size_t body = at + 8;
    // A chunk may claim more bytes than the file has. With a size of 1000 and 400 bytes left, the
    // 400 are used.
    const size_t avail = std::min<size_t>(size, n - body);
    if (std::memcmp(b + at, "fmt ", 4) == 0 && avail >= 16) {
      format = U16(b + body);
      channels = U16(b + body + 2);
      rate = U32(b + body + 4);
      bits = U16(b + body + 14);
      if (format == 0xFFFE && avail >= 26) format = U16(b + body + 24);  // extensible: the sub-format
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      data = b + body;
      dataSize = avail;
    }
    // Chunks are padded to an even length, so a size of 5 advances by 6. The claimed size is used
    // rather than avail, so an overlong chunk ends the loop.
    at = body + size + (size & 1);
  }
  if (!data || format == 0) {
    error = "the WAV file has no format or no data";
    return false;
  }
  if (channels < 1 || channels > 2 || rate < 1000 || rate > 384000) {
    error = "the WAV file has " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
    return false;
  }
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == 3 && bits == 32;
  if (!pcm && !flt) {
    error = "the WAV sample format " + std::to_string(format) + "/" + std::to_string(bits) + " bits is not supported";
    return false;
  }
  const size_t width = size_t(bits / 8);
  // Rounds down to whole frames: 11 bytes of 16-bit stereo are 5 whole samples, thus 2 frames and
  // a count of 4.
  const size_t count = dataSize / width / size_t(channels) * size_t(channels);
  out.channels = channels;
  out.sampleRate = int(rate);
  out.samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + i * width;
    float v = 0.f;
    if (flt) {
      v = std::bit_cast<float>(uint32_t(U32(p)));
      // This comes before the clamp below because std::clamp would let a NaN through.
      if (!std::isfinite(v)) v = 0.f;
    } else if (bits == 8) {
      v = (float(p[0]) - 128.f) / 128.f;
    } else if (bits == 16) {
      v = float(int16_t(U16(p))) / 32768.f;
    } else if (bits == 24) {
      // The three bytes go into the top of a 32-bit value, and the shift back down carries the
      // sign: FF FF FF becomes 0xFFFFFF00, then -1.
      const int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      v = float(s) / 8388608.f;
    } else {
      v = float(double(int32_t(U32(p))) / 2147483648.0);
    }
    out.samples[i] = std::clamp(v, -1.f, 1.f);
  }
  return true;
}

std::vector<uint8_t> EncodeWav16(const float* interleaved, int64_t frames, int channels, int sampleRate) {
  const uint32_t dataSize = uint32_t(frames * channels * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataSize);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the tag and the size field themselves: 44 header bytes less 8 is 36.
  Put32(out, 36 + dataSize);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, uint16_t(channels));
  Put32(out, uint32_t(sampleRate));
  Put32(out, uint32_t(sampleRate * channels * 2));
  Put16(out, uint16_t(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataSize);
  for (int64_t i = 0; i < frames * channels; ++i) {
    const float v = std::clamp(interleaved[i], -1.f, 1.f);
    // Scaling by 32767 keeps +1 within int16_t, where 32768 would not fit; -1 becomes -32767.
    Put16(out, uint16_t(int16_t(std::lround(v * 32767.f))));
  }
  return out;
}

bool WriteWav16(const std::string& path, const float* interleaved, int64_t frames, int channels, int sampleRate) {
  const std::vector<uint8_t> bytes = EncodeWav16(interleaved, frames, channels, sampleRate);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace engine
