// Reading the lookup window from its description and painting it once, on the headless backend.
#include <benchmark/benchmark.h>

#include "app/uFmNoBorderCustom.h"
#include "kit/KitClasses.h"
#include "platform/PlatformClasses.h"
#include "platform/headless/HeadlessBackend.h"

void RegisterAppResources();

namespace {

void Register() {
  // The flag makes the registration run once per process, however many of these benchmarks run or
  // repeat; it is set only after all three calls return.
  static bool done = false;
  if (done) return;
  RegisterAppResources();
  vcl::RegisterPlatformClasses();
  vcl::RegisterKitClasses();
  done = true;
}

void BM_LookupWindowLoad(benchmark::State& state) {
  Register();
  for (auto _ : state) {
    // Each iteration builds the window from its description and frees it without showing it, so no
    // painting is timed.
    auto* form = new vcl::TFmNoBorderCustom(nullptr);
    benchmark::DoNotOptimize(form);
    form->Free();
  }
}
BENCHMARK(BM_LookupWindowLoad)->Unit(benchmark::kMicrosecond);

void BM_LookupWindowLoadAndFirstPaint(benchmark::State& state) {
  Register();
  auto& headless = vcl::headless::Headless();
  for (auto _ : state) {
    auto* form = new vcl::TFmNoBorderCustom(nullptr);
    form->Show();
    headless.RunToIdle();
    // Reading a pixel of the shown window keeps the paint's result in use, so it counts as the
    // first frame.
    benchmark::DoNotOptimize(headless.WindowOf(form)->Pixel(150, 3));
    form->Free();
    headless.RunToIdle();
  }
}
BENCHMARK(BM_LookupWindowLoadAndFirstPaint)->Unit(benchmark::kMicrosecond);

void BM_LookupWindowRepaint(benchmark::State& state) {
  Register();
  auto& headless = vcl::headless::Headless();
  auto* form = new vcl::TFmNoBorderCustom(nullptr);
  form->Show();
  headless.RunToIdle();
  // The window is built and shown once, outside the loop, so each iteration times only
  // invalidation and the repaint.
  for (auto _ : state) {
    form->Invalidate();
    headless.RunToIdle();
  }
  form->Free();
  headless.RunToIdle();
}
BENCHMARK(BM_LookupWindowRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
