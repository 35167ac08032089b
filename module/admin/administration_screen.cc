#include "admin/administration_screen.h"

#include "admin/admin_commands.h"
#include "admin/configuration_commands.h"
#include "admin/configuration_screens.h"
#include "admin/handle_list.h"
#include "admin/option_editors.h"
#include "admin/option_sections.h"
#include "admin/rule_editor_kinds.h"
#include "admin/rule_operations.h"
#include "admin/rule_screens.h"
#include "host/host_services.h"
#include "store/basket_configuration.h"
#include "store/basket_tables.h"
#include "store/configuration_store.h"

namespace {

// One administration request: what the form posted and what was loaded
// for it, with the configuration table open throughout.
struct AdminRequest {
  KOVRequest *request;
  KOVString &output;
  uint32_t *table;
  uint32_t command;
  KOVString handle;   // as posted
  KOVString section;  // as posted
  BasketConfiguration configuration;
  KOVHandleList handles;
};

// What a command needs before it runs.
enum class Load { kHandles, kNothing, kConfiguration };

using Perform = KOVResult (*)(AdminRequest &admin);

struct AdminCommand {
  uint32_t code;
  Load load;
  Perform perform;
};

KOVResult ShowConfigurationList(AdminRequest &admin) {
  KOVAppendConfigurationList(admin.output, admin.handles);
  return KOVResult::kOK;
}

// The list is read again afterwards, so that it shows what the table holds
// (a create that failed is not listed).
KOVResult AddConfiguration(AdminRequest &admin) {
  const KOVString &handle = admin.handle;
  // A TAB, CR or LF would break the configuration's wire form, and a
  // handle differing only in letter case would be the same list entry.
  const bool unusable = handle.contains("\t") || handle.contains("\r") || handle.contains("\n");
  if (!unusable && !admin.handles.contains(KOVHandleList::keyOf(handle))) {
    // Whether it was made shows in the list read again below.
    (void)CreateConfiguration(admin.request, admin.table, handle);
  }
  KOVResult result = KOVLoadHandleList(admin.request, admin.table, admin.handles);
  if (result != KOVResult::kOK) return result;
  return ShowConfigurationList(admin);
}

KOVResult AskDeleteConfiguration(AdminRequest &admin) {
  KOVAppendDeleteConfigurationQuestion(admin.output, admin.handle);
  return KOVResult::kOK;
}

KOVResult DeleteConfiguration(AdminRequest &admin) {
  // What is left shows in the list read again below.
  (void)KOVDeleteConfiguration(admin.request, admin.table, admin.handle);
  KOVResult result = KOVLoadHandleList(admin.request, admin.table, admin.handles);
  if (result != KOVResult::kOK) return result;
  return ShowConfigurationList(admin);
}

KOVResult ShowOptionsList(AdminRequest &admin) {
  KOVAppendOptionsList(admin.output, admin.configuration.handle);
  return KOVResult::kOK;
}

KOVResult AskDefaultOptions(AdminRequest &admin) {
  if (admin.section.isEmpty()) return ShowOptionsList(admin);
  KOVAppendDefaultOptionsQuestion(admin.output, admin.configuration.handle, admin.section);
  return KOVResult::kOK;
}

KOVResult DefaultOptions(AdminRequest &admin) {
  const KOVOptionSection *section = KOVFindOptionSection(admin.section);
  if (section != nullptr) {
    // The options list follows whatever the reset did.
    (void)KOVResetOptionSection(admin.request, admin.table, *section, admin.handle);
  }
  return ShowOptionsList(admin);
}

KOVResult SaveOptions(AdminRequest &admin) {
  if (admin.section.isNotEmpty()) {
    KOVSaveOptions(admin.request, admin.table, admin.section, admin.handle);
  }
  return ShowOptionsList(admin);
}

KOVResult EditGeneralOptions(AdminRequest &admin) {
  KOVAppendGeneralOptions(admin.output, admin.configuration);
  return KOVResult::kOK;
}
KOVResult EditCustomerOptions(AdminRequest &admin) {
  KOVAppendCustomerInformationOptions(admin.output, admin.configuration);
  return KOVResult::kOK;
}
KOVResult EditInventoryOptions(AdminRequest &admin) {
  KOVAppendInventoryOptions(admin.output, admin.configuration);
  return KOVResult::kOK;
}
KOVResult EditOrderOptions(AdminRequest &admin) {
  KOVAppendOrderProcessingOptions(admin.output, admin.configuration);
  return KOVResult::kOK;
}

// A rule command: its operation, then its screen, on the kind's rule table.
// A table that cannot be opened shows nothing; one that cannot be given its
// fields has shown its error page.
KOVResult PerformRuleCommand(AdminRequest &admin) {
  KOVRuleCommand command = KOVRuleCommand::kList;
  const KOVRuleEditorKind *editor = KOVFindRuleCommand(admin.command, &command);
  if (editor == nullptr) return KOVResult::kOK;
  uint32_t table = 0;
  if (KOVOpenTable(admin.request, editor->table, &table) != KOVResult::kOK) return KOVResult::kOK;
  if (KOVDatabase(admin.request).fieldCount(&table) == 0) {
    KOVResult defined = KOVDefineTable(admin.request, editor->table, &table);
    if (defined != KOVResult::kOK) return defined;  // nothing is open
  }
  KOVRequest *request = admin.request;
  const KOVString name = KOVReadAdminField(request, kAdminRuleNameField);
  const KOVString &handle = admin.configuration.handle;
  bool showForm = false;
  // An operation that failed has changed nothing more; the next screen
  // shows the table as it stands.
  switch (command) {
    case KOVRuleCommand::kList:
      break;
    case KOVRuleCommand::kAddRule:
      (void)KOVAddRule(request, &table, *editor, name);
      break;
    case KOVRuleCommand::kEditRule:
      showForm = true;
      break;
    case KOVRuleCommand::kSaveRule:
      // A refused value has shown its error page, which is the answer.
      if (KOVSaveRule(request, &table, *editor, name) == KOVResult::kInvalidParameter) {
        KOVCloseTable(request, &table);
        return KOVResult::kInvalidParameter;
      }
      break;
    case KOVRuleCommand::kAskDelete:
      if (name.isEmpty()) break;
      KOVAppendRuleDeleteQuestion(*editor, handle, name, admin.output);
      KOVCloseTable(request, &table);
      return KOVResult::kOK;
    case KOVRuleCommand::kDeleteRule:
      (void)KOVDeleteRule(request, &table, *editor, name);
      break;
    case KOVRuleCommand::kAddSegment:
      (void)KOVAddRuleSegment(request, &table, *editor, name);
      showForm = true;
      break;
    case KOVRuleCommand::kRemoveSegment:
      (void)KOVRemoveRuleSegment(request, &table, *editor, name);
      showForm = true;
      break;
  }
  if (showForm) {
    KOVAppendRuleForm(request, &table, *editor, handle, name, admin.output);
  } else {
    KOVAppendRuleList(request, &table, *editor, handle, admin.output);
  }
  KOVCloseTable(request, &table);
  return KOVResult::kOK;
}

const AdminCommand kCommands[] = {
    {kAdminListHandles, Load::kHandles, ShowConfigurationList},
    {KOVAdminCode("ACfg"), Load::kHandles, AddConfiguration},
    {KOVAdminCode("DCCo"), Load::kNothing, AskDeleteConfiguration},
    {KOVAdminCode("DCfg"), Load::kNothing, DeleteConfiguration},
    {KOVAdminCode("LOps"), Load::kConfiguration, ShowOptionsList},
    {KOVAdminCode("DOpC"), Load::kConfiguration, AskDefaultOptions},
    {KOVAdminCode("DOps"), Load::kConfiguration, DefaultOptions},
    {KOVAdminCode("SOps"), Load::kConfiguration, SaveOptions},
    {KOVAdminCode("EGOp"), Load::kConfiguration, EditGeneralOptions},
    {KOVAdminCode("ECOp"), Load::kConfiguration, EditCustomerOptions},
    {KOVAdminCode("EIOp"), Load::kConfiguration, EditInventoryOptions},
    {KOVAdminCode("EOOp"), Load::kConfiguration, EditOrderOptions},
};

// Unknown codes show the configuration list with its handles.
const AdminCommand kUnknownCommand = {0, Load::kHandles, ShowConfigurationList};
const AdminCommand kRuleCommand = {0, Load::kConfiguration, PerformRuleCommand};

const AdminCommand &FindCommand(uint32_t code) {
  for (const AdminCommand &command : kCommands) {
    if (command.code == code) return command;
  }
  KOVRuleCommand ignored;
  if (KOVFindRuleCommand(code, &ignored) != nullptr) return kRuleCommand;
  return kUnknownCommand;
}

KOVResult RunCommand(AdminRequest &admin) {
  const AdminCommand &command = FindCommand(admin.command);
  KOVResult result = KOVResult::kOK;
  switch (command.load) {
    case Load::kHandles:
      result = KOVLoadHandleList(admin.request, admin.table, admin.handles);
      break;
    case Load::kNothing:
      break;
    case Load::kConfiguration:
      result = LoadConfiguration(admin.request, admin.table, admin.handle, admin.configuration);
      break;
  }
  if (result != KOVResult::kOK) return result;
  return command.perform(admin);
}

}  // namespace

KOVResult KOVAdministrationScreen(KOVRequest *request, KOVString &output) {
  uint32_t table = 0;
  if (KOVOpenTable(request, KOVTable::kConfigs, &table) != KOVResult::kOK) return KOVResult::kOK;
  if (KOVDatabase(request).fieldCount(&table) == 0) {
    KOVResult defined = KOVDefineTable(request, KOVTable::kConfigs, &table);
    if (defined != KOVResult::kOK) return defined;  // nothing is open
  }
  AdminRequest admin{request,
                     output,
                     &table,
                     KOVReadAdminCommand(request),
                     KOVString(),
                     KOVString(),
                     BasketConfiguration(),
                     {}};
  admin.handle = KOVReadAdminField(request, kAdminHandleField);
  admin.section = KOVReadAdminField(request, kAdminOptionsField);
  if (admin.handle.isEmpty()) admin.command = kAdminListHandles;
  KOVResult result = RunCommand(admin);
  KOVCloseTable(request, &table);
  return result;
}
