#include "store/request_session.h"

#include "host/host_services.h"
#include "host/tag_parameters.h"

const KOVHashedString kParameterODBCDataSource("odbcDataSource", KOVHashedString::kIgnoreCase);
const KOVHashedString kParameterODBCUsername("odbcUsername", KOVHashedString::kIgnoreCase);
const KOVHashedString kParameterODBCPassword("odbcPassword", KOVHashedString::kIgnoreCase);

KOVDatabaseLogin KOVReadTagDatabaseLogin(KOVRequest *request) {
  KOVDatabaseLogin login;
  KOVReadOptionalParameter(request, kParameterODBCDataSource, login.dataSource, KOVString());
  KOVReadOptionalParameter(request, kParameterODBCUsername, login.username, KOVString());
  KOVReadOptionalParameter(request, kParameterODBCPassword, login.password, KOVString());
  return login;
}

KOVDatabaseLogin KOVReadActionDatabaseLogin(KOVRequest *request) {
  KOVHost host(request);
  KOVDatabaseLogin login;
  host.pageArgument(kParameterODBCDataSource.string(), login.dataSource, KOVString());
  host.pageArgument(kParameterODBCUsername.string(), login.username, KOVString());
  host.pageArgument(kParameterODBCPassword.string(), login.password, KOVString());
  return login;
}

KOVResult KOVBeginDatabaseSession(KOVRequest *request, const KOVDatabaseLogin &login) {
  KOVResult result =
      KOVDatabase(request).initialize(login.dataSource, login.username, login.password);
  if (result == KOVResult::kOK) return KOVResult::kOK;
  KOVShowErrorPage(request, "The database system could not be initialized.",
                   "Please contact the webmaster to report this problem.");
  return KOVResult::kGeneral;
}

void KOVEndDatabaseSession(KOVRequest *request) {
  // The request's work is done; a session the host could not end is its own.
  (void)KOVDatabase(request).terminate();
}
