// The fuzz targets: each takes one input and exercises a part that reads outside data, checking
// what must hold; a broken rule ends the process (libFuzzer keeps the input that did it). Built
// as libFuzzer programs with Clang, and replayed over their corpus and regression inputs by the
// ordinary tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace vcl::fuzz {

// Form description text: read into a form, then shown, painted and pointed at.
int FuzzFormReader(const uint8_t* data, size_t size);
// Picture data: decoded as a picture, a PNG image and a bitmap, then drawn.
int FuzzPictures(const uint8_t* data, size_t size);
// Actions on the lookup window's name box, with its rules checked after each.
int FuzzEdit(const uint8_t* data, size_t size);

// The headless backend and the registered classes and resources, made once per process.
void SetUpOnce();
// Reports a broken rule and ends the process; while ThrowOnBrokenRule is on, raises
// EBrokenRule instead, so that a replay can name the input and go on with the next.
[[noreturn]] void Broken(const char* rule, const char* detail = "");
struct EBrokenRule : std::runtime_error {
  using std::runtime_error::runtime_error;
};
void ThrowOnBrokenRule(bool on);

}  // namespace vcl::fuzz
