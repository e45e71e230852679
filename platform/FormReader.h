// Reading a form description into components.
//
// A form description is UTF-8 text of nested blocks:
//
//   object FmMain: TFmMain            // the root: describes the existing root component
//     Caption = 'Title ' + #20013     // strings: '...' ('' is a quote), #NNN code units, joined with +
//     Font.Height = -12               // dotted paths go through the sub-objects (GetSubObject)
//     Anchors = [akLeft, akBottom]    // sets
//     Picture.Data = asset 'bar.png'  // binary: the bytes of an asset, or {89504E47} hex bytes
//     object imgTop: TImage           // a component owned by the root, parented by the enclosing one
//       OnClick = imgTopClick         // a method the root publishes
//     end
//   end
//
// Values are integers (decimal, negative, $hex), floats, strings, identifiers (True/False,
// enumeration members, colour names, handler names), sets, {hex} data and `asset 'name'`.
// `//` starts a comment that runs to the end of the line.
//
// Order of work: the root and every created component are in csLoading while the form is read.
// Components are created in file order; each is named, bound to the root's published field of
// that name (if any), given its parent component, then its properties are read in file order,
// then its nested objects. After the whole tree, Loaded runs on each created component in
// creation order, then on the root.
//
// Every mistake raises EReadError naming the file, the line and the item
// ("main.vfm:12: unknown class TFoo"); an exception raised by a property setter is raised again
// as EReadError with the file, the line and the original message. On an error the components
// created so far stay owned by the root and csLoading is cleared; Loaded is not called.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/Classes.h"

namespace vcl {

// The bytes of the asset named in `asset 'name'`; an empty result means there is no such asset.
using TAssetLoader = std::function<std::vector<uint8_t>(const String& name)>;

// Reads the form description utf8Text onto root. fileName names the text in error messages.
// Without a loader, assets are the embedded resources (FindResource).
void ReadComponentText(TComponent* root, std::string_view utf8Text, const String& fileName,
                       const TAssetLoader& assets = {});

// Reads the embedded form description resourceName onto root; its assets are embedded
// resources too.
void ReadComponentResource(TComponent* root, const String& resourceName);

}  // namespace vcl
