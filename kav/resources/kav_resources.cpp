/*
 * Builds the program's resource module once from five parts and installs it as the program's
 * resources. Each part is filled into a fresh module and merged entry by entry.
 */
#include "kav/resources/kav_resources.h"

#include <cstdio>
#include <cstdlib>

namespace kav {
namespace {

// Adds what `part` made to `into`; an id made twice is a build fault, reported before anything
// runs.
template <typename Map>
void merge(Map& into, Map& part, const char* what) {
  for (auto& [id, value] : part) {
    // emplace keeps the first entry for an id; a second one stops the program with a message
    // naming the kind and the id.
    if (!into.emplace(id, std::move(value)).second) {
      std::fprintf(stderr, "kav: %s %ld defined twice in the resources\n", what,
                   static_cast<long>(id));
      std::abort();
    }
  }
}

std::shared_ptr<const zep::ui::ResourceModule> build() {
  auto m = std::make_shared<zep::ui::ResourceModule>();
  m->name = u"kav.exe";
  for (auto add : {addPageTemplates, addStrings, addImages, addDialogTemplates, addDialogStrings}) {
    zep::ui::ResourceModule part;
    add(part);
    merge(m->strings, part.strings, "string");
    merge(m->dialogs, part.dialogs, "dialog");
    merge(m->menus, part.menus, "menu");
    merge(m->images, part.images, "image");
  }
  return m;
}

}  // namespace

std::shared_ptr<const zep::ui::ResourceModule> kavResources() {
  // A function-local static: build() runs on the first call only, and later calls share the same
  // module.
  static const std::shared_ptr<const zep::ui::ResourceModule> module = build();
  return module;
}

void installKavResources() { zep::ui::setProgramResources(kavResources()); }

}  // namespace kav
