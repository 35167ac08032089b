#include "app/first_start.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kovhost {

FirstStartOutcome RunFirstStart(Database &database, const std::string &scriptPath,
                                std::string *error) {
  std::vector<ResultRow> rows;
  if (!database.query("SELECT count(*) FROM sqlite_master WHERE name = '__kovhost_setup__'", &rows,
                      error)) {
    return FirstStartOutcome::kFailed;
  }
  if (!rows.empty() && rows[0][0].value_or("0") != "0") return FirstStartOutcome::kAlreadyDone;

  rows.clear();
  if (!database.query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                      "substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 10) <> '__kovhost_'",
                      &rows, error)) {
    return FirstStartOutcome::kFailed;
  }
  const bool fresh = rows.empty() || rows[0][0].value_or("0") == "0";
  std::string script;
  std::error_code ec;
  if (fresh && std::filesystem::exists(scriptPath, ec)) {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
      *error = "cannot read " + scriptPath;
      return FirstStartOutcome::kFailed;
    }
    std::ostringstream content;
    content << in.rdbuf();
    script = content.str();
  }
  const std::string mark =
      "CREATE TABLE __kovhost_setup__ (step TEXT PRIMARY KEY, done_at TEXT NOT NULL);\n"
      "INSERT INTO __kovhost_setup__ VALUES ('first-start', datetime('now'));\n";
  // One transaction: the site's statements and the mark stand or fall together.
  if (!database.execute("BEGIN IMMEDIATE;\n" + script + "\n;\n" + mark + "COMMIT;", error)) {
    *error = scriptPath + ": " + *error;
    return FirstStartOutcome::kFailed;
  }
  return script.empty() ? FirstStartOutcome::kNothingToRun : FirstStartOutcome::kRan;
}

}  // namespace kovhost
