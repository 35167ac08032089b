#include "core/page_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/host_result_codes.h"
#include "kov/module.h"
#include "support/service_calls.h"

namespace {

using kovhost::Host;
using kovtest::ServiceCalls;
using kovtest::TextIn;

class PageServicesTest : public ::testing::Test {
 protected:
  Host host_;
  // Built from host_, so it has to be declared after it: members are constructed in the order of
  // declaration and destroyed in reverse.
  ServiceCalls calls_{host_};
  kovhost::HostRequest &request() { return calls_.request(); }
};

// The text-out answer, for every service that returns a request text in a1-a2.
TEST_F(PageServicesTest, TextOutFitsOnlyWithRoomForTheTerminator) {
  request().tagName = "kovBuyMe";
  request().tagBody = "<b>&kovSBName;</b>";
  request().actionName = "ShoppingBasketConfigs";
  request().siteDomain = "shop.example";
  request().siteRootPath = "/srv/site";
  request().virtualHost = "www.shop.example";
  request().filesFolder = "/srv/files";
  // Each selector is paired with the text set above, and all the values differ, so a service that
  // returned the wrong field would be noticed.
  const std::vector<std::pair<uint32_t, std::string>> services = {
      {KOV_PAGE_GET_TAG_NAME, "kovBuyMe"},
      {KOV_PAGE_GET_TAG_BODY, "<b>&kovSBName;</b>"},
      {KOV_PAGE_GET_ACTION_NAME, "ShoppingBasketConfigs"},
      {KOV_PAGE_GET_SITE_DOMAIN, "shop.example"},
      {KOV_PAGE_GET_SITE_ROOT_PATH, "/srv/site"},
      {KOV_PAGE_GET_VIRTUAL_HOST, "www.shop.example"},
      {KOV_PAGE_GET_FILES_FOLDER, "/srv/files"},
  };
  for (const auto &[selector, value] : services) {
    SCOPED_TRACE(value);
    const uint32_t length = static_cast<uint32_t>(value.size());

    std::vector<char> small(length, 'x');
    // For "kovBuyMe" the capacity 8 is refused and the slot comes back as 9. With capacity 9 the
    // call succeeds and the slot holds 8, since the terminator is needed but not counted.
    uint32_t size = length;  // one byte short of value + terminator
    EXPECT_EQ(calls_.page(selector, small.data(), &size), KOV_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, length + 1);
    // The filler is intact, so a refused call writes nothing, not even the part of the value that
    // would have fitted.
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(length, 'x'));

    std::vector<char> exact(length + 1, 'x');
    size = length + 1;
    EXPECT_EQ(calls_.page(selector, exact.data(), &size), 0u);
    EXPECT_EQ(size, length);
    EXPECT_EQ(std::string(exact.data(), size), value);
    EXPECT_EQ(exact[length], '\0');
  }
}

TEST_F(PageServicesTest, EmptyValueNeedsOneByteAndNullBufferGetsTheSize) {
  // A null buffer with capacity 0 serves as a question for the size. The tag body is empty here,
  // so the one byte needed is the terminator.
  uint32_t size = 0;
  EXPECT_EQ(calls_.page(KOV_PAGE_GET_TAG_BODY, nullptr, &size), KOV_RESULT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 1u);
  char one = 'x';
  size = 1;
  EXPECT_EQ(calls_.page(KOV_PAGE_GET_TAG_BODY, &one, &size), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(one, '\0');
  // Without a size slot the service cannot know the capacity, so the call has to be refused even
  // though the buffer is real.
  EXPECT_NE(calls_.page(KOV_PAGE_GET_TAG_BODY, &one, nullptr), 0u);
}

TEST_F(PageServicesTest, TagParametersIgnoreCaseAndCountOccurrences) {
  request().tagParameters = {{"Handle", "shop"},
                             {"mailTo", "a@example.com"},
                             {"MAILTO", "b@example.com"},
                             {"long", std::string(100, 'v')}};
  std::string value;
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "handle", &value), 0u);
  EXPECT_EQ(value, "shop");
  // The last argument counts from 0 among the entries whose names match, not among all parameters:
  // "mailTo" is occurrence 0, "MAILTO" is 1, and 2 is past the end.
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "mailto", &value, 0), 0u);
  EXPECT_EQ(value, "a@example.com");
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "mailto", &value, 1), 0u);
  EXPECT_EQ(value, "b@example.com");
  EXPECT_NE(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "mailto", &value, 2), 0u);
  EXPECT_NE(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "missing", &value), 0u);
  // Longer than the first buffer: one "MBtS", then the whole value.
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_TAG_PARAMETER, "long", &value), 0u);
  EXPECT_EQ(value, std::string(100, 'v'));
}

