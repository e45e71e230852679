/*
 * Implements the object base classes: a class name taken from demangled run-time type information,
 * two-sided assignment that ends in EConvertError, an ownership tree with mutual free-notification
 * lists, and a global registry from class name to factory. Free runs BeforeDestruction while the
 * whole object still exists, and the destructor runs it only if that has not happened yet, guarded
 * by FTornDown. Teardown first tells every free-notification partner, then frees owned components
 * with the last created going first, and finally leaves the owner.
 */
#include "platform/Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/Reader.h"

namespace vcl {

Exception::Exception(String message) : FMessage(std::move(message)), FUtf8(StringToUtf8(FMessage)) {}

void AbstractError() { throw EAbstractError(); }

String TObject::ClassName() const {
  // typeid on *this gives the dynamic type. If demangling fails, the mangled name is kept. The
  // last "::" part is then taken, so "vcl::TButton" becomes "TButton".
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  // __cxa_demangle returns malloc'd memory, and free of null does nothing.
  std::free(demangled);
  auto pos = name.rfind("::");
  if (pos != std::string::npos) name = name.substr(pos + 2);
  return Utf8ToString(name);
}

void TObject::Free() {
  // Called before delete, so virtual overrides of BeforeDestruction and Destroying still reach the
  // derived class.
  BeforeDestruction();
  delete this;
}

// ---------------------------------------------------------------- TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    // The source is asked first; the base AssignTo bounces back to Dest->AssignError, giving
    // "Cannot assign a TFont to a TButton", or "a nil" for a null source.
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  String source = Source ? Source->ClassName() : String(u"nil");
  throw EConvertError(u"Cannot assign a " + source + u" to a " + ClassName());
}

bool TPersistent::ReadProperty(const String&, TReader&) { return false; }
TPersistent* TPersistent::GetSubObject(const String&) { return nullptr; }

// ---------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Free() has done the work while the object was whole; a plain delete still cleans up here.
  if (!FTornDown) TComponent::BeforeDestruction();
}

void TComponent::BeforeDestruction() {
  // Makes teardown run once even though both Free and the destructor can reach it.
  if (FTornDown) return;
  FTornDown = true;
  Destroying();
  // Everyone who asked to hear of this component's end hears of it now.
  while (!FFreeNotifies.empty()) {
    // Each entry is popped before the callback, so the loop ends even if a Notification changes
    // this list. RemoveNotification drops the reverse link from the other side's list.
    TComponent* other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    other->RemoveNotification(this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() { FComponentState.Include(csDestroying); }

void TComponent::DestroyComponents() {
  // Last created first.
  while (!FComponents.empty()) {
    // Remove clears the child's FOwner before Free, so the child's teardown does not call
    // RemoveComponent on this owner.
    TComponent* c = FComponents.back();
    Remove(c);
    c->Free();
  }
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

TComponent* TComponent::FindComponent(const String& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (c->FName == name) return c;
  return nullptr;
}

void TComponent::SetName(const String& value) {
  if (value == FName) return;
  // Names clash only among components of the same owner; an empty name, or a component with no
  // owner, is never checked.
  if (!value.empty() && FOwner && FOwner->FindComponent(value))
    throw EComponentError(u"A component named " + value + u" already exists");
  FName = value;
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // A component moving from another owner first makes that owner send opRemove.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  // The link is made both ways, so either side's teardown reaches the other; existing entries are
  // not added twice.
  if (!AComponent || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
    FFreeNotifies.push_back(AComponent);
  if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
      AComponent->FFreeNotifies.end())
    AComponent->FFreeNotifies.push_back(this);
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Owned components hear of every insertion and removal in their owner.
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  for (size_t i = 0; i < FComponents.size(); ++i) {
    TComponent* c = FComponents[i];
    if (c != AComponent) c->Notification(AComponent, Operation);
  }
}

bool TComponent::ReadProperty(const String& Name, TReader& Reader) {
  if (Name == u"Tag") {
    // Any other name falls through to TPersistent, which answers false for an unknown property.
    Tag = NativeInt(Reader.ReadInteger());
    return true;
  }
  return TPersistent::ReadProperty(Name, Reader);
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::SetLoading(bool loading) {
  if (loading)
    FComponentState.Include(csLoading);
  else
    FComponentState.Exclude(csLoading);
}

void TComponent::SetDesigning(bool designing) {
  if (designing)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  // The flag spreads recursively to every owned component.
  for (TComponent* c : FComponents) c->SetDesigning(designing);
}

bool TComponent::BindField(const String& name, TComponent* component) {
  for (auto& f : FPublishedFields)
    if (f.Name == name) return f.Bind(component);
  return false;
}

bool TComponent::HasPublishedField(const String& name) const {
  for (auto& f : FPublishedFields)
    if (f.Name == name) return true;
  return false;
}

bool TComponent::FindPublishedMethod(const String& name, TMethodRef& out) const {
  for (auto& [n, m] : FPublishedMethods)
    if (n == name) {
      out = m;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- class registry

namespace {
std::map<String, TComponentFactory>& Registry() {
  // A function-local static is built on first use, so registrations made from static initialisers
  // in other files find the map ready.
  static std::map<String, TComponentFactory> registry;
  return registry;
}
}  // namespace

// Registering the same name again replaces the earlier factory.
void RegisterClass(const String& className, TComponentFactory factory) { Registry()[className] = std::move(factory); }

const TComponentFactory* FindClass(const String& className) {
  auto it = Registry().find(className);
  // The returned pointer stays valid, because std::map never moves its nodes when others are
  // inserted.
  return it == Registry().end() ? nullptr : &it->second;
}

}  // namespace vcl
