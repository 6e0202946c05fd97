// Made-up text for benchmark mirrors: a fixed pseudo-random sequence and
// pronounceable words whose frequencies are skewed as in real text.
#pragma once

#include <cstdint>
#include <string>

namespace vl::bench {

struct Lcg {
  uint64_t state = 88172645463325252ull;
  uint32_t next(uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % bound;
  }
};

// Pronounceable words, distinct per index.
inline std::string word(uint32_t index) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "pa",
                                           "do", "fe", "gu", "hi", "ja", "ko", "le", "mo", "nu", "ri"};
  std::string w;
  do {
    w += kSyllables[index % 20];
    index /= 20;
  } while (index > 0);
  return w + "x";
}

// A word of a vocabulary of 5000 in which low indexes are drawn far more often.
inline std::string skewedWord(Lcg& rng) { return word(rng.next(rng.next(5000) + 1)); }

}  // namespace vl::bench
