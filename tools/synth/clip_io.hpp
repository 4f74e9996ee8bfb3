// Writing clips the game loads (16-bit PCM WAV for effects, Ogg Vorbis for music)
// and reading them back for the --check mode.
#pragma once

#include <cstdint>
#include <string>

#include "clip.hpp"

namespace synth {

// Both writers go through a temporary file and rename it into place, so a failed
// or interrupted run never leaves a half-written clip behind. They throw
// std::runtime_error on I/O failure.
void writeWav(const std::string& path, const Clip& clip, std::uint64_t ditherSeed);
void writeOgg(const std::string& path, const Clip& clip, float quality, std::uint32_t serial);

// Throw std::runtime_error when the file cannot be read or decoded.
Clip readWav(const std::string& path);
Clip readOgg(const std::string& path);

}  // namespace synth
