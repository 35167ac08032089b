/*
 * The shopping basket module's C interface: everything a host server needs
 * to load the module, call it and serve its requests.
 *
 * The host calls ProcessKOVRequest with a request record. The module answers
 * through two callbacks in that record, each taking a four-character service
 * selector and a fixed number of pointer slots (unused slots are null):
 *
 *   - the page service callback: tag parameters, form fields, cookies,
 *     server variables, page output, page variables, headers, error pages,
 *     region properties, registration;
 *   - the database service callback: a record-oriented database in which the
 *     module keeps every basket, configuration and rule.
 *
 * Text conventions across the callbacks:
 *   - text in: a pointer to the bytes followed by a zero byte, and a pointer to
 *     a uint32_t that counts the bytes plus that zero byte (length + 1). The
 *     one exception is KOV_PAGE_WRITE_TEXT, whose length counts the text only.
 *   - text out: a pointer to a writable buffer and a pointer to a uint32_t
 *     holding the buffer's size. On success the host writes the value and
 *     stores its length in the size (no terminator needed). When the buffer
 *     is too small it answers KOV_RESULT_BUFFER_TOO_SMALL and stores the size
 *     it needs; the module retries once with a buffer of that size.
 *   - integers are pointers to 32-bit values, doubles pointers to 8-byte IEEE
 *     doubles.
 *
 * Thread safety: the host may call ProcessKOVRequest from several threads at
 * once after KOV_REQUEST_INITIALIZE has returned. The callbacks of one request
 * are called on the thread that made that request.
 *
 * Termination: once KOV_REQUEST_TERMINATE has returned, the module calls
 * neither the callbacks nor the memory functions again and holds no block of
 * the host's, not even while the library unloads or the process exits; the
 * host may shut its allocator down.
 */
#ifndef KOV_MODULE_H
#define KOV_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The tables below are laid out by hand for reading; keep the formatter out. */
/* clang-format off */

/* A four-character code: the first character in the most significant byte. */
#define KOV_FOURCC(a, b, c, d)                                        \
  ((uint32_t)(((uint32_t)(unsigned char)(a) << 24) |                  \
              ((uint32_t)(unsigned char)(b) << 16) |                  \
              ((uint32_t)(unsigned char)(c) << 8) | (uint32_t)(unsigned char)(d)))

typedef uint32_t (*KOVPageService)(void *hostUserData, uint32_t selector, void *a1, void *a2,
                                   void *a3, void *a4, void *a5);
typedef uint32_t (*KOVDatabaseService)(void *hostUserData, uint32_t selector, void *a1, void *a2,
                                       void *a3, void *a4, void *a5, void *a6);
typedef void *(*KOVHostAllocate)(size_t byteCount);
typedef void (*KOVHostRelease)(void *block);

typedef struct KOVRequest {
  unsigned char hostReserved[8]; /* the host's own; never read by the module */
  void *hostUserData;            /* passed back as the first callback argument */
  uint32_t selector;             /* one of the KOV_REQUEST_ codes */
  KOVPageService pageService;
  KOVDatabaseService databaseService;
  KOVHostAllocate allocate; /* installed by KOV_REQUEST_INITIALIZE; may return null */
  KOVHostRelease release;
} KOVRequest;

/* The module's only entry point. Returns 0 or one of the KOV_RESULT_ codes.
 * It never lets a C++ exception escape. The record is only read. */
uint32_t ProcessKOVRequest(KOVRequest *request);

/* ---- Request selectors (KOVRequest.selector) ---- */
#define KOV_REQUEST_INITIALIZE KOV_FOURCC('M', 'I', 'n', 'i')
#define KOV_REQUEST_TAG KOV_FOURCC('M', 'T', 'a', 'g')
#define KOV_REQUEST_ACTION KOV_FOURCC('M', 'A', 'c', 't')
#define KOV_REQUEST_GET_REGION_PROPERTIES KOV_FOURCC('M', 'G', 'P', 'r')
#define KOV_REQUEST_SET_REGION_PROPERTIES KOV_FOURCC('M', 'S', 'P', 'r')
#define KOV_REQUEST_TERMINATE KOV_FOURCC('M', 'T', 'r', 'm')

