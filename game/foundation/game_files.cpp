/*
 * Keeps the file system that game code opens through. The pointer starts at one that refuses every
 * open, so it is never null.
 */
#include "game/foundation/game_files.h"

namespace game {
namespace {

class NoGameFiles final : public GameFileSystem {
 public:
  std::unique_ptr<GameFile> Open(std::string_view, FileOpenMode) override { return nullptr; }
};

NoGameFiles g_noGameFiles;
GameFileSystem* g_gameFiles = &g_noGameFiles;

}  // namespace

GameFileSystem& GameFiles() { return *g_gameFiles; }

void SetGameFiles(GameFileSystem* files) {
  g_gameFiles = files != nullptr ? files : &g_noGameFiles;
}

}  // namespace game
