#include "kav/resources/kav_resources.h"

namespace kav {

void addDialogTemplates(zep::ui::ResourceModule&) {}

}  // namespace kav
