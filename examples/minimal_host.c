/*
 * The smallest host of the shopping basket module, in plain C: it loads the
 * module, initialises it, renders one kovBuyMe tag and terminates it. Its
 * page service knows only what those requests ask for; its database service
 * has no tables and refuses every call, which the buy-me tag never makes.
 *
 * Built against an installed module either way:
 *   cc minimal_host.c $(pkg-config --cflags --libs kovbasket)       linked
 *   cc -DKOV_EXAMPLE_DLOPEN minimal_host.c $(pkg-config --cflags kovbasket) -ldl
 *                                     loads the library named on its command line
 *
 * Prints what the module registers and the tag's HTML; exits 0 when every
 * request succeeded.
 */
#define _POSIX_C_SOURCE 200809L /* strcasecmp, dlopen */

#include <kov/module.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#ifdef KOV_EXAMPLE_DLOPEN
#include <dlfcn.h>
#endif

typedef uint32_t (*ProcessFunction)(KOVRequest *request);

/* The one tag this host renders: <kovBuyMe productID="mug" ...>. */
static const char *const kTagName = "kovBuyMe";
static const char *const kTagParameters[][2] = {
    {"productID", "mug"},
    {"name", "Stoneware Mug"},
    {"price", "14.50"},
    {"defaultValue", "1"},
};

/* Text out: the value and its length, or "buffer too small" and the size
 * needed, as the header describes. */
static uint32_t answerText(const char *value, void *buffer, void *sizeSlot) {
  uint32_t *size = (uint32_t *)sizeSlot;
  const uint32_t length = (uint32_t)strlen(value);
  if (buffer == NULL || size == NULL) return KOV_RESULT_GENERAL;
  if (*size < length + 1) {
    *size = length + 1;
    return KOV_RESULT_BUFFER_TOO_SMALL;
  }
  memcpy(buffer, value, length + 1);
  *size = length;
  return KOV_RESULT_OK;
}

static const char *tagParameter(const char *name, uint32_t occurrence) {
  size_t i;
  for (i = 0; i < sizeof kTagParameters / sizeof kTagParameters[0]; ++i) {
    if (strcasecmp(kTagParameters[i][0], name) == 0) {
      return occurrence <= 1 ? kTagParameters[i][1] : NULL;
    }
  }
  return NULL;
}

static uint32_t pageService(void *hostUserData, uint32_t selector, void *a1, void *a2, void *a3,
                            void *a4, void *a5) {
  (void)hostUserData;
  switch (selector) {
    case KOV_PAGE_REGISTER_NAME:
    case KOV_PAGE_REGISTER_VERSION:
    case KOV_PAGE_REGISTER_AUTHOR:
    case KOV_PAGE_REGISTER_TRACKER:
      printf("registered: %s\n", (const char *)a1);
      return KOV_RESULT_OK;
    case KOV_PAGE_REGISTER_TAG:
      printf("tag: %s\n", (const char *)a1);
      return KOV_RESULT_OK;
    case KOV_PAGE_REGISTER_ACTION:
      /* The name stays as the module asked for it. */
      printf("action: %s\n", (const char *)a1);
      *(uint32_t *)a2 = (uint32_t)strlen((const char *)a1);
      return KOV_RESULT_OK;
    case KOV_PAGE_GET_TAG_NAME:
      return answerText(kTagName, a1, a2);
    case KOV_PAGE_GET_TAG_PARAMETER: {
      const char *value = tagParameter((const char *)a1, a5 ? *(uint32_t *)a5 : 1);
      return value ? answerText(value, a3, a4) : KOV_RESULT_NOT_FOUND;
    }
    case KOV_PAGE_WRITE_TEXT:
      printf("output: %.*s\n", (int)*(uint32_t *)a2, (const char *)a1);
      return KOV_RESULT_OK;
    case KOV_PAGE_SHOW_ERROR:
      printf("error page: %s / %s\n", (const char *)a1, (const char *)a3);
      return KOV_RESULT_OK;
    default:
      /* No region properties, form fields, cookies or page variables here. */
      return KOV_RESULT_NOT_FOUND;
  }
}

static uint32_t databaseService(void *hostUserData, uint32_t selector, void *a1, void *a2, void *a3,
                                void *a4, void *a5, void *a6) {
  (void)hostUserData;
  (void)a1;
  (void)a2;
  (void)a3;
  (void)a4;
  (void)a5;
  (void)a6;
  if (selector == KOV_DB_INITIALIZE || selector == KOV_DB_TERMINATE) return KOV_RESULT_OK;
  return KOV_RESULT_GENERAL;
}

static ProcessFunction loadModule(int argc, char **argv) {
#ifdef KOV_EXAMPLE_DLOPEN
  void *library;
  ProcessFunction process;
  if (argc < 2) {
    fprintf(stderr, "usage: %s PATH-TO-libkovbasket.so\n", argv[0]);
    return NULL;
  }
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return NULL;
  }
  /* POSIX lets dlsym's object pointer stand for a function this way. */
  *(void **)&process = dlsym(library, "ProcessKOVRequest");
  if (process == NULL) fprintf(stderr, "%s\n", dlerror());
  return process;
#else
  (void)argc;
  (void)argv;
  return ProcessKOVRequest;
#endif
}

static int sendRequest(ProcessFunction process, KOVRequest *request, uint32_t selector,
                       const char *what) {
  uint32_t result;
  request->selector = selector;
  result = process(request);
  if (result != KOV_RESULT_OK) {
    fprintf(stderr, "%s failed: 0x%08x\n", what, (unsigned)result);
    return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  KOVRequest request;
  ProcessFunction process = loadModule(argc, argv);
  int ok;
  if (process == NULL) return 2;

  memset(&request, 0, sizeof request);
  request.hostUserData = NULL;
  request.pageService = pageService;
  request.databaseService = databaseService;
  request.allocate = malloc;
  request.release = free;

  ok = sendRequest(process, &request, KOV_REQUEST_INITIALIZE, "MIni") &&
       sendRequest(process, &request, KOV_REQUEST_TAG, "MTag");
  /* Terminate also after a failed tag, as a host unloading the module must. */
  ok = sendRequest(process, &request, KOV_REQUEST_TERMINATE, "MTrm") && ok;
  return ok ? 0 : 1;
}