TEST_F(PageServicesTest, PageFormCookieAndCgiLookupsAreExactCase) {
  request().pageArguments = {{"kovToken", "page-token"}};
  // The "=" is part of the argument's name, so the lookup has to compare the whole name and not
  // split it.
  request().formArguments = {{"kovBuyMe=abc", "2"}};
  // The cookie shares its name with the page argument but not its value, which shows that each
  // service searches its own list.
  request().cookies = {{"kovToken", "cookie-token"}};
  request().cgiVariables = {{"REMOTE_ADDR", "192.0.2.7"}};
  struct Case {
    uint32_t selector;
    std::string name;
    bool found;
    std::string value;
  };
  const std::vector<Case> cases = {
      {KOV_PAGE_GET_PAGE_ARGUMENT, "kovToken", true, "page-token"},
      {KOV_PAGE_GET_PAGE_ARGUMENT, "kovtoken", false, ""},
      {KOV_PAGE_GET_FORM_ARGUMENT, "kovBuyMe=abc", true, "2"},
      {KOV_PAGE_GET_FORM_ARGUMENT, "KOVBUYME=abc", false, ""},
      {KOV_PAGE_GET_COOKIE, "kovToken", true, "cookie-token"},
      {KOV_PAGE_GET_COOKIE, "KovToken", false, ""},
      {KOV_PAGE_GET_CGI_VARIABLE, "REMOTE_ADDR", true, "192.0.2.7"},
      {KOV_PAGE_GET_CGI_VARIABLE, "HTTP_REFERER", false, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The marker text shows that a failed lookup leaves the caller's string alone.
    std::string value = "unchanged";
    const uint32_t code = calls_.readNamed(c.selector, c.name, &value);
    if (c.found) {
      EXPECT_EQ(code, 0u);
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_NE(code, 0u);
      // A missing name needs a code of its own: a caller that saw "too small" would try again with
      // a larger buffer.
      EXPECT_NE(code, KOV_RESULT_BUFFER_TOO_SMALL);
      EXPECT_EQ(value, "unchanged");
    }
  }
}

TEST_F(PageServicesTest, FormValuesKeepZeroBytes) {
  // The explicit length of 6 is needed because construction from the literal alone would end at
  // the first zero byte.
  const std::string withZeros("a\0b\0\0c", 6);
  request().formArguments = {{"first", "1"}, {"binary", withZeros}};
  std::string value;
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_FORM_ARGUMENT, "binary", &value), 0u);
  EXPECT_EQ(value, withZeros);

  char name[32];
  char buffer[32];
  uint32_t nameSize = sizeof name;
  uint32_t valueSize = sizeof buffer;
  // The index counts from 0, so 1 selects "binary".
  uint32_t index = 1;
  ASSERT_EQ(calls_.page(KOV_PAGE_GET_FORM_ARGUMENT_AT, name, &nameSize, buffer, &valueSize, &index),
            0u);
  // Both strings are built from the returned sizes, since reading the value as a terminated text
  // would cut it to "a".
  EXPECT_EQ(std::string(name, nameSize), "binary");
  EXPECT_EQ(std::string(buffer, valueSize), withZeros);
}

