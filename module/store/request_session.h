// The database session of one tag or action request: begun once before the
// first table is opened, ended once after the last one is closed.
#ifndef KOV_STORE_REQUEST_SESSION_H
#define KOV_STORE_REQUEST_SESSION_H

#include <cstdint>

#include "foundation/text/hashed_string.h"
#include "foundation/text/kov_string.h"
#include "host/kov_result.h"
#include "kov/module.h"

// Names of the three inputs, used as tag parameters and as page arguments.
extern const KOVHashedString kParameterODBCDataSource;  // "odbcDataSource"
extern const KOVHashedString kParameterODBCUsername;    // "odbcUsername"
extern const KOVHashedString kParameterODBCPassword;    // "odbcPassword"

struct KOVDatabaseLogin {
  KOVString dataSource;
  KOVString username;
  KOVString password;  // never written to a page, an error page or a log
};

// The three values from the current tag's parameters (each optional, default empty).
KOVDatabaseLogin KOVReadTagDatabaseLogin(KOVRequest *request);
// The three values from the action's page arguments (each optional, default empty).
KOVDatabaseLogin KOVReadActionDatabaseLogin(KOVRequest *request);

// InitializeDatabase with the login; when any of the three is empty the
// host's default database is used. kOK, or KOVResult::kGeneral after the error
// page "The database system could not be initialized." has been shown.
KOVResult KOVBeginDatabaseSession(KOVRequest *request, const KOVDatabaseLogin &login);
// TerminateDatabase; its result is not looked at.
void KOVEndDatabaseSession(KOVRequest *request);

#endif  // KOV_STORE_REQUEST_SESSION_H
