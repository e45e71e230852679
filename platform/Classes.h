// The class library's core: objects, persistent objects, components with owners and free
// notification, method pointers (events), exceptions, and the class registry for form reading.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/PlatformFwd.h"
#include "platform/Sets.h"
#include "platform/Types.h"

namespace vcl {

// ---------------------------------------------------------------- exceptions

class Exception : public std::exception {
 public:
  explicit Exception(String message);
  const String& Message() const { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

 private:
  String FMessage;
  std::string FUtf8;
};

class EConvertError : public Exception {
  using Exception::Exception;
};
class EAbstractError : public Exception {
 public:
  EAbstractError() : Exception(u"Abstract Error") {}
  using Exception::Exception;
};
class EInvalidOperation : public Exception {
  using Exception::Exception;
};
class EReadError : public Exception {
  using Exception::Exception;
};
class EComponentError : public Exception {
  using Exception::Exception;
};
class EInvalidGraphic : public Exception {
  using Exception::Exception;
};
class EOutOfResources : public Exception {
  using Exception::Exception;
};

// Raises EAbstractError: what calling an abstract method does.
[[noreturn]] void AbstractError();

// ---------------------------------------------------------------- objects

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The class's name as written in code, without namespace ("TFsPicture").
  String ClassName() const;
  template <class T>
  bool InheritsFrom() const {
    return dynamic_cast<const T*>(this) != nullptr;
  }

  // Frees the object: runs BeforeDestruction while the whole object is still alive, then
  // deletes it. Free on nullptr is allowed through FreeAndNil-style helpers only.
  void Free();

 protected:
  // Runs while every part of the object is still intact, before any destructor body.
  virtual void BeforeDestruction() {}
};

template <class T>
void FreeAndNil(T*& obj) {
  T* o = obj;
  obj = nullptr;
  if (o) o->Free();
}

// ---------------------------------------------------------------- method pointers

// A method pointer: the object and the code. Two are equal exactly when both parts are equal;
// the same method of two objects gives two different method pointers.
template <class Sig>
class TMethod;

template <class R, class... A>
class TMethod<R(A...)> {
 public:
  using Thunk = R (*)(TObject*, A...);

  constexpr TMethod() = default;
  constexpr TMethod(std::nullptr_t) {}
  constexpr TMethod(TObject* data, Thunk code) : Data(data), Code(code) {}

  bool Assigned() const { return Code != nullptr; }
  explicit operator bool() const { return Assigned(); }
  R operator()(A... args) const { return Code(Data, std::forward<A>(args)...); }
  friend bool operator==(const TMethod& a, const TMethod& b) { return a.Data == b.Data && a.Code == b.Code; }

  template <auto M, class C>
  static R Invoke(TObject* obj, A... args) {
    return (static_cast<C*>(obj)->*M)(std::forward<A>(args)...);
  }

  TObject* Data = nullptr;
  Thunk Code = nullptr;
};

namespace detail {
template <class T>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Class = C;
  using Method = TMethod<R(A...)>;
};
}  // namespace detail

// MakeMethod<&TFoo::Bar>(foo): the method pointer of foo's Bar.
template <auto M>
auto MakeMethod(typename detail::MemberTraits<decltype(M)>::Class* obj) {
  using Traits = detail::MemberTraits<decltype(M)>;
  using C = typename Traits::Class;
  using Meth = typename Traits::Method;
  return Meth(static_cast<TObject*>(obj), &Meth::template Invoke<M, C>);
}

// A method pointer of any signature, as the form reader binds event handlers by name.
struct TMethodRef {
  TObject* Data = nullptr;
  const void* Code = nullptr;
  std::type_index Type = typeid(void);

  template <class Sig>
  static TMethodRef From(const TMethod<Sig>& m) {
    return {m.Data, reinterpret_cast<const void*>(m.Code), typeid(TMethod<Sig>)};
  }
  template <class E>
  bool To(E& out) const {
    if (Type != std::type_index(typeid(E))) return false;
    out = E(Data, reinterpret_cast<typename E::Thunk>(const_cast<void*>(Code)));
    return true;
  }
};

