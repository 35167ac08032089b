// Calls the host core's two callbacks the way a module does, with hand-built
// slots, for tests of the host itself (no module involved).
//
//   kovhost::Host host;
//   kovtest::ServiceCalls calls(host);
//   calls.request().tagName = "kovBuyMe";
//   std::string name;
//   calls.readText(KOV_PAGE_GET_TAG_NAME, &name);
#ifndef KOV_TESTS_SUPPORT_SERVICE_CALLS_H
#define KOV_TESTS_SUPPORT_SERVICE_CALLS_H

#include <cstdint>
#include <string>

#include "core/call_context.h"
#include "core/host.h"
#include "core/host_request.h"

namespace kovtest {

// A text-in pair: the bytes (zero-terminated) and length + 1.
struct TextIn {
  explicit TextIn(std::string text)
      : bytes(std::move(text)), size(static_cast<uint32_t>(bytes.size() + 1)) {}
  void *data() { return bytes.data(); }
  void *sizeSlot() { return &size; }
  std::string bytes;
  uint32_t size;
};

class ServiceCalls {
 public:
  // `start` as Host::process would choose it: a first try begins deferred.
  explicit ServiceCalls(kovhost::Host &host,
                        kovhost::SessionStart start = kovhost::SessionStart::kWriteIntent)
      : context_(host, request_, start) {}

  kovhost::HostRequest &request() { return request_; }
  kovhost::CallContext &context() { return context_; }

  [[nodiscard]] uint32_t page(uint32_t selector, void *a1 = nullptr, void *a2 = nullptr,
                              void *a3 = nullptr, void *a4 = nullptr, void *a5 = nullptr);
  [[nodiscard]] uint32_t db(uint32_t selector, void *a1 = nullptr, void *a2 = nullptr,
                            void *a3 = nullptr, void *a4 = nullptr, void *a5 = nullptr,
                            void *a6 = nullptr);

  // Page services with the module's one retry after "MBtS".
  // a1-a2 text out ("MTag", "MTBd", "MAct", "MADN", ...).
  [[nodiscard]] uint32_t readText(uint32_t selector, std::string *out, uint32_t initialSize = 32);
  // a1-a2 name in, a3-a4 text out, a5 occurrence or flags ("MTPm", "MPAr", ...).
  [[nodiscard]] uint32_t readNamed(uint32_t selector, const std::string &name, std::string *out,
                                   uint32_t a5Value = 0, uint32_t initialSize = 32);
  // a1-a2 name in, a3-a4 value in ("MSPV", "MSRH", "MSPr", "MSEI").
  [[nodiscard]] uint32_t writePair(uint32_t selector, const std::string &name,
                                   const std::string &value);
  [[nodiscard]] uint32_t writeText(const std::string &text);  // "MWtS"

  // Database services.
  [[nodiscard]] uint32_t begin();                                   // "MIni", null slots
  [[nodiscard]] uint32_t begin(const std::string &connectionText);  // "MIni", a2-a3
  [[nodiscard]] uint32_t end();                                     // "MTrm"
  [[nodiscard]] uint32_t open(const std::string &table, uint32_t mode, uint32_t *handle);
  [[nodiscard]] uint32_t close(uint32_t handle);
  [[nodiscard]] uint32_t addField(uint32_t handle, const std::string &name, uint32_t word);
  [[nodiscard]] uint32_t fieldInfo(uint32_t handle, const std::string &name, uint32_t *word);
  [[nodiscard]] uint32_t fieldCount(uint32_t handle, uint32_t *count);
  [[nodiscard]] uint32_t create(uint32_t handle);
  [[nodiscard]] uint32_t add(uint32_t handle);
  [[nodiscard]] uint32_t update(uint32_t handle);
  [[nodiscard]] uint32_t remove(uint32_t handle, uint32_t id);
  [[nodiscard]] uint32_t setText(uint32_t handle, const std::string &field,
                                 const std::string &value);
  [[nodiscard]] uint32_t setSigned(uint32_t handle, const std::string &field, int32_t value);
  [[nodiscard]] uint32_t setUnsigned(uint32_t handle, const std::string &field, uint32_t value);
  [[nodiscard]] uint32_t setDouble(uint32_t handle, const std::string &field, double value);
  // With the module's one retry after "MBtS".
  [[nodiscard]] uint32_t getText(uint32_t handle, const std::string &field, std::string *value,
                                 uint32_t initialSize = 64);
  [[nodiscard]] uint32_t getSigned(uint32_t handle, const std::string &field, int32_t *value);
  [[nodiscard]] uint32_t getUnsigned(uint32_t handle, const std::string &field, uint32_t *value);
  [[nodiscard]] uint32_t getDouble(uint32_t handle, const std::string &field, double *value);
  [[nodiscard]] uint32_t clearSelection(uint32_t handle);
  [[nodiscard]] uint32_t select(uint32_t handle, const std::string &selection);
  [[nodiscard]] uint32_t first(uint32_t handle);
  [[nodiscard]] uint32_t next(uint32_t handle);

 private:
  [[nodiscard]] uint32_t setValue(uint32_t handle, const std::string &field, void *value,
                                  uint32_t size, uint32_t typeCode);
  [[nodiscard]] uint32_t getNumber(uint32_t handle, const std::string &field, void *value,
                                   uint32_t size, uint32_t typeCode);

  kovhost::HostRequest request_;
  kovhost::CallContext context_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SUPPORT_SERVICE_CALLS_H