TEST_F(PageServicesTest, FormArgumentAtEndsAfterTheLastIndexAndReportsBothSizes) {
  request().formArguments = {{"kovShoppingBasket_SBHandle", std::string(40, 'h')}, {"q", "1"}};
  char name[8];
  char value[8];
  uint32_t nameSize = sizeof name;
  uint32_t valueSize = sizeof value;
  uint32_t index = 0;
  ASSERT_EQ(calls_.page(KOV_PAGE_GET_FORM_ARGUMENT_AT, name, &nameSize, value, &valueSize, &index),
            KOV_RESULT_BUFFER_TOO_SMALL);
  // One refused call reports both sizes, 27 for the name and 41 for the value with their
  // terminators, so a single retry with buffers of these sizes is enough.
  EXPECT_EQ(nameSize, std::strlen("kovShoppingBasket_SBHandle") + 1);
  EXPECT_EQ(valueSize, 41u);

  std::vector<char> bigName(nameSize);
  std::vector<char> bigValue(valueSize);
  ASSERT_EQ(calls_.page(KOV_PAGE_GET_FORM_ARGUMENT_AT, bigName.data(), &nameSize, bigValue.data(),
                        &valueSize, &index),
            0u);
  EXPECT_EQ(std::string(bigName.data(), nameSize), "kovShoppingBasket_SBHandle");

  // With two arguments the valid indexes are 0 and 1, so a caller can walk the list until the call
  // fails.
  index = 2;
  // The successful call left text lengths in both slots, so they are set back to the real
  // capacities of the small buffers.
  nameSize = sizeof name;
  valueSize = sizeof value;
  EXPECT_NE(calls_.page(KOV_PAGE_GET_FORM_ARGUMENT_AT, name, &nameSize, value, &valueSize, &index),
            0u);
}

TEST_F(PageServicesTest, OutputErrorsAndPageVariablesAreRecorded) {
  EXPECT_EQ(calls_.writeText("<p>"), 0u);
  EXPECT_EQ(calls_.writeText(std::string("x\0y", 3)), 0u);
  // A null text of length 0 is accepted and adds nothing, so the output stays at 3 + 3 = 6 bytes,
  // with the zero byte kept.
  uint32_t zero = 0;
  EXPECT_EQ(calls_.page(KOV_PAGE_WRITE_TEXT, nullptr, &zero), 0u);
  EXPECT_EQ(request().output, std::string("<p>x\0y", 6));

  EXPECT_EQ(calls_.writePair(KOV_PAGE_SHOW_ERROR, "The database could not be opened.",
                             "Please contact the webmaster to report this problem."),
            0u);
  ASSERT_EQ(request().errorPages.size(), 1u);
  EXPECT_EQ(request().errorPages[0].message, "The database could not be opened.");
  EXPECT_EQ(request().errorPages[0].suggestion,
            "Please contact the webmaster to report this problem.");

  EXPECT_EQ(calls_.writePair(KOV_PAGE_SET_PAGE_VARIABLE, "kovSBTotal", "1.00"), 0u);
  // Setting a variable again replaces its value, unlike text and response headers, which are added
  // to what is there.
  EXPECT_EQ(calls_.writePair(KOV_PAGE_SET_PAGE_VARIABLE, "kovSBTotal", "12.50"), 0u);
  EXPECT_EQ(request().pageVariables.at("kovSBTotal"), "12.50");
}

