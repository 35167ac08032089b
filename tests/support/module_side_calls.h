// What a stand-in module calls through the request record it is given: the
// database and page services, in the module's own words.
#ifndef KOVTEST_MODULE_SIDE_CALLS_H
#define KOVTEST_MODULE_SIDE_CALLS_H

#include <cstdint>
#include <string>

#include "kov/module.h"
#include "support/service_calls.h"

namespace kovtest {

inline uint32_t CallDatabase(KOVRequest *r, uint32_t selector, void *a1 = nullptr,
                             void *a2 = nullptr, void *a3 = nullptr, void *a4 = nullptr,
                             void *a5 = nullptr, void *a6 = nullptr) {
  return r->databaseService(r->hostUserData, selector, a1, a2, a3, a4, a5, a6);
}

// "MWtS": the text goes to the page.
inline void WritePage(KOVRequest *r, const std::string &text) {
  uint32_t length = static_cast<uint32_t>(text.size());
  r->pageService(r->hostUserData, KOV_PAGE_WRITE_TEXT, const_cast<char *>(text.data()), &length,
                 nullptr, nullptr, nullptr);
}

// A page service that takes a name and a value (a page variable, a header).
inline void SetNamed(KOVRequest *r, uint32_t selector, const std::string &name,
                     const std::string &value) {
  TextIn n(name);
  TextIn v(value);
  r->pageService(r->hostUserData, selector, n.data(), n.sizeSlot(), v.data(), v.sizeSlot(),
                 nullptr);
}

}  // namespace kovtest

#endif  // KOVTEST_MODULE_SIDE_CALLS_H
