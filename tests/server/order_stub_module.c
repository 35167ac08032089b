/* A module for kovhost's delivery tests: its one tag, kovTestOrder, sets the
 * page variable kovOrderNumber to the tag's body, as the send-order tag does
 * on a page that placed an order, so the host's side of an order (spool,
 * worker, ledger, failure page) is tested on its own. */
#include <stdint.h>
#include <string.h>

#include "kov/module.h"

static uint32_t TextIn(KOVRequest *request, uint32_t selector, const char *text) {
  uint32_t size = (uint32_t)strlen(text) + 1;
  return request->pageService(request->hostUserData, selector, (void *)text, &size, NULL, NULL,
                              NULL);
}

static uint32_t Initialize(KOVRequest *request) {
  const char *name = "kovTestOrder";
  uint32_t size = (uint32_t)strlen(name) + 1;
  uint32_t flags = KOV_TAG_READS_BODY;
  uint32_t code = TextIn(request, KOV_PAGE_REGISTER_NAME, "order stub");
  if (code != 0) return code;
  return request->pageService(request->hostUserData, KOV_PAGE_REGISTER_TAG, (void *)name, &size,
                              NULL, NULL, &flags);
}

static uint32_t Tag(KOVRequest *request) {
  char body[64];
  uint32_t size = sizeof body;
  uint32_t code = request->pageService(request->hostUserData, KOV_PAGE_GET_TAG_BODY, body, &size,
                                       NULL, NULL, NULL);
  if (code != 0) return code;
  const char *name = "kovOrderNumber";
  uint32_t nameSize = (uint32_t)strlen(name) + 1;
  uint32_t valueSize = (uint32_t)strlen(body) + 1;
  return request->pageService(request->hostUserData, KOV_PAGE_SET_PAGE_VARIABLE, (void *)name,
                              &nameSize, body, &valueSize, NULL);
}

uint32_t ProcessKOVRequest(KOVRequest *request) {
  switch (request->selector) {
    case KOV_REQUEST_INITIALIZE:
      return Initialize(request);
    case KOV_REQUEST_TAG:
      return Tag(request);
    default:
      return 0;
  }
}