TEST_F(PageServicesTest, ResponseHeadersRefuseLineBreaksAndKeepOrder) {
  struct Case {
    std::string name;
    std::string value;
    bool accepted;
  };
  // A line break in a name or value would start a new header line, so CR and LF are refused alone
  // as well as together. Names that are empty or hold a space or a colon are refused too, as is a
  // value with a zero byte.
  const std::vector<Case> cases = {
      {"Set-Cookie", "kovToken=abc; path=/", true},
      {"X-Second", "two", true},
      {"Set-Cookie", "a=b\r\nLocation: http://evil.example/", false},
      {"Set-Cookie", "a=b\nX: y", false},
      {"Set-Cookie", "a=b\rX: y", false},
      {"Bad\r\nName", "v", false},
      {"Bad Name", "v", false},
      {"Colon:", "v", false},
      {"", "v", false},
      {"Set-Cookie", std::string("a\0b", 3), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + " / " + c.value);
    const uint32_t code = calls_.writePair(KOV_PAGE_SET_RESPONSE_HEADER, c.name, c.value);
    if (c.accepted) {
      EXPECT_EQ(code, 0u);
    } else {
      EXPECT_NE(code, 0u);
    }
  }
  // Only the two accepted headers are there, so a refused one leaves no part of itself behind.
  ASSERT_EQ(request().responseHeaders.size(), 2u);
  EXPECT_EQ(request().responseHeaders[0].name, "Set-Cookie");
  EXPECT_EQ(request().responseHeaders[0].value, "kovToken=abc; path=/");
  EXPECT_EQ(request().responseHeaders[1].name, "X-Second");
}

TEST_F(PageServicesTest, RegistrationIsRecordedAndActionsMayBeRenamed) {
  // The rename has to be in place before the action is registered. The new name has 49 characters
  // and needs 50 bytes, more than the 32-byte buffer offers, which forces the retry below.
  host_.registration().setActionRename("ShoppingBasketConfigs",
                                       "ShoppingBasketConfigs_RenamedByTheHostForThisSite");
  TextIn name("Shopping Basket Module");
  EXPECT_EQ(calls_.page(KOV_PAGE_REGISTER_NAME, name.data(), name.sizeSlot()), 0u);
  TextIn version("2.1.9b1");
  EXPECT_EQ(calls_.page(KOV_PAGE_REGISTER_VERSION, version.data(), version.sizeSlot()), 0u);
  TextIn tag("kovBuyMe");
  uint32_t flags = 0x11;
  EXPECT_EQ(
      calls_.page(KOV_PAGE_REGISTER_TAG, tag.data(), tag.sizeSlot(), nullptr, nullptr, &flags), 0u);

  // The action name travels in a 32-byte buffer, in and out.
  auto registerAction = [&](const std::string &action, std::string *registered) {
    // The buffer is filled with zeros so that the name in it is terminated, and the slot gives the
    // whole capacity, not the length of the name, because the answer is written into the same
    // buffer.
    std::vector<char> buffer(std::max<size_t>(action.size() + 1, 32), '\0');
    std::memcpy(buffer.data(), action.data(), action.size());
    uint32_t size = static_cast<uint32_t>(buffer.size());
    uint32_t code = calls_.page(KOV_PAGE_REGISTER_ACTION, buffer.data(), &size);
    if (code == KOV_RESULT_BUFFER_TOO_SMALL) {
      // assign() wipes the buffer, so the action's name has to be copied in again before the
      // second call.
      buffer.assign(size, '\0');
      std::memcpy(buffer.data(), action.data(), action.size());
      code = calls_.page(KOV_PAGE_REGISTER_ACTION, buffer.data(), &size);
    }
    if (code == 0) registered->assign(buffer.data(), size);
    return code;
  };
  std::string registered;
  // This name has 30 characters and fits with its terminator, and with no rename set it comes back
  // unchanged.
  EXPECT_EQ(registerAction("SBBuildConfirmOrderProductList", &registered), 0u);
  EXPECT_EQ(registered, "SBBuildConfirmOrderProductList");
  EXPECT_EQ(registerAction("ShoppingBasketConfigs", &registered), 0u);
  EXPECT_EQ(registered, "ShoppingBasketConfigs_RenamedByTheHostForThisSite");

  kovhost::RegistrationSnapshot record = host_.registration().snapshot();
  EXPECT_EQ(record.moduleName, "Shopping Basket Module");
  EXPECT_EQ(record.moduleVersion, "2.1.9b1");
  ASSERT_EQ(record.tags.size(), 1u);
  EXPECT_EQ(record.tags[0].flags, 0x11u);
  // The action is found under its new name, here in lower case, while the name the module asked
  // for no longer leads to it.
  ASSERT_TRUE(host_.registration().findAction("shoppingbasketconfigs_renamedbythehostforthissite"));
  EXPECT_FALSE(host_.registration().findAction("ShoppingBasketConfigs"));
}

