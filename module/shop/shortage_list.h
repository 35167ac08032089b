// What ran out, for the page the send-order tag sends a shopper to when the
// stock check found too little. That page's address names each short line
// as productID<n>, quantity<n> and inventory<n> (n from 1; the send-order
// tag writes them, module/checkout/send_order_tag.cc). The basket tag on
// such a page publishes, as page variables for <kovGet>:
//
//   kovSBShortageCount        how many products are listed ("0": none of them)
//   kovSBShortageList         the list as HTML: <ul class="kovSBShortages">
//                             with one <li> per product, its name, how many
//                             the basket asks for and how many are left
//   kovSBShortName<n>, kovSBShortProductID<n>, kovSBShortQuantity<n>,
//   kovSBShortInventory<n>    the same, one product at a time (n from 1)
//
// The address only chooses the products: a product is listed when the
// visitor's basket holds it, under the name its lines carry, asking for the
// sum of their quantities (what the stock check compared); the stock left
// is the address's inventory<n>, listed only when it reads as a number of
// zero or more. So a made-up address can list nothing the basket does not
// hold, and puts no text of its own on the page.
#ifndef KOV_SHOP_SHORTAGE_LIST_H
#define KOV_SHOP_SHORTAGE_LIST_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// The most products one page lists; later arguments are not read.
constexpr uint32_t kKOVMostShortages = 100;

// Publishes the page variables above for the visitor's lines in the open
// basket table, on a page whose address has productID1 (other pages get
// none). kOK, or the code of a failing selection (the variables then list
// the products found before it).
KOVResult KOVPublishShortages(KOVRequest *request, uint32_t *table, const KOVString &token);

#endif  // KOV_SHOP_SHORTAGE_LIST_H
