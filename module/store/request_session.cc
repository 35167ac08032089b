#include "store/request_session.h"

#include "host/host_services.h"
#include "host/tag_parameters.h"
#include "store/configuration_cache.h"

const KOVHashedString kParameterODBCDataSource("odbcDataSource", KOVHashedString::kIgnoreCase);
const KOVHashedString kParameterODBCUsername("odbcUsername", KOVHashedString::kIgnoreCase);
const KOVHashedString kParameterODBCPassword("odbcPassword", KOVHashedString::kIgnoreCase);

KOVDatabaseLogin KOVReadTagDatabaseLogin(KOVRequest *request) {
  KOVDatabaseLogin login;
  login.dataSource = KOVOptionalParameter(request, kParameterODBCDataSource);
  login.username = KOVOptionalParameter(request, kParameterODBCUsername);
  login.password = KOVOptionalParameter(request, kParameterODBCPassword);
  return login;
}

KOVDatabaseLogin KOVReadActionDatabaseLogin(KOVRequest *request) {
  KOVHost host(request);
  KOVDatabaseLogin login;
  // An absent part is empty, and with any part empty the host's own
  // database is asked for.
  (void)host.pageArgument(kParameterODBCDataSource.string(), login.dataSource, KOVString());
  (void)host.pageArgument(kParameterODBCUsername.string(), login.username, KOVString());
  (void)host.pageArgument(kParameterODBCPassword.string(), login.password, KOVString());
  return login;
}

KOVResult KOVBeginDatabaseSession(KOVRequest *request, const KOVDatabaseLogin &login) {
  // What an earlier session of this request record held (one that ended
  // by an exception) is not this session's.
  KOVConfigurationCache::shared().releaseHeld(request);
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
  KOVConfigurationCache::shared().releaseHeld(request);
}
