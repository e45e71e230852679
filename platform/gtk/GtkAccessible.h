// The window's accessible side on ATK: the drawing area's accessible object holds one ATK
// object per control node, kept in step with the control tree. Made only when an assistive
// tool asks for the drawing area's accessible object.
#pragma once

#include <gtk/gtk.h>

#include <unordered_map>
#include <vector>

#include "platform/Backend.h"
#include "platform/gtk/GtkSource.h"

namespace vcl::gtk {

// A drawing area whose accessible object is the window's accessible side; window is told
// when that object is made (with the accessible) and when it goes (with null).
using TAccessibleAttach = void (*)(gpointer window, AtkObject* accessible);
GtkWidget* NewAccessibleArea(TAccessibleAttach attach, gpointer window);
// The type of that area's accessible object.
GType AreaAccessibleType();

class TGtkAccessibility final : public IAccessibleEvents {
 public:
  TGtkAccessibility(AtkObject* area, INativeWindowSink* sink);
  ~TGtkAccessibility() override;
  // Owns GLib sources and native objects that point back at it: neither copied nor moved.
  TGtkAccessibility(const TGtkAccessibility&) = delete;
  TGtkAccessibility& operator=(const TGtkAccessibility&) = delete;

  AtkObject* Area() const { return FArea; }
  IAccessibleNode* Root();
  // The ATK object of a node (made on the first request; owned here).
  AtkObject* ObjectFor(IAccessibleNode* node);
  // The children a node shows to ATK (the web view shows itself, as the overlay's child).
  std::vector<IAccessibleNode*> ChildrenOf(IAccessibleNode* node);
  // The screen origin of the drawing area.
  void AreaOrigin(int& x, int& y) const;
  // What to add to client pixels of the top-level window for coordinates of the kind (the
  // parent's: those of node's parent).
  void Origin(AtkCoordType coords, IAccessibleNode* node, int& x, int& y) const;

  void FocusChanged(IAccessibleNode* node) override;
  void StateChanged(IAccessibleNode* node, TAccessibleState state, bool on) override;
  void NameChanged(IAccessibleNode* node) override;
  void TextInserted(IAccessibleNode* node, int offset, const String& text) override;
  void TextRemoved(IAccessibleNode* node, int offset, const String& text) override;
  void CaretMoved(IAccessibleNode* node, int offset) override;
  void SelectionChanged(IAccessibleNode* node) override;
  void StructureChanged() override;
  void NodeGone(IAccessibleNode* node) override;
  // The drawing area gained or lost the toolkit's keyboard focus.
  void AreaFocusChanged(bool focused);

 private:
  // Tells ATK which children came and went since the last look.
  void SyncChildren();
  void SyncChildrenOf(IAccessibleNode* node, AtkObject* object);
  IAccessibleNode* FocusedIn(IAccessibleNode* node);
  void TrackFocus(AtkObject* object);

  AtkObject* FArea;
  INativeWindowSink* FSink;
  std::unordered_map<IAccessibleNode*, AtkObject*> FObjects;
  // What ATK was last told of each parent's children.
  std::unordered_map<IAccessibleNode*, std::vector<IAccessibleNode*>> FShown;
  IAccessibleNode* FFocused = nullptr;
  // Tools were told that FFocused has the focus (and not since that it lost it).
  bool FFocusShown = false;
  bool FRootGone = false;
  TGtkSource FStructureIdle;
};

}  // namespace vcl::gtk