TEST_F(PageServicesTest, UniqueIdStaysForOneRequestAndDiffersBetweenRequests) {
  uint32_t first = 0;
  uint32_t again = 0;
  // The number comes back through the fifth slot; the four before it are not needed and stay null.
  EXPECT_EQ(calls_.page(KOV_PAGE_GET_UNIQUE_ID, nullptr, nullptr, nullptr, nullptr, &first), 0u);
  EXPECT_EQ(calls_.page(KOV_PAGE_GET_UNIQUE_ID, nullptr, nullptr, nullptr, nullptr, &again), 0u);
  EXPECT_EQ(first, again);
  // A second ServiceCalls on the same host stands for another request, so both numbers come from
  // one host.
  ServiceCalls other(host_);
  uint32_t second = 0;
  EXPECT_EQ(other.page(KOV_PAGE_GET_UNIQUE_ID, nullptr, nullptr, nullptr, nullptr, &second), 0u);
  EXPECT_NE(first, second);
}

TEST_F(PageServicesTest, RegionPropertiesBelongToTheRequestsRegion) {
  // The region key is set before the property is written, because the property is stored for the
  // region of the request that sets it.
  request().regionKey = "shop.example/basket";
  EXPECT_EQ(calls_.writePair(KOV_PAGE_SET_REGION_PROPERTY, "kovBuyMe", "disabled"), 0u);
  std::string value;
  EXPECT_EQ(calls_.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &value), 0u);
  EXPECT_EQ(value, "disabled");

  ServiceCalls elsewhere(host_);
  elsewhere.request().regionKey = "shop.example/other";
  EXPECT_NE(elsewhere.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &value), 0u);

  TextIn name("kovBuyMe");
  EXPECT_EQ(calls_.page(KOV_PAGE_REMOVE_REGION_PROPERTY, name.data(), name.sizeSlot()), 0u);
  EXPECT_NE(calls_.readNamed(KOV_PAGE_GET_REGION_PROPERTY, "kovBuyMe", &value), 0u);
  // Removing a property that is already gone still succeeds, so a caller need not look first.
  EXPECT_EQ(calls_.page(KOV_PAGE_REMOVE_REGION_PROPERTY, name.data(), name.sizeSlot()), 0u);
}

TEST_F(PageServicesTest, RefusesUnknownSelectorsBadSlotsAndForeignUserData) {
  EXPECT_EQ(calls_.page(KOV_FOURCC('X', 'x', 'x', 'x')),
            kovhost::HostResultCode(kovhost::HostResult::kUnknownService));
  EXPECT_EQ(calls_.page(KOV_PAGE_GET_TAG_PARAMETER),
            kovhost::HostResultCode(kovhost::HostResult::kBadArgument));
  uint64_t notAContext[8] = {};  // big enough to hold a context's mark
  char buffer[8];
  uint32_t size = sizeof buffer;
  EXPECT_NE(kovhost::PageServiceCallback(notAContext, KOV_PAGE_GET_TAG_NAME, buffer, &size, nullptr,
                                         nullptr, nullptr),
            0u);
  EXPECT_NE(kovhost::PageServiceCallback(nullptr, KOV_PAGE_GET_TAG_NAME, buffer, &size, nullptr,
                                         nullptr, nullptr),
            0u);
}

}  // namespace
