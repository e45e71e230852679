// The class library's core: owners and owned components, free notification, method pointers,
// the conversion error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Classes.h"
#include "platform/Graphics.h"

using namespace vcl;

namespace {

// Writes its name into a log when it is destroyed and whenever it hears of another's removal.
class TLoggingComponent : public TComponent {
 public:
  // The log is held by reference, so the vector must outlive every component that writes to it.
  // The destructor adds "free <tag>".
  TLoggingComponent(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TComponent(owner), FTag(std::move(name)), FLog(log) {}
  ~TLoggingComponent() override { FLog.push_back("free " + FTag); }
  TComponent* Watched = nullptr;

 protected:
  // Calls the base first, then logs only the removal of Watched. It clears the pointer so the
  // watcher never keeps a freed peer.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Watched) {
      // Assumes every watched component is a TLoggingComponent, which holds for every component
      // these tests create.
      FLog.push_back(FTag + " lost " + static_cast<TLoggingComponent*>(AComponent)->FTag);
      Watched = nullptr;
    }
  }

 private:
  std::string FTag;
  std::vector<std::string>& FLog;
};

// Handler counts its calls. Other is a different method, so a method pointer to it must compare
// unequal to one for Handler.
struct TTarget : TObject {
  int Calls = 0;
  void Handler(TObject*) { ++Calls; }
  void Other(TObject*) {}
};

}  // namespace

// a1 is owned by a, not by owner, so owner counts two. The log shows b freed before a, and a
// freeing a1 before its own destructor line.
TEST(Classes, OwnerFreesWhatItOwnsLastCreatedFirst) {
  std::vector<std::string> log;
  auto* owner = new TLoggingComponent(nullptr, "owner", log);
  auto* a = new TLoggingComponent(owner, "a", log);
  new TLoggingComponent(owner, "b", log);
  new TLoggingComponent(a, "a1", log);
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(0), a);
  owner->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"free b", "free a1", "free a", "free owner"}));
}

// Freeing a first takes it out of owner's list, so b moves to index 0. Owner lives on the stack
// and frees b when the test ends.
TEST(Classes, OwnedComponentFreedFirstLeavesItsOwner) {
  std::vector<std::string> log;
  TLoggingComponent owner(nullptr, "owner", log);
  auto* a = new TLoggingComponent(&owner, "a", log);
  auto* b = new TLoggingComponent(&owner, "b", log);
  a->Free();
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), b);
  EXPECT_EQ(b->Owner(), &owner);
}

// In both orders the survivor hears opRemove and logs the loss before the freed component's
// destructor line appears.
TEST(Classes, FreeNotificationWorksBothWays) {
  for (bool freeFirst : {true, false}) {
    SCOPED_TRACE(freeFirst ? "watched one freed" : "watching one freed");
    std::vector<std::string> log;
    auto* x = new TLoggingComponent(nullptr, "x", log);
    auto* y = new TLoggingComponent(nullptr, "y", log);
    x->Watched = y;
    y->Watched = x;
    x->FreeNotification(y);  // one call registers both directions
    if (freeFirst) {
      y->Free();
      EXPECT_EQ(log, (std::vector<std::string>{"x lost y", "free y"}));
      EXPECT_EQ(x->Watched, nullptr);
      x->Free();
    } else {
      x->Free();
      EXPECT_EQ(log, (std::vector<std::string>{"y lost x", "free x"}));
      EXPECT_EQ(y->Watched, nullptr);
      y->Free();
    }
  }

  // Removed again, neither hears of the other.
  std::vector<std::string> log;
  auto* x = new TLoggingComponent(nullptr, "x", log);
  auto* y = new TLoggingComponent(nullptr, "y", log);
  x->Watched = y;
  y->FreeNotification(x);
  // Once removed, freeing y sends x no notification. x->Watched still holds y's address, which the
  // test only compares and never dereferences.
  y->RemoveFreeNotification(x);
  y->Free();
  EXPECT_EQ(x->Watched, y);
  x->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"free y", "free x"}));
}

TEST(Classes, MethodPointersAreEqualWhenObjectAndCodeAre) {
  TTarget one, two;
  TNotifyEvent a = MakeMethod<&TTarget::Handler>(&one);
  EXPECT_TRUE(a == MakeMethod<&TTarget::Handler>(&one));
  EXPECT_FALSE(a == MakeMethod<&TTarget::Handler>(&two));  // the same method of another object
  EXPECT_FALSE(a == MakeMethod<&TTarget::Other>(&one));
  // A default-constructed event is unassigned and equals one built from nullptr.
  TNotifyEvent none;
  EXPECT_FALSE(none.Assigned());
  EXPECT_TRUE(none == TNotifyEvent(nullptr));
  EXPECT_TRUE(a.Assigned());
  a(nullptr);
  EXPECT_EQ(one.Calls, 1);
  EXPECT_EQ(two.Calls, 0);
}

// The message names both classes, and a null source is named "nil".
TEST(Classes, AssignBetweenUnrelatedClassesRaisesTheConversionError) {
  TFont font;
  TBrush brush;
  try {
    font.Assign(&brush);
    FAIL() << "a brush is no font";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a TBrush to a TFont");
  }
  try {
    font.Assign(nullptr);
    FAIL() << "nothing is no font";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Cannot assign a nil to a TFont");
  }
}
