// Where a rule applies: to one basket line (named by the product) or once to
// the whole basket (named by the basket page or checkout request).
#ifndef KOV_SHOP_RULE_SCOPE_H
#define KOV_SHOP_RULE_SCOPE_H

enum class RuleScope { kItem, kBasket };

#endif  // KOV_SHOP_RULE_SCOPE_H
