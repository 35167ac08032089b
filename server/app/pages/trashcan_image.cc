#include "app/pages/trashcan_image.h"

#include "core/host_request.h"

namespace kovhost {
namespace {

// A 20 by 20 trash can: lid with handle, a tapered bin with three ribs.
// Drawn as SVG so it stays sharp at any zoom; the fixed size matters
// because an image input has no size of its own.
constexpr std::string_view kTrashcanSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\""
    " role=\"img\" aria-label=\"Remove\">"
    "<title>Remove</title>"
    "<g fill=\"none\" stroke=\"#5b6470\" stroke-width=\"1.6\" stroke-linecap=\"round\""
    " stroke-linejoin=\"round\">"
    "<path d=\"M7.5 3.5h5\"/>"
    "<path d=\"M3.5 5.5h13\"/>"
    "<path d=\"M5 5.5l1 11.2a1.3 1.3 0 0 0 1.3 1.1h5.4a1.3 1.3 0 0 0 1.3-1.1l1-11.2\""
    " fill=\"#e9edf1\"/>"
    "<path d=\"M8.2 8.5v6.5M10 8.5v6.5M11.8 8.5v6.5\"/>"
    "</g></svg>\n";

}  // namespace

bool FindImage(std::string_view name, ImageResource *image) {
  if (EqualsIgnoringAsciiCase(name, "ShoppingBasketTrashcan")) {
    *image = ImageResource{"image/svg+xml", kTrashcanSvg};
    return true;
  }
  return false;
}

}  // namespace kovhost
