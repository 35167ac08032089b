// A configuration's rows in __KOVDB__SB_Configs__: one row per stored field
// (`SB Handle` the handle, `Name` the field number, `Value` the text, the
// passphrase enciphered). A field without a row reads as empty. The caller
// has begun the database session.
#ifndef KOV_STORE_CONFIGURATION_STORE_H
#define KOV_STORE_CONFIGURATION_STORE_H

#include <cstdint>

#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"
#include "store/basket_configuration.h"

// The Name of the generation row (configuration_cache.h), which holds no
// handle: below every field number.
constexpr uint32_t kKOVConfigurationGenerationNumber = BasketConfiguration::kFirstNumber - 1;

// Basket-page form: opens (or, on an empty database, defines) the
// configuration table, fills the record from the handle's rows (an empty
// handle: every row of every configuration, the last row of a number
// winning), closes the table. A handle's configuration comes from the
// process's copy when one of the table's generation is kept. 0 (also when no row matches); the
// host's code of a failed selection; KOVResult::kGeneral after the error page when the table cannot
// be opened or defined.
KOVResult LoadConfiguration(KOVRequest *request, const KOVString &handle,
                            BasketConfiguration &configuration);

// Administration form: works on the configuration table the caller has open.
// KOVResult::kNotFound after the error page "The shopping basket handle could
// not be found." when the handle is empty; otherwise the selection's result.
// The table stays open.
KOVResult LoadConfiguration(KOVRequest *request, uint32_t *table, const KOVString &handle,
                            BasketConfiguration &configuration);

// The open table's generation: its generation rows' texts, joined (a second
// row, added by two first changes at once, counts too); empty when the table
// has none. Changes the table's selection. kOK or the host's code.
KOVResult KOVReadConfigurationGeneration(KOVRequest *request, uint32_t *table,
                                         KOVString &generation);

// Writes a new generation into the open table (adding its row to a table
// without one), so that every host reads the configurations afresh once the
// session is committed; the generation is held out of the process's cache
// until KOVConfigurationCache::releaseHeld(request). kOK or the host's code.
KOVResult KOVChangeConfigurationGeneration(KOVRequest *request, uint32_t *table);

// Inserts or updates the one row of (handle, number) in the open table, and
// changes the generation. kOK or the host's code of the first failing step.
KOVResult StoreConfigurationField(KOVRequest *request, uint32_t *table, const KOVString &handle,
                                  uint32_t number, const KOVString &text);

// Makes the handle exist (its 7000 row, value = handle, and a new
// generation) unless it has a row already; an empty handle does nothing.
// kOK or the host's code.
KOVResult CreateConfiguration(KOVRequest *request, uint32_t *table, const KOVString &handle);

// Appends the TAB-separated text of the rows the caller has selected on the
// open table: each value at the place of its field number, followed by a
// TAB; missing numbers inside the range give empty items.
void SerializeConfiguration(KOVRequest *request, uint32_t *table, KOVString &output);

// "The shopping basket handle could not be found." / "Please specify a
// shopping basket handle with which to work."; returns KOVResult::kNotFound.
KOVResult KOVReportHandleNotFound(KOVRequest *request);

#endif  // KOV_STORE_CONFIGURATION_STORE_H
