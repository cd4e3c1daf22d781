// How the matcher's time grows with the number of stars and the text length.
// Each star tries each text position at most once, so the time grows with the
// product of pattern and text length: doubling both should roughly quadruple
// it, never square or exponentiate it.
#include <benchmark/benchmark.h>

#include <string>

#include "filmatch/filmatch.h"

namespace {

std::string Repeat(const std::string& piece, int64_t count) {
  std::string out;
  for (int64_t i = 0; i < count; ++i) out += piece;
  return out;
}

// "*A*A*A...*B" against "AAAA...": every star finds its 'A' and the last one
// searches the rest of the text in vain. Stars and text grow together.
void BM_StarsThenMissingLiteral(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string pattern = Repeat("*A", n) + "*B";
  const std::string text(2 * n, 'A');
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillmar::matche(pattern.c_str(), text.c_str()));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_StarsThenMissingLiteral)->RangeMultiplier(4)->Range(4, 16384)->Complexity();

// "*AAA...AB" against "AAAA...": the one star tries every position, and each
// try compares up to the whole literal run: pattern length times text length.
void BM_StarThenLongLiteral(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::string pattern(n + 2, 'A');
  pattern.front() = '*';
  pattern.back() = 'B';
  const std::string text(2 * n, 'A');
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillmar::matche(pattern.c_str(), text.c_str()));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_StarThenLongLiteral)
    ->RangeMultiplier(4)
    ->Range(4, 4096)
    ->Complexity(benchmark::oNSquared);

// "*[A-B]?*[A-B]?...C" against "ABAB...": sets after each star, and a last
// literal that no position holds.
void BM_StarsWithSets(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string pattern = Repeat("*[A-B]?", n) + "C";
  const std::string text = Repeat("AB", 2 * n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(quillmar::matche(pattern.c_str(), text.c_str()));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_StarsWithSets)->RangeMultiplier(4)->Range(4, 4096)->Complexity();

}  // namespace