/* ---- Result codes ---- */
#define KOV_RESULT_OK 0u
#define KOV_RESULT_BUFFER_TOO_SMALL KOV_FOURCC('M', 'B', 't', 'S') /* from host services */
#define KOV_RESULT_INIT_FAILED KOV_FOURCC('M', 'U', 'n', 'k')      /* a registration was refused */
#define KOV_RESULT_UNKNOWN_SELECTOR KOV_FOURCC('M', 'U', 'n', 'F')
#define KOV_RESULT_MISSING_PARAMETER KOV_FOURCC('M', 'M', 'R', 'P')
#define KOV_RESULT_MISSING_VALUE KOV_FOURCC('M', 'M', 'R', 'V')
#define KOV_RESULT_INVALID_PARAMETER KOV_FOURCC('M', 'I', 'P', 'V')
#define KOV_RESULT_NOT_FOUND KOV_FOURCC('M', 'N', 't', 'F')
#define KOV_RESULT_UNDEFINED_RULE KOV_FOURCC('M', 'I', 'n', 'v')
#define KOV_RESULT_GENERAL KOV_FOURCC('M', 'G', 'e', 'n') /* database failure or exhausted memory */

/* ---- Page services (pageService selector; a1..a5) ---- */
#define KOV_PAGE_WRITE_TEXT KOV_FOURCC('M', 'W', 't', 'S')          /* a1-a2 text, length without terminator */
#define KOV_PAGE_SHOW_ERROR KOV_FOURCC('M', 'S', 'E', 'I')          /* a1-a2 message, a3-a4 suggestion */
#define KOV_PAGE_REGISTER_NAME KOV_FOURCC('M', 'R', 'M', 'N')       /* a1-a2 text */
#define KOV_PAGE_REGISTER_VERSION KOV_FOURCC('M', 'R', 'M', 'V')    /* a1-a2 text */
#define KOV_PAGE_REGISTER_AUTHOR KOV_FOURCC('M', 'R', 'M', 'A')     /* a1-a2 text */
#define KOV_PAGE_REGISTER_TRACKER KOV_FOURCC('M', 'R', 'V', 't')    /* a1-a2 text */
#define KOV_PAGE_REGISTER_TAG KOV_FOURCC('M', 'R', 'f', 'T')        /* a1-a2 name, a5 flag word */
#define KOV_PAGE_REGISTER_ACTION KOV_FOURCC('M', 'R', 'f', 'A')     /* a1-a2 name in and out */
#define KOV_PAGE_GET_UNIQUE_ID KOV_FOURCC('M', 'G', 'I', 'D')       /* a5 uint32_t out */
#define KOV_PAGE_GET_TAG_NAME KOV_FOURCC('M', 'T', 'a', 'g')        /* a1-a2 text out */
#define KOV_PAGE_GET_TAG_PARAMETER KOV_FOURCC('M', 'T', 'P', 'm')   /* a1-a2 name, a3-a4 out, a5 occurrence */
#define KOV_PAGE_GET_TAG_BODY KOV_FOURCC('M', 'T', 'B', 'd')        /* a1-a2 text out */
#define KOV_PAGE_GET_ACTION_NAME KOV_FOURCC('M', 'A', 'c', 't')     /* a1-a2 text out */
#define KOV_PAGE_GET_PAGE_ARGUMENT KOV_FOURCC('M', 'P', 'A', 'r')   /* a1-a2 name, a3-a4 out, a5 flags */
#define KOV_PAGE_GET_FORM_ARGUMENT KOV_FOURCC('M', 'F', 'A', 'r')   /* a1-a2 name, a3-a4 out, a5 flags */
#define KOV_PAGE_GET_FORM_ARGUMENT_AT KOV_FOURCC('M', 'F', 'A', 'I') /* a1-a2 name out, a3-a4 value out, a5 index */
#define KOV_PAGE_GET_CGI_VARIABLE KOV_FOURCC('M', 'C', 'G', 'I')    /* a1-a2 name, a3-a4 out */
#define KOV_PAGE_SET_PAGE_VARIABLE KOV_FOURCC('M', 'S', 'P', 'V')   /* a1-a2 name, a3-a4 value */
#define KOV_PAGE_GET_COOKIE KOV_FOURCC('M', 'G', 'C', 'k')          /* a1-a2 name, a3-a4 out */
#define KOV_PAGE_SET_RESPONSE_HEADER KOV_FOURCC('M', 'S', 'R', 'H') /* a1-a2 name, a3-a4 value */
#define KOV_PAGE_GET_SITE_DOMAIN KOV_FOURCC('M', 'A', 'D', 'N')     /* a1-a2 text out */
#define KOV_PAGE_GET_SITE_ROOT_PATH KOV_FOURCC('M', 'A', 'R', 'P')  /* a1-a2 text out */
#define KOV_PAGE_GET_VIRTUAL_HOST KOV_FOURCC('M', 'V', 'r', 'H')    /* a1-a2 text out */
#define KOV_PAGE_GET_FILES_FOLDER KOV_FOURCC('M', 'U', 'P', 'F')    /* a1-a2 text out */
#define KOV_PAGE_SET_REGION_PROPERTY KOV_FOURCC('M', 'S', 'P', 'r') /* a1-a2 name, a3-a4 value */
#define KOV_PAGE_GET_REGION_PROPERTY KOV_FOURCC('M', 'G', 'P', 'r') /* a1-a2 name, a3-a4 out */
#define KOV_PAGE_REMOVE_REGION_PROPERTY KOV_FOURCC('M', 'R', 'P', 'r') /* a1-a2 name */
/* A line for the shop operator's log (a1-a2 text, one line without CR or LF).
   The module rate-limits what it sends; a host without a log may refuse it. */
