// The client utility's own resources: page and dialog templates, the string table, icons and
// bitmaps, assembled once from the parts below.
#pragma once

#include <memory>

#include "platform/ui/resources.h"

namespace kav {

// The program's module (built on first use, then shared). Never null.
std::shared_ptr<const zep::ui::ResourceModule> kavResources();

// Installs kavResources() as the program's own resources (what a null module handle means).
void installKavResources();

// The parts, each filling its share of the module. A part never replaces an entry another part
// made; kavResources() refuses (aborts at start-up) an id defined twice, so a clash shows at once.
void addPageTemplates(zep::ui::ResourceModule& m);    // pages of the sheet in three layouts, 164
void addStrings(zep::ui::ResourceModule& m);          // the string table, except the dialogs' own
void addImages(zep::ui::ResourceModule& m);           // icons and bitmaps
void addDialogTemplates(zep::ui::ResourceModule& m);  // the key, credential, certificate, name,
                                                      // password and About dialogs
void addDialogStrings(zep::ui::ResourceModule& m);    // the strings those dialogs own

}  // namespace kav
