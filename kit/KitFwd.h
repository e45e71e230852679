// The control kit's classes declared, for headers that only point to them; a header that needs
// a class whole includes its unit.
#pragma once

namespace vcl {

// FSGraphics
class TFsDrawable;
class TFsPicture;

// FSControls, FSStdCtrls, FSEdit
class TFsGraphicControl;
class TFsCustomButton;
class TFsImageButton;
class TFsCustomEdit;
class TFsEdit;

}  // namespace vcl