enum class TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using enum TShiftStateItem;
using TShiftState = TSet<TShiftStateItem>;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;

using TNotifyEvent = TMethod<void(TObject* Sender)>;

// ---------------------------------------------------------------- persistent objects

class TPersistent : public TObject {
 public:
  // Copies Source into this object; when this class cannot, asks Source to assign itself
  // (AssignTo), which raises EConvertError when it cannot either.
  virtual void Assign(TPersistent* Source);

  // Form reading: reads the stored property Name from the reader; false when this class has
  // no such property. Descendants handle their own names and pass the rest to the inherited one.
  virtual bool ReadProperty(const String& Name, TReader& Reader);
  // Form reading: the nested object stored under Name (Font, Margins, Picture...), or nullptr.
  virtual TPersistent* GetSubObject(const String& Name);

 protected:
  virtual void AssignTo(TPersistent* Dest);

 private:
  [[noreturn]] void AssignError(TPersistent* Source);
};

// ---------------------------------------------------------------- components

enum class TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using enum TComponentStateItem;
using TComponentState = TSet<TComponentStateItem>;

enum class TOperation { opInsert, opRemove };
using enum TOperation;

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(size_t(index)); }
  int ComponentIndex() const;
  TComponent* FindComponent(const String& name) const;

  const String& Name() const { return FName; }
  virtual void SetName(const String& value);

  TComponentState ComponentState() const { return FComponentState; }

  // Mutual free notification: each of the two hears of the other's destruction.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  // Form reading.
  bool ReadProperty(const String& Name, TReader& Reader) override;
  virtual void Loaded();
  // Form reading: a component nested in another's block in the description gets that one as
  // its parent (controls become its children); the base does nothing.
  virtual void SetParentComponent(TComponent* AParent) {}
  void SetLoading(bool loading);
  void SetDesigning(bool designing);

  // Published fields and methods of a root component, bound by name when its form is read.
  bool BindField(const String& name, TComponent* component);
  bool HasPublishedField(const String& name) const;
  bool FindPublishedMethod(const String& name, TMethodRef& out) const;

  // Tag
  NativeInt Tag = 0;

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  void BeforeDestruction() override;
  // Marks the component csDestroying.
  void Destroying();
  // True once the component's teardown (BeforeDestruction) has run.
  bool TornDown() const { return FTornDown; }
  void DestroyComponents();

  template <class T>
  void PublishField(const String& name, T*& field) {
    FPublishedFields.push_back({name, [&field](TComponent* c) {
                                  T* t = dynamic_cast<T*>(c);
                                  if (!t) return false;
                                  field = t;
                                  return true;
                                }});
  }
  template <auto M>
  void PublishMethod(const String& name) {
    using C = typename detail::MemberTraits<decltype(M)>::Class;
    FPublishedMethods.push_back({name, TMethodRef::From(MakeMethod<M>(static_cast<C*>(this)))});
  }

  TComponentState FComponentState;

 private:
  friend class TReader;
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);

  bool FTornDown = false;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  String FName;
  struct PublishedField {
    String Name;
    std::function<bool(TComponent*)> Bind;
  };
  std::vector<PublishedField> FPublishedFields;
  std::vector<std::pair<String, TMethodRef>> FPublishedMethods;
};

// ---------------------------------------------------------------- class registry

using TComponentFactory = std::function<TComponent*(TComponent* AOwner)>;
void RegisterClass(const String& className, TComponentFactory factory);
template <class T>
void RegisterClass(const String& className) {
  RegisterClass(className, [](TComponent* owner) -> TComponent* { return new T(owner); });
}
// nullptr when no class of that name is registered.
const TComponentFactory* FindClass(const String& className);

}  // namespace vcl
