// The command line's checks of its target and its closing line about it.
#include "app/cli/cli_target.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "export/target/leftover_work_files.h"
#include "platform/os/files.h"

namespace vx {

namespace {

// SQLite makes the full path of every file it opens and of the journal beside it, and cannot
// open a file whose journal's full path would pass its limit: the schema step would fail.
std::string sqlitePathProblem(const std::string& label, const std::string& output) {
  const std::size_t privateExtra = workFileNameExtra();
  const std::size_t journalExtra = std::string_view("-journal").size();
  const std::size_t limit = static_cast<std::size_t>(sqlite3_vfs_find(nullptr)->mxPathname);
  if (files::absolute(output).size() + privateExtra + journalExtra <= limit) return {};
  return label + " má příliš dlouhou cestu: program vedle něj zapisuje soubor, jehož název je o " +
         std::to_string(privateExtra) +
         " znaků delší, a SQLite neotevře soubor, jehož celá cesta " + "je delší než " +
         std::to_string(limit - journalExtra) + " bajtů. Zvolte kratší cestu.";
}

}  // namespace

std::string targetUsageProblem(const std::string& output, const std::vector<std::string>& inputs) {
  const std::string label = "Cílový soubor " + output;
  if (std::string problem = outputNameProblem(label, output); !problem.empty()) return problem;
  if (std::string problem = sqlitePathProblem(label, output); !problem.empty()) return problem;
  if (files::kindOf(output) != files::Kind::Regular) return {};
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!input.empty() &&
        std::filesystem::equivalent(files::toPath(output), files::toPath(input), ec))
      return label + " je vstupní soubor programu (" + input + "): zadejte jiný.";
  }
  return {};
}

std::string targetUnchangedLine(const ReplacedFile& target) {
  return target.label() + target.path() +
         (target.found().exists ? " zůstal beze změny." : " nebyl vytvořen.");
}

}  // namespace vx