#define KOV_PAGE_LOG_NOTE KOV_FOURCC('M', 'L', 'o', 'g')

/* Tag registration flag bits (KOV_PAGE_REGISTER_TAG a5). Their meaning is the
 * host's; the module only passes the bits its tag table gives each tag. */
#define KOV_TAG_HOST_BIT_02 0x02u /* host-defined; given to kovConfirmOrder and kovShoppingBasket \
                                   */
#define KOV_TAG_READS_BODY 0x10u  /* the handler reads the text between opening and closing tag */
#define KOV_TAG_NO_BODY 0x20u     /* the tag has no body and no closing tag */

/* Page and form argument flag word (KOV_PAGE_GET_PAGE_ARGUMENT and
 * KOV_PAGE_GET_FORM_ARGUMENT a5): no bits are defined; the module passes 0. */
#define KOV_ARGUMENT_NO_FLAGS 0u

/* The page variable the module sets when it did not take something posted to
   the basket, and the notices it may hold: KOV_QUANTITY_NOTICE for a quantity
   (not a number, zero or less, more than 1,000,000 units, or not a whole
   number of a product whose stock is counted in whole units), KOV_ITEM_NOTICE
   for a product input it could not add (a name it cannot decipher, a text too
   long for the basket). A host that answers such a POST with a redirect
   carries the notice to the page it redirects to, and needs the same words
   there. */
#define KOV_QUANTITY_NOTICE_VARIABLE "kovQuantityNotice"
#define KOV_QUANTITY_NOTICE "A quantity was not changed: please enter a whole number from 1 to 1000000."
#define KOV_ITEM_NOTICE                                                                   \
  "An item could not be added to the basket: please open its product page again, check " \
  "what you chose or typed for it, and add it from there."

/* ---- Database services (databaseService selector; a1..a6) ---- */
#define KOV_DB_INITIALIZE KOV_FOURCC('M', 'I', 'n', 'i') /* a2-a3 "source,user,password", or all null */
#define KOV_DB_TERMINATE KOV_FOURCC('M', 'T', 'r', 'm')
#define KOV_DB_OPEN_TABLE KOV_FOURCC('M', 'D', 'O', 'p')      /* a1 handle out, a2-a3 name, a4-a5 "", a6 mode */
#define KOV_DB_CLOSE_TABLE KOV_FOURCC('M', 'D', 'C', 'l')     /* a1 handle */
#define KOV_DB_ADD_FIELD KOV_FOURCC('M', 'F', 'A', 'd')       /* a1 handle, a2-a3 name, a6 type word */
#define KOV_DB_GET_FIELD_INFO KOV_FOURCC('M', 'F', 'F', 'I')  /* a1 handle, a2-a3 name, a6 type word out */
#define KOV_DB_GET_FIELD_COUNT KOV_FOURCC('M', 'F', 'C', 't') /* a1 handle, a6 count out */
#define KOV_DB_CREATE_RECORD KOV_FOURCC('M', 'R', 'C', 'r')   /* a1 handle */
#define KOV_DB_ADD_RECORD KOV_FOURCC('M', 'R', 'A', 'd')      /* a1 handle */
#define KOV_DB_UPDATE_RECORD KOV_FOURCC('M', 'R', 'U', 'p')   /* a1 handle */
#define KOV_DB_DELETE_RECORD KOV_FOURCC('M', 'R', 'D', 'l')   /* a1 handle, a2 id, a3 size 4, a6 type */
#define KOV_DB_SET_FIELD_VALUE KOV_FOURCC('M', 'F', 'S', 'V') /* a1 handle, a2-a3 name, a4 value, a5 size, a6 type */
#define KOV_DB_GET_FIELD_VALUE KOV_FOURCC('M', 'F', 'G', 'V') /* as set; a4 out, a5 size in/out */
#define KOV_DB_CLEAR_SELECTION KOV_FOURCC('M', 'S', 'C', 'l') /* a1 handle */
#define KOV_DB_SELECT_RECORDS KOV_FOURCC('M', 'S', 'E', 'c')  /* a1 handle, a2-a3 selection text */
#define KOV_DB_MOVE_FIRST KOV_FOURCC('M', 'M', 'F', 'R')      /* a1 handle; non-zero when empty */
#define KOV_DB_MOVE_NEXT KOV_FOURCC('M', 'M', 'N', 'R')       /* a1 handle; non-zero at the end */

