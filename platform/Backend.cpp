#include "Backend.h"

#include "WindowManager.h"

namespace vcl {

namespace {
IBackend* gBackend = nullptr;
}

IBackend& Backend() {
  if (!gBackend) throw Exception(u"No backend is installed");
  return *gBackend;
}

void SetBackend(IBackend* backend) {
  gBackend = backend;
  if (backend) backend->SetLoopSink(&TWindowManager::Instance());
}

bool HasBackend() { return gBackend != nullptr; }

}  // namespace vcl
