// Typing into a long text: the cost of one keystroke must not grow faster than the text.
#include <benchmark/benchmark.h>

#include "platform/EditModel.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/headless/HeadlessBackend.h"

using namespace vcl;

namespace {

// One typed character (then its undo-merged neighbours) at a place in a text of state.range(0)
// code units: 0 at the start, 1 in the middle, 2 at the end.
void BM_EditModelTypeChar(benchmark::State& state) {
  const int length = int(state.range(0));
  TEditModel m;
  m.SetText(String(size_t(length), u'x'));
  const int where = state.range(1) == 0 ? 0 : state.range(1) == 1 ? length / 2 : length;
  m.SetSelStart(where);
  int typed = 0;
  for (auto _ : state) {
    m.InsertTyped(u"a");
    if (++typed == 256) {  // keep the text near its size
      state.PauseTiming();
      m.SetSelection(where, where + typed);
      m.DeleteSelection();
      typed = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_EditModelTypeChar)->ArgsProduct({{1 << 10, 1 << 14, 1 << 17, 1 << 20}, {0, 1, 2}});

// Backspace held down at the end of a megabyte: each step removes one character.
void BM_EditModelBackspaceRun(benchmark::State& state) {
  const String big(size_t(1) << 20, u'x');
  TEditModel m;
  for (auto _ : state) {
    state.PauseTiming();
    m.SetText(big);
    m.MoveEnd(false);
    state.ResumeTiming();
    for (int i = 0; i < 4096; ++i) m.Backspace();
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_EditModelBackspaceRun);

// A megabyte pasted at once.
void BM_EditModelPasteMegabyte(benchmark::State& state) {
  const String big(size_t(1) << 20, u'y');
  for (auto _ : state) {
    TEditModel m;
    m.Paste(big);
    benchmark::DoNotOptimize(m.Length());
  }
}
BENCHMARK(BM_EditModelPasteMegabyte);

// The whole edit window on the headless backend: one key typed into a shown, focused edit
// holding state.range(0) code units, caret at the end (key-down, character, key-up, the
// edit's scrolling and the repaint of the box).
void BM_EditControlTypeKey(benchmark::State& state) {
  auto& headless = headless::InstallHeadlessBackend();
  TForm* form = new TForm(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 300, 60);
  auto* edit = new TEdit(form);
  edit->SetBounds(10, 10, 169, 21);
  edit->SetParent(form);
  form->Show();
  headless.RunToIdle();
  auto* window = headless.WindowOf(form);
  edit->SetText(String(size_t(state.range(0)), u'x'));
  edit->SetFocus();
  edit->SetSelStart(edit->Text().size());
  headless.RunToIdle();
  for (auto _ : state) {
    window->Press('A');
    window->Press(VK_BACK);
  }
  state.SetItemsProcessed(state.iterations() * 2);
  form->Free();
  headless.RunToIdle();
}
BENCHMARK(BM_EditControlTypeKey)->Arg(16)->Arg(1 << 14)->Arg(1 << 20);

}  // namespace
