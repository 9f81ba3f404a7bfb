#include "kav/resources/kav_resources.h"

namespace kav {

void addImages(zep::ui::ResourceModule&) {}

}  // namespace kav
