#include "Backend.h"

namespace vcl {

namespace {
IBackend* gBackend = nullptr;
}

IBackend& Backend() {
  if (!gBackend) throw Exception(u"No backend is installed");
  return *gBackend;
}

void SetBackend(IBackend* backend) { gBackend = backend; }

bool HasBackend() { return gBackend != nullptr; }

}  // namespace vcl
