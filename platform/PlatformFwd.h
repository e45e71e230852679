// The class library's classes declared, for headers that only point to them; a header that
// needs a class whole includes its unit.
#pragma once

#include <cstdint>

namespace vcl {

// Classes
class TObject;
class TPersistent;
class TComponent;
class TReader;

// Graphics
class TGraphicsObject;
class TFont;
class TBrush;
class TPen;
class TCanvas;
class TGraphic;
class TBitmap;
class TPngImage;
class TPicture;

// Controls
class TControl;
class TWinControl;
class TGraphicControl;
class TControlCanvas;
class TControlLifeGuard;
class TControlAccessible;

// StdCtrls, ExtCtrls, WebBrowser
class TCustomEdit;
class TEdit;
class TCustomLabel;
class TLabel;
class TImage;
class TShape;
class TTimer;
class TWebBrowser;

// Forms
class TCustomForm;
class TForm;
class TFormWindow;
class TApplication;
class TScreen;

// The window manager and the backend
class TWindowManager;
class IBackend;
class ILoopSink;
class INativeWindow;
class INativeWindowSink;
class IWebView;
class IWebViewSink;

}  // namespace vcl
