/*
 * Answers the calls a module makes on its host while it registers itself or serves a request.
 * PageServiceCallback packs the five untyped pointers into Slots; Call turns the user data back
 * into a CallContext, lets the host's fault rules replace the answer, and otherwise passes the
 * selector to Serve. Serve works on the context's HostRequest and hands registration selectors to
 * ServeRegistration and region properties to ServeRegionProperty. Results stay HostResult values
 * until the callback turns them into the number the module receives.
 */
#include "core/page_services.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "core/call_context.h"
#include "core/header_text.h"
#include "core/host.h"
#include "core/host_result_codes.h"
#include "core/text_slots.h"
#include "kov/module.h"

namespace kovhost {
namespace {

// What a pointer means depends on the selector: a lookup takes its name through a1-a2 and answers
// through a3-a4, a service that needs no name answers through a1-a2, and a5 points to a lone
// number such as an index, an occurrence or tag flags.
struct Slots {
  void *a1, *a2, *a3, *a4, *a5;
};

// A null `value` stands for a lookup that found nothing. A value that was found but is empty is
// still written out, so the module can tell the two apart.
HostResult Answer(const std::string *value, const Slots &slots) {
  if (value == nullptr) return HostResult::kNotFound;
  return WriteTextOut(*value, slots.a3, slots.a4);
}

// The entry of `list` named (exactly) by the text in a1-a2, answered in a3-a4.
HostResult AnswerExact(const NameValueList &list, const Slots &slots) {
  std::string_view name;
  if (!ViewTextIn(slots.a1, slots.a2, &name)) return HostResult::kBadArgument;
  return Answer(FindExact(list, name), slots);
}

// Name and value of a two-text-in service (a1-a2, a3-a4).
[[nodiscard]] bool ReadPair(const Slots &slots, std::string *name, std::string *value) {
  // The second text is read only if the first one was good, so after false neither string may be
  // used.
  return ReadTextIn(slots.a1, slots.a2, name) && ReadTextIn(slots.a3, slots.a4, value);
}

// One body serves the four plain text registrations; the member pointer picks the setter that
// receives the text. It does not check for an empty text itself, while tags and actions must have
// a name.
HostResult Register(const Slots &slots, void (ModuleRegistration::*set)(const std::string &),
                    ModuleRegistration &registration) {
  std::string text;
  if (!ReadTextIn(slots.a1, slots.a2, &text)) return HostResult::kBadArgument;
  (registration.*set)(text);
  return HostResult::kOk;
}

// The buffer in a1 works both ways: the requested name comes in and the registered name goes out
// over it. The size slot therefore holds the buffer's capacity on entry and not a text length,
// which is why the name is not read with ReadTextIn.
HostResult RegisterAction(const Slots &slots, ModuleRegistration &registration) {
  uint32_t size = 0;
  if (slots.a1 == nullptr || !ReadU32(slots.a2, &size) || size == 0) {
    return HostResult::kBadArgument;
  }
  const char *bytes = static_cast<const char *>(slots.a1);
  // The search stays within the size slot's bytes. With size 16 and "save" followed by a zero byte
  // the length is 4; with size 4 and no zero byte all four bytes are the name, so the length is 4
  // again.
  const void *end = std::memchr(bytes, '\0', size);
  const size_t length = end != nullptr ? static_cast<const char *>(end) - bytes : size;
  // This has to be a copy, since the answer is written into the same buffer.
  const std::string requested(bytes, length);
  if (requested.empty()) return HostResult::kBadArgument;
  const std::string registered = registration.addAction(requested);
  return WriteTextOut(registered, slots.a1, slots.a2);
}

// Answers a name and a value in one call, so both sizes are checked before either buffer is
// written. For the name "id" and the value "42" with size slots of 3 and 2, the value needs 3:
// both slots are set to 3 and neither text is written.
HostResult FormArgumentAt(const HostRequest &request, const Slots &slots) {
  uint32_t index = 0;
  if (!ReadU32(slots.a5, &index)) return HostResult::kBadArgument;
  // Indexes count from zero, so with three arguments 2 is the last and 3 gives kNotFound. A module
  // can count upwards until it gets that code.
  if (index >= request.formArguments.size()) return HostResult::kNotFound;
  const NameValue &argument = request.formArguments[index];
  uint32_t nameSize = 0;
  uint32_t valueSize = 0;
  if (!ReadU32(slots.a2, &nameSize) || !ReadU32(slots.a4, &valueSize)) {
    return HostResult::kBadArgument;
  }
  const uint32_t nameNeeded = NeededTextSize(argument.name);
  const uint32_t valueNeeded = NeededTextSize(argument.value);
  if (nameNeeded > nameSize || valueNeeded > valueSize) {
    // Both size slots were read above, so neither is null.
    (void)WriteU32(slots.a2, nameNeeded);
    (void)WriteU32(slots.a4, valueNeeded);
    return HostResult::kBufferTooSmall;
  }
  if (HostResult code = WriteTextOut(argument.name, slots.a1, slots.a2); code != HostResult::kOk) {
    return code;
  }
  return WriteTextOut(argument.value, slots.a3, slots.a4);
}

// The size an injected "buffer too small" reports, where the module gave a
// size slot: without one the answer is the code alone.
void OfferNeededSize(void *sizeSlot, uint32_t neededSize) { (void)WriteU32(sizeSlot, neededSize); }

// Writes the injected needed size into the size slot(s) of a service that
// answers text; services without one just get the code.
HostResult InjectBufferTooSmall(uint32_t selector, const Slots &slots, uint32_t neededSize) {
  // The slot chosen has to match where Serve puts the service's answer: a2 when the text goes into
  // a1, a4 when it goes into a3, and both for the indexed form argument. A new service that
  // answers text needs a case here too, or an injected failure leaves its size slot untouched.
  switch (selector) {
    case KOV_PAGE_GET_TAG_NAME:
    case KOV_PAGE_GET_TAG_BODY:
    case KOV_PAGE_GET_ACTION_NAME:
    case KOV_PAGE_GET_SITE_DOMAIN:
    case KOV_PAGE_GET_SITE_ROOT_PATH:
    case KOV_PAGE_GET_VIRTUAL_HOST:
    case KOV_PAGE_GET_FILES_FOLDER:
    case KOV_PAGE_REGISTER_ACTION:
      OfferNeededSize(slots.a2, neededSize);
      break;
    case KOV_PAGE_GET_FORM_ARGUMENT_AT:
      OfferNeededSize(slots.a2, neededSize);
      OfferNeededSize(slots.a4, neededSize);
      break;
    case KOV_PAGE_GET_TAG_PARAMETER:
    case KOV_PAGE_GET_PAGE_ARGUMENT:
    case KOV_PAGE_GET_FORM_ARGUMENT:
    case KOV_PAGE_GET_CGI_VARIABLE:
    case KOV_PAGE_GET_COOKIE:
    case KOV_PAGE_GET_REGION_PROPERTY:
      OfferNeededSize(slots.a4, neededSize);
      break;
    default:
      break;
  }
  return HostResult::kBufferTooSmall;
}

// The module's registration while it initialises.
HostResult ServeRegistration(Host &host, uint32_t selector, const Slots &slots) {
  ModuleRegistration &registration = host.registration();
  switch (selector) {
    case KOV_PAGE_REGISTER_NAME:
      return Register(slots, &ModuleRegistration::setModuleName, registration);
    case KOV_PAGE_REGISTER_VERSION:
      return Register(slots, &ModuleRegistration::setModuleVersion, registration);
    case KOV_PAGE_REGISTER_AUTHOR:
      return Register(slots, &ModuleRegistration::setModuleAuthor, registration);
    case KOV_PAGE_REGISTER_TRACKER:
      return Register(slots, &ModuleRegistration::setVersionTracker, registration);
    case KOV_PAGE_REGISTER_TAG: {
      std::string name;
      if (!ReadTextIn(slots.a1, slots.a2, &name) || name.empty()) return HostResult::kBadArgument;
      uint32_t flags = 0;
      (void)ReadU32(slots.a5, &flags);  // without a5 the tag has no flags
      // Asked before addTag, so a refused tag leaves no entry in the registration.
      if (host.faults().refusesTag(name)) return HostResult::kRefused;
      registration.addTag(name, flags);
      return HostResult::kOk;
    }
    case KOV_PAGE_REGISTER_ACTION:
      return RegisterAction(slots, registration);
    default:
      return HostResult::kUnknownService;
  }
}

// The properties of the region the request's page is in.
HostResult ServeRegionProperty(RegionPropertyStore &store, CallContext &context, uint32_t selector,
                               const Slots &slots) {
  const std::string &region = context.request().regionKey;
  std::string name;
  std::string value;
  switch (selector) {
    case KOV_PAGE_SET_REGION_PROPERTY:
      if (!ReadPair(slots, &name, &value) || name.empty()) return HostResult::kBadArgument;
      // Both services that change properties end the context's lookup session before they touch
      // the store, and the get below asks for one again when it needs it. Keep this order in any
      // service added here that writes.
      context.endLookupSession();
      return store.set(region, name, value) ? HostResult::kOk : HostResult::kDatabaseError;
    case KOV_PAGE_GET_REGION_PROPERTY: {
      if (!ReadTextIn(slots.a1, slots.a2, &name)) return HostResult::kBadArgument;
      // The context's own session is preferred while it is open; with none, or a closed one, the
      // lookup falls back on the session the context keeps for lookups.
      DatabaseSession *session = context.session().get();
      if (session == nullptr || !session->isOpen()) {
        session = context.lookupSession(store.database());
      }
      std::optional<std::string> property = store.lookUp(region, name, session);
      // Answer gets a pointer into the local optional, which lives until the text has been
      // written. A missing property becomes null and so kNotFound.
      return Answer(property.has_value() ? &*property : nullptr, slots);
    }
    case KOV_PAGE_REMOVE_REGION_PROPERTY:
      if (!ReadTextIn(slots.a1, slots.a2, &name)) return HostResult::kBadArgument;
      context.endLookupSession();
      return store.remove(region, name) ? HostResult::kOk : HostResult::kDatabaseError;
    default:
      return HostResult::kUnknownService;
  }
}

// The two ways of turning a note away differ: an unreadable or empty text is a bad argument, while
// a readable one with characters a log line cannot take is refused.
HostResult RecordLogNote(HostRequest &request, const Slots &slots) {
  std::string note;
  if (!ReadTextIn(slots.a1, slots.a2, &note) || note.empty()) return HostResult::kBadArgument;
  // One note is one log line: a line break would start a line of its own.
  if (!IsHeaderValue(note)) return HostResult::kRefused;
  request.logNotes.push_back(std::move(note));
  return HostResult::kOk;
}

HostResult Serve(CallContext &context, uint32_t selector, const Slots &slots) {
  Host &host = context.host();
  HostRequest &request = context.request();
  // Several cases share these two strings. A case that needs an initialised variable of its own
  // opens a block, because C++ does not let the switch jump past one.
  std::string name;
  std::string value;

  switch (selector) {
    case KOV_PAGE_WRITE_TEXT: {
      std::string_view text;
      if (!ViewTextOfLength(slots.a1, slots.a2, &text)) return HostResult::kBadArgument;
      // Calls add up in the order they are made, and the text goes in as given, without any
      // escaping.
      request.output.append(text);
      return HostResult::kOk;
    }
    case KOV_PAGE_SHOW_ERROR:
      if (!ReadPair(slots, &name, &value)) return HostResult::kBadArgument;
      // The error is only collected; the module gets kOk and runs on after the call.
      request.errorPages.push_back({name, value});
      return HostResult::kOk;
    case KOV_PAGE_REGISTER_NAME:
    case KOV_PAGE_REGISTER_VERSION:
    case KOV_PAGE_REGISTER_AUTHOR:
    case KOV_PAGE_REGISTER_TRACKER:
    case KOV_PAGE_REGISTER_TAG:
    case KOV_PAGE_REGISTER_ACTION:
      return ServeRegistration(host, selector, slots);
    case KOV_PAGE_GET_UNIQUE_ID:
      return WriteU32(slots.a5, request.uniqueId) ? HostResult::kOk : HostResult::kBadArgument;
    case KOV_PAGE_GET_TAG_NAME:
      return WriteTextOut(request.tagName, slots.a1, slots.a2);
    case KOV_PAGE_GET_TAG_PARAMETER: {
      // Names asked for are looked up where the module holds them.
      std::string_view asked;
      if (!ViewTextIn(slots.a1, slots.a2, &asked)) return HostResult::kBadArgument;
      uint32_t occurrence = 0;
      (void)ReadU32(slots.a5, &occurrence);  // without a5 the first one
      return Answer(FindTagParameter(request, asked, occurrence), slots);
    }
    case KOV_PAGE_GET_TAG_BODY:
      return WriteTextOut(request.tagBody, slots.a1, slots.a2);
    case KOV_PAGE_GET_ACTION_NAME:
      return WriteTextOut(request.actionName, slots.a1, slots.a2);
    case KOV_PAGE_GET_PAGE_ARGUMENT:
      return AnswerExact(request.pageArguments, slots);
    case KOV_PAGE_GET_FORM_ARGUMENT:
      return AnswerExact(request.formArguments, slots);
    case KOV_PAGE_GET_FORM_ARGUMENT_AT:
      return FormArgumentAt(request, slots);
    case KOV_PAGE_GET_CGI_VARIABLE: {
      if (!ReadTextIn(slots.a1, slots.a2, &name)) return HostResult::kBadArgument;
      // The container's own find decides how names compare, so the case rule for CGI variables
      // lives in its type and not here.
      auto found = request.cgiVariables.find(name);
      return Answer(found == request.cgiVariables.end() ? nullptr : &found->second, slots);
    }
    case KOV_PAGE_SET_PAGE_VARIABLE:
      if (!ReadPair(slots, &name, &value) || name.empty()) return HostResult::kBadArgument;
      // Setting a variable again replaces its value, unlike the response headers below.
      request.pageVariables[name] = value;
      return HostResult::kOk;
    case KOV_PAGE_GET_COOKIE:
      return AnswerExact(request.cookies, slots);
    case KOV_PAGE_SET_RESPONSE_HEADER:
      if (!ReadPair(slots, &name, &value)) return HostResult::kBadArgument;
      // A CR or LF would let a value start a header (or the body) of its own.
      if (!IsHeaderName(name) || !IsHeaderValue(value)) return HostResult::kRefused;
      // Appended and not replaced, so a header such as Set-Cookie can be given several times.
      request.responseHeaders.push_back({name, value});
      return HostResult::kOk;
    case KOV_PAGE_GET_SITE_DOMAIN:
      return WriteTextOut(request.siteDomain, slots.a1, slots.a2);
    case KOV_PAGE_GET_SITE_ROOT_PATH:
      return WriteTextOut(request.siteRootPath, slots.a1, slots.a2);
    case KOV_PAGE_GET_VIRTUAL_HOST:
      return WriteTextOut(request.virtualHost, slots.a1, slots.a2);
    case KOV_PAGE_GET_FILES_FOLDER:
      return WriteTextOut(request.filesFolder, slots.a1, slots.a2);
    case KOV_PAGE_SET_REGION_PROPERTY:
    case KOV_PAGE_GET_REGION_PROPERTY:
    case KOV_PAGE_REMOVE_REGION_PROPERTY:
      return ServeRegionProperty(*host.regionStore(), context, selector, slots);
    case KOV_PAGE_LOG_NOTE:
      return RecordLogNote(request, slots);
    default:
      return HostResult::kUnknownService;
  }
}

// The fault rules are asked before Serve, so an injected failure leaves the request and the
// registration as they were; at most the size slots are written. The question sits inside the try
// block, so an exception from the rules is caught as well.
HostResult Call(void *userData, uint32_t selector, const Slots &slots) {
  CallContext *context = CallContext::From(userData);
  if (context == nullptr) return HostResult::kBadArgument;
  try {
    FaultDecision fault = context->host().faults().onCall(ServiceKind::kPage, selector);
    if (fault.action == FaultDecision::Action::kFail) return fault.code;
    if (fault.action == FaultDecision::Action::kBufferTooSmall) {
      return InjectBufferTooSmall(selector, slots, fault.neededSize);
    }
    return Serve(*context, selector, slots);
  } catch (...) {
    // Nothing may unwind into the module.
    return HostResult::kInternalError;
  }
}

}  // namespace

uint32_t PageServiceCallback(void *userData, uint32_t selector, void *a1, void *a2, void *a3,
                             void *a4, void *a5) {
  return HostResultCode(Call(userData, selector, Slots{a1, a2, a3, a4, a5}));
}

}  // namespace kovhost
