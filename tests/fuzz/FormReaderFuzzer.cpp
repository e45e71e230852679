// Form descriptions from outside: read into a form; what reads is shown, painted, pointed at
// and freed. Errors in the description are the platform's exceptions, never a crash.
#include <string_view>

#include "platform/FormReader.h"
#include "platform/Forms.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/fuzz/FuzzTargets.h"

namespace vcl::fuzz {

int FuzzFormReader(const uint8_t* data, size_t size) {
  SetUpOnce();
  auto& backend = headless::Headless();
  backend.ClearRecords();
  auto* form = new TForm(nullptr);
  try {
    ReadComponentText(form, std::string_view(reinterpret_cast<const char*>(data), size), u"fuzz.vfm");
    form->Show();
    backend.RunToIdle();
    if (auto* window = backend.WindowOf(form)) {
      window->MouseMove(form->ClientWidth() / 2, form->ClientHeight() / 2);
      window->Click(1, 1);
      window->MouseLeave();
    }
    backend.AdvanceClock(1000);  // the form's timers
  } catch (const Exception&) {
    // A description in error is refused with the platform's own exception.
  }
  form->Free();
  backend.RunToIdle();
  return 0;
}

}  // namespace vcl::fuzz
