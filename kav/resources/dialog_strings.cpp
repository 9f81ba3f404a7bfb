#include "kav/resources/kav_resources.h"

namespace kav {

void addDialogStrings(zep::ui::ResourceModule&) {}

}  // namespace kav
