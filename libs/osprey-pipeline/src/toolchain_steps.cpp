// The steps as `prepare` calls them, with the discovered toolchain.

#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/pipeline/staging.hpp"
#include "osprey/pipeline/toolchain.hpp"
#include "osprey/pipeline/visual_studio.hpp"

namespace osprey::pipeline {

Status run_recompiler(const Toolchain& toolchain, const RecompileInput& input, const std::filesystem::path& recomp_dir) {
  // Passing the program's path instead of the toolchain selects the other overload; passing
  // `toolchain` would call this function again without end.
  return run_recompiler(toolchain.ps2_recomp_exe, input, recomp_dir);
}

Status stage_build_tree(const Toolchain& toolchain, const std::filesystem::path& generated_dir,
                        const std::filesystem::path& stage_dir) {
  // The braces fill StageSources by position, so this order has to follow its fields.
  return stage_build_tree(StageSources{toolchain.ps2recomp_sources, toolchain.runtime_host, generated_dir}, stage_dir);
}

Result<std::filesystem::path> build_game(const Toolchain& toolchain, const GameWorkspace& workspace,
                                         const std::filesystem::path& deps_dir) {
  // The search is handed over as a callable, so Visual Studio is looked for only when
  // build_game_with calls it. It captures `toolchain` by reference and must not be kept beyond
  // this call.
  const auto find_tools = [&]() -> Result<GameBuildTools> {
    auto vs = find_visual_studio();
    if (!vs) return fail(std::move(vs.error()));
    // The search above finds vswhere too but returns only the installation folder, so its path is
    // looked up again.
    auto vswhere = find_vswhere();
    if (!vswhere) return fail(std::move(vswhere.error()));
    return GameBuildTools{*vs, *vswhere, toolchain.runtime_host};
  };
  return build_game_with(find_tools, workspace, deps_dir);
}

}  // namespace osprey::pipeline
