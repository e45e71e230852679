// What crosses to the backend: the checks every backend gets from the interface's entries
// (an unchanged value makes no native call, sizes of at least a pixel), resize edges from
// system commands, and message boxes: the kinds their flags ask for, the window they belong to
// and their answers.
#include <gtest/gtest.h>

#include "platform/WebBrowser.h"
#include "platform/Windows.h"
#include "tests/support/TestControls.h"

using namespace vcl;
using namespace vcl::testing;

namespace {

using BackendContract = FormFixture;

TEST_F(BackendContract, UnchangedTitleCursorAndWebViewPlaceMakeNoNativeCall) {
  form->SetCaption(u"甲");
  auto* box = AddBox(u"box", Bounds(10, 10, 50, 50), clRed);
  box->SetCursor(crHandPoint);
  auto* web = new TWebBrowser(form);
  web->SetParent(form);
  web->SetBounds(100, 10, 80, 60);
  ShowForm();
  EXPECT_EQ(window->Title, u"甲");
  EXPECT_EQ(window->TitleSets, 1);
  ASSERT_EQ(window->WebViews.size(), 1u);
  auto* view = window->WebViews[0];
  EXPECT_EQ(view->Bounds, Bounds(100, 10, 80, 60));
  const int viewSets = view->BoundsSets;

  // The form tells its window its title on every WM_SETTEXT, equal or not.
  String same = u"甲";
  form->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&same));
  form->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&same));
  EXPECT_EQ(window->TitleSets, 1);
  form->SetCaption(u"乙");
  EXPECT_EQ(window->Title, u"乙");
  EXPECT_EQ(window->TitleSets, 2);

  // The cursor is set on every move; the window hears only the changes.
  window->MouseMove(20, 20);
  window->MouseMove(21, 20);
  window->MouseMove(22, 21);
  EXPECT_EQ(window->Cursor, TCursorShape::HandPoint);
  EXPECT_EQ(window->CursorSets, 1);
  window->MouseMove(80, 80);
  window->MouseMove(81, 80);
  EXPECT_EQ(window->Cursor, TCursorShape::Default);
  EXPECT_EQ(window->CursorSets, 2);

  // The browser places its view on every change of bounds or visibility.
  web->SetVisible(true);
  web->SetBounds(100, 10, 80, 60);
  EXPECT_EQ(view->BoundsSets, viewSets);
  web->SetBounds(100, 10, 90, 60);
  EXPECT_EQ(view->Bounds, Bounds(100, 10, 90, 60));
  EXPECT_EQ(view->BoundsSets, viewSets + 1);
}

TEST_F(BackendContract, AWindowWithoutAreaIsGivenAPixelEachWay) {
  form->SetBounds(30, 40, 0, -5);
  ShowForm();
  EXPECT_EQ(window->Bounds, Bounds(30, 40, 1, 1));
}

TEST_F(BackendContract, SizeCommandsStartAResizeFromTheirEdge) {
  ShowForm();
  // The low four bits of SC_SIZE name the edge as WMSZ_LEFT (1) .. WMSZ_BOTTOMRIGHT (8) do.
  const TResizeEdge edges[] = {TResizeEdge::Left,       TResizeEdge::Right,      TResizeEdge::Top,
                               TResizeEdge::TopLeft,    TResizeEdge::TopRight,   TResizeEdge::Bottom,
                               TResizeEdge::BottomLeft, TResizeEdge::BottomRight};
  for (int wmsz = 0; wmsz <= 9; ++wmsz) form->Perform(WM_SYSCOMMAND, SC_SIZE | wmsz, 0);
  EXPECT_EQ(window->ResizeDrags, std::vector<TResizeEdge>(std::begin(edges), std::end(edges)));
}

TEST_F(BackendContract, MessageBoxFlagsReachTheBackendAsTheKindsItCanShow) {
  const struct {
    Cardinal Flags;
    TMessageBoxKind Kind;
  } cases[] = {
      {MB_OK, {}},
      {MB_OK | MB_ICONERROR, {TMessageBoxButtons::Ok, TMessageBoxIcon::Error}},
      {MB_YESNO | MB_ICONQUESTION, {TMessageBoxButtons::YesNo, TMessageBoxIcon::Question}},
      {MB_YESNOCANCEL | MB_ICONWARNING, {TMessageBoxButtons::YesNoCancel, TMessageBoxIcon::Warning}},
      // Abort/Retry/Ignore (2), Retry/Cancel (5) and an unknown icon: the plain box.
      {0x2, {}},
      {0x5 | 0x70, {}},
      // Default button, modality and topmost bits leave the kind as it is.
      {MB_OKCANCEL | MB_ICONINFORMATION | 0x100 | 0x2000 | 0x40000,
       {TMessageBoxButtons::OkCancel, TMessageBoxIcon::Information}},
  };
  ShowForm();
  for (const auto& c : cases) {
    headless->MessageBoxes.clear();
    MessageBoxW(form->Handle(), u"文本", u"标题", c.Flags);
    ASSERT_EQ(headless->MessageBoxes.size(), 1u) << std::hex << c.Flags;
    EXPECT_EQ(headless->MessageBoxes[0].Kind, c.Kind) << std::hex << c.Flags;
    EXPECT_EQ(headless->MessageBoxes[0].Owner, form->NativeWindow());  // over its owner's window
  }
}

TEST_F(BackendContract, ABoxAnswersTheButtonPressedElseWhatClosingItMeans) {
  using R = TMessageBoxResult;
  const struct {
    Cardinal Flags;
    std::optional<R> Pressed;  // none: closed with Esc
    int Answer;
  } cases[] = {
      {MB_OK, std::nullopt, IDOK},
      {MB_OK, R::Ok, IDOK},
      {MB_OKCANCEL, std::nullopt, IDCANCEL},
      {MB_OKCANCEL, R::Ok, IDOK},
      {MB_YESNO, std::nullopt, IDNO},
      {MB_YESNO, R::Yes, IDYES},
      {MB_YESNOCANCEL, std::nullopt, IDCANCEL},
      {MB_YESNOCANCEL, R::No, IDNO},
      // A backend's answer that names no button of the box counts as closing it.
      {MB_YESNO, R::Ok, IDNO},
      {MB_OK, R::Cancel, IDOK},
  };
  for (const auto& c : cases) {
    headless->NextMessageBoxAnswer = c.Pressed;
    EXPECT_EQ(MessageBoxW(nullptr, u"文本", u"标题", c.Flags), c.Answer)
        << c.Flags << " " << (c.Pressed ? int(*c.Pressed) : 0);
  }
  ASSERT_EQ(headless->MessageBoxes.size(), std::size(cases));
  EXPECT_EQ(headless->MessageBoxes[0].Text, u"文本");
  EXPECT_EQ(headless->MessageBoxes[0].Caption, u"标题");
}

}  // namespace
