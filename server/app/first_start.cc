/*
 * Fills a new database from the site's SQL script and records that in the table __kovhost_setup__,
 * whose existence tells later starts that the work is done. RunFirstStart hands PostgreSQL to
 * RunOnPostgres and treats other engines as SQLite. Both paths look for the mark, test whether the
 * database holds tables besides the host's own, and send script and mark in one execute call. The
 * PostgreSQL path locks __kovhost_schema_version__, so that table has to exist before
 * RunFirstStart is called.
 */
#include "app/first_start.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kovhost {
namespace {

// A missing file is a success that leaves *script untouched; callers pass an empty string and read
// it as nothing to run.
[[nodiscard]] bool ReadScript(const std::string &path, std::string *script, std::string *error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  *script = content.str();
  return true;
}

bool IsPostgres(const HostDatabase &database) {
  return std::string(database.engine()) == "postgresql";
}

// PostgreSQL: one statement that takes a lock first, so that hosts
// starting together against one database run the script once; the script
// runs only into a database that holds no tables yet.
FirstStartOutcome RunOnPostgres(HostDatabase &database, const std::string &scriptPath,
                                std::string *error) {
  std::vector<ResultRow> rows;
  if (!database.query("SELECT to_regclass('__kovhost_setup__') IS NOT NULL", &rows, error)) {
    return FirstStartOutcome::kFailed;
  }
  // A quick way out without the lock. The block below repeats the test once it holds the lock,
  // because another host may have finished in between.
  if (!rows.empty() && rows[0][0].value_or("f") == "t") return FirstStartOutcome::kAlreadyDone;
  std::string script;
  if (!ReadScript(scriptPath, &script, error)) return FirstStartOutcome::kFailed;
  // The script is quoted between two of these tags. One inside the script would end the quotation
  // early, and the rest would be read as part of the block.
  const std::string tag = "$kovhost_setup_script$";
  if (script.find(tag) != std::string::npos) {
    *error = scriptPath + " holds " + tag;
    return FirstStartOutcome::kFailed;
  }
  // A DO block is one statement, so an error in the script undoes the mark as well. The mark is
  // created outside the inner IF, which is how a database that already has tables gets marked
  // without running the script. left(relname, 10) matches the ten characters of "__kovhost_".
  const std::string block =
      "DO $kovhost_first_start$ BEGIN\n"
      // A table lock, not an advisory one: taking it also brings in what
      // the host that held it made, so the test below sees its tables.
      "  LOCK TABLE \"__kovhost_schema_version__\" IN EXCLUSIVE MODE;\n"
      "  IF to_regclass('__kovhost_setup__') IS NOT NULL THEN RETURN; END IF;\n"
      "  IF NOT EXISTS (SELECT 1 FROM pg_class WHERE relkind = 'r'"
      " AND relnamespace = current_schema()::regnamespace"
      " AND left(relname, 10) <> '__kovhost_') THEN\n" +
      (script.empty() ? std::string() : "    EXECUTE " + tag + script + tag + ";\n") +
      "  END IF;\n"
      "  CREATE TABLE __kovhost_setup__ (step text PRIMARY KEY, done_at timestamptz NOT NULL);\n"
      "  INSERT INTO __kovhost_setup__ VALUES ('first-start', now());\n"
      "END $kovhost_first_start$";
  if (!database.execute(block, error)) {
    *error = scriptPath + ": " + *error;
    return FirstStartOutcome::kFailed;
  }
  return script.empty() ? FirstStartOutcome::kNothingToRun : FirstStartOutcome::kRan;
}

}  // namespace

std::string FirstStartScript(const std::string &siteDir, const HostDatabase &database) {
  const std::filesystem::path setup = std::filesystem::path(siteDir) / "setup";
  return (setup / (IsPostgres(database) ? "first-start.postgresql.sql" : "first-start.sql"))
      .string();
}

FirstStartOutcome RunFirstStart(HostDatabase &database, const std::string &scriptPath,
                                std::string *error) {
  if (IsPostgres(database)) return RunOnPostgres(database, scriptPath, error);
  std::vector<ResultRow> rows;
  if (!database.query("SELECT count(*) FROM sqlite_master WHERE name = '__kovhost_setup__'", &rows,
                      error)) {
    return FirstStartOutcome::kFailed;
  }
  if (!rows.empty() && rows[0][0].value_or("0") != "0") return FirstStartOutcome::kAlreadyDone;

  rows.clear();
  // Compares prefixes with substr because "_" in a LIKE pattern stands for one arbitrary
  // character. The lengths 7 and 10 are those of "sqlite_" and "__kovhost_" and must change with
  // them.
  if (!database.query("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                      "substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 10) <> '__kovhost_'",
                      &rows, error)) {
    return FirstStartOutcome::kFailed;
  }
  const bool fresh = rows.empty() || rows[0][0].value_or("0") == "0";
  std::string script;
  // For a database with tables the script is not even read; it stays empty, and the transaction
  // writes just the mark.
  if (fresh && !ReadScript(scriptPath, &script, error)) return FirstStartOutcome::kFailed;
  // The line break and ";" put between the script and this text close a last statement that lacks
  // its semicolon, and keep a trailing "--" comment from swallowing the mark.
  const std::string mark =
      "CREATE TABLE __kovhost_setup__ (step TEXT PRIMARY KEY, done_at TEXT NOT NULL);\n"
      "INSERT INTO __kovhost_setup__ VALUES ('first-start', datetime('now'));\n";
  // One transaction: the site's statements and the mark stand or fall together.
  if (!database.execute("BEGIN IMMEDIATE;\n" + script + "\n;\n" + mark + "COMMIT;", error)) {
    *error = scriptPath + ": " + *error;
    return FirstStartOutcome::kFailed;
  }
  // The mark is written even when there was nothing to run, so a script added later does not run
  // on this database.
  return script.empty() ? FirstStartOutcome::kNothingToRun : FirstStartOutcome::kRan;
}

}  // namespace kovhost
