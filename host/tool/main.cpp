// velmar: renders frames of a scene through the Velmar OpenFX plug-in with our host, and lists the
// plug-ins of a bundle.
#include "ListCommand.h"
#include "RenderCommand.h"
#include "ToolOptions.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The bundle built next to this program (build/host/tool/velmar -> build/Velmar.ofx.bundle), else the
// one this program was configured with.
std::string defaultBundle()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path candidate = exe.parent_path() / ".." / ".." / "Velmar.ofx.bundle";
        if (std::filesystem::exists(candidate, ec))
            return std::filesystem::weakly_canonical(candidate, ec).string();
    }
    return VELMAR_DEFAULT_BUNDLE;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    velmartool::ParsedCommand command;
    try {
        command = velmartool::parseCommandLine(args, defaultBundle(), VELMAR_DEFAULT_SCENE);
    } catch (const std::invalid_argument& e) {
        std::cerr << "velmar: " << e.what() << "\n\n" << velmartool::usageText();
        return 2;
    }
    switch (command.verb) {
    case velmartool::ParsedCommand::Verb::Help:
        std::cout << velmartool::usageText();
        return 0;
    case velmartool::ParsedCommand::Verb::List:
        return velmartool::runList(command.list.bundle, std::cout, std::cerr);
    case velmartool::ParsedCommand::Verb::Render:
        break;
    }
    return velmartool::runRender(command.render, std::cout, std::cerr);
}
