#include "shop/product_list_actions.h"

#include <vector>

#include "foundation/net/http_response_header.h"
#include "foundation/text/string_list.h"
#include "host/host_services.h"
#include "host/tag_parameters.h"
#include "shop/basket_digest.h"
#include "shop/basket_lines.h"
#include "shop/basket_pass.h"
#include "shop/inventory.h"
#include "store/basket_tables.h"
#include "store/order_ledger.h"
#include "store/request_session.h"
#include "store/visitor_token.h"

const char kKOVConfirmOrderProductListActionName[] = "SBBuildConfirmOrderProductList";
const char kKOVSendOrderProductListActionName[] = "SBBuildSendOrderProductList";

namespace {

const char kPriceRuleArgument[] = "priceRule";
const char kShippingRuleArgument[] = "shippingRule";
const char kTaxRuleArgument[] = "taxRule";
const char kCustomerLocationArgument[] = "customerLocation";
const char kTemplateArgument[] = "template";
const char kDoInventoryArgument[] = "doInventory";

enum class ListKind { kConfirmOrder, kSendOrder };

// What one product list request asks for.
struct ListRequest {
  KOVBasketPass pass;
  KOVDatabaseLogin login;
  bool doInventory = false;
  KOVString basketDigest;  // the reviewed basket's, when the checkout sends one
};

KOVString PageArgument(KOVRequest *request, const char *name, const char *defaultValue = "") {
  KOVString value;
  (void)KOVHost(request).pageArgument(name, value, KOVString(defaultValue));  // absent: the default
  return value;
}

// Reads the arguments; 0, or the error's code after its error page.
KOVResult ReadRequest(KOVRequest *request, ListKind kind, ListRequest &list) {
  KOVHost host(request);
  // An empty token would select the lines of every visitor without one.
  if (!host.pageArgument(kTokenName, list.pass.token, KOVString()) || list.pass.token.isEmpty()) {
    KOVShowErrorPage(request, "The token could not be found.",
                     "Please verify that all shopping basket page are tokenized.");
    return KOVResult::kNotFound;
  }
  list.login = KOVReadActionDatabaseLogin(request);
  list.pass.mode = KOVBasketPassMode::kProductList;
  list.pass.rules.priceRule = PageArgument(request, kPriceRuleArgument);
  list.pass.rules.shippingRule = PageArgument(request, kShippingRuleArgument);
  list.pass.rules.taxRule = PageArgument(request, kTaxRuleArgument);
  list.pass.rules.customerLocations = PageArgument(request, kCustomerLocationArgument, "NONE");
  if (!host.formArgument(kTemplateArgument, list.pass.lineTemplate, KOVString())) {
    KOVShowErrorPage(request, "The required template value is missing.",
                     "Please verify that a template value was provided.");
    return KOVResult::kMissingValue;
  }
  if (kind == ListKind::kSendOrder) {
    list.doInventory = PageArgument(request, kDoInventoryArgument).equalsIgnoringCase("yes");
    list.basketDigest = PageArgument(request, kKOVBasketDigestArgument);
  }
  return KOVResult::kOK;
}

// The send-order list ends the basket: its lines are deleted. The host's
// code of the first deletion that fails.
KOVResult DeleteLines(KOVRequest *request, uint32_t *table,
                      const std::vector<KOVBasketRecord> &lines) {
  KOVDatabase database(request);
  for (const KOVBasketRecord &line : lines) {
    KOVResult deleted = database.deleteRecord(table, static_cast<uint32_t>(line.recordID));
    if (deleted != KOVResult::kOK) return deleted;
  }
  return KOVResult::kOK;
}

// What the action answers: the body, and the headers beside it.
struct ListAnswer {
  KOVString body;
  KOVString orderNumber;       // the order taken now, or the earlier one
  bool earlierOrder = false;   // the basket was empty: `orderNumber` took it
  KOVString basketDigest;      // confirm-order: the digest of the list shown
  bool basketChanged = false;  // send-order: not the basket of the digest sent
  // Set when the list failed while lowering stock, recording the order or
  // ending the basket, with part of that done.
  bool halfDone = false;
};

// The totals line of a list (lines, blank line, totals); empty without one.
KOVString TotalsOf(const KOVString &body) {
  uint32_t blank = 0;
  if (body.isEmpty() || !body.find("\r\n\r\n", body.length() - 1, KOVString::kUnlimited,
                                   KOVString::kBackwards, &blank)) {
    return KOVString();
  }
  return body.substring(blank + 4);
}

// The ledger row of the list in `body`.
KOVOrderEntry OrderEntry(const KOVString &token, const KOVString &body) {
  KOVOrderEntry entry;
  entry.token = token;
  entry.productList = body;
  KOVStringList totals(TotalsOf(body), ",");
  entry.subtotal = totals.item(0);
  entry.shipping = totals.item(1);
  entry.tax = totals.item(2);
  entry.total = totals.item(3);
  return entry;
}

// An empty basket takes no order; when this token's order emptied it, the
// answer names that order, so that a second post of the order is told from
// a basket that never held one. A ledger that cannot be read names none.
void NameEarlierOrder(KOVRequest *request, const KOVString &token, ListAnswer &answer) {
  KOVString number;
  if (KOVFindLatestOrder(request, token, number) != KOVResult::kOK) return;
  answer.orderNumber = number;
  answer.earlierOrder = true;
}

// Runs the list on the open basket table; the answer's body receives the
// list, the inventory error list, or nothing.
KOVResult BuildList(KOVRequest *request, uint32_t *table, ListKind kind, const ListRequest &list,
                    ListAnswer &answer) {
  KOVString &body = answer.body;
  bool *halfDone = &answer.halfDone;
  std::vector<KOVBasketRecord> lines;
  KOVResult result = KOVRunBasketPass(request, table, list.pass, body, &lines);
  // A failed list never consumes stock or loses the visitor's lines.
  if (result != KOVResult::kOK) return result;
  if (kind == ListKind::kConfirmOrder) {
    answer.basketDigest = KOVBasketDigest(list.pass.token, lines, TotalsOf(body));
    return result;
  }
  if (lines.empty()) {
    NameEarlierOrder(request, list.pass.token, answer);
    return result;
  }
  // Another tab changed the basket after the shopper reviewed it: what the
  // shopper agreed to is not this, so nothing is lowered or ordered.
  if (list.basketDigest.isNotEmpty() &&
      !KOVSameBasketDigest(list.basketDigest,
                           KOVBasketDigest(list.pass.token, lines, TotalsOf(body)))) {
    body.clear();
    answer.basketChanged = true;
    return result;
  }
  if (list.doInventory) {
    KOVString errors;
    result = KOVCheckAndUpdateInventory(request, lines, errors);
    if (result != KOVResult::kOK) {
      // Stock that could not be checked or lowered must not let the order go
      // out: the checkout sends nothing for an empty list.
      body.clear();
      *halfDone = true;
      return result;
    }
    if (errors.isNotEmpty()) body = errors;
  }
  if (!body.startsWith(kKOVInventoryErrorMarker, KOVString::kIgnoreCase)) {
    // The row goes in the session that lowered the stock: both land or
    // neither does.
    result = KOVRecordOrder(request, OrderEntry(list.pass.token, body), answer.orderNumber);
    if (result == KOVResult::kOK) result = DeleteLines(request, table, lines);
    // A basket that did not end, or an order the ledger does not hold, must
    // not be sent as an order.
    if (result != KOVResult::kOK) {
      body.clear();
      answer.orderNumber.clear();
      *halfDone = true;
    }
  }
  return result;
}

KOVString AnswerHeader(const ListAnswer &answer) {
  KOVHTTPResponseHeader header;
  header.setContentType("text/plain");
  if (answer.orderNumber.isNotEmpty()) {
    header.addField(kKOVOrderNumberHeader, answer.orderNumber);
    if (answer.earlierOrder) header.addField(kKOVEarlierOrderHeader, "yes");
  }
  if (answer.basketDigest.isNotEmpty())
    header.addField(kKOVBasketDigestHeader, answer.basketDigest);
  if (answer.basketChanged) header.addField(kKOVBasketChangedHeader, "yes");
  return header.text(answer.body.length());
}

KOVResult ProductListAction(KOVRequest *request, KOVString &output, ListKind kind) {
  ListRequest list;
  KOVResult result = ReadRequest(request, kind, list);
  if (result != KOVResult::kOK) return result;
  result = KOVBeginDatabaseSession(request, list.login);
  if (result != KOVResult::kOK) return result;
  ListAnswer answer;
  uint32_t table = 0;
  // A basket table the host cannot open answers with an empty list.
  if (KOVOpenTable(request, KOVTable::kBasket, &table) == KOVResult::kOK) {
    result = BuildList(request, &table, kind, list, answer);
    KOVCloseTable(request, &table);
  }
  // The answer is made first: memory that runs out while making it must
  // find the session still open. A send-order list that failed half-way
  // (stock lowered but a line left, one product lowered and the next not)
  // must change nothing: its session is left for the host to roll back, as
  // a session the module does not end is, and the host answers the request
  // as failed.
  output.append(AnswerHeader(answer));
  output.append(answer.body);
  if (!answer.halfDone) KOVEndDatabaseSession(request);
  return result;
}

}  // namespace

KOVResult KOVConfirmOrderProductListAction(KOVRequest *request, KOVString &output) {
  return ProductListAction(request, output, ListKind::kConfirmOrder);
}

KOVResult KOVSendOrderProductListAction(KOVRequest *request, KOVString &output) {
  return ProductListAction(request, output, ListKind::kSendOrder);
}
