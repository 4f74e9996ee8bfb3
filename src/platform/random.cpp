#include "random.h"

namespace rd {
namespace {
// PCG32 (O'Neill): small state, good statistics, identical on every compiler.
uint64_t gState = 0x853c49e6748fea9bULL;
constexpr uint64_t kInc = 0xda3e39cb94b95bdbULL;
}  // namespace

void Random::seed(uint64_t seed) {
    gState = 0;
    next32();
    gState += seed;
    next32();
}

uint32_t Random::next32() {
    uint64_t old = gState;
    gState = old * 6364136223846793005ULL + kInc;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

uint64_t Random::state() { return gState; }
void Random::setState(uint64_t state) { gState = state; }

int Random::range(int lo, int hi) {
    if (hi <= lo) return lo;
    auto span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
    // Rejection keeps the draw unbiased for spans that do not divide 2^32.
    uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    uint32_t r;
    do r = next32(); while (r >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(r % span));
}

float Random::range(float lo, float hi) {
    // 24 random bits over 2^24 - 1 steps reach both ends exactly.
    float t = static_cast<float>(next32() >> 8) / 16777215.0f;
    return lo + (hi - lo) * t;
}

}  // namespace rd
