// BasketConfiguration: the 74 option fields of one shop configuration.
//
// Field i is known outside the record by its number 7000 + i: the `Name`
// column of its row in __KOVDB__SB_Configs__ and the name of the option
// form's input. Every value is text; flags are " checked" or empty (readers
// test emptiness only), choices are compared without regard to case, yes/no
// fields mean yes only for "yes" in any case.
//
// A record is built afresh for each request; a plain value, not thread-safe.
#ifndef KOV_STORE_BASKET_CONFIGURATION_H
#define KOV_STORE_BASKET_CONFIGURATION_H

#include <cstdint>

#include "foundation/text/kov_string.h"

// The fields in index order: X(member, IndexName).
#define KOV_BASKET_CONFIGURATION_FIELDS(X)            \
  X(handle, Handle)                                   \
  X(tokenStorageMethod, TokenStorageMethod)           \
  X(description, Description)                         \
  X(postArgumentSet, PostArgumentSet)                 \
  X(acceptVisa, AcceptVisa)                           \
  X(acceptMastercard, AcceptMastercard)               \
  X(acceptDiscover, AcceptDiscover)                   \
  X(acceptAmericanExpress, AcceptAmericanExpress)     \
  X(acceptCarteBlanche, AcceptCarteBlanche)           \
  X(acceptDinersClub, AcceptDinersClub)               \
  X(acceptBankcard, AcceptBankcard)                   \
  X(acceptJCB, AcceptJCB)                             \
  X(infoGatheringMethod, InfoGatheringMethod)         \
  X(showCreditCard, ShowCreditCard)                   \
  X(showCardType, ShowCardType)                       \
  X(showCardNumber, ShowCardNumber)                   \
  X(showExpirationMonth, ShowExpirationMonth)         \
  X(showExpirationYear, ShowExpirationYear)           \
  X(showCardName, ShowCardName)                       \
  X(showPurchaseOrder, ShowPurchaseOrder)             \
  X(showPONumber, ShowPONumber)                       \
  X(showPOCompany, ShowPOCompany)                     \
  X(showCheck, ShowCheck)                             \
  X(showBillingName, ShowBillingName)                 \
  X(showBillingCompany, ShowBillingCompany)           \
  X(showBillingAddress, ShowBillingAddress)           \
  X(showBillingCity, ShowBillingCity)                 \
  X(showBillingState, ShowBillingState)               \
  X(showBillingProvince, ShowBillingProvince)         \
  X(showBillingZipCode, ShowBillingZipCode)           \
  X(showBillingCountry, ShowBillingCountry)           \
  X(showBillingPhone, ShowBillingPhone)               \
  X(showBillingFax, ShowBillingFax)                   \
  X(showBillingEmail, ShowBillingEmail)               \
  X(showShippingName, ShowShippingName)               \
  X(showShippingCompany, ShowShippingCompany)         \
  X(showShippingAddress, ShowShippingAddress)         \
  X(showShippingCity, ShowShippingCity)               \
  X(showShippingState, ShowShippingState)             \
  X(showShippingProvince, ShowShippingProvince)       \
  X(showShippingZipCode, ShowShippingZipCode)         \
  X(showShippingCountry, ShowShippingCountry)         \
  X(showShippingPhone, ShowShippingPhone)             \
  X(showShippingFax, ShowShippingFax)                 \
  X(showShippingEmail, ShowShippingEmail)             \
  X(requireBillingName, RequireBillingName)           \
  X(requireBillingCompany, RequireBillingCompany)     \
  X(requireBillingAddress, RequireBillingAddress)     \
  X(requireBillingCity, RequireBillingCity)           \
  X(requireBillingState, RequireBillingState)         \
  X(requireBillingProvince, RequireBillingProvince)   \
  X(requireBillingZipCode, RequireBillingZipCode)     \
  X(requireBillingCountry, RequireBillingCountry)     \
  X(requireBillingPhone, RequireBillingPhone)         \
  X(requireBillingFax, RequireBillingFax)             \
  X(requireBillingEmail, RequireBillingEmail)         \
  X(requireShippingName, RequireShippingName)         \
  X(requireShippingCompany, RequireShippingCompany)   \
  X(requireShippingAddress, RequireShippingAddress)   \
  X(requireShippingCity, RequireShippingCity)         \
  X(requireShippingState, RequireShippingState)       \
  X(requireShippingProvince, RequireShippingProvince) \
  X(requireShippingZipCode, RequireShippingZipCode)   \
  X(requireShippingCountry, RequireShippingCountry)   \
  X(requireShippingPhone, RequireShippingPhone)       \
  X(requireShippingFax, RequireShippingFax)           \
  X(requireShippingEmail, RequireShippingEmail)       \
  X(performInventory, PerformInventory)               \
  X(inventoryErrorURL, InventoryErrorURL)             \
  X(pgpEncryptOrder, PgpEncryptOrder)                 \
  X(pgpPassphrase, PgpPassphrase)                     \
  X(generateTextFile, GenerateTextFile)               \
  X(textFileNamingScheme, TextFileNamingScheme)       \
  X(outputFolderName, OutputFolderName)

class BasketConfiguration : public KOVObject {
 public:
  // Field indexes: kHandle = 0 ... kOutputFolderName = 73.
  enum Field : uint32_t {
#define KOV_CONFIGURATION_INDEX(member, Name) k##Name,
    KOV_BASKET_CONFIGURATION_FIELDS(KOV_CONFIGURATION_INDEX)
#undef KOV_CONFIGURATION_INDEX
        kFieldCount
  };
  static constexpr uint32_t kFirstNumber = 7000;
  static constexpr uint32_t kLastNumber = kFirstNumber + kFieldCount - 1;  // 7073

  // All 74 fields empty.
  BasketConfiguration() = default;
  BasketConfiguration(const BasketConfiguration &other) = default;
  BasketConfiguration &operator=(const BasketConfiguration &other) = default;
  ~BasketConfiguration() override;

  // For 7000 <= number <= 7073 replaces field number - 7000; other numbers
  // are ignored.
  void SetField(uint32_t number, const KOVString &text);

  // Index access, 0 to 73. An index out of range gives a shared empty text
  // (read) or is clamped to the last field (write).
  const KOVString &field(uint32_t index) const;
  KOVString &field(uint32_t index);
  // The field's name as written in this record ("tokenStorageMethod"); empty
  // out of range.
  static const char *fieldName(uint32_t index);

  // `pgpPassphrase` is enciphered in a record filled from the database and
  // in clear in one filled by ParseConfiguration.
#define KOV_CONFIGURATION_MEMBER(member, Name) KOVString member;
  KOV_BASKET_CONFIGURATION_FIELDS(KOV_CONFIGURATION_MEMBER)
#undef KOV_CONFIGURATION_MEMBER
};

// The value a flag field holds when set.
extern const KOVString kConfigurationChecked;  // " checked"

#endif  // KOV_STORE_BASKET_CONFIGURATION_H
