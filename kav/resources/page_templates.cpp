#include "kav/resources/kav_resources.h"

namespace kav {

void addPageTemplates(zep::ui::ResourceModule&) {}

}  // namespace kav
