#pragma once
// The document as the editor shows it: what the editor derives on screen, brought up to date
// in the document itself before it is drawn off screen (rendered to a file or a canvas).

#include "kovra/document-model/document.hpp"

namespace kovra {

/// Materialises every live instance from its component (with its overrides), then solves the
/// page layout roots' auto layouts, scaling vector paths with the frames that change. Each
/// step that changes anything is applied as one "derived" operation batch ("Show instances",
/// "Reflow layout"); a document with nothing to derive is left untouched.
void deriveForDisplay(KovraDocument& doc);

}  // namespace kovra
