// The command line's checks of its target and its closing line about it.
#include "app/cli/cli_target.h"

#include <filesystem>
#include <system_error>

#include "platform/os/files.h"

namespace vx {

std::string targetUsageProblem(const std::string& output, const std::vector<std::string>& inputs) {
  const std::string label = "Cílový soubor " + output;
  if (std::string problem = outputNameProblem(label, output); !problem.empty()) return problem;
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
  return target.found().exists ? "Cílový soubor " + target.path() + " zůstal beze změny."
                               : "Cílový soubor " + target.path() + " nebyl vytvořen.";
}

}  // namespace vx