/* Reads every listed field of the current record in one call, each in the
 * text form KOV_DB_GET_FIELD_VALUE gives with KOV_VALUE_TEXT.
 *   a1  handle
 *   a2-a3  the field list (text in): field names, one TAB between two names;
 *          matched as KOV_DB_GET_FIELD_VALUE matches them (KOV_ID_FIELD too)
 *   a4-a5  the record (text out, buffer-too-small retry as for any text out)
 * On success the buffer holds one entry per listed name, in list order: a
 * uint32_t byte count in the host's byte order (at any alignment; copy it
 * out), then that many bytes of the value, no terminator. A name the table
 * does not have gets the count KOV_RECORD_NO_FIELD and no bytes. a5 holds
 * the bytes written. Fails where KOV_DB_GET_FIELD_VALUE would, for example
 * without a current record. A host may keep the names' resolution per
 * handle for as long as the same list comes again. A host that does not
 * offer the service answers it with any failure code; the module then
 * reads the fields one call at a time. */
#define KOV_DB_GET_RECORD KOV_FOURCC('M', 'R', 'G', 't')
#define KOV_RECORD_NO_FIELD 0xFFFFFFFFu /* KOV_DB_GET_RECORD: the table has no such field */

/* Table open modes (KOV_DB_OPEN_TABLE a6). */
#define KOV_OPEN_DEFINE 3u /* while the table's fields are being added */
#define KOV_OPEN_NORMAL 2u

/* Value type codes (database value slots). */
#define KOV_VALUE_TEXT 0x20000000u     /* zero-terminated; size = length + 1 in, buffer size out */
#define KOV_VALUE_UNSIGNED 0x30000000u /* uint32_t, size 4 */
#define KOV_VALUE_SIGNED 0x40000000u   /* int32_t, size 4 */
#define KOV_VALUE_DOUBLE 0x50000000u   /* double, size 8 */

/* Field type word: (flags << 24) | (kind << 16) | size. */
#define KOV_FIELD_WORD(flags, kind, size) \
  ((uint32_t)(((uint32_t)(flags) << 24) | ((uint32_t)(kind) << 16) | ((uint32_t)(size)&0xFFFFu)))
#define KOV_FIELD_KIND(word) (((uint32_t)(word) >> 16) & 0xFFu)
#define KOV_FIELD_FLAGS(word) (((uint32_t)(word) >> 24) & 0xFFu)
#define KOV_FIELD_SIZE(word) ((uint32_t)(word)&0xFFFFu)

#define KOV_KIND_SIGNED 2u   /* signed 32-bit integer */
#define KOV_KIND_UNSIGNED 3u /* unsigned 32-bit integer */
#define KOV_KIND_DOUBLE 4u
#define KOV_KIND_DECIMAL 5u /* decimal number, exchanged as text */
#define KOV_KIND_TEXT 6u    /* text of at most size bytes */
#define KOV_KIND_MEMO 7u    /* long text */

/* The host-maintained record identifier every table has. */
#define KOV_ID_FIELD "KOVIDFIELD"

/* clang-format on */

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__x86_64__) && defined(__cplusplus)
static_assert(offsetof(KOVRequest, hostReserved) == 0, "request record layout");
static_assert(offsetof(KOVRequest, hostUserData) == 8, "request record layout");
static_assert(offsetof(KOVRequest, selector) == 16, "request record layout");
static_assert(offsetof(KOVRequest, pageService) == 24, "request record layout");
static_assert(offsetof(KOVRequest, databaseService) == 32, "request record layout");
static_assert(offsetof(KOVRequest, allocate) == 40, "request record layout");
static_assert(offsetof(KOVRequest, release) == 48, "request record layout");
#elif defined(__x86_64__) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(offsetof(KOVRequest, selector) == 16, "request record layout");
_Static_assert(offsetof(KOVRequest, release) == 48, "request record layout");
#endif

#endif /* KOV_MODULE_H */
