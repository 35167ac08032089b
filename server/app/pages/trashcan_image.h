// The host's image module: "ImageServer.kovmodule?name=NAME" in any folder
// of the site serves the named image. The module's basket lines use the
// trash can ("ShoppingBasketTrashcan") as their delete button.
#ifndef KOVHOST_APP_TRASHCAN_IMAGE_H
#define KOVHOST_APP_TRASHCAN_IMAGE_H

#include <string>
#include <string_view>

namespace kovhost {

constexpr char kImageServerName[] = "imageserver.kovmodule";  // last path segment, lower-cased

struct ImageResource {
  std::string_view contentType;
  std::string_view bytes;
};

// The image of that name (ASCII case ignored); false when there is none.
[[nodiscard]] bool FindImage(std::string_view name, ImageResource *image);

}  // namespace kovhost

#endif  // KOVHOST_APP_TRASHCAN_IMAGE_H
