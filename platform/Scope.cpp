/*
 * Each constructor here acquires a device context, window DC or canvas lock, and the destructor
 * releases it.
 */
#include "Scope.h"

#include "Forms.h"
#include "Gdi.h"
#include "Graphics.h"
#include "Windows.h"

namespace vcl {

TDeviceContextScope::TDeviceContextScope(cairo_surface_t* surface, TPoint origin, TRect clip)
    : FDC(CreateDeviceContext(surface, origin, clip)) {}

TDeviceContextScope::~TDeviceContextScope() { DeleteDeviceContext(FDC); }

TWindowDC::TWindowDC(HWND window) : FWindow(window), FDC(GetWindowDC(window)) {}

TWindowDC::~TWindowDC() { ReleaseDC(FWindow, FDC); }

TGdiObject::~TGdiObject() {
  if (FBrush) DeleteObject(FBrush);
}

TCanvasLock::TCanvasLock(TCanvas& canvas, HDC dc, std::optional<TLifeWatch> owner)
    : FCanvas(canvas), FOwner(std::move(owner)) {
  FCanvas.Lock();
  FCanvas.SetHandle(dc);
}

TCanvasLock::~TCanvasLock() {
  // When an owner was given and has died, the canvas is left untouched: neither its handle is
  // cleared nor its lock released.
  if (FOwner && !FOwner->Alive()) return;
  FCanvas.SetHandle(nullptr);
  FCanvas.Unlock();
}

void ShowException(const std::exception& e) {
  // With no Application the exception is dropped.
  if (Application) Application->HandleException(e);
}

}  // namespace vcl
